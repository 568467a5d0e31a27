// KFbxCameraProperties: the 65 named settings of one camera.
#pragma once

#include "foundation/KTypedProperty.h"
#include "scene/KFbxNodeAttribute.h"

using KPropertyColorRGBValue = KPropertyValue<KFbxVector4, KProperty::kTypeColorRGB>;

/// The value cells of a camera set's 57 rows, the 53 plain properties and the four animatable ones
/// no channel binds: each property is made, sharing its cell, only when something asks for it as
/// one.
struct KFbxCameraValues {
    KPropertyBoolValue m_displayTurnTableIcon;
    KPropertyBoolValue m_useMotionBlur;
    KPropertyBoolValue m_useRealTimeMotionBlur;
    KPropertyDoubleValue m_focalLength;
    KPropertyIntValue m_resolutionMode;
    KPropertyIntValue m_apertureMode;
    KPropertyIntValue m_cameraFormat;
    KPropertyDoubleValue m_aspectW;
    KPropertyDoubleValue m_aspectH;
    KPropertyDoubleValue m_pixelAspectRatio;
    KPropertyBoolValue m_useFrameColor;
    /// Red, green, blue; the fourth component is a spare alpha that only the camera touches.
    KPropertyColorRGBValue m_frameColor;
    KPropertyBoolValue m_showName;
    KPropertyBoolValue m_showGrid;
    KPropertyBoolValue m_showOpticalCenter;
    KPropertyBoolValue m_showAzimut;
    KPropertyBoolValue m_showTimeCode;
    KPropertyDoubleValue m_nearPlane;
    KPropertyDoubleValue m_farPlane;
    KPropertyDoubleValue m_filmWidth;
    KPropertyDoubleValue m_filmHeight;
    KPropertyDoubleValue m_filmAspectRatio;
    KPropertyDoubleValue m_filmSqueezeRatio;
    KPropertyIntValue m_filmFormatIndex;
    KPropertyBoolValue m_viewFrustum;
    KPropertyBoolValue m_viewFrustumNearFarPlane;
    KPropertyIntValue m_viewFrustumBackPlaneMode;
    KPropertyDoubleValue m_backPlaneDistance;
    KPropertyIntValue m_backPlaneDistanceMode;
    KPropertyBoolValue m_viewCameraToLookAt;
    KPropertyBoolValue m_lockMode;
    KPropertyBoolValue m_lockInterestNavigation;
    KPropertyBoolValue m_fitImage;
    KPropertyBoolValue m_crop;
    KPropertyBoolValue m_center;
    KPropertyBoolValue m_keepRatio;
    KPropertyIntValue m_backgroundMode;
    KPropertyDoubleValue m_backgroundAlphaTreshold;
    KPropertyBoolValue m_foregroundTransparent;
    KPropertyBoolValue m_displaySafeArea;
    KPropertyIntValue m_safeAreaDisplayStyle;
    KPropertyDoubleValue m_safeAreaAspectRatio;
    KPropertyBoolValue m_use2DMagnifierZoom;
    KPropertyIntValue m_cameraProjectionType;
    KPropertyBoolValue m_useRealTimeDOFAndAA;
    KPropertyBoolValue m_useDepthOfField;
    KPropertyIntValue m_focusSource;
    KPropertyDoubleValue m_focusAngle;
    KPropertyDoubleValue m_focusDistance;
    KPropertyBoolValue m_useAntialiasing;
    KPropertyDoubleValue m_antialiasingIntensity;
    KPropertyBoolValue m_useAccumulationBuffer;
    KPropertyIntValue m_frameSamplingCount;
    KPropertyDoubleValue m_motionBlurIntensity;
    KPropertyDoubleValue m_magnifierZoom;
    KPropertyDoubleValue m_magnifierX;
    KPropertyDoubleValue m_magnifierY;
};

/// The property set of a camera, in the fixed order files and generic code see: the first eight,
/// animatable, made at construction in the set's memory, which the camera's "Default" take binds
/// to its channels; the other 57 rows of the class whose values live in the set's cells, four of
/// them animatable ("Motion Blur Intensity" and the 2D magnifier's three). The set enforces no
/// range and starts with every value zero or false; the camera assigns the defaults and the
/// bounds. Made and destroyed only by its camera. A set that memory did not let be built whole
/// has no properties at all.
class KFbxCameraProperties : public detail::AttributeSet<8>, public KFbxCameraValues {
public:
    /// Number of properties of a complete set.
    static constexpr int kPropertyCount = 65;
    /// Of which the ones channels bind, made at construction, whose slots the set holds.
    static constexpr int kBoundCount = 8;
    /// Places of the animatable rows.
    static constexpr int kMotionBlurIntensityIndex = 9;
    static constexpr int kMagnifierZoomIndex = 52;
    static constexpr int kMagnifierXIndex = 53;
    static constexpr int kMagnifierYIndex = 54;
    /// Places of the rows the camera writes as a property's value operation would.
    static constexpr int kFrameColorIndex = 20;
    static constexpr int kFilmAspectRatioIndex = 30;
    static constexpr int kSafeAreaAspectRatioIndex = 50;

    KFbxCameraProperties();
    ~KFbxCameraProperties() override { PrepareDestroy(); }

    /// Creates an animatable free property `name` of the data type named `dataTypeName`,
    /// marked (flag word 8). Null when the data type is unknown or memory runs out.
    KProperty* AddAnimatableProperty(const char* name, const char* dataTypeName);
    /// Writes a row's `count` values as its property's value operation does: through the property
    /// once made, and made first when an owner plug would hear that write.
    bool SetRowValues(int index, const double* values, int count);
    bool SetRowValue(int index, double value) { return SetRowValues(index, &value, 1); }

    /// The names of the enumeration values; null for a value without a name.
    static const char* ResolutionModeName(int value);
    static const char* ApertureModeName(int value);
    static const char* CameraFormatName(int value);
    static const char* FilmFormatName(int value);
    static const char* BackPlaneModeName(int value);
    static const char* BackPlaneDistanceModeName(int value);
    static const char* BackgroundModeName(int value);
    static const char* SafeAreaStyleName(int value);
    static const char* ProjectionTypeName(int value);
    static const char* FocusSourceName(int value);

    // The bound ones, owned by the property list; null in an incomplete set.
    KProperty* m_roll = nullptr;
    KProperty* m_fieldOfView = nullptr;
    KProperty* m_fieldOfViewX = nullptr;
    KProperty* m_fieldOfViewY = nullptr;
    KProperty* m_opticalCenterX = nullptr;
    KProperty* m_opticalCenterY = nullptr;
    KProperty* m_backgroundColor = nullptr;
    KProperty* m_turnTable = nullptr;

protected:
    // An animatable row's property takes its data type, "Real", as it is made.
    KProperty* NewRowProperty(int index) const override;

private:
    // Where the bound ones live: seven numbers and the background colour.
    KPropertyRoom<KPropertyDouble> m_scalarRooms[kBoundCount - 1];
    KPropertyRoom<KPropertyColorRGB> m_colorRoom;
};
