// KFbxMaterial: a surface's shading values and their property set.
#pragma once

#include <memory>
#include <string>

#include "foundation/KError.h"
#include "foundation/KFbxColor.h"
#include "foundation/KString.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxMaterial;

namespace detail {
/// The "Default" take's first channels of a material or a texture, made when its tree is first
/// asked for: `vectors` channels of "X", "Y", "Z" curves, then channels of one curve, channel k
/// answering property k of the owner's set (bound to it when `bound`). Until then their curves'
/// defaults are kept here.
class FlatFirstChannels final : public KFbxLateChannels {
public:
    FlatFirstChannels(KFbxTakeNodeContainer* owner, const char* const* names, int vectors, int count, bool bound)
        : m_owner(owner), m_names(names), m_vectors(vectors), m_count(count), m_bound(bound) {}
    /// The default of component `i` of channel `k` (0 for a one-curve channel; 0 when missing), and its setter.
    double Get(int k, int i) const;
    void Set(int k, int i, double value);
    /// Property k's value into channel k's kept defaults, as a push into its curves writes it.
    void Keep(int k);
    void CreateFirstChannels(KFbxTakeNode* takeNode) override;
    bool FollowFirstChannel(const KProperty* property, const char* channel) override;
    bool MayFindFirstChannel(const char* path) const override;
    /// Not told: nothing reads these by path while unmade.
    bool FirstChannelValue(const char*, const char*, const char*, float&) const override { return false; }

private:
    int Slot(int k, int i) const { return k < m_vectors ? 3 * k + i : 2 * m_vectors + k; }
    KProperty* PropertyOf(int k) const { return m_owner->GetPropertyHandler()->GetPropertyIfMade(k); }
    KFCurve* CurveOf(int k, int i) const;
    bool Unmade() const { return m_owner->GetDefaultTakeNode() && !m_owner->GetDefaultTakeNode()->IsMade(); }

    KFbxTakeNodeContainer* m_owner;
    const char* const* m_names;
    int m_vectors;
    int m_count;
    bool m_bound;
    float m_values[15] = {};
};
}  // namespace detail

/// "Emissive", "Ambient", "Diffuse", "Specular" (colours), "Opacity", "Reflectivity",
/// "Shininess" (stored unscaled, as the channel holds it). A set that memory did not let be
/// built whole has no properties at all. Connected as a source to a node's set, it lists its
/// material in the node's scene lists once per full name.
class KFbxMaterialProperties : public detail::ContainerPropertyHandler {
public:
    static constexpr int kPropertyCount = 7;

    explicit KFbxMaterialProperties(KFbxMaterial* owner);
    ~KFbxMaterialProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxMaterialProperties); }
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index, KPlug* other,
                          uint32_t flags, KPlug* extra) override;

    KPropertyColorRGB m_emissive;
    KPropertyColorRGB m_ambient;
    KPropertyColorRGB m_diffuse;
    KPropertyColorRGB m_specular;
    KPropertyDouble m_opacity;
    KPropertyDouble m_reflectivity;
    KPropertyDouble m_shininess;

private:
    KFbxMaterial* m_material;
};

/// A material (type 3, "Material::"): four colours and three scalars kept as the default
/// values of the "Default" take's channels, bound to the properties of the same names; a
/// shading model name and a multi-layer flag. Nothing reports an error: opacity,
/// reflectivity and shininess are clamped to [0, 1], colours stored as given. Made and
/// deleted by the manager only.
class KFbxMaterial : public KFbxTakeNodeContainer {
public:
    /// `name` is the full name ("Material::" given by the manager). Incomplete (IsComplete
    /// false) when memory ran out; the manager then hands out none.
    KFbxMaterial(KFbxManager* manager, const char* name);
    ~KFbxMaterial() override;
    bool IsComplete() const;

    void Destroy() override;
    int GetType() const override { return kTypeMaterial; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    /// The colour and scalar channels with their defaults; bound in a "Default" take.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override { m_channels.CreateFirstChannels(takeNode); }

    /// Shading model "phong", multi-layer off; the shading values stay.
    void Reset();
    /// A null text makes the name empty.
    void SetShadingModel(const char* model);
    const char* GetShadingModel() const { return m_shadingModel.Buffer(); }
    void SetMultiLayer(bool on) { m_multiLayer = on; }
    bool GetMultiLayer() const { return m_multiLayer; }

    /// Red, green and blue as 32-bit floats; alpha ignored.
    void SetAmbient(const KFbxColor& color) { SetColor(1, color); }
    void SetDiffuse(const KFbxColor& color) { SetColor(2, color); }
    void SetSpecular(const KFbxColor& color) { SetColor(3, color); }
    void SetEmissive(const KFbxColor& color) { SetColor(0, color); }
    /// Alpha 1; (0, 0, 0) when the channel is gone.
    KFbxColor GetAmbient() const { return GetColor(1); }
    KFbxColor GetDiffuse() const { return GetColor(2); }
    KFbxColor GetSpecular() const { return GetColor(3); }
    KFbxColor GetEmissive() const { return GetColor(0); }
    /// Clamped to [0, 1] (NaN gives 0).
    void SetOpacity(double value) { SetScalar(0, Clamp(value)); }
    void SetReflectivity(double value) { SetScalar(1, Clamp(value)); }
    /// Clamped to [0, 1] and stored times 128.
    void SetShininess(double value) { SetScalar(2, Clamp(value) * 128.0); }
    /// As stored (unclamped).
    double GetOpacity() const { return GetScalar(0); }
    double GetReflectivity() const { return GetScalar(1); }
    /// The stored value divided by 128, clamped to [0, 1].
    double GetShininess() const { return Clamp(GetScalar(2) / 128.0); }

    /// Full names equal byte for byte, colours and scalars exactly equal, shading models
    /// equal in any letter case. False for null.
    bool IsEqual(const KFbxMaterial* other) const;
    KError& GetError() { return m_error; }
    KFbxMaterialProperties* GetProperties() const { return m_properties.get(); }

    /// [0, 1]; anything not at least 0 (NaN included) is 0.
    static double Clamp(double value);

private:
    void SetColor(int channel, const KFbxColor& color);
    KFbxColor GetColor(int channel) const;
    void SetScalar(int channel, double value) { m_channels.Set(4 + channel, 0, value); }
    double GetScalar(int channel) const { return m_channels.Get(4 + channel, 0); }

    std::unique_ptr<KFbxMaterialProperties, detail::PropertySetEnd> m_properties;
    KString m_shadingModel;
    KError m_error;
    bool m_multiLayer = false;
    detail::FlatFirstChannels m_channels;
};

namespace detail {
/// What KFbxMaterial::IsEqual compares, as bytes in `key`: materials it finds equal, and only
/// those, have equal keys. False when the material equals no material (a NaN among its values).
/// Kept in step with IsEqual.
bool MaterialMatchKey(const KFbxMaterial& material, std::string& key);
}  // namespace detail
