// KFbxLight: the light node attribute and its property set.
#include "scene/KFbxLight.h"

#include <cstddef>
#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KClassId.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"

namespace {

const char* const kLightTypes[] = {"Point Light", "Infinite Light", "Spot Light"};
const char* const kColorChannel = "Color";
const char* const kComponents[] = {"X", "Y", "Z"};
const float kComponentColors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

struct ScalarChannel {
    const char* m_name;
    KProperty* KFbxLightProperties::*m_property;
    float m_value;
    float m_color[3];
};
const ScalarChannel kScalarChannels[] = {
    {"Intensity", &KFbxLightProperties::m_intensity, 100.0f, {0.97f, 0.91f, 0.11f}},
    {"Cone angle", &KFbxLightProperties::m_coneAngle, 45.0f, {0.82f, 0.1f, 0.71f}},
    {"Fog", &KFbxLightProperties::m_fog, 50.0f, {0.82f, 0.38f, 0.1f}},
};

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
    return value >= 0 && value < 3 ? kLightTypes[value] : nullptr;
}

KProperty* KFbxLightProperties::AddAnimatableProperty(const char* name) { return AddAnimatable(name, name); }

KFbxLightProperties::KFbxLightProperties() : AttributeProperties(KClassIds::KFbxLightProperties) {
    UseRows(kRows, static_cast<KFbxLightValues*>(this));
    SetQuietEnd();  // it leaves the removal hooks as they are
    if (AddRows(0, 5) && AddProperty(&m_gobo) >= 0) {
        m_gobo.InitFlags();
        m_gobo.PropertyInitStatic(kRows[5].m_name, this);  // no accessors
        m_gobo.SetFilter(1, KClassIds::KFbxLightProperties);
        m_gobo.SetDirectionFlags(KPlug::kTakesSources);
        m_color = AddAnimatableProperty("Color");
        m_intensity = m_color ? AddAnimatableProperty("Intensity") : nullptr;
        m_coneAngle = m_intensity ? AddAnimatableProperty("Cone angle") : nullptr;
        m_fog = m_coneAngle ? AddAnimatableProperty("Fog") : nullptr;
    }
    // All or nothing: an incomplete set counts as none.
    if (GetPropertyCount() != kPropertyCount) {
        RemoveAllProperties();
        m_color = m_intensity = m_coneAngle = m_fog = nullptr;
    }
}


// ---- light ----------------------------------------------------------------------------------

KFbxLight::KFbxLight(KFbxManager* creator) : KFbxNodeAttribute(creator), m_properties(nullptr) {
    KFbxLightProperties* set = new (std::nothrow) KFbxLightProperties;
    if (set && set->GetPropertyCount() != KFbxLightProperties::kPropertyCount) {
        set->Destroy();
        set = nullptr;
    }
    m_properties = set;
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

KFbxLight::~KFbxLight() {
    DetachFromNode();
    if (m_properties) {
        m_properties->Destroy();
        m_properties = nullptr;
    }
}

KString KFbxLight::GetTypeName() const { return KString("Light"); }

KStringList KFbxLight::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Light", 0);
    return flags;
}

void KFbxLight::AppendProperties(KArray<KProperty*>& properties) {
    if (m_properties) {
        m_properties->AppendTo(properties);
    }
}

void KFbxLight::AddChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    KFbxNode* node = GetNode();
    if (!root || !m_properties) {
        return;
    }
    const bool defaultTake = KString(takeNode->GetName()).CompareNoCase("Default") == 0;
    // A curve made now in the "Default" take is bound; an existing one keeps its binding.
    auto bind = [&](KProperty* property, int component, KFCurveNode* channel, bool made) {
        if (made && defaultTake && node && channel && channel->GetCurve()) {
            node->AddChannelBinding(property, component, channel->GetCurve());
        }
    };
    KFCurveNode* color = root->FindOrCreate(kColorChannel, false);
    KFCurveNode* components[3] = {};
    for (int i = 0; i < 3 && color; ++i) {
        const bool made = color->FindIndex(kComponents[i]) < 0;
        components[i] = color->FindOrCreate(kComponents[i], true);
        bind(m_properties->m_color, i, components[i], made);
    }
    KFCurveNode* scalars[3] = {};
    for (int i = 0; i < 3; ++i) {
        const bool made = root->FindIndex(kScalarChannels[i].m_name) < 0;
        scalars[i] = root->FindOrCreate(kScalarChannels[i].m_name, true);
        bind(m_properties->*kScalarChannels[i].m_property, 0, scalars[i], made);
    }
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = components[i] ? components[i]->GetCurve() : nullptr) {
            curve->SetValue(1.0f);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = scalars[i] ? scalars[i]->GetCurve() : nullptr) {
            curve->SetValue(kScalarChannels[i].m_value);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = components[i] ? components[i]->GetCurve() : nullptr) {
            curve->SetColor(kComponentColors[i]);
        }
        if (KFCurve* curve = scalars[i] ? scalars[i]->GetCurve() : nullptr) {
            curve->SetColor(kScalarChannels[i].m_color);
        }
    }
}

void KFbxLight::RemoveChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!root) {
        return;
    }
    const char* const names[] = {kColorChannel, "Intensity", "Cone angle", "Fog"};
    for (const char* name : names) {
        const int index = root->FindIndex(name);
        if (index >= 0) {
            root->Delete(index);
        }
    }
}

bool KFbxLight::SetGoboFileName(const char* name) {
    m_goboFileName = name ? name : "";
    return true;
}

const char* KFbxLight::GetGoboFileName() const {
    return m_goboFileName.IsEmpty() ? nullptr : m_goboFileName.Buffer();
}

void KFbxLight::SetDefaultColor(const KFbxColor& color) {
    const double values[] = {color.m_red, color.m_green, color.m_blue};
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = GetDefaultTakeCurve(kColorChannel, kComponents[i])) {
            curve->SetValue(static_cast<float>(values[i]));
        }
    }
    if (m_properties && m_properties->m_color) {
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
        if (KFCurve* curve = GetDefaultTakeCurve(kColorChannel, kComponents[i])) {
            values[i] = curve->GetValue();
        }
    }
    color.Set(values[0], values[1], values[2], color.m_alpha);
}

void KFbxLight::SetDefaultScalar(KProperty* property, const char* channel, double value) {
    if (KFCurve* curve = GetDefaultTakeCurve(channel)) {
        curve->SetValue(static_cast<float>(value));
    }
    // After the curve, whose binding wrote the single-precision value: the property keeps
    // the value as given.
    if (property) {
        property->SetAsDouble(value);
    }
}

double KFbxLight::GetDefaultScalar(KProperty* property, const char* channel) const {
    if (KFCurve* curve = GetDefaultTakeCurve(channel)) {
        return curve->GetValue();
    }
    // An unattached light: its properties hold what the setters wrote.
    return property ? property->GetAsDouble() : 0.0;
}

void KFbxLight::SetDefaultIntensity(double value) {
    SetDefaultScalar(m_properties ? m_properties->m_intensity : nullptr, "Intensity", value);
}
double KFbxLight::GetDefaultIntensity() const {
    return GetDefaultScalar(m_properties ? m_properties->m_intensity : nullptr, "Intensity");
}
void KFbxLight::SetDefaultConeAngle(double value) {
    SetDefaultScalar(m_properties ? m_properties->m_coneAngle : nullptr, "Cone angle", value);
}
double KFbxLight::GetDefaultConeAngle() const {
    return GetDefaultScalar(m_properties ? m_properties->m_coneAngle : nullptr, "Cone angle");
}
void KFbxLight::SetDefaultFog(double value) {
    SetDefaultScalar(m_properties ? m_properties->m_fog : nullptr, "Fog", value);
}
double KFbxLight::GetDefaultFog() const { return GetDefaultScalar(m_properties ? m_properties->m_fog : nullptr, "Fog"); }
