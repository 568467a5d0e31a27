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
// Four colours, then three scalars: the order of the set's first properties.
const char* const kChannelNames[] = {"Emissive", "Ambient", "Diffuse", "Specular", "Opacity", "Reflectivity", "Shininess"};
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
      m_error(kMaterialMessages, 1),
      m_channels(this, kChannelNames, 4, 7, true) {
    if (m_properties && m_properties->GetPropertyCount() >= KFbxMaterialProperties::kPropertyCount) {
        // Animatable from the start; made when first asked for, from the values they hold now.
        for (int k = 0; k < KFbxMaterialProperties::kPropertyCount; ++k) {
            m_properties->GetProperty(k)->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
            m_properties->GetProperty(k)->SetFlag(KProperty::kFlagMarked, true);
            m_channels.Keep(k);
        }
        CreateLateDefaultTakeNode(&m_channels);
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

void KFbxMaterial::Reset() {
    m_shadingModel = "phong";
    m_multiLayer = false;
}

void KFbxMaterial::SetShadingModel(const char* model) { m_shadingModel = model ? model : ""; }

double KFbxMaterial::Clamp(double value) { return !(value >= 0.0) ? 0.0 : value > 1.0 ? 1.0 : value; }

void KFbxMaterial::SetColor(int channel, const KFbxColor& color) {
    m_channels.Set(channel, 0, color.m_red);
    m_channels.Set(channel, 1, color.m_green);
    m_channels.Set(channel, 2, color.m_blue);
}

KFbxColor KFbxMaterial::GetColor(int channel) const {
    // Unclamped: a file may hold any value.
    KFbxColor color;
    color.m_red = m_channels.Get(channel, 0);
    color.m_green = m_channels.Get(channel, 1);
    color.m_blue = m_channels.Get(channel, 2);
    return color;
}

// ---- first channels made late ------------------------------------------------------------------

KFCurve* detail::FlatFirstChannels::CurveOf(int k, int i) const {
    return ChannelCurve(m_owner->GetDefaultTakeNode(), m_names[k], k < m_vectors ? kComponents[i] : nullptr);
}

double detail::FlatFirstChannels::Get(int k, int i) const {
    const KFCurve* curve = Unmade() ? nullptr : CurveOf(k, i);
    return Unmade() ? m_values[Slot(k, i)] : curve ? curve->GetValue() : 0.0;
}

void detail::FlatFirstChannels::Set(int k, int i, double value) {
    if (KFCurve* curve = Unmade() ? nullptr : CurveOf(k, i)) {
        curve->SetValue(static_cast<float>(value));
    } else if (Unmade()) {
        m_values[Slot(k, i)] = static_cast<float>(value);
        if (m_bound) {  // as the curve's binding would
            KFbxTakeNodeContainer::WriteBoundComponent(PropertyOf(k), i, m_values[Slot(k, i)]);
        }
    }
}

void detail::FlatFirstChannels::Keep(int k) {
    double values[4] = {};
    const int count = PropertyOf(k)->GetValues(values, 4);  // called with the set whole
    for (int i = 0; i < (k < m_vectors ? 3 : 1) && i < count; ++i) {
        m_values[Slot(k, i)] = static_cast<float>(values[i]);
    }
}

void detail::FlatFirstChannels::CreateFirstChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode->GetRootCurveNode();
    const bool bind = m_bound && takeNode->IsDefaultTake();
    for (int k = 0; root && k < m_count; ++k) {
        const bool vector = k < m_vectors;
        KFCurveNode* channel = root->FindOrCreate(m_names[k], !vector);
        for (int i = 0; channel && i < (vector ? 3 : 1); ++i) {
            KFCurveNode* component = vector ? channel->FindOrCreate(kComponents[i], true) : channel;
            KFCurve* curve = component ? component->GetCurve() : nullptr;
            if (!curve) {
                continue;
            }
            curve->SetValue(m_values[Slot(k, i)]);
            curve->SetColor(vector ? kComponentColors[i] : kScalarColor);
            if (bind) {
                m_owner->AddChannelBinding(PropertyOf(k), i, curve);
            }
        }
    }
}

bool detail::FlatFirstChannels::FollowFirstChannel(const KProperty* property, const char* channel) {
    for (int k = 0; k < m_count; ++k) {
        if (channel[0] == m_names[k][0] && property == PropertyOf(k) && std::strcmp(channel, m_names[k]) == 0) {
            Keep(k);
            return true;
        }
    }
    return false;
}

bool detail::FlatFirstChannels::MayFindFirstChannel(const char* path) const {
    // The first segment, ASCII case folded loosely: an axis' name, one letter, is told at once, else every channel's.
    const bool axis = path && static_cast<unsigned>((path[0] | 0x20) - 'x') < 3u && (path[1] == '\0' || path[1] == '/');
    for (int k = 0; path && !axis && k < m_count; ++k) {
        size_t at = 0;
        while (m_names[k][at] != '\0' && (path[at] | 0x20) == (m_names[k][at] | 0x20)) {
            ++at;
        }
        if (m_names[k][at] == '\0' && (path[at] == '\0' || path[at] == '/')) {
            return true;
        }
    }
    return axis;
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
