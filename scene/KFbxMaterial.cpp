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

// The one message handed to m_error, with a count of 1; a second message needs that count raised
// too.
const char* const kMaterialMessages[] = {"Take node error"};
// Four colours, then three scalars: the order of the set's first properties.
const char* const kChannelNames[] = {"Emissive", "Ambient", "Diffuse", "Specular", "Opacity", "Reflectivity", "Shininess"};

}  // namespace

// ---- property set ---------------------------------------------------------------------------

KFbxMaterialProperties::KFbxMaterialProperties(KFbxMaterial* owner)
    : ContainerPropertyHandler(owner), m_material(owner) {
    // Row order must match kChannelNames: the material's constructor pairs GetProperty(k) with
    // kChannelNames[k] and treats the first four as colours.
    const detail::PropertyRow rows[] = {
        {&m_emissive, "Emissive", KProperty::kTypeColorRGB},     {&m_ambient, "Ambient", KProperty::kTypeColorRGB},
        {&m_diffuse, "Diffuse", KProperty::kTypeColorRGB},       {&m_specular, "Specular", KProperty::kTypeColorRGB},
        {&m_opacity, "Opacity", KProperty::kTypeDouble},         {&m_reflectivity, "Reflectivity", KProperty::kTypeDouble},
        {&m_shininess, "Shininess", KProperty::kTypeDouble},
    };
    // On failure the set stays short of kPropertyCount, which the material's constructor and
    // IsComplete both test for.
    if (!detail::AddPropertyRows(*this, rows, kPropertyCount)) {
        return;
    }
    // These defaults must be in place before the material's constructor body runs, since it reads
    // them back as the starting values of the channels.
    m_emissive.SetCachedValue(KFbxVector4(0.0, 0.0, 0.0, 1.0));
    m_ambient.SetCachedValue(KFbxVector4(0.2, 0.2, 0.2, 1.0));
    m_diffuse.SetCachedValue(KFbxVector4(0.8, 0.8, 0.8, 1.0));
    m_specular.SetCachedValue(KFbxVector4(0.2, 0.2, 0.2, 1.0));
    m_opacity.SetCachedValue(1.0);
    m_reflectivity.SetCachedValue(0.3);
    m_shininess.SetCachedValue(6.4);
}

// Connecting the set to a plug that leads to scene lists also lists the material there. The check
// goes by name, so a material whose name is already listed is not added. The base handler runs in
// every case and gives the result.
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
    // The set is allocated with nothrow, so it may be null; `owed` then keeps the loop from
    // touching it.
    bool owed = m_properties && m_properties->GetPropertyCount() >= KFbxMaterialProperties::kPropertyCount;
    // Animatable from the start; made when first asked for, from the values they hold now.
    for (int k = 0; owed && k < KFbxMaterialProperties::kPropertyCount; ++k) {
        KProperty* property = m_properties->GetProperty(k);
        property->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        property->SetFlag(KProperty::kFlagMarked, true);
        double values[4] = {};
        property->GetValues(values, 4);
        // Colours pass three components and scalars one: k = 2 (Diffuse) hands over 0.8, 0.8, 0.8
        // and leaves out the fourth value, k = 4 (Opacity) just 1.0. The first failure ends the
        // loop and skips the take node below.
        owed = OweValueChannel(k, kChannelNames[k], values, k < 4 ? 3 : 1, true);
    }
    if (owed) {
        CreateLateOwedTakeNode();
    }
    Reset();
}

// The bindings go while the properties still exist, and the set goes while the material it points
// back to is still whole.
KFbxMaterial::~KFbxMaterial() {
    RemoveAllChannelBindings();
    m_properties.reset();
}

// An empty shading model counts as incomplete, because Reset gives every new material "phong".
bool KFbxMaterial::IsComplete() const {
    return m_properties && m_properties->GetPropertyCount() >= KFbxMaterialProperties::kPropertyCount &&
           GetDefaultTakeNode() && !m_shadingModel.IsEmpty();
}

// Restores only the shading model and the multi-layer flag; colours and scalars keep their values.
void KFbxMaterial::Reset() {
    m_shadingModel = "phong";
    m_multiLayer = false;
}

// Null is stored as an empty string, after which IsComplete answers false.
void KFbxMaterial::SetShadingModel(const char* model) { m_shadingModel = model ? model : ""; }

// The negated test also catches NaN, which becomes 0; -0.5 gives 0 and 1.5 gives 1.
double KFbxMaterial::Clamp(double value) { return !(value >= 0.0) ? 0.0 : value > 1.0 ? 1.0 : value; }

// `channel` must be 0 to 3, as it indexes kChannelNames unchecked. Alpha is not stored.
void KFbxMaterial::SetColor(int channel, const KFbxColor& color) {
    const double values[3] = {color.m_red, color.m_green, color.m_blue};
    for (int i = 0; i < 3; ++i) {
        SetValueChannel(channel, kChannelNames[channel], detail::kComponents[i], i, values[i]);
    }
}

KFbxColor KFbxMaterial::GetColor(int channel) const {
    // Unclamped: a file may hold any value.
    KFbxColor color;
    color.m_red = GetValueChannel(channel, kChannelNames[channel], detail::kComponents[0], 0);
    color.m_green = GetValueChannel(channel, kChannelNames[channel], detail::kComponents[1], 1);
    color.m_blue = GetValueChannel(channel, kChannelNames[channel], detail::kComponents[2], 2);
    return color;
}

// Scalars are numbered from 0 after the four colours: 0 is Opacity (index 4), 2 is Shininess
// (index 6).
void KFbxMaterial::SetScalar(int channel, double value) { SetValueChannel(4 + channel, kChannelNames[4 + channel], nullptr, 0, value); }

double KFbxMaterial::GetScalar(int channel) const { return GetValueChannel(4 + channel, kChannelNames[4 + channel], nullptr, 0); }

// Builds the key from the same fields IsEqual compares, so a field added to one belongs in the
// other. On false the key is left partly filled.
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
    // Only ASCII letters change, so "Phong" and "phong" both add "PHONG".
    for (char& c : model) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    AppendKeyText(key, model.c_str());
    return true;
}

// Names must match in case and numbers exactly, with no tolerance; a NaN makes even a material
// compared with itself unequal. Alpha and the multi-layer flag are not compared.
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
