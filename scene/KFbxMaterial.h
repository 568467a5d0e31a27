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

    void Destroy() override { detail::PrepareSetDestroy(m_properties.get()); }
    int GetType() const override { return kTypeMaterial; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    /// The colour and scalar channels with their defaults; bound in a "Default" take.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override { MakeOwedChannels(takeNode); }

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
    void SetScalar(int channel, double value);
    double GetScalar(int channel) const;

    std::unique_ptr<KFbxMaterialProperties, detail::PropertySetEnd> m_properties;
    KString m_shadingModel;
    KError m_error;
    bool m_multiLayer = false;
};

namespace detail {
/// What KFbxMaterial::IsEqual compares, as bytes in `key`: materials it finds equal, and only
/// those, have equal keys. False when the material equals no material (a NaN among its values).
/// Kept in step with IsEqual.
bool MaterialMatchKey(const KFbxMaterial& material, std::string& key);
}  // namespace detail
