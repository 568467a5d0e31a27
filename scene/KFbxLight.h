// KFbxLight: the light node attribute and its property set.
#pragma once

#include "foundation/KFbxColor.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KString.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxNodeAttribute.h"

/// A light's settings in file order: "LightType", four display switches, "GoboProperty" (an
/// object list taking sources), then the animatable "Color", "Intensity", "Cone angle" and
/// "Fog". A set that memory did not let be built whole has no properties at all.
class KFbxLightProperties : public detail::AttributeProperties {
public:
    static constexpr int kPropertyCount = 10;

    KFbxLightProperties();
    ~KFbxLightProperties() override { PrepareDestroy(); }

    /// An animatable free property whose data type has the property's own name, marked (flag
    /// word 8). Null when the data type is unknown or memory runs out.
    KProperty* AddAnimatableProperty(const char* name);
    /// "Point Light", "Infinite Light", "Spot Light" for 0 to 2; null otherwise.
    static const char* LightTypeName(int value);

    KPropertyInt m_lightType;
    KPropertyBool m_castLightOnObject;
    KPropertyBool m_drawVolumetricLight;
    KPropertyBool m_drawGroundProjection;
    KPropertyBool m_drawFrontFacingVolumetricLight;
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
class KFbxLight : public KFbxNodeAttribute {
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
    /// the properties in a take named "Default" in any letter case.
    void AddChannels(KFbxTakeNode* takeNode) override;
    /// Deletes the four channels that exist.
    void RemoveChannels(KFbxTakeNode* takeNode) override;
    void AppendProperties(KArray<KProperty*>& properties) override;
    /// "Light".
    KString GetTypeName() const override;
    /// {"Light"}.
    KStringList GetTypeFlags() const override;
    bool IsComplete() const override { return m_properties != nullptr; }

    /// Stored unchanged (any int).
    void SetLightType(int type);
    int GetLightType() const;
    void SetCastLight(bool on);
    bool GetCastLight() const;
    void SetVolumetricProjection(bool on);
    bool GetVolumetricProjection() const;
    void SetGroundProjection(bool on);
    bool GetGroundProjection() const;
    void SetFrontVolumetricProjection(bool on);
    bool GetFrontVolumetricProjection() const;
    /// A copy of the text (null counts as empty); always true.
    bool SetGoboFileName(const char* name);
    /// Null when empty.
    const char* GetGoboFileName() const;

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

    /// The property set; null only for a light that is not complete.
    KFbxLightProperties* GetProperties() const { return m_properties; }

private:
    void SetDefaultScalar(KProperty* property, const char* channel, double value);
    double GetDefaultScalar(KProperty* property, const char* channel) const;

    KFbxLightProperties* m_properties;
    KString m_goboFileName;
};
