// KFCurveNode reading from FBX fields: "Channel" trees with their curves, layers and time warps,
// and the table of the take's time warps by id.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "fbx/KFbxFile.h"
#include "foundation/KDataType.h"
#include "foundation/KIntMap.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Asked for at every channel: made once, not hashed at each call.
constexpr KFbxFieldName kChannelField{"Channel"};
constexpr KFbxFieldName kUserNameField{"UserName"};
constexpr KFbxFieldName kLayerIDField{"LayerID"};
constexpr KFbxFieldName kLayerTypeField{"LayerType"};
constexpr KFbxFieldName kTimeWarpIDField{"TimeWarpID"};
constexpr KFbxFieldName kLayerChannelField{"LayerChannel"};

// The time warps of the take being read; null outside a take.
KIntMap* g_timeWarpSet = nullptr;

bool IsExactly(const char* name, const char* text) {
    return std::strcmp(name, text) == 0;
}

bool Contains(const char* name, const char* text) {
    return std::strstr(name, text) != nullptr;
}

// The child of `parent` that channel `name` reads into, or null.
KFCurveNode* MatchChild(const KFCurveNode& parent, const char* name)
{
    KDataType* byLetter = nullptr;
    if (IsExactly(name, "R")) {
        byLetter = KDataType::DTLclRotation();
    } else if (IsExactly(name, "S")) {
        byLetter = KDataType::DTLclScaling();
    } else if (IsExactly(name, "T")) {
        byLetter = KDataType::DTLclTranslation();
    }
    if (byLetter != nullptr) {
        if (KFCurveNode* child = parent.FindByDataType(byLetter)) {
            return child;
        }
    }
    int index = parent.FindIndex(name);
    if (index < 0) {
        // "Lcl Translation (suffix)" names the "Lcl Translation" child: cut at the first '(' and
        // at most two blanks before it.
        const char* open = std::strchr(name, '(');
        if (open == nullptr) {
            return nullptr;
        }
        int length = static_cast<int>(open - name);
        for (int blanks = 0; blanks < 2 && length > 0 && name[length - 1] == ' '; ++blanks) {
            --length;
        }
        KString cut(name, length);
        index = parent.FindIndex(cut.Buffer());
    }
    return parent.Get(index);
}

// A channel's name kept while its block is read, which reuses the file's text room: on the
// stack when it fits, as nearly all do.
class ChannelName {
public:
    explicit ChannelName(const char* text)
    {
        text = text != nullptr ? text : "";
        const size_t length = std::strlen(text);
        if (length < sizeof m_short) {
            std::memcpy(m_short, text, length + 1);
        } else {
            m_long = text;
        }
    }
    ChannelName(const ChannelName&) = delete;
    ChannelName& operator=(const ChannelName&) = delete;

    // A long name is never empty: an empty copy means the name is on the stack.
    const char* Buffer() const { return m_long.IsEmpty() ? m_short : m_long.Buffer(); }

private:
    char m_short[64];
    KString m_long;
};

}  // namespace

KFCurveNode::TimeWarpSetScope::TimeWarpSetScope(KIntMap* set) : m_previous(g_timeWarpSet)
{
    SetTimeWarpSet(set);
}

KFCurveNode::TimeWarpSetScope::~TimeWarpSetScope()
{
    SetTimeWarpSet(m_previous);
}

void KFCurveNode::SetTimeWarpSet(KIntMap* set)
{
    g_timeWarpSet = set;
}

KIntMap* KFCurveNode::GetTimeWarpSet()
{
    return g_timeWarpSet;
}

KFCurveNode* KFCurveNode::FindTimeWarp(int id)
{
    if (g_timeWarpSet == nullptr) {
        return nullptr;
    }
    // The search by halving lands on the first pair of the id in key order, the one a pass over
    // the pairs would meet first: a take of many warps costs no pass per channel.
    return static_cast<KFCurveNode*>(g_timeWarpSet->Find(static_cast<uint32_t>(id)));
}

KFCurveNode* KFCurveNode::ReadFbxChannelFromRoot(KFbxFile& file, bool defaultOnly, bool readColor)
{
    return ReadFbxChannel(file, nullptr, defaultOnly, true, readColor);
}

KFCurveNode* KFCurveNode::ReadFbxChannel(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                         bool readColor)
{
    return ReadChannelInto(file, parent, defaultOnly, create, readColor);
}

int KFCurveNode::ReadFbxChannels(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                 bool readColor)
{
    if (parent == nullptr) {
        return 0;
    }
    int count = 0;
    while (ReadChannelInto(file, parent, defaultOnly, create, readColor) != nullptr) {
        ++count;
    }
    return count;
}

KFCurveNode* KFCurveNode::ReadChannelInto(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                          bool readColor)
{
    // Channels that match nothing are stepped over in this loop, so a long run of them costs no
    // stack.
    while (file.FieldReadBegin(kChannelField)) {
        const ChannelName name(file.FieldReadS());
        KFCurveNode* node = parent != nullptr ? MatchChild(*parent, name.Buffer()) : nullptr;
        if (node == nullptr && parent != nullptr && parent->GetCurve() != nullptr) {
            file.FieldReadEnd();
            readColor = false;
            continue;
        }
        if (node == nullptr) {
            if (create) {
                node = Create(name.Buffer(), nullptr, 0, 0);
                if (node != nullptr && parent != nullptr) {
                    if (parent->Add(node) < 0) {
                        delete node;
                        node = nullptr;
                    }
                }
            }
            if (node == nullptr) {
                file.FieldReadEnd();
                create = false;
                readColor = false;
                continue;
            }
        }
        node->ReadFbx(file, defaultOnly, create, readColor);
        file.FieldReadEnd();
        if (node->m_layerId >= 1 && parent != nullptr) {
            KFCurveNode* parentRoot = parent->GetLayerRoot();
            KFCurveNode* base = parentRoot != nullptr ? parentRoot->Get(parentRoot->FindIndex(name.Buffer())) : nullptr;
            if (base != nullptr && base != node) {
                node->SetLayerRoot(base);
                node->ShareNameRecord(*base);
            }
        }
        return node;
    }
    return nullptr;
}

int KFCurveNode::ReadFbx(KFbxFile& file, bool defaultOnly, bool create, bool readColor)
{
    // A channel without a block has nothing to read; reading on would read the parent's fields.
    if (file.FieldReadBlockBegin()) {
        const char* userName = file.FieldReadSByName(kUserNameField, "");
        if (userName[0] != '\0') {
            SetUserName(userName);
        }
        if (m_curve != nullptr) {
            KFCurve::ReadFbxDefault(file, m_curve.get(), defaultOnly, readColor);
        } else if (KFCurve* curve = KFCurve::CreateFromFbx(file, defaultOnly, readColor)) {
            if (GetCount() == 0) {
                SetCurve(curve, true);
            } else {
                delete curve;
            }
        }
        m_layerId = file.FieldReadIByName(kLayerIDField, 0);
        SetLayerType(file.FieldReadIByName(kLayerTypeField, 0), nullptr);
        ReadFbxChannels(file, this, defaultOnly, create, readColor);
        ReadFbxLayerChannel(file, this, defaultOnly);
        const int timeWarpId = file.FieldReadIByName(kTimeWarpIDField, 0);
        if (timeWarpId != 0) {
            if (KFCurveNode* timeWarp = FindTimeWarp(timeWarpId)) {
                // A base-layer axis channel gives its time warp to its rotation or translation node.
                const char* name = GetName();
                const bool axis = IsExactly(name, "X") || IsExactly(name, "Y") || IsExactly(name, "Z");
                if (m_parent != nullptr && m_layerId == 0 && axis) {
                    m_parent->SetTimeWarp(timeWarp);
                } else {
                    SetTimeWarp(timeWarp);
                }
            }
        }
        file.FieldReadBlockEnd();
    }
    CorrectLayerType(file.GetSectionVersion(file.GetSelectedSection()));
    return 0;
}

void KFCurveNode::CorrectLayerType(int sectionVersion)
{
    const char* name = GetName();
    KDataType* dataType = GetDataType();
    const bool rotation = dataType == KDataType::DTLclRotation();
    const bool translation = dataType == KDataType::DTLclTranslation();
    const bool scaling = dataType == KDataType::DTLclScaling();
    if (rotation || IsExactly(name, "R")) {
        if (GetCount() == 3) {
            SetLayerType(kLayerTypeRotation, nullptr);
        } else if (m_layerType == kLayerTypeRotation) {
            m_layerType = kLayerTypePlain;
        }
    }
    if (translation || IsExactly(name, "T") || Contains(name, "Translation")) {
        SetLayerType(kLayerTypeTranslation, nullptr);
    }
    if (scaling || IsExactly(name, "S") || Contains(name, "Scaling")) {
        SetLayerType(kLayerTypeScaling, nullptr);
    }
    if (sectionVersion == 4000 && m_layerType != kLayerTypePlain) {
        const bool oldRotation = Contains(name, "R") && !IsExactly(name, "R") && rotation;
        const bool oldTranslation = Contains(name, "T") && !IsExactly(name, "T") && translation;
        const bool oldScaling = Contains(name, "S") && !IsExactly(name, "S") && scaling;
        if (oldRotation || oldTranslation || oldScaling) {
            SetLayerType(kLayerTypePlain, nullptr);
        }
    }
}

KFCurveNode* KFCurveNode::ReadFbxLayerChannel(KFbxFile& file, KFCurveNode* node, bool defaultOnly)
{
    if (node == nullptr || !file.FieldReadBeginInstance(kLayerChannelField, 0)) {
        return nullptr;
    }
    KFCurveNode* layer = new (std::nothrow) KFCurveNode(*node);
    if (layer == nullptr || layer->m_nameRecord == nullptr) {
        delete layer;
        file.FieldReadEnd();
        return nullptr;
    }
    // A layer already there is kept after the new one rather than lost.
    KFCurveNode* previous = node->SetNextLayer(layer, false);
    if (previous != nullptr) {
        layer->SetNextLayer(previous, true);
    }
    layer->SetLayerRoot(node->GetLayerRoot());
    layer->ReadFbx(file, defaultOnly, true, false);
    file.FieldReadEnd();
    return layer;
}
