// KFbxLight: the light node attribute and its property set.
#pragma once

#include "foundation/KFbxColor.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KString.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxNodeAttribute.h"

/// The value cells of a light set's plain properties: each property is made, sharing its cell,
/// only when something asks for it as one.
struct KFbxLightValues {
    KPropertyIntValue m_lightType;
    KPropertyBoolValue m_castLightOnObject;
    KPropertyBoolValue m_drawVolumetricLight;
    KPropertyBoolValue m_drawGroundProjection;
    KPropertyBoolValue m_drawFrontFacingVolumetricLight;
};

/// A light's settings in file order: "LightType" and four display switches (rows of the class
/// whose values live in the set's cells), "GoboProperty" (an object list taking sources), then
/// the animatable "Color", "Intensity", "Cone angle" and "Fog". A set that memory did not let
/// be built whole has no properties at all.
class KFbxLightProperties : public detail::AttributeProperties, public KFbxLightValues {
public:
    static constexpr int kPropertyCount = 10;

    KFbxLightProperties();
    ~KFbxLightProperties() override { PrepareDestroy(); }

    /// An animatable free property whose data type has the property's own name, marked (flag
    /// word 8). Null when the data type is unknown or memory runs out.
    KProperty* AddAnimatableProperty(const char* name);
    /// "Point Light", "Infinite Light", "Spot Light" for 0 to 2; null otherwise.
    static const char* LightTypeName(int value);

    KPropertyObjectList m_gobo;
    /// Owned by the property list; null in an incomplete set.
    KProperty* m_color = nullptr;
    KProperty* m_intensity = nullptr;
    KProperty* m_coneAngle = nullptr;
    KProperty* m_fog = nullptr;
};

/// The attribute of a light node (type 9): point, infinite or spot light, a few display
/// switches, a gobo file name and four animated values. Attached to a node, it keeps "Color"
/// (with "X", "Y", "Z"), "Intensity", "Cone angle" and "Fog" channels in each take node; in
/// the "Default" take they are bound to the properties of the same names.
///
/// Nothing reports an error. The default-value setters always write the properties and, with
/// a node, the curves of its "Default" take; the getters read those curves, and without a
/// node (or without the curve) the properties. Made and deleted by the manager only.
class KFbxLight : public detail::AttributeWithSet<KFbxLightProperties> {
public:
    /// Light types.
    static constexpr int kPoint = 0;
    static constexpr int kInfinite = 1;
    static constexpr int kSpot = 2;

    /// Point light casting light, volumetric and ground projections on, colour (1, 1, 1),
    /// intensity 100, cone angle 45, fog 50, no gobo.
    explicit KFbxLight(KFbxManager* creator);
    ~KFbxLight() override;

    int GetAttributeType() const override { return kLight; }
    /// The channels, set to (1, 1, 1), 100, 45 and 50 whether they existed or not, bound to
    /// the properties of the same names.
    int GetChannels(Channel* channels) const override;
    KString GetTypeName() const override { return KString("Light"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Light"}); }

    /// Stored unchanged (any int).
    void SetLightType(int type) { Write(&KFbxLightValues::m_lightType, type); }
    int GetLightType() const { return Read(&KFbxLightValues::m_lightType); }
    void SetCastLight(bool on) { Write(&KFbxLightValues::m_castLightOnObject, on); }
    bool GetCastLight() const { return Read(&KFbxLightValues::m_castLightOnObject); }
    void SetVolumetricProjection(bool on) { Write(&KFbxLightValues::m_drawVolumetricLight, on); }
    bool GetVolumetricProjection() const { return Read(&KFbxLightValues::m_drawVolumetricLight); }
    void SetGroundProjection(bool on) { Write(&KFbxLightValues::m_drawGroundProjection, on); }
    bool GetGroundProjection() const { return Read(&KFbxLightValues::m_drawGroundProjection); }
    void SetFrontVolumetricProjection(bool on) { Write(&KFbxLightValues::m_drawFrontFacingVolumetricLight, on); }
    bool GetFrontVolumetricProjection() const { return Read(&KFbxLightValues::m_drawFrontFacingVolumetricLight); }
    /// A copy of the text (null counts as empty); always true.
    bool SetGoboFileName(const char* name);
    /// Null when empty.
    const char* GetGoboFileName() const { return m_goboFileName.IsEmpty() ? nullptr : m_goboFileName.Buffer(); }

    /// Red, green and blue (alpha ignored).
    void SetDefaultColor(const KFbxColor& color);
    /// Red, green and blue into `color`; its alpha stays.
    void GetDefaultColor(KFbxColor& color) const;
    /// No range is enforced.
    void SetDefaultIntensity(double value);
    double GetDefaultIntensity() const;
    void SetDefaultConeAngle(double value);
    double GetDefaultConeAngle() const;
    void SetDefaultFog(double value);
    double GetDefaultFog() const;

private:
    // Scalar `channel` (intensity, cone angle, fog) of the "Default" take, and its property.
    void SetDefaultScalar(int channel, double value);
    double GetDefaultScalar(int channel) const;

    KString m_goboFileName;
};
