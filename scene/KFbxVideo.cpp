// KFbxVideo: the media object behind textures and light gobos.
#include "scene/KFbxVideo.h"

#include <cstring>
#include <new>

#include "foundation/KClassId.h"
#include "foundation/KError.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"

namespace {

// The count given to KError in SharedVideoError must match this table.
const char* const kVideoMessages[] = {"Error"};
// The position in the table is the enum value, so the order is fixed, and the bound in
// InterlaceModeName has to grow with the table.
const char* const kInterlaceModes[] = {"Disk", "Memory", "Disk Async"};
const char* const kAccessModes[] = {"None",           "Fields",          "Half Frame Even",     "Half Frame Odd",
                                    "Full Frame Even", "Full Frame Odd", "Full Frame Even/Odd", "Full Frame Odd/Even"};

// Every video reports its take-node errors here.
KError& SharedVideoError() {
    // Built on the first call, so it is ready whenever the first video is constructed, even during
    // static initialization.
    static KError error(kVideoMessages, 1);
    return error;
}

KFbxTexture* TextureOf(KFbxObject* owner) {
    // The type number is checked before the cast. A null owner gives null, so callers can pass the
    // result of OwnerOfPlug straight in.
    return owner && owner->GetType() == KFbxObject::kTypeTexture ? static_cast<KFbxTexture*>(owner) : nullptr;
}

}  // namespace

// ---- property set ---------------------------------------------------------------------------

const char* KFbxVideoProperties::InterlaceModeName(int value) {
    return value >= 0 && value < 3 ? kInterlaceModes[value] : nullptr;
}

const char* KFbxVideoProperties::AccessModeName(int value) {
    return value >= 0 && value < 8 ? kAccessModes[value] : nullptr;
}

KFbxVideoProperties::KFbxVideoProperties(KFbxVideo* owner) : ContainerPropertyHandler(owner), m_video(owner) {
    // One row for each of the 13 properties. kPropertyCount must change with the rows, because the
    // video's constructor and IsComplete compare the set's count with it.
    const detail::PropertyRow rows[] = {
        {&m_frameRate, "FrameRate", KProperty::kTypeDouble},
        {&m_lastFrame, "LastFrame", KProperty::kTypeInt},
        {&m_width, "Width", KProperty::kTypeInt},
        {&m_height, "Height", KProperty::kTypeInt},
        {&m_path, "Path", KProperty::kTypeCharPtr},
        {&m_startFrame, "StartFrame", KProperty::kTypeInt},
        {&m_stopFrame, "StopFrame", KProperty::kTypeInt},
        {&m_playSpeed, "PlaySpeed", KProperty::kTypeDouble},
        {&m_offset, "Offset", KProperty::kTypeTime},
        {&m_interlaceMode, "InterlaceMode", KProperty::kTypeEnum, &InterlaceModeName},
        {&m_freeRunning, "FreeRunning", KProperty::kTypeBool},
        {&m_loop, "Loop", KProperty::kTypeBool},
        {&m_accessMode, "AccessMode", KProperty::kTypeEnum, &AccessModeName},
    };
    m_playSpeed.SetCachedValue(1.0);
    detail::AddPropertyRows(*this, rows, kPropertyCount);
}

bool KFbxVideoProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                           KPlug* other, uint32_t flags, KPlug* extra) {
    // Reacts only when this set is the source that has just gained a destination; `other` is then
    // that destination.
    if (event == kEventDestinationAdded && plug == this && other) {
        KFbxObject* owner = detail::OwnerOfPlug(other);
        if (KFbxTexture* texture = TextureOf(owner)) {
            // A video without a file name leaves the texture's own in place. The relative name and
            // media name are passed on regardless.
            if (const char* name = m_video->GetFileName()) {
                texture->SetFileName(name);
            }
            texture->SetRelativeFileName(m_video->GetRelativeFileName());
            texture->SetMediaName(m_video->GetName());
        } else if (owner && owner->GetType() == KFbxObject::kTypeNode) {
            if (KFbxLight* light = static_cast<KFbxNode*>(owner)->GetLight()) {
                light->SetGoboFileName(m_video->GetFileName());
            }
        }
        // Listed in the scene lists of the first user downstream of the destination.
        for (int i = 0; i < other->GetDstCount(); ++i) {
            // Destinations without an owner are skipped, and the first owned one ends the search
            // even if it yields no lists. With an unowned plug, then A, then B, only A's lists are
            // considered.
            if (!detail::OwnerOfPlug(other->GetDst(i))) {
                continue;
            }
            KFbxSceneLists* lists = detail::SceneListsOfPlug(other->GetDst(i));
            if (lists && !lists->FindVideo(m_video->GetName())) {
                lists->AddVideo(m_video);
            }
            break;
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}

// ---- video ----------------------------------------------------------------------------------

KFbxVideo::KFbxVideo(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &SharedVideoError()),
      m_properties(new (std::nothrow) KFbxVideoProperties(this)) {
    // The take node waits until the set exists with all its properties, since its channels come
    // from them. If memory ran out, none is made and IsComplete stays false.
    if (m_properties && m_properties->GetPropertyCount() >= KFbxVideoProperties::kPropertyCount) {
        CreateLateAnimatableTakeNode();
    }
    Reset();
}

KFbxVideo::~KFbxVideo() {
    // The bindings go while the properties still exist. reset() then nulls the pointer before
    // deleting the set, so GetPropertyHandler answers null during that deletion.
    RemoveAllChannelBindings();
    m_properties.reset();
}

bool KFbxVideo::IsComplete() const {
    return m_properties && m_properties->GetPropertyCount() >= KFbxVideoProperties::kPropertyCount &&
           GetDefaultTakeNode();
}

void KFbxVideo::Reset() {
    if (m_properties) {
        // Only these plain fields go back to their defaults; the path, the relative name and the
        // animatable properties keep their values.
        m_properties->m_useMipMap = false;
        m_properties->m_originalFormat = true;
        m_properties->m_originalFilename = "";
    }
}

bool KFbxVideo::SetFileName(const char* name) {
    if (!name || !*name || !m_properties) {
        return false;
    }
    // This also ends the echo from textures: after a change from "a.png" to "b.png", a texture
    // handing "b.png" back finds it equal and starts no second pass.
    if (m_properties->m_hasPath && std::strcmp(m_properties->m_path.GetCachedValue().Buffer(), name) == 0) {
        return true;
    }
    // Stored before the loop, because a texture may call back into this method and must meet the
    // new name.
    m_properties->m_path.SetCachedValue(KString(name));
    m_properties->m_hasPath = true;
    // Each texture hands the name back only when it differs, so the pass stops there.
    for (int i = 0; i < m_properties->GetDstCount(); ++i) {
        // Destinations that are not textures, such as a light's node, are passed over.
        if (KFbxTexture* texture = TextureOf(detail::OwnerOfPlug(m_properties->GetDst(i)))) {
            texture->SetFileName(GetFileName());
        }
    }
    return true;
}

const char* KFbxVideo::GetFileName() const {
    return m_properties && m_properties->m_hasPath ? m_properties->m_path.GetCachedValue().Buffer() : nullptr;
}

bool KFbxVideo::SetRelativeFileName(const char* name) {
    if (!name || !*name || !m_properties) {
        return false;
    }
    // No flag is needed here as for the path: empty text is refused above, so an empty stored name
    // means none was set. Storing before the loop matters here too.
    if (m_properties->m_relativeFileName == name) {
        return true;
    }
    m_properties->m_relativeFileName = name;
    for (int i = 0; i < m_properties->GetDstCount(); ++i) {
        if (KFbxTexture* texture = TextureOf(detail::OwnerOfPlug(m_properties->GetDst(i)))) {
            texture->SetRelativeFileName(GetRelativeFileName());
        }
    }
    return true;
}

const char* KFbxVideo::GetRelativeFileName() const {
    // Without a property set this gives empty text, where GetFileName gives null.
    return m_properties ? m_properties->m_relativeFileName.Buffer() : "";
}

void KFbxVideo::SetUseMipMap(bool on) {
    if (m_properties) {
        m_properties->m_useMipMap = on;
    }
}

bool KFbxVideo::GetUseMipMap() const { return m_properties && m_properties->m_useMipMap; }

void KFbxVideo::SetOriginalFormat(bool on) {
    if (m_properties) {
        m_properties->m_originalFormat = on;
    }
}

// Without a property set the answer is true, the same default Reset gives; GetUseMipMap likewise
// falls back to false.
bool KFbxVideo::GetOriginalFormat() const { return !m_properties || m_properties->m_originalFormat; }

void KFbxVideo::SetOriginalFilename(const char* name) {
    if (m_properties) {
        // This name stays with the video and is not handed to connected textures.
        m_properties->m_originalFilename = name ? name : "";
    }
}

const char* KFbxVideo::GetOriginalFilename() const {
    return m_properties ? m_properties->m_originalFilename.Buffer() : "";
}
