// KFbxMaterial: a surface's shading values and their property set.
#include "scene/KFbxMaterial.h"

#include <cstring>
#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KClassId.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"

namespace {

const char* const kMaterialMessages[] = {"Take node error"};
const char* const kColorNames[] = {"Emissive", "Ambient", "Diffuse", "Specular"};
const char* const kScalarNames[] = {"Opacity", "Reflectivity", "Shininess"};
const float kScalarColor[3] = {0.75f, 0.0f, 0.0f};

}  // namespace

// ---- property set ---------------------------------------------------------------------------

KFbxMaterialProperties::KFbxMaterialProperties(KFbxMaterial* owner)
    : ContainerPropertyHandler(owner), m_material(owner) {
    const detail::PropertyRow rows[] = {
        {&m_emissive, "Emissive", KProperty::kTypeColorRGB},     {&m_ambient, "Ambient", KProperty::kTypeColorRGB},
        {&m_diffuse, "Diffuse", KProperty::kTypeColorRGB},       {&m_specular, "Specular", KProperty::kTypeColorRGB},
        {&m_opacity, "Opacity", KProperty::kTypeDouble},         {&m_reflectivity, "Reflectivity", KProperty::kTypeDouble},
        {&m_shininess, "Shininess", KProperty::kTypeDouble},
    };
    if (!detail::AddPropertyRows(*this, rows, kPropertyCount)) {
        return;
    }
    m_emissive.SetCachedValue(KFbxVector4(0.0, 0.0, 0.0, 1.0));
    m_ambient.SetCachedValue(KFbxVector4(0.2, 0.2, 0.2, 1.0));
    m_diffuse.SetCachedValue(KFbxVector4(0.8, 0.8, 0.8, 1.0));
    m_specular.SetCachedValue(KFbxVector4(0.2, 0.2, 0.2, 1.0));
    m_opacity.SetCachedValue(1.0);
    m_reflectivity.SetCachedValue(0.3);
    m_shininess.SetCachedValue(6.4);
}

const KClassInfo* KFbxMaterialProperties::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxMaterialProperties);
}

bool KFbxMaterialProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                              KPlug* other, uint32_t flags, KPlug* extra) {
    if (event == kEventDestinationAdded && plug == this && other) {
        KFbxSceneLists* lists = detail::SceneListsOfPlug(other);
        if (lists && !lists->FindMaterial(m_material->GetName())) {
            lists->AddMaterial(m_material);
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}

// ---- material -------------------------------------------------------------------------------

KFbxMaterial::KFbxMaterial(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_properties(new (std::nothrow) KFbxMaterialProperties(this)),
      m_error(kMaterialMessages, 1) {
    if (m_properties && m_properties->GetPropertyCount() >= KFbxMaterialProperties::kPropertyCount) {
        CreateDefaultTakeNode();
    }
    Reset();
}

KFbxMaterial::~KFbxMaterial() {
    RemoveAllChannelBindings();
    m_properties.reset();
}

bool KFbxMaterial::IsComplete() const {
    return m_properties && m_properties->GetPropertyCount() >= KFbxMaterialProperties::kPropertyCount &&
           GetDefaultTakeNode() && !m_shadingModel.IsEmpty();
}

void KFbxMaterial::Destroy() {
    if (m_properties && !m_properties->GetFlag(KObject::kFlagDestroying)) {
        m_properties->PrepareDestroy();
    }
}

void KFbxMaterial::AppendProperties(KArray<KProperty*>& properties) {
    for (int i = 0; m_properties && i < m_properties->GetPropertyCount(); ++i) {
        properties.Add(m_properties->GetProperty(i));
    }
}

void KFbxMaterial::Reset() {
    m_shadingModel = "phong";
    m_multiLayer = false;
}

void KFbxMaterial::SetShadingModel(const char* model) { m_shadingModel = model ? model : ""; }

double KFbxMaterial::Clamp(double value) {
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

void KFbxMaterial::CreateTakeNodeChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!root || !m_properties || m_properties->GetPropertyCount() < KFbxMaterialProperties::kPropertyCount) {
        return;
    }
    const bool defaultTake = KString(takeNode->GetName()).CompareNoCase("Default") == 0;
    KPropertyColorRGB* colors[] = {&m_properties->m_emissive, &m_properties->m_ambient, &m_properties->m_diffuse,
                                   &m_properties->m_specular};
    for (int c = 0; c < 4; ++c) {
        KPropertyColorRGB* property = colors[c];
        property->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        property->SetFlag(KProperty::kFlagMarked, true);
        const KFbxVector4 value = property->GetCachedValue();
        KFCurveNode* channel = root->FindOrCreate(kColorNames[c], false);
        for (int i = 0; i < 3 && channel; ++i) {
            KFCurveNode* component = channel->FindOrCreate(detail::kComponents[i], true);
            KFCurve* curve = component ? component->GetCurve() : nullptr;
            if (!curve) {
                continue;
            }
            curve->SetValue(static_cast<float>(value[i]));
            curve->SetColor(detail::kComponentColors[i]);
            if (defaultTake) {
                AddChannelBinding(property, i, curve);
            }
        }
    }
    KPropertyDouble* scalars[] = {&m_properties->m_opacity, &m_properties->m_reflectivity, &m_properties->m_shininess};
    for (int s = 0; s < 3; ++s) {
        KPropertyDouble* property = scalars[s];
        property->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        property->SetFlag(KProperty::kFlagMarked, true);
        KFCurveNode* channel = root->FindOrCreate(kScalarNames[s], true);
        KFCurve* curve = channel ? channel->GetCurve() : nullptr;
        if (!curve) {
            continue;
        }
        curve->SetValue(static_cast<float>(property->GetCachedValue()));
        curve->SetColor(kScalarColor);
        if (defaultTake) {
            AddChannelBinding(property, 0, curve);
        }
    }
}

void KFbxMaterial::SetColor(int channel, const KFbxColor& color) {
    const KFbxTakeNode* root = GetDefaultTakeNode();
    const double values[] = {color.m_red, color.m_green, color.m_blue};
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = detail::ChannelCurve(root, kColorNames[channel], detail::kComponents[i])) {
            curve->SetValue(static_cast<float>(values[i]));
        }
    }
}

KFbxColor KFbxMaterial::GetColor(int channel) const {
    const KFbxTakeNode* root = GetDefaultTakeNode();
    double values[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (KFCurve* curve = detail::ChannelCurve(root, kColorNames[channel], detail::kComponents[i])) {
            values[i] = curve->GetValue();
        }
    }
    // Unclamped: a file may hold any value.
    KFbxColor color;
    color.m_red = values[0];
    color.m_green = values[1];
    color.m_blue = values[2];
    return color;
}

void KFbxMaterial::SetScalar(int channel, double value) {
    if (KFCurve* curve = detail::ChannelCurve(GetDefaultTakeNode(), kScalarNames[channel], nullptr)) {
        curve->SetValue(static_cast<float>(value));
    }
}

double KFbxMaterial::GetScalar(int channel) const {
    KFCurve* curve = detail::ChannelCurve(GetDefaultTakeNode(), kScalarNames[channel], nullptr);
    return curve ? curve->GetValue() : 0.0;
}

bool detail::MaterialMatchKey(const KFbxMaterial& material, std::string& key) {
    key.clear();
    AppendKeyText(key, material.GetName());
    const KFbxColor colors[] = {material.GetEmissive(), material.GetAmbient(), material.GetDiffuse(),
                                material.GetSpecular()};
    for (const KFbxColor& color : colors) {
        if (!AppendKeyNumber(key, color.m_red) || !AppendKeyNumber(key, color.m_green) ||
            !AppendKeyNumber(key, color.m_blue)) {
            return false;
        }
    }
    if (!AppendKeyNumber(key, material.GetOpacity()) || !AppendKeyNumber(key, material.GetShininess()) ||
        !AppendKeyNumber(key, material.GetReflectivity())) {
        return false;
    }
    // The shading model in any letter case: upper-cased as CompareNoCase compares it.
    std::string model = material.GetShadingModel();
    for (char& c : model) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    AppendKeyText(key, model.c_str());
    return true;
}

bool KFbxMaterial::IsEqual(const KFbxMaterial* other) const {
    if (!other || std::strcmp(GetName(), other->GetName()) != 0) {
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        const KFbxColor mine = GetColor(c);
        const KFbxColor theirs = other->GetColor(c);
        if (mine.m_red != theirs.m_red || mine.m_green != theirs.m_green || mine.m_blue != theirs.m_blue) {
            return false;
        }
    }
    if (GetOpacity() != other->GetOpacity() || GetShininess() != other->GetShininess() ||
        GetReflectivity() != other->GetReflectivity()) {
        return false;
    }
    return m_shadingModel.CompareNoCase(other->m_shadingModel.Buffer()) == 0;
}
