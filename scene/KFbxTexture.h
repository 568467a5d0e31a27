// KFbxTexture: an image placed on a surface, and its property set.
#pragma once

#include <memory>
#include <string>

#include "foundation/KFbxVector2.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KString.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxTexture;
class KFbxVideo;

namespace detail {
/// What KFbxTexture::IsEqual compares, as bytes in `key`: textures it finds equal have equal
/// keys, but for their UV scalings and translations, given in `uv` (scaling u and v, then
/// translation u and v), where a NaN on either side equals anything. False when the texture
/// equals no texture: a NaN among the values compared exactly. Kept in step with IsEqual.
bool TextureMatchKey(const KFbxTexture& texture, std::string& key, double (&uv)[4]);
}  // namespace detail

/// The animatable "Translation", "Rotation", "Scaling", "Texture alpha", then "TextureTypeUse",
/// "CurrentTextureBlendMode", "UseMaterial", "UseMipMap", "CurrentMappingType", "UVSwap",
/// "WrapModeU", "WrapModeV", the two pivots and "VideoProperty" (an object list taking
/// sources). A set that memory did not let be built whole has no properties at all.
class KFbxTextureProperties : public detail::ContainerPropertyHandler {
public:
    static constexpr int kPropertyCount = 15;

    explicit KFbxTextureProperties(KFbxTexture* owner);
    ~KFbxTextureProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxTextureProperties); }
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index, KPlug* other,
                          uint32_t flags, KPlug* extra) override;
    /// The set's own properties all made (a file's own entries come after them).
    bool IsComplete() const { return GetPropertyCount() >= kPropertyCount; }

    /// Value names of the enumerations; null for values without one.
    static const char* TextureTypeUseName(int value);
    static const char* BlendModeName(int value);
    static const char* MappingTypeName(int value);
    static const char* WrapModeName(int value);

    /// Owned by the property list; null in an incomplete set.
    KProperty* m_translation = nullptr;
    KProperty* m_rotation = nullptr;
    KProperty* m_scaling = nullptr;
    KProperty* m_alpha = nullptr;
    KPropertyInt m_textureTypeUse;
    KPropertyInt m_blendMode;
    KPropertyBool m_useMaterial;
    KPropertyBool m_useMipMap;
    KPropertyInt m_currentMappingType;
    KPropertyBool m_uvSwap;
    KPropertyInt m_wrapModeU;
    KPropertyInt m_wrapModeV;
    KPropertyVector3D m_rotationPivot;
    KPropertyVector3D m_scalingPivot;
    KPropertyObjectList m_video;

private:
    KFbxTexture* m_texture;
};

/// A texture (type 2, "Texture::"): file names, media name, cropping, alpha source, mapping,
/// UV transform channels and settings. File names flow to and from a connected video, each
/// side passing a name on only when it differs. Made and deleted by the manager only; the
/// name setters answer false for a null or empty text, nothing else reports an error.
class KFbxTexture : public KFbxTakeNodeContainer {
public:
    /// Mapping types.
    static constexpr int kNull = 0;
    static constexpr int kPlanar = 1;
    static constexpr int kSpherical = 2;
    static constexpr int kCylindrical = 3;
    static constexpr int kBox = 4;
    static constexpr int kFace = 5;
    static constexpr int kUV = 6;
    static constexpr int kEnvironment = 7;

    /// `name` is the full name. Incomplete (IsComplete false) when memory ran out.
    KFbxTexture(KFbxManager* manager, const char* name);
    ~KFbxTexture() override;
    bool IsComplete() const;

    int GetType() const override { return kTypeTexture; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    KString GetTypeName() const override { return m_typeName; }
    KStringList GetTypeFlags() const override { return KStringList(); }
    /// "Translation", "Rotation", "Scaling" (X, Y, Z) and "Alpha" with their defaults; no bindings.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override { MakeOwedChannels(takeNode); }

    /// Settings back to their first values; file and media names stay.
    void Reset();
    /// False for a null or empty text. Stored, then handed to the connected video when its
    /// name differs.
    bool SetFileName(const char* name);
    const char* GetFileName() const { return m_fileName.Buffer(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return m_relativeFileName.Buffer(); }
    /// Null counts as empty.
    void SetMediaName(const char* name) { m_mediaName = name ? name : ""; }
    const KString& GetMediaName() const { return m_mediaName; }
    /// The first source of the set when it is a video; null otherwise.
    KFbxVideo* GetVideo() const;

    void SetSwapUV(bool on);
    bool GetSwapUV() const;
    void SetAlphaSource(int source) { m_alphaSource = source; }
    int GetAlphaSource() const { return m_alphaSource; }
    void SetCropping(int left, int top, int right, int bottom);
    int GetCroppingLeft() const { return m_cropping[0]; }
    int GetCroppingRight() const { return m_cropping[1]; }
    int GetCroppingTop() const { return m_cropping[2]; }
    int GetCroppingBottom() const { return m_cropping[3]; }
    /// Stored; "CurrentMappingType" follows (10 "None" for unknown types).
    void SetMappingType(int type);
    int GetMappingType() const { return m_mappingType; }
    void SetPlanarMappingNormal(int normal);
    int GetPlanarMappingNormal() const { return m_planarNormal; }
    /// 0 the model's material ("UseMaterial" on), anything else the default one.
    void SetMaterialUse(int use);
    int GetMaterialUse() const;
    /// 0 standard, 1 shadow map, 2 light map, 3 spherical reflexion, 4 sphere reflexion, 5
    /// bump; others read back as 0.
    void SetTextureUse(int use);
    int GetTextureUse() const;
    void SetWrapMode(int u, int v);
    void SetBlendMode(int mode);

    /// x, y, z into the "Default" take's curves as 32-bit floats and the property.
    void SetDefaultT(const KFbxVector4& value) { SetDefaultVector(0, value); }
    void SetDefaultR(const KFbxVector4& value) { SetDefaultVector(1, value); }
    void SetDefaultS(const KFbxVector4& value) { SetDefaultVector(2, value); }
    /// x, y, z from those curves; w stays.
    void GetDefaultT(KFbxVector4& value) const { GetDefaultVector(0, value); }
    void GetDefaultR(KFbxVector4& value) const { GetDefaultVector(1, value); }
    void GetDefaultS(KFbxVector4& value) const { GetDefaultVector(2, value); }
    void SetTranslation(double u, double v) { SetDefaultT(KFbxVector4(u, v, 0.0, 1.0)); }
    void SetRotation(double u, double v, double w) { SetDefaultR(KFbxVector4(u, v, w, 1.0)); }
    void SetScale(double u, double v) { SetDefaultS(KFbxVector4(u, v, 1.0, 1.0)); }
    double GetTranslationU() const { return Component(0, 0); }
    double GetTranslationV() const { return Component(0, 1); }
    double GetRotationU() const { return Component(1, 0); }
    double GetRotationV() const { return Component(1, 1); }
    double GetRotationW() const { return Component(1, 2); }
    double GetScaleU() const { return Component(2, 0); }
    double GetScaleV() const { return Component(2, 1); }
    /// The curve "Alpha" and the property "Texture alpha"; the getter reads the property.
    void SetDefaultAlpha(double alpha);
    double GetDefaultAlpha() const;
    void SetUVTranslation(const KFbxVector2& value) { m_uvTranslation = value; }
    const KFbxVector2& GetUVTranslation() const { return m_uvTranslation; }
    void SetUVScaling(const KFbxVector2& value) { m_uvScaling = value; }
    const KFbxVector2& GetUVScaling() const { return m_uvScaling; }

    /// Names equal without their trailing digits and white space, and the transform, alpha,
    /// cropping, mapping, uses, file, media and type names and UV settings equal. False for
    /// null.
    bool IsEqual(const KFbxTexture* other) const;
    KFbxTextureProperties* GetProperties() const { return m_properties.get(); }

private:
    friend bool detail::TextureMatchKey(const KFbxTexture& texture, std::string& key, double (&uv)[4]);

    void SetDefaultVector(int channel, const KFbxVector4& value);
    void GetDefaultVector(int channel, KFbxVector4& value) const;
    double Component(int channel, int index) const;
    void UpdateCurrentMappingType();

    int m_cropping[4] = {0, 0, 0, 0};  // left, right, top, bottom
    int m_alphaSource = 0;
    int m_mappingType = kUV;
    int m_planarNormal = 0;
    KString m_fileName;
    KString m_relativeFileName;
    KString m_mediaName;
    KString m_typeName;
    KFbxVector2 m_uvScaling{1.0, 1.0};
    KFbxVector2 m_uvTranslation;
    std::unique_ptr<KFbxTextureProperties, detail::PropertySetEnd> m_properties;
};
