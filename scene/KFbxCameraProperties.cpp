// KFbxCameraProperties: the 65 named settings of one camera.
#include "scene/KFbxCameraProperties.h"

#include "foundation/KClassId.h"

namespace {

using EnumName = KPropertyDef::EnumNameFunction;

const char* NameIn(const char* const* names, int count, int value) {
    return value >= 0 && value < count ? names[value] : nullptr;
}

const char* const kResolutionModes[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width Resolution",
                                        "Fixed Height Resolution"};
const char* const kApertureModes[] = {"Horizontal & Vertical", "Horizontal", "Vertical"};
// Format 9 has no name.
const char* const kCameraFormats[] = {"Custom", "D1 NTSC", "NTSC",    "PAL",     "D1 PAL",     "HD",
                                      "640x480", "320x200", "320x240", nullptr, "Full Screen"};
const char* const kFilmFormats[] = {"Custom",
                                    "16mm Theatrical",
                                    "Super 16mm",
                                    "35mm Academy",
                                    "35mm TV Projection",
                                    "35mm Full Aperture",
                                    "35mm 1.85 Projection",
                                    "35mm Anamorphic",
                                    "70mm Projection",
                                    "VistaVision",
                                    "Dynavision",
                                    "Imax"};
const char* const kBackPlaneModes[] = {"Disabled", "Always", "When Media"};
const char* const kBackPlaneDistanceModes[] = {"Relative to Interest", "Relative to Camera"};
// Files carry the misspelt name.
const char* const kBackgroundModes[] = {"Background", "Foreground", "Background & Forground"};
const char* const kSafeAreaStyles[] = {"Round Safe Area", "Square Safe Area"};
const char* const kProjectionTypes[] = {"Perspective", "Orthographic"};
const char* const kFocusSources[] = {"Camera Interest", "Specific Distance"};

}  // namespace

const char* KFbxCameraProperties::ResolutionModeName(int value) { return NameIn(kResolutionModes, 5, value); }
const char* KFbxCameraProperties::ApertureModeName(int value) { return NameIn(kApertureModes, 3, value); }
const char* KFbxCameraProperties::CameraFormatName(int value) { return NameIn(kCameraFormats, 11, value); }
const char* KFbxCameraProperties::FilmFormatName(int value) { return NameIn(kFilmFormats, 12, value); }
const char* KFbxCameraProperties::BackPlaneModeName(int value) { return NameIn(kBackPlaneModes, 3, value); }
const char* KFbxCameraProperties::BackPlaneDistanceModeName(int value) {
    return NameIn(kBackPlaneDistanceModes, 2, value);
}
const char* KFbxCameraProperties::BackgroundModeName(int value) { return NameIn(kBackgroundModes, 3, value); }
const char* KFbxCameraProperties::SafeAreaStyleName(int value) { return NameIn(kSafeAreaStyles, 2, value); }
const char* KFbxCameraProperties::ProjectionTypeName(int value) { return NameIn(kProjectionTypes, 2, value); }
const char* KFbxCameraProperties::FocusSourceName(int value) { return NameIn(kFocusSources, 2, value); }

KProperty* KFbxCameraProperties::AddAnimatableProperty(const char* name, const char* dataTypeName) {
    return AddAnimatable(name, dataTypeName);
}

KFbxCameraProperties::KFbxCameraProperties() : AttributeProperties(KClassIds::KFbxCameraProperties) {
    // One row per property in the set's order: an animatable one (made here, its data type
    // named) or one held here (its code and, for an enumeration, its naming function).
    struct Row {
        const char* m_name;
        KProperty** m_animatable;
        const char* m_dataType;
        KProperty* m_held;
        int m_code;
        EnumName m_enumName;
    };
    const int kBool = KProperty::kTypeBool;
    const int kDouble = KProperty::kTypeDouble;
    const int kEnum = KProperty::kTypeEnum;
    const Row rows[] = {
        {"Roll", &m_roll, "Roll", nullptr, 0, nullptr},
        {"FieldOfView", &m_fieldOfView, "FieldOfView", nullptr, 0, nullptr},
        {"FieldOfViewX", &m_fieldOfViewX, "FieldOfView", nullptr, 0, nullptr},
        {"FieldOfViewY", &m_fieldOfViewY, "FieldOfView", nullptr, 0, nullptr},
        {"OpticalCenterX", &m_opticalCenterX, "Real", nullptr, 0, nullptr},
        {"OpticalCenterY", &m_opticalCenterY, "Real", nullptr, 0, nullptr},
        {"BackgroundColor", &m_backgroundColor, "Color", nullptr, 0, nullptr},
        {"TurnTable", &m_turnTable, "Real", nullptr, 0, nullptr},
        {"DisplayTurnTableIcon", nullptr, nullptr, &m_displayTurnTableIcon, kBool, nullptr},
        {"Motion Blur Intensity", &m_motionBlurIntensity, "Real", nullptr, 0, nullptr},
        {"UseMotionBlur", nullptr, nullptr, &m_useMotionBlur, kBool, nullptr},
        {"UseRealTimeMotionBlur", nullptr, nullptr, &m_useRealTimeMotionBlur, kBool, nullptr},
        {"FocalLength", nullptr, nullptr, &m_focalLength, kDouble, nullptr},
        {"ResolutionMode", nullptr, nullptr, &m_resolutionMode, kEnum, &ResolutionModeName},
        {"ApertureMode", nullptr, nullptr, &m_apertureMode, kEnum, &ApertureModeName},
        {"CameraFormat", nullptr, nullptr, &m_cameraFormat, kEnum, &CameraFormatName},
        {"AspectW", nullptr, nullptr, &m_aspectW, kDouble, nullptr},
        {"AspectH", nullptr, nullptr, &m_aspectH, kDouble, nullptr},
        {"PixelAspectRatio", nullptr, nullptr, &m_pixelAspectRatio, kDouble, nullptr},
        {"UseFrameColor", nullptr, nullptr, &m_useFrameColor, kBool, nullptr},
        {"FrameColor", nullptr, nullptr, &m_frameColor, KProperty::kTypeColorRGB, nullptr},
        {"ShowName", nullptr, nullptr, &m_showName, kBool, nullptr},
        {"ShowGrid", nullptr, nullptr, &m_showGrid, kBool, nullptr},
        {"ShowOpticalCenter", nullptr, nullptr, &m_showOpticalCenter, kBool, nullptr},
        {"ShowAzimut", nullptr, nullptr, &m_showAzimut, kBool, nullptr},
        {"ShowTimeCode", nullptr, nullptr, &m_showTimeCode, kBool, nullptr},
        {"NearPlane", nullptr, nullptr, &m_nearPlane, kDouble, nullptr},
        {"FarPlane", nullptr, nullptr, &m_farPlane, kDouble, nullptr},
        {"FilmWidth", nullptr, nullptr, &m_filmWidth, kDouble, nullptr},
        {"FilmHeight", nullptr, nullptr, &m_filmHeight, kDouble, nullptr},
        {"FilmAspectRatio", nullptr, nullptr, &m_filmAspectRatio, kDouble, nullptr},
        {"FilmSqueezeRatio", nullptr, nullptr, &m_filmSqueezeRatio, kDouble, nullptr},
        {"FilmFormatIndex", nullptr, nullptr, &m_filmFormatIndex, kEnum, &FilmFormatName},
        {"ViewFrustum", nullptr, nullptr, &m_viewFrustum, kBool, nullptr},
        {"ViewFrustumNearFarPlane", nullptr, nullptr, &m_viewFrustumNearFarPlane, kBool, nullptr},
        {"ViewFrustumBackPlaneMode", nullptr, nullptr, &m_viewFrustumBackPlaneMode, kEnum, &BackPlaneModeName},
        {"BackPlaneDistance", nullptr, nullptr, &m_backPlaneDistance, kDouble, nullptr},
        {"BackPlaneDistanceMode", nullptr, nullptr, &m_backPlaneDistanceMode, kEnum, &BackPlaneDistanceModeName},
        {"ViewCameraToLookAt", nullptr, nullptr, &m_viewCameraToLookAt, kBool, nullptr},
        {"LockMode", nullptr, nullptr, &m_lockMode, kBool, nullptr},
        {"LockInterestNavigation", nullptr, nullptr, &m_lockInterestNavigation, kBool, nullptr},
        {"FitImage", nullptr, nullptr, &m_fitImage, kBool, nullptr},
        {"Crop", nullptr, nullptr, &m_crop, kBool, nullptr},
        {"Center", nullptr, nullptr, &m_center, kBool, nullptr},
        {"KeepRatio", nullptr, nullptr, &m_keepRatio, kBool, nullptr},
        {"BackgroundMode", nullptr, nullptr, &m_backgroundMode, kEnum, &BackgroundModeName},
        {"BackgroundAlphaTreshold", nullptr, nullptr, &m_backgroundAlphaTreshold, kDouble, nullptr},
        {"ForegroundTransparent", nullptr, nullptr, &m_foregroundTransparent, kBool, nullptr},
        {"DisplaySafeArea", nullptr, nullptr, &m_displaySafeArea, kBool, nullptr},
        {"SafeAreaDisplayStyle", nullptr, nullptr, &m_safeAreaDisplayStyle, kEnum, &SafeAreaStyleName},
        {"SafeAreaAspectRatio", nullptr, nullptr, &m_safeAreaAspectRatio, kDouble, nullptr},
        {"Use2DMagnifierZoom", nullptr, nullptr, &m_use2DMagnifierZoom, kBool, nullptr},
        {"2D Magnifier Zoom", &m_magnifierZoom, "Real", nullptr, 0, nullptr},
        {"2D Magnifier X", &m_magnifierX, "Real", nullptr, 0, nullptr},
        {"2D Magnifier Y", &m_magnifierY, "Real", nullptr, 0, nullptr},
        {"CameraProjectionType", nullptr, nullptr, &m_cameraProjectionType, kEnum, &ProjectionTypeName},
        {"UseRealTimeDOFAndAA", nullptr, nullptr, &m_useRealTimeDOFAndAA, kBool, nullptr},
        {"UseDepthOfField", nullptr, nullptr, &m_useDepthOfField, kBool, nullptr},
        {"FocusSource", nullptr, nullptr, &m_focusSource, kEnum, &FocusSourceName},
        {"FocusAngle", nullptr, nullptr, &m_focusAngle, kDouble, nullptr},
        {"FocusDistance", nullptr, nullptr, &m_focusDistance, kDouble, nullptr},
        {"UseAntialiasing", nullptr, nullptr, &m_useAntialiasing, kBool, nullptr},
        {"AntialiasingIntensity", nullptr, nullptr, &m_antialiasingIntensity, kDouble, nullptr},
        {"UseAccumulationBuffer", nullptr, nullptr, &m_useAccumulationBuffer, kBool, nullptr},
        {"FrameSamplingCount", nullptr, nullptr, &m_frameSamplingCount, KProperty::kTypeInt, nullptr},
    };
    for (const Row& row : rows) {
        if (row.m_animatable) {
            *row.m_animatable = AddAnimatableProperty(row.m_name, row.m_dataType);
            if (!*row.m_animatable) {
                break;
            }
        } else if (!Add(*row.m_held, row.m_name, row.m_code)) {
            break;
        } else if (row.m_enumName) {
            row.m_held->GetDef().SetEnumNameFunction(row.m_enumName);
        }
    }
    // All or nothing: an incomplete set counts as none.
    if (GetPropertyCount() != kPropertyCount) {
        RemoveAllProperties();
        for (const Row& row : rows) {
            if (row.m_animatable) {
                *row.m_animatable = nullptr;
            }
        }
    }
}
