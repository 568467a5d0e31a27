// KFbxCameraProperties: the 65 named settings of one camera.
#pragma once

#include "foundation/KTypedProperty.h"
#include "scene/KFbxNodeAttribute.h"

/// The property set of a camera, in the fixed order files and generic code see: 53 properties
/// held here, whose values live in the properties themselves, and twelve animatable ones made
/// at construction, which the camera's "Default" take binds to its channels. The set enforces
/// no range and starts with every value zero or false; the camera assigns the defaults and
/// the bounds. Made and destroyed only by its camera. A set that memory did not let be built
/// whole has no properties at all.
class KFbxCameraProperties : public detail::AttributeProperties {
public:
    /// Number of properties of a complete set.
    static constexpr int kPropertyCount = 65;

    KFbxCameraProperties();
    ~KFbxCameraProperties() override { PrepareDestroy(); }

    /// Creates an animatable free property `name` of the data type named `dataTypeName`,
    /// marked (flag word 8). Null when the data type is unknown or memory runs out.
    KProperty* AddAnimatableProperty(const char* name, const char* dataTypeName);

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

    // The animatable ones, owned by the property list; null in an incomplete set.
    KProperty* m_roll = nullptr;
    KProperty* m_fieldOfView = nullptr;
    KProperty* m_fieldOfViewX = nullptr;
    KProperty* m_fieldOfViewY = nullptr;
    KProperty* m_opticalCenterX = nullptr;
    KProperty* m_opticalCenterY = nullptr;
    KProperty* m_backgroundColor = nullptr;
    KProperty* m_turnTable = nullptr;
    KProperty* m_motionBlurIntensity = nullptr;
    KProperty* m_magnifierZoom = nullptr;
    KProperty* m_magnifierX = nullptr;
    KProperty* m_magnifierY = nullptr;

    KPropertyBool m_displayTurnTableIcon;
    KPropertyBool m_useMotionBlur;
    KPropertyBool m_useRealTimeMotionBlur;
    KPropertyDouble m_focalLength;
    KPropertyInt m_resolutionMode;
    KPropertyInt m_apertureMode;
    KPropertyInt m_cameraFormat;
    KPropertyDouble m_aspectW;
    KPropertyDouble m_aspectH;
    KPropertyDouble m_pixelAspectRatio;
    KPropertyBool m_useFrameColor;
    /// Red, green, blue; the fourth component is a spare alpha that only the camera touches.
    KPropertyColorRGB m_frameColor;
    KPropertyBool m_showName;
    KPropertyBool m_showGrid;
    KPropertyBool m_showOpticalCenter;
    KPropertyBool m_showAzimut;
    KPropertyBool m_showTimeCode;
    KPropertyDouble m_nearPlane;
    KPropertyDouble m_farPlane;
    KPropertyDouble m_filmWidth;
    KPropertyDouble m_filmHeight;
    KPropertyDouble m_filmAspectRatio;
    KPropertyDouble m_filmSqueezeRatio;
    KPropertyInt m_filmFormatIndex;
    KPropertyBool m_viewFrustum;
    KPropertyBool m_viewFrustumNearFarPlane;
    KPropertyInt m_viewFrustumBackPlaneMode;
    KPropertyDouble m_backPlaneDistance;
    KPropertyInt m_backPlaneDistanceMode;
    KPropertyBool m_viewCameraToLookAt;
    KPropertyBool m_lockMode;
    KPropertyBool m_lockInterestNavigation;
    KPropertyBool m_fitImage;
    KPropertyBool m_crop;
    KPropertyBool m_center;
    KPropertyBool m_keepRatio;
    KPropertyInt m_backgroundMode;
    KPropertyDouble m_backgroundAlphaTreshold;
    KPropertyBool m_foregroundTransparent;
    KPropertyBool m_displaySafeArea;
    KPropertyInt m_safeAreaDisplayStyle;
    KPropertyDouble m_safeAreaAspectRatio;
    KPropertyBool m_use2DMagnifierZoom;
    KPropertyInt m_cameraProjectionType;
    KPropertyBool m_useRealTimeDOFAndAA;
    KPropertyBool m_useDepthOfField;
    KPropertyInt m_focusSource;
    KPropertyDouble m_focusAngle;
    KPropertyDouble m_focusDistance;
    KPropertyBool m_useAntialiasing;
    KPropertyDouble m_antialiasingIntensity;
    KPropertyBool m_useAccumulationBuffer;
    KPropertyInt m_frameSamplingCount;
};
