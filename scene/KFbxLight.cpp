// KFbxLight: the light node attribute and its property set.
#include "scene/KFbxLight.h"

#include <cstddef>

#include "foundation/KClassId.h"
#include "scene/KFbxPropertyRows.h"

namespace {

// Builds a light's property set and keeps its default colour, intensity, cone angle and fog. The
// set's constructor lays out ten properties in table order and empties itself again if one is
// missing. A setter writes first the channel of the "Default" take, then the property, and a
// getter asks for the channel with the property's value as the fallback. Colour takes channel
// places 0 to 2 and the scalars 3 to 5, so the order of the scalar table, the channel list and the
// setters' indices must agree.
const char* const kLightTypes[] = {"Point Light", "Infinite Light", "Spot Light"};
const char* const kColorChannel = "Color";

// The scalar channels, their properties, their values when made and their display colours.
struct ScalarChannel {
    const char* m_name;
    // A pointer to member, so that one constant table serves all lights; it is resolved against a
    // light's own set with m_properties->*.
    KProperty* KFbxLightProperties::*m_property;
    float m_value;
    float m_color[3];
};
// A row's place is its scalar index: row 1, "Cone angle", is channel 3 + 1 = 4. Moving a row means
// changing the indices in the setters and getters too.
const ScalarChannel kScalarChannels[] = {
    {"Intensity", &KFbxLightProperties::m_intensity, 100.0f, {0.97f, 0.91f, 0.11f}},
    {"Cone angle", &KFbxLightProperties::m_coneAngle, 45.0f, {0.82f, 0.1f, 0.71f}},
    {"Fog", &KFbxLightProperties::m_fog, 50.0f, {0.82f, 0.38f, 0.1f}},
};

// The type word is pasted onto kType, and the offset is counted from KFbxLightValues, not from the
// property set.
#define VELMORA_ROW(name, type, cell) {name, KProperty::kType##type, 0, offsetof(KFbxLightValues, cell)}
// The set's rows; the gobo list and the animatable ones are objects of the set, named only.
const KPropertyRow kRows[KFbxLightProperties::kPropertyCount] = {
    {"LightType", KProperty::kTypeEnum, 0, offsetof(KFbxLightValues, m_lightType), &KFbxLightProperties::LightTypeName},
    VELMORA_ROW("CastLightOnObject", Bool, m_castLightOnObject),
    VELMORA_ROW("DrawVolumetricLight", Bool, m_drawVolumetricLight),
    VELMORA_ROW("DrawGroundProjection", Bool, m_drawGroundProjection),
    VELMORA_ROW("DrawFrontFacingVolumetricLight", Bool, m_drawFrontFacingVolumetricLight),
    {"GoboProperty", 0, 0, 0}, {"Color", 0, 0, 0}, {"Intensity", 0, 0, 0}, {"Cone angle", 0, 0, 0}, {"Fog", 0, 0, 0},
};
#undef VELMORA_ROW

}  // namespace

// ---- property set ---------------------------------------------------------------------------

const char* KFbxLightProperties::LightTypeName(int value) {
    // The type is stored unchecked, so any int can arrive here; -1 and 3 both give null.
    return value >= 0 && value < 3 ? kLightTypes[value] : nullptr;
}

// The one name serves twice, as the property's name and as the name of its data type.
KProperty* KFbxLightProperties::AddAnimatableProperty(const char* name) { return AddAnimatable(name, name); }

KFbxLightProperties::KFbxLightProperties() : AttributeProperties(KClassIds::KFbxLightProperties) {
    // The cast moves the pointer to the KFbxLightValues base, from which the rows' offsets are
    // counted.
    UseRows(kRows, static_cast<KFbxLightValues*>(this));
    SetQuietEnd();  // it leaves the removal hooks as they are
    // The first five rows have value cells. The gobo follows as a member object, so its name has
    // to be taken from row 5.
    if (AddRows(0, 5) && AddProperty(&m_gobo) >= 0) {
        m_gobo.InitFlags();
        m_gobo.PropertyInitStatic(kRows[5].m_name, this);  // no accessors
        m_gobo.SetFilter(1, KClassIds::KFbxLightProperties);
        m_gobo.SetDirectionFlags(KPlug::kTakesSources);
        m_color = AddAnimatableProperty("Color");
        // A null stops the chain: if "Intensity" fails, the later two are not tried and the count
        // stays at 7 (five rows, gobo, colour), which the check below turns into an empty set.
        m_intensity = m_color ? AddAnimatableProperty("Intensity") : nullptr;
        m_coneAngle = m_intensity ? AddAnimatableProperty("Cone angle") : nullptr;
        m_fog = m_coneAngle ? AddAnimatableProperty("Fog") : nullptr;
    }
    // All or nothing: an incomplete set counts as none.
    if (GetPropertyCount() != kPropertyCount) {
        RemoveAllProperties();
        // The list owned these four, so the pointers must not outlive its contents.
        m_color = m_intensity = m_coneAngle = m_fog = nullptr;
    }
}


// ---- light ----------------------------------------------------------------------------------

KFbxLight::KFbxLight(KFbxManager* creator) : AttributeWithSet(creator) {
    // No node is attached yet, so these defaults land in the property set.
    SetCastLight(true);
    SetLightType(kPoint);
    SetDefaultColor(KFbxColor(1.0, 1.0, 1.0, 1.0));
    SetDefaultIntensity(100.0);
    SetDefaultConeAngle(45.0);
    SetDefaultFog(50.0);
    SetGroundProjection(true);
    SetVolumetricProjection(true);
    SetFrontVolumetricProjection(false);
    SetGoboFileName("");
}

// While this body runs, virtual calls such as GetChannels still reach this class; in a base
// destructor they would not.
KFbxLight::~KFbxLight() { DetachFromNode(); }

int KFbxLight::GetChannels(Channel* channels) const {
    // The colour's components, then the scalars.
    for (int i = 0; m_properties && i < 6; ++i) {
        // For a colour component row 0 only gives the reference something to bind to and is not
        // used; i = 5 picks row 2, "Fog".
        const ScalarChannel& scalar = kScalarChannels[i < 3 ? 0 : i - 3];
        // The three components share the one colour property and are told apart by their index; a
        // scalar has a property to itself, with index 0 and no parent channel name.
        channels[i] = i < 3 ? Channel{kColorChannel, detail::kComponents[i], m_properties->m_color, i, 1.0f,
                                      detail::kComponentColors[i]}
                            : Channel{nullptr, scalar.m_name, m_properties->*scalar.m_property, 0, scalar.m_value, scalar.m_color};
    }
    return m_properties ? 6 : 0;
}

bool KFbxLight::SetGoboFileName(const char* name) {
    m_goboFileName = name ? name : "";
    return true;
}

void KFbxLight::SetDefaultColor(const KFbxColor& color) {
    const double values[] = {color.m_red, color.m_green, color.m_blue};
    for (int i = 0; i < 3; ++i) {
        SetDefaultValue(i, static_cast<float>(values[i]));
    }
    if (m_properties && m_properties->m_color) {
        // Written after the components, in double precision and with alpha fixed at 1.
        m_properties->m_color->Set(KFbxVector4(color.m_red, color.m_green, color.m_blue, 1.0));
    }
}

void KFbxLight::GetDefaultColor(KFbxColor& color) const {
    KFbxVector4 value(1.0, 1.0, 1.0, 1.0);
    if (m_properties && m_properties->m_color) {
        m_properties->m_color->Get(value);
    }
    double values[] = {value[0], value[1], value[2]};
    for (int i = 0; i < 3; ++i) {
        // The property's component goes in as the fallback and stays when there is no curve to
        // read.
        values[i] = GetDefaultValue(i, values[i]);
    }
    color.Set(values[0], values[1], values[2], color.m_alpha);
}

void KFbxLight::SetDefaultScalar(int channel, double value) {
    // The colour's three channels come first, so fog, scalar 2, is channel 5.
    SetDefaultValue(3 + channel, static_cast<float>(value));
    // After the curve, whose binding wrote the single-precision value: the property keeps
    // the value as given.
    if (KProperty* property = m_properties ? m_properties->*kScalarChannels[channel].m_property : nullptr) {
        property->SetAsDouble(value);
    }
}

double KFbxLight::GetDefaultScalar(int channel) const {
    // An unattached light: its properties hold what the setters wrote.
    KProperty* property = m_properties ? m_properties->*kScalarChannels[channel].m_property : nullptr;
    // Without a property the fallback is 0, not the table's starting value.
    return GetDefaultValue(3 + channel, property ? property->GetAsDouble() : 0.0);
}

// Channels by their place in kScalarChannels.
void KFbxLight::SetDefaultIntensity(double value) { SetDefaultScalar(0, value); }
double KFbxLight::GetDefaultIntensity() const { return GetDefaultScalar(0); }
void KFbxLight::SetDefaultConeAngle(double value) { SetDefaultScalar(1, value); }
double KFbxLight::GetDefaultConeAngle() const { return GetDefaultScalar(1); }
void KFbxLight::SetDefaultFog(double value) { SetDefaultScalar(2, value); }
double KFbxLight::GetDefaultFog() const { return GetDefaultScalar(2); }
