// KFbxTexture: an image placed on a surface, and its property set.
#include "scene/KFbxTexture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KClassId.h"
#include "foundation/KError.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxVideo.h"

namespace {

// A texture keeps its settings in plain members, in a property set and in four value channels of
// the default take node. The constructor builds the set first, then registers the channels,
// creates the take node and ends with Reset, which writes starting values through the same setters
// callers use. Vector setters write both channel and property while their getters read the
// channel; alpha is read from the property. Material use, texture use and UV swap live in the set
// alone, so their setters do nothing when it is incomplete. IsEqual and TextureMatchKey cover the
// same values and have to change together.
const char* const kTextureMessages[] = {"Take node error"};
// The order of the set's first properties.
const char* const kChannelNames[] = {"Translation", "Rotation", "Scaling", "Alpha"};
// The position in each of these tables is the stored enumeration value, so reordering entries
// changes what existing values mean.
const char* const kTypeUses[] = {"Color",      "Spherical Reflection Map", "Sphere Map",
                                 "Shadow Map", "Light Map",                "Bump Map (NormalMap)"};
const char* const kBlendModes[] = {"Translucent", "Additive", "Modulate", "Modulate2"};
// Indices 0 to 10; UpdateCurrentMappingType writes these numbers directly, so both must change
// together.
const char* const kMappingTypes[] = {"UV", "Z", "X", "Y", "Spherical", "Cylindrical", "Environment", "Projection",
                                     "Box", "Face", "None"};
const char* const kWrapModes[] = {"Repeat", "Clamp"};
// "TextureTypeUse" of each texture use 0 to 5; the same table maps back, as the swap is its
// own inverse.
const int kTypeUseSwap[] = {0, 3, 4, 1, 2, 5};

// One error object serves all textures, so what one of them records is visible through the others.
// The 1 is the number of entries in kTextureMessages.
KError& SharedTextureError() {
    static KError error(kTextureMessages, 1);
    return error;
}

// N is deduced from the table, so the range check follows its size: with the four blend modes, 3
// gives "Modulate2" while 4 and -1 give null.
template <int N>
const char* NameOf(const char* const (&names)[N], int value) {
    return value >= 0 && value < N ? names[value] : nullptr;
}

// The name without its trailing run of digits and white space.
std::string StrippedName(const char* name) {
    size_t length = std::strlen(name);
    // Digits and white space may mix in the run: "Wood 12" loses "2", "1" and the space and leaves
    // "Wood", while "12" leaves an empty text. The cast is needed because the character tests are
    // undefined for negative char values.
    while (length > 0 && (std::isdigit(static_cast<unsigned char>(name[length - 1])) ||
                          std::isspace(static_cast<unsigned char>(name[length - 1])))) {
        --length;
    }
    return std::string(name, length);
}

}  // namespace

// ---- property set ---------------------------------------------------------------------------

const char* KFbxTextureProperties::TextureTypeUseName(int value) { return NameOf(kTypeUses, value); }
const char* KFbxTextureProperties::BlendModeName(int value) { return NameOf(kBlendModes, value); }
const char* KFbxTextureProperties::MappingTypeName(int value) { return NameOf(kMappingTypes, value); }
const char* KFbxTextureProperties::WrapModeName(int value) { return NameOf(kWrapModes, value); }

KFbxTextureProperties::KFbxTextureProperties(KFbxTexture* owner) : ContainerPropertyHandler(owner), m_texture(owner) {
    // Each property is tried only if the one before it was made, so a non-null m_alpha proves that
    // all four exist. Their order also has to match kChannelNames, whose indices serve as channel
    // numbers.
    m_translation = detail::AddAnimatableProperty(*this, "Translation", "Vector", true);
    m_rotation = m_translation ? detail::AddAnimatableProperty(*this, "Rotation", "Vector", true) : nullptr;
    m_scaling = m_rotation ? detail::AddAnimatableProperty(*this, "Scaling", "Vector", true) : nullptr;
    m_alpha = m_scaling ? detail::AddAnimatableProperty(*this, "Texture alpha", "Number", true) : nullptr;
    const detail::PropertyRow rows[] = {
        {&m_textureTypeUse, "TextureTypeUse", KProperty::kTypeEnum, &TextureTypeUseName},
        {&m_blendMode, "CurrentTextureBlendMode", KProperty::kTypeEnum, &BlendModeName},
        {&m_useMaterial, "UseMaterial", KProperty::kTypeBool},
        {&m_useMipMap, "UseMipMap", KProperty::kTypeBool},
        {&m_currentMappingType, "CurrentMappingType", KProperty::kTypeEnum, &MappingTypeName},
        {&m_uvSwap, "UVSwap", KProperty::kTypeBool},
        {&m_wrapModeU, "WrapModeU", KProperty::kTypeEnum, &WrapModeName},
        {&m_wrapModeV, "WrapModeV", KProperty::kTypeEnum, &WrapModeName},
        {&m_rotationPivot, "TextureRotationPivot", KProperty::kTypeVector3D},
        {&m_scalingPivot, "TextureScalingPivot", KProperty::kTypeVector3D},
    };
    // A null m_alpha skips the rows altogether, which leaves the count short for the check below.
    bool complete = m_alpha && detail::AddPropertyRows(*this, rows, static_cast<int>(sizeof(rows) / sizeof(rows[0])));
    if (complete) {
        complete = AddProperty(&m_video) >= 0;
    }
    if (complete) {
        m_video.InitFlags();
        m_video.PropertyInitStatic("VideoProperty", this);
        m_video.SetFilter(1, KClassIds::KFbxTextureProperties);
        m_video.SetDirectionFlags(KPlug::kTakesSources);
        if (m_translation) {
            // Scaling and alpha start at one, the neutral values that Reset also writes.
            m_scaling->Set(KFbxVector4(1.0, 1.0, 1.0, 1.0));
            m_alpha->SetAsDouble(1.0);
        }
    }
    // All or nothing: an incomplete set counts as none.
    if (GetPropertyCount() != kPropertyCount) {
        // Four animatable properties, ten rows and the video list make the expected 15. The
        // pointers are cleared because the list owned what they pointed to, and other methods test
        // them for null before use.
        RemoveAllProperties();
        m_translation = m_rotation = m_scaling = m_alpha = nullptr;
    }
}

// Connecting the set to a destination that belongs to a scene also enters the texture in that
// scene's lists. The lookup goes by name, so a texture whose name is already listed is not added
// again. The base handler is called in every case and its answer is returned.
bool KFbxTextureProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                             KPlug* other, uint32_t flags, KPlug* extra) {
    if (event == kEventDestinationAdded && plug == this && other) {
        KFbxSceneLists* lists = detail::SceneListsOfPlug(other);
        if (lists && !lists->FindTexture(m_texture->GetName())) {
            lists->AddTexture(m_texture);
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}

// ---- texture --------------------------------------------------------------------------------

KFbxTexture::KFbxTexture(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &SharedTextureError()),
      m_properties(new (std::nothrow) KFbxTextureProperties(this)) {
    // The channels hold the texture's own values, from zeros, bound to nothing.
    const double zeros[3] = {};
    // The channels are registered only for a whole set, and the first failure ends the loop.
    // Without all four, no take node is created here and IsComplete can report the failure.
    bool owed = m_properties && m_properties->IsComplete();
    for (int k = 0; owed && k < 4; ++k) {
        // The three vectors have three components each, alpha has one.
        owed = OweValueChannel(k, kChannelNames[k], zeros, k < 3 ? 3 : 1, false);
    }
    if (owed) {
        CreateLateOwedTakeNode();
    }
    // Has to come last, since it writes through the channels and properties prepared above.
    Reset();
}

KFbxTexture::~KFbxTexture() {
    // Bindings are dropped while the property set still exists, and the set is destroyed before
    // the base class destructor runs.
    RemoveAllChannelBindings();
    m_properties.reset();
}

bool KFbxTexture::IsComplete() const {
    // Reset gives m_typeName a text that is not empty, so an empty one here means that assignment
    // failed.
    return m_properties && m_properties->IsComplete() && GetDefaultTakeNode() && !m_typeName.IsEmpty();
}

void KFbxTexture::Reset() {
    SetCropping(0, 0, 0, 0);
    m_alphaSource = 0;
    SetDefaultT(KFbxVector4(0.0, 0.0, 0.0, 1.0));
    SetDefaultR(KFbxVector4(0.0, 0.0, 0.0, 1.0));
    SetDefaultS(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    SetDefaultAlpha(1.0);
    m_mappingType = kUV;
    m_planarNormal = 0;
    m_typeName = "TextureVideoClip";
    // These two are plain members, separate from the "Scaling" and "Translation" channels set
    // above.
    m_uvScaling = KFbxVector2(1.0, 1.0);
    m_uvTranslation = KFbxVector2(0.0, 0.0);
    if (m_properties && m_properties->IsComplete()) {
        // False here makes GetMaterialUse answer 1, the default material.
        m_properties->m_useMaterial.SetCachedValue(false);
        m_properties->m_uvSwap.SetCachedValue(false);
        m_properties->m_textureTypeUse.SetCachedValue(0);
        // Value 1 is "Additive" in kBlendModes; the zeros around it select "Color" and "Repeat".
        m_properties->m_blendMode.SetCachedValue(1);
        m_properties->m_wrapModeU.SetCachedValue(0);
        m_properties->m_wrapModeV.SetCachedValue(0);
    }
}

KFbxVideo* KFbxTexture::GetVideo() const {
    // Anything else connected first is not asked for names.
    KPlug* plug = m_properties && m_properties->GetSrcCount() > 0 ? m_properties->GetSrc(0) : nullptr;
    KFbxObject* owner = detail::OwnerOfPlug(plug);
    // The type test is what makes the static cast valid. A video connected behind some other
    // source is not found, as only source 0 is examined.
    return owner && owner->GetType() == kTypeVideo ? static_cast<KFbxVideo*>(owner) : nullptr;
}

bool KFbxTexture::SetFileName(const char* name) {
    if (!name || !*name) {
        return false;
    }
    // Stored before the video is told, so if the video passes the name back, both sides already
    // agree and the exchange ends.
    m_fileName = name;
    KFbxVideo* video = GetVideo();
    if (video && (!video->GetFileName() || std::strcmp(video->GetFileName(), name) != 0)) {
        video->SetFileName(name);
    }
    return true;
}

bool KFbxTexture::SetRelativeFileName(const char* name) {
    if (!name || !*name) {
        return false;
    }
    // Stored first for the same reason as in SetFileName.
    m_relativeFileName = name;
    KFbxVideo* video = GetVideo();
    if (video && std::strcmp(video->GetRelativeFileName(), name) != 0) {
        video->SetRelativeFileName(name);
    }
    return true;
}

void KFbxTexture::SetSwapUV(bool on) {
    if (m_properties && m_properties->IsComplete()) {
        m_properties->m_uvSwap.SetCachedValue(on);
    }
}

bool KFbxTexture::GetSwapUV() const { return m_properties && m_properties->m_uvSwap.GetCachedValue(); }

void KFbxTexture::SetCropping(int left, int top, int right, int bottom) {
    // Storage order differs from parameter order: SetCropping(1, 2, 3, 4) stores 1, 3, 2, 4. The
    // getters and the comparisons rely on this layout.
    m_cropping[0] = left;
    m_cropping[1] = right;
    m_cropping[2] = top;
    m_cropping[3] = bottom;
}

void KFbxTexture::UpdateCurrentMappingType() {
    if (!m_properties || !m_properties->IsComplete()) {
        return;
    }
    // "None" in kMappingTypes, kept for kNull and for types the switch doesn't list.
    int current = 10;
    switch (m_mappingType) {
        case kPlanar: {
            // Planar mapping is named after the axis of its normal: 0 gives 2 "X", 1 gives 3 "Y",
            // 2 gives 1 "Z".
            const int byNormal[] = {2, 3, 1};
            if (m_planarNormal < 0 || m_planarNormal > 2) {
                // A normal outside 0 to 2 leaves the property at its previous value, though the
                // member keeps the odd number.
                return;
            }
            current = byNormal[m_planarNormal];
            break;
        }
        case kSpherical: current = 4; break;
        case kCylindrical: current = 5; break;
        case kBox: current = 8; break;
        case kFace: current = 9; break;
        case kUV: current = 0; break;
        case kEnvironment: current = 6; break;
        default: break;
    }
    m_properties->m_currentMappingType.SetCachedValue(current);
}

void KFbxTexture::SetMappingType(int type) {
    // Stored unchecked, so an unknown type such as 42 reads back as 42 while the property becomes
    // 10.
    m_mappingType = type;
    UpdateCurrentMappingType();
}

void KFbxTexture::SetPlanarMappingNormal(int normal) {
    m_planarNormal = normal;
    // Other mapping types don't depend on the normal. It is still remembered, and a later
    // SetMappingType(kPlanar) picks it up.
    if (m_mappingType == kPlanar) {
        UpdateCurrentMappingType();
    }
}

void KFbxTexture::SetMaterialUse(int use) {
    if (m_properties && m_properties->IsComplete()) {
        // The sense is inverted: 0 turns "UseMaterial" on. Any other number turns it off and reads
        // back as 1, so the number itself is lost.
        m_properties->m_useMaterial.SetCachedValue(use == 0);
    }
}

int KFbxTexture::GetMaterialUse() const { return m_properties && m_properties->m_useMaterial.GetCachedValue() ? 0 : 1; }

void KFbxTexture::SetTextureUse(int use) {
    if (m_properties && m_properties->IsComplete()) {
        // Use 1 is stored as 3 "Shadow Map" and use 3 as 1 "Spherical Reflection Map". A use
        // outside 0 to 5, such as 7, is stored as 0.
        m_properties->m_textureTypeUse.SetCachedValue(use >= 0 && use < 6 ? kTypeUseSwap[use] : 0);
    }
}

int KFbxTexture::GetTextureUse() const {
    const int typeUse = m_properties ? m_properties->m_textureTypeUse.GetCachedValue() : 0;
    // The range is checked again because the property may hold a value that did not come through
    // SetTextureUse, and it indexes the table.
    return typeUse >= 0 && typeUse < 6 ? kTypeUseSwap[typeUse] : 0;
}

void KFbxTexture::SetWrapMode(int u, int v) {
    if (m_properties && m_properties->IsComplete()) {
        // Modes are stored without a range check; WrapModeName gives null for those outside its
        // table.
        m_properties->m_wrapModeU.SetCachedValue(u);
        m_properties->m_wrapModeV.SetCachedValue(v);
    }
}

void KFbxTexture::SetBlendMode(int mode) {
    if (m_properties && m_properties->IsComplete()) {
        m_properties->m_blendMode.SetCachedValue(mode);
    }
}

// The channel must be 0, 1 or 2, as it indexes both kChannelNames and the three properties below.
void KFbxTexture::SetDefaultVector(int channel, const KFbxVector4& value) {
    for (int i = 0; i < 3; ++i) {
        // The curves keep 32-bit floats while the property gets the full double, so 0.1 read back
        // through GetDefaultVector is only close to 0.1.
        SetValueChannel(channel, kChannelNames[channel], detail::kComponents[i], i, value[i]);
    }
    KProperty* properties[] = {m_properties ? m_properties->m_translation : nullptr,
                               m_properties ? m_properties->m_rotation : nullptr,
                               m_properties ? m_properties->m_scaling : nullptr};
    if (KProperty* property = properties[channel]) {
        // The caller's w is not used; the property gets 1.
        property->Set(KFbxVector4(value[0], value[1], value[2], 1.0));
    }
}

void KFbxTexture::GetDefaultVector(int channel, KFbxVector4& value) const {
    for (int i = 0; i < 3; ++i) {
        // Only x, y and z are written, so w keeps whatever the caller had in it.
        value[i] = GetValueChannel(channel, kChannelNames[channel], detail::kComponents[i], i);
    }
}

double KFbxTexture::Component(int channel, int index) const {
    KFbxVector4 value;
    GetDefaultVector(channel, value);
    // The index must be 0 to 2, the components GetDefaultVector fills.
    return value[index];
}

void KFbxTexture::SetDefaultAlpha(double alpha) {
    // Alpha is a single value, so it has no component name and uses index 0.
    SetValueChannel(3, kChannelNames[3], nullptr, 0, alpha);
    if (m_properties && m_properties->m_alpha) {
        m_properties->m_alpha->SetAsDouble(alpha);
    }
}

double KFbxTexture::GetDefaultAlpha() const {
    // Read from the property, so the double comes back without the rounding of the curve. Without
    // a property the answer is 1, whatever was set.
    return m_properties && m_properties->m_alpha ? m_properties->m_alpha->GetAsDouble() : 1.0;
}

bool detail::TextureMatchKey(const KFbxTexture& texture, std::string& key, double (&uv)[4]) {
    key.clear();
    AppendKeyText(key, StrippedName(texture.GetName()).c_str());
    for (int c = 0; c < 3; ++c) {
        KFbxVector4 value;
        texture.GetDefaultVector(c, value);
        // The same component counts as in IsEqual: three for rotation, two for translation and
        // scaling.
        for (int i = 0; i < (c == 1 ? 3 : 2); ++i) {
            if (!AppendKeyNumber(key, value[i])) {
                return false;
            }
        }
    }
    if (!AppendKeyNumber(key, texture.GetDefaultAlpha())) {
        return false;
    }
    // Material use, texture use and UV swap are taken through their getters, as IsEqual does, so
    // stored values that read back alike give the same bytes.
    const int whole[] = {texture.m_cropping[0], texture.m_cropping[1],     texture.m_cropping[2],
                         texture.m_cropping[3], texture.m_alphaSource,     texture.m_mappingType,
                         texture.m_planarNormal, texture.GetMaterialUse(), texture.GetTextureUse(),
                         texture.GetSwapUV() ? 1 : 0};
    for (const int value : whole) {
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    AppendKeyText(key, texture.m_fileName.Buffer());
    AppendKeyText(key, texture.m_mediaName.Buffer());
    AppendKeyText(key, texture.m_typeName.Buffer());
    const KFbxVector2* pairs[] = {&texture.m_uvScaling, &texture.m_uvTranslation};
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < 2; ++i) {
            const double value = (*pairs[p])[i];
            // Minus zero becomes plain zero, since the two compare equal but differ in their bits.
            // The index puts scaling at 0 and 1, translation at 2 and 3.
            uv[2 * p + i] = value == 0.0 ? 0.0 : value;
        }
    }
    return true;
}

bool KFbxTexture::IsEqual(const KFbxTexture* other) const {
    // "Wood1" and "Wood 2" pass this test, as both strip to "Wood".
    if (!other || StrippedName(GetName()) != StrippedName(other->GetName())) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        KFbxVector4 mine;
        KFbxVector4 theirs;
        GetDefaultVector(c, mine);
        other->GetDefaultVector(c, theirs);
        // Translation and scaling compare u and v, rotation u, v and w.
        const int count = c == 1 ? 3 : 2;
        for (int i = 0; i < count; ++i) {
            // An exact comparison without tolerance. A NaN differs even from itself, so a texture
            // holding one here is not equal to itself.
            if (mine[i] != theirs[i]) {
                return false;
            }
        }
    }
    if (GetDefaultAlpha() != other->GetDefaultAlpha() ||
        !std::equal(std::begin(m_cropping), std::end(m_cropping), other->m_cropping)) {
        return false;
    }
    if (m_alphaSource != other->m_alphaSource || m_mappingType != other->m_mappingType ||
        m_planarNormal != other->m_planarNormal || GetMaterialUse() != other->GetMaterialUse() ||
        GetTextureUse() != other->GetTextureUse() || GetSwapUV() != other->GetSwapUV()) {
        return false;
    }
    // Wrap modes, blend mode, mipmap use, pivots and the relative file name take no part, so
    // textures that differ only in those count as equal. A value added here also belongs in
    // TextureMatchKey.
    return m_fileName == other->m_fileName && m_mediaName == other->m_mediaName && m_typeName == other->m_typeName &&
           m_uvScaling == other->m_uvScaling && m_uvTranslation == other->m_uvTranslation;
}
