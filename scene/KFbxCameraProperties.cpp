// KFbxCameraProperties: the 65 named settings of one camera.
#include "scene/KFbxCameraProperties.h"

#include <cstddef>
#include <utility>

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

#define VELMORA_ROW(name, type, cell) {name, KProperty::kType##type, 0, offsetof(KFbxCameraValues, cell)}
// An animatable property is an object of the set: its row (code 0) names it only.
#define VELMORA_ANIMATABLE(name) {name, 0, 0, 0}
// The set's properties in their order.
const KPropertyRow kRows[KFbxCameraProperties::kPropertyCount] = {
    VELMORA_ANIMATABLE("Roll"),
    VELMORA_ANIMATABLE("FieldOfView"),
    VELMORA_ANIMATABLE("FieldOfViewX"),
    VELMORA_ANIMATABLE("FieldOfViewY"),
    VELMORA_ANIMATABLE("OpticalCenterX"),
    VELMORA_ANIMATABLE("OpticalCenterY"),
    VELMORA_ANIMATABLE("BackgroundColor"),
    VELMORA_ANIMATABLE("TurnTable"),
    VELMORA_ROW("DisplayTurnTableIcon", Bool, m_displayTurnTableIcon),
    VELMORA_ANIMATABLE("Motion Blur Intensity"),
    VELMORA_ROW("UseMotionBlur", Bool, m_useMotionBlur),
    VELMORA_ROW("UseRealTimeMotionBlur", Bool, m_useRealTimeMotionBlur),
    VELMORA_ROW("FocalLength", Double, m_focalLength),
    VELMORA_ROW("ResolutionMode", Enum, m_resolutionMode),
    VELMORA_ROW("ApertureMode", Enum, m_apertureMode),
    VELMORA_ROW("CameraFormat", Enum, m_cameraFormat),
    VELMORA_ROW("AspectW", Double, m_aspectW),
    VELMORA_ROW("AspectH", Double, m_aspectH),
    VELMORA_ROW("PixelAspectRatio", Double, m_pixelAspectRatio),
    VELMORA_ROW("UseFrameColor", Bool, m_useFrameColor),
    VELMORA_ROW("FrameColor", ColorRGB, m_frameColor),
    VELMORA_ROW("ShowName", Bool, m_showName),
    VELMORA_ROW("ShowGrid", Bool, m_showGrid),
    VELMORA_ROW("ShowOpticalCenter", Bool, m_showOpticalCenter),
    VELMORA_ROW("ShowAzimut", Bool, m_showAzimut),
    VELMORA_ROW("ShowTimeCode", Bool, m_showTimeCode),
    VELMORA_ROW("NearPlane", Double, m_nearPlane),
    VELMORA_ROW("FarPlane", Double, m_farPlane),
    VELMORA_ROW("FilmWidth", Double, m_filmWidth),
    VELMORA_ROW("FilmHeight", Double, m_filmHeight),
    VELMORA_ROW("FilmAspectRatio", Double, m_filmAspectRatio),
    VELMORA_ROW("FilmSqueezeRatio", Double, m_filmSqueezeRatio),
    VELMORA_ROW("FilmFormatIndex", Enum, m_filmFormatIndex),
    VELMORA_ROW("ViewFrustum", Bool, m_viewFrustum),
    VELMORA_ROW("ViewFrustumNearFarPlane", Bool, m_viewFrustumNearFarPlane),
    VELMORA_ROW("ViewFrustumBackPlaneMode", Enum, m_viewFrustumBackPlaneMode),
    VELMORA_ROW("BackPlaneDistance", Double, m_backPlaneDistance),
    VELMORA_ROW("BackPlaneDistanceMode", Enum, m_backPlaneDistanceMode),
    VELMORA_ROW("ViewCameraToLookAt", Bool, m_viewCameraToLookAt),
    VELMORA_ROW("LockMode", Bool, m_lockMode),
    VELMORA_ROW("LockInterestNavigation", Bool, m_lockInterestNavigation),
    VELMORA_ROW("FitImage", Bool, m_fitImage),
    VELMORA_ROW("Crop", Bool, m_crop),
    VELMORA_ROW("Center", Bool, m_center),
    VELMORA_ROW("KeepRatio", Bool, m_keepRatio),
    VELMORA_ROW("BackgroundMode", Enum, m_backgroundMode),
    VELMORA_ROW("BackgroundAlphaTreshold", Double, m_backgroundAlphaTreshold),
    VELMORA_ROW("ForegroundTransparent", Bool, m_foregroundTransparent),
    VELMORA_ROW("DisplaySafeArea", Bool, m_displaySafeArea),
    VELMORA_ROW("SafeAreaDisplayStyle", Enum, m_safeAreaDisplayStyle),
    VELMORA_ROW("SafeAreaAspectRatio", Double, m_safeAreaAspectRatio),
    VELMORA_ROW("Use2DMagnifierZoom", Bool, m_use2DMagnifierZoom),
    VELMORA_ANIMATABLE("2D Magnifier Zoom"),
    VELMORA_ANIMATABLE("2D Magnifier X"),
    VELMORA_ANIMATABLE("2D Magnifier Y"),
    VELMORA_ROW("CameraProjectionType", Enum, m_cameraProjectionType),
    VELMORA_ROW("UseRealTimeDOFAndAA", Bool, m_useRealTimeDOFAndAA),
    VELMORA_ROW("UseDepthOfField", Bool, m_useDepthOfField),
    VELMORA_ROW("FocusSource", Enum, m_focusSource),
    VELMORA_ROW("FocusAngle", Double, m_focusAngle),
    VELMORA_ROW("FocusDistance", Double, m_focusDistance),
    VELMORA_ROW("UseAntialiasing", Bool, m_useAntialiasing),
    VELMORA_ROW("AntialiasingIntensity", Double, m_antialiasingIntensity),
    VELMORA_ROW("UseAccumulationBuffer", Bool, m_useAccumulationBuffer),
    VELMORA_ROW("FrameSamplingCount", Int, m_frameSamplingCount),
};
#undef VELMORA_ANIMATABLE
#undef VELMORA_ROW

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
    UseRows(kRows, static_cast<KFbxCameraValues*>(this));
    SetQuietEnd();  // it leaves the removal hooks as they are
    // The animatable ones in their order, with their data types' names.
    KProperty** const animatables[] = {&m_roll, &m_fieldOfView, &m_fieldOfViewX, &m_fieldOfViewY, &m_opticalCenterX,
                                       &m_opticalCenterY, &m_backgroundColor, &m_turnTable, &m_motionBlurIntensity,
                                       &m_magnifierZoom, &m_magnifierX, &m_magnifierY};
    const char* const dataTypes[] = {"Roll", "FieldOfView", "FieldOfView", "FieldOfView", "Real", "Real",
                                     "Color", "Real", "Real", "Real", "Real", "Real"};
    bool complete = true;
    int next = 0;
    for (int row = 0, made = 0; row < kPropertyCount; ++row) {
        if (kRows[row].m_code == 0) {
            complete = complete && AddRows(next, row) &&
                       (*animatables[made] = AddAnimatableProperty(kRows[row].m_name, dataTypes[made]));
            ++made;
            next = row + 1;
        }
    }
    // All or nothing: an incomplete set counts as none.
    if (!complete || !AddRows(next, kPropertyCount)) {
        RemoveAllProperties();
        for (KProperty** animatable : animatables) {
            *animatable = nullptr;
        }
    }
}

bool KFbxCameraProperties::AddChild(KPlug* plug) {
    const bool enumeration = plug && plug->IsA(KClassIds::KProperty) &&
                             static_cast<KProperty*>(plug)->GetDataTypeCode() == KProperty::kTypeEnum;
    auto* made = enumeration ? dynamic_cast<KPropertyInt*>(plug) : nullptr;
    const std::pair<const KPropertyIntValue*, EnumName> names[] = {
        {&m_resolutionMode, &ResolutionModeName}, {&m_apertureMode, &ApertureModeName},
        {&m_cameraFormat, &CameraFormatName}, {&m_filmFormatIndex, &FilmFormatName},
        {&m_viewFrustumBackPlaneMode, &BackPlaneModeName}, {&m_backPlaneDistanceMode, &BackPlaneDistanceModeName},
        {&m_backgroundMode, &BackgroundModeName}, {&m_safeAreaDisplayStyle, &SafeAreaStyleName},
        {&m_cameraProjectionType, &ProjectionTypeName}, {&m_focusSource, &FocusSourceName}};
    for (const auto& name : names) {
        if (made && &made->GetCachedValue() == &name.first->GetCachedValue()) {
            made->GetDef().SetEnumNameFunction(name.second);
        }
    }
    return AttributeProperties::AddChild(plug);
}
