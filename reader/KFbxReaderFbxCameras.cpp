// KFbxReaderFbx, markers, cameras and lights: the settings these attributes keep in a Model block.
#include <cstring>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNodeAttribute.h"

namespace {

// Names a camera is read by: made once, not hashed at each call.
constexpr KFbxFieldName kCameraAndLensField{"CameraAndLens"};
constexpr KFbxFieldName kDepthOfFieldField{"DepthOfField"};
constexpr KFbxFieldName kAntialiasingField{"Antialiasing"};
constexpr KFbxFieldName kOverSamplingField{"OverSampling"};
constexpr KFbxFieldName kUseOverSamplingTimeField{"UseOverSamplingTime"};
constexpr KFbxFieldName kPropertiesField{"Properties"};
constexpr KFbxFieldName kIKReachTranslationField{"IKReachTranslation"};
constexpr KFbxFieldName kIKReachRotationField{"IKReachRotation"};
constexpr KFbxFieldName kPositionField{"Position"};
constexpr KFbxFieldName kUpField{"Up"};
constexpr KFbxFieldName kLookAtField{"LookAt"};
constexpr KFbxFieldName kShowInfoOnMovingField{"ShowInfoOnMoving"};
constexpr KFbxFieldName kShowAudioField{"ShowAudio"};
constexpr KFbxFieldName kUseFrameColorField{"UseFrameColor"};
constexpr KFbxFieldName kRollField{"Roll"};
constexpr KFbxFieldName kTypeField{"Type"};
constexpr KFbxFieldName kAspectTypeField{"AspectType"};
constexpr KFbxFieldName kAspectHField{"AspectH"};
constexpr KFbxFieldName kAspectWField{"AspectW"};
constexpr KFbxFieldName kPixelRatioField{"PixelRatio"};
constexpr KFbxFieldName kFormatNameField{"FormatName"};
constexpr KFbxFieldName kCameraLockField{"CameraLock"};
constexpr KFbxFieldName kApertureModeField{"ApertureMode"};
constexpr KFbxFieldName kCameraApertureField{"CameraAperture"};
constexpr KFbxFieldName kSqueezeRatioField{"SqueezeRatio"};
constexpr KFbxFieldName kApertureFormatField{"ApertureFormat"};
constexpr KFbxFieldName kNearPlaneField{"NearPlane"};
constexpr KFbxFieldName kFarPlaneField{"FarPlane"};
constexpr KFbxFieldName kApertureField{"Aperture"};
constexpr KFbxFieldName kFocalLengthField{"FocalLength"};
constexpr KFbxFieldName kMediaField{"Media"};
// Feeds the background display mode, while "DisplayMode" further down feeds the placement options.
// Pairing these names with the setters by similarity would swap the two settings.
constexpr KFbxFieldName kViewFrustumPlaneField{"ViewFrustumPlane"};
constexpr KFbxFieldName kBackgroundModeField{"BackgroundMode"};
constexpr KFbxFieldName kForegroundTransparentField{"ForegroundTransparent"};
// The text, spelling included, is the key looked up in the block. With another spelling the read
// would fall back to 0.5.
constexpr KFbxFieldName kBackgroundTresholdField{"BackgroundTreshold"};
constexpr KFbxFieldName kDisplayModeField{"DisplayMode"};
constexpr KFbxFieldName kViewFrustumPlaneDistanceField{"ViewFrustumPlaneDistance"};
constexpr KFbxFieldName kViewFrustumPlaneDistanceModeField{"ViewFrustumPlaneDistanceMode"};
constexpr KFbxFieldName kViewLookAtField{"ViewLookAt"};
constexpr KFbxFieldName kViewFrustumField{"ViewFrustum"};
constexpr KFbxFieldName kShowGridField{"ShowGrid"};
constexpr KFbxFieldName kShowAzimutField{"ShowAzimut"};
constexpr KFbxFieldName kShowNameField{"ShowName"};
constexpr KFbxFieldName kShowTimeCodeField{"ShowTimeCode"};
constexpr KFbxFieldName kDisplaySafeAreaField{"DisplaySafeArea"};
constexpr KFbxFieldName kSafeAreaStyleField{"SafeAreaStyle"};
constexpr KFbxFieldName kDisplaySafeAreaOnRenderField{"DisplaySafeAreaOnRender"};

// Red, green and blue of the open field, alpha 1.
KFbxColor ReadColor(KFbxSceneFile& file) {
    // Takes the next three doubles in file order, so the field must already be open and stand at
    // its red value. A fourth value in the field is not consumed, which is why alpha is fixed.
    const KFbxVector4 rgb = detail::ReadVector3(file, 1.0);
    return KFbxColor(rgb[0], rgb[1], rgb[2], 1.0);
}

// A colour field of the entered block; `fallback` when it is absent.
KFbxColor ReadColorByName(KFbxSceneFile& file, const char* name, const KFbxColor& fallback) {
    // A failed begin leaves nothing open, so this exit must not call FieldReadEnd; the successful
    // path has to.
    if (!file.FieldReadBegin(name)) {
        return fallback;
    }
    const KFbxColor color = ReadColor(file);
    file.FieldReadEnd();
    return color;
}

// The index of `text` among `names` plus `first`; `other` for a text not listed.
int IndexOfName(const char* text, const char* const* names, int count, int first, int other) {
    // A null text stops the loop before strcmp sees it and gives `other`. The comparison is exact
    // and case-sensitive, and `count` must not exceed the length of the table.
    for (int i = 0; text && i < count; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            return first + i;
        }
    }
    return other;
}

// The number is the position in the table counted from 1, so "PAL" at index 2 gives 3 and "Full
// Screen" gives 10; null or an unlisted name gives 0. Reordering the table changes the numbers,
// and a new entry also needs the count of 10 raised.
int CameraFormatNumber(const char* name) {
    static const char* const kNames[] = {"D1 NTSC", "NTSC",    "PAL",     "D1 PAL",  "HD",
                                         "640x480", "320x200", "320x240", "128x128", "Full Screen"};
    return IndexOfName(name, kNames, 10, 1, 0);
}

// Numbers count from 1 in table order, so "Super 16mm" gives 2 and "Imax" gives 11. An empty name
// gives 4, the same number as "35mm TV Projection", while null or an unlisted name gives 0.
int ApertureFormatNumber(const char* name) {
    static const char* const kNames[] = {"16mm Theatrical",    "Super 16mm",           "35mm Academy",
                                         "35mm TV Projection", "35mm Full Aperture",   "35mm 1.85 Projection",
                                         "35mm Anamorphic",    "70mm Projection",      "VistaVision",
                                         "Dynavision",         "Imax"};
    // An empty name is the common television gate.
    return name && !*name ? 4 : IndexOfName(name, kNames, 11, 1, 0);
}

// The last "Version" of the entered block: a camera's Model block carries the model's version
// first and the camera's own after it.
int ReadLastVersion(KFbxSceneFile& file) {
    const int count = file.FieldGetInstanceCount("Version");
    // Instances count from 0, so with two "Version" fields index 1 is opened. A block with none
    // yields 0, which sends ReadCameraSettings5 down its oldest branch at each version test.
    if (count <= 0 || !file.FieldReadBeginInstance("Version", count - 1)) {
        return 0;
    }
    const int version = file.FieldReadI();
    file.FieldReadEnd();
    return version;
}

// The "X", "Y", "Z" defaults of the entered "Color" channel into red, green and blue.
void ReadColorChannelDefaults(KFbxSceneFile& file, KFbxColor& color) {
    // Closing a channel and beginning the same name again moves on to the next one, and the loop
    // ends when no further "Channel" is found. The position is left at the end of the channels.
    while (file.FieldReadBegin("Channel")) {
        static const char* const kComponents[] = {"X", "Y", "Z"};
        // The order here must match kComponents, because the index found for the name picks the
        // target: "Y" gives 1 and so writes green.
        double* const targets[] = {&color.m_red, &color.m_green, &color.m_blue};
        // The channel's name is a value of the field itself, so it is read before the nested block
        // is entered. An unknown name gives -1 and its block is not entered.
        const int component = IndexOfName(file.FieldReadS(), kComponents, 3, 0, -1);
        // The component's current value serves as the fallback below, so a channel without a
        // "Default" leaves the colour as it was.
        if (component >= 0 && file.FieldReadBlockBegin()) {
            *targets[component] = file.FieldReadDByName("Default", *targets[component]);
            file.FieldReadBlockEnd();
        }
        // Runs whether or not the block was entered, since it pairs with the FieldReadBegin of the
        // loop condition.
        file.FieldReadEnd();
    }
}

// Version 5 keeps a marker's colour in its "Color" channel; the Model block's channels are
// rewound afterwards so that the default channels are all read again.
void ReadMarkerChannelColor(KFbxSceneFile& file, KFbxColor& color) {
    while (file.FieldReadBegin("Channel")) {
        const char* name = file.FieldReadS();
        // Kept as a flag because the decision to stop is taken after the field has been closed;
        // breaking out earlier would leave the channel open. A null name counts as no match.
        const bool found = name && std::strcmp(name, "Color") == 0;
        if (found && file.FieldReadBlockBegin()) {
            ReadColorChannelDefaults(file, color);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        // The search stops at the first "Color" channel, even if that channel had no block to
        // read.
        if (found) {
            break;
        }
    }
    file.FieldReadResetPosition();
}

// The marker's "Properties" block, each setting defaulting to the marker's own.
void ReadMarkerProperties(KFbxSceneFile& file, KFbxMarker& marker, KFbxColor& color) {
    // The marker's present values are the fallbacks here, so whatever was set on it before this
    // call survives for settings the block omits.
    marker.SetLook(file.FieldReadIByName("Look", marker.GetLook()));
    marker.SetSize(file.FieldReadDByName("Size", marker.GetSize()));
    // `color` is both the fallback and the result. ReadMarker stores it on the marker afterwards,
    // so nothing is set here.
    color = ReadColorByName(file, "Color", color);
    if (file.FieldReadBegin("IKPivot")) {
        marker.SetIKPivot(detail::ReadVector3(file, 0.0));
        file.FieldReadEnd();
    }
    // The flag is stored as an integer, so the current value goes in as 1 or 0 and any non-zero
    // result counts as true.
    marker.SetShowLabel(file.FieldReadIByName("ShowLabel", marker.GetShowLabel() ? 1 : 0) != 0);
}

// An animatable property `name` (of the data type of that name) on the marker's set, once.
void EnsureIKReachProperty(KFbxMarker& marker, const char* name) {
    KFbxMarkerProperties* properties = marker.GetProperties();
    // Looking the name up first keeps a second read of the same marker from adding a duplicate; a
    // marker without a property set is left alone.
    if (properties && !properties->FindPropertyByName(name)) {
        properties->AddAnimatable(name, name);
    }
}

// The "CameraAndLens" block of a version-5 camera: depth of field, antialiasing, oversampling.
void ReadCameraAndLens(KFbxSceneFile& file, KFbxCamera& camera) {
    // The function passed in runs with the block entered, so the names inside are looked up there
    // and not in the Model block. Without the block it does not run, and the camera keeps all
    // these settings.
    file.FieldReadBlock(kCameraAndLensField, [&] {
        // The four values have no names of their own and are told apart by position: use flag,
        // focus source, angle, distance. These calls must stay in this order, and the same holds
        // for the two fields below.
        if (file.FieldReadBegin(kDepthOfFieldField)) {
            camera.SetUseDepthOfField(file.FieldReadI() != 0);
            camera.SetFocusSource(file.FieldReadI());
            camera.SetFocusAngle(file.FieldReadD());
            camera.SetFocusDistance(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin(kAntialiasingField)) {
            camera.SetUseAntialiasing(file.FieldReadI() != 0);
            camera.SetAntialiasingMethod(file.FieldReadI());
            camera.SetAntialiasingIntensity(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin(kOverSamplingField)) {
            camera.SetNumberOfSamples(file.FieldReadI());
            camera.SetSamplingType(file.FieldReadI());
            camera.SetUseAccumulationBuffer(file.FieldReadI() != 0);
            file.FieldReadEnd();
        }
        // Unlike the three fields above, this one is set whenever the block exists, to 1 if the
        // field is absent.
        camera.SetRenderOptionsUsageTime(file.FieldReadIByName(kUseOverSamplingTimeField, 1));
    });
}

}  // namespace

// The colour starts as the marker's own, is replaced from the "Properties" block or else from the
// channels, and is stored once at the end. The marker's type must be set before the call, because
// it decides whether the IK reach values are read.
bool KFbxReaderFbx::ReadMarker(KFbxMarker& marker) {
    KFbxSceneFile& file = *File();
    KFbxColor color = marker.GetColor();
    bool properties = false;
    file.FieldReadBlock(kPropertiesField, [&] {
        properties = true;
        ReadMarkerProperties(file, marker, color);
    });
    // The flag tells an absent block from one that merely lacks a colour. With the block present,
    // the channels are not consulted, even if it holds no "Color".
    if (!properties) {
        ReadMarkerChannelColor(file, color);
    }
    marker.SetColor(color);
    if (marker.GetType() == KFbxMarker::kIKEffector) {
        // Both reach defaults are written for an effector even when their fields are absent, and
        // are then 0.
        marker.SetDefaultIKReachTranslation(file.FieldReadDByName(kIKReachTranslationField, 0.0));
        marker.SetDefaultIKReachRotation(file.FieldReadDByName(kIKReachRotationField, 0.0));
        EnsureIKReachProperty(marker, "IK Reach Translation");
        EnsureIKReachProperty(marker, "IK Reach Rotation");
    }
    return true;
}

// Reads the fields shared by both layouts and, for layout 5, adds the ones kept directly in the
// Model block. Position, up vector and interest keep the camera's values when absent, whereas the
// settings read by name with a fallback are overwritten by it.
bool KFbxReaderFbx::ReadCamera(KFbxCamera& camera) {
    KFbxSceneFile& file = *File();
    const bool layout5 = file.IsLayout5();
    // Taken while the Model block is the entered one, and passed on so that ReadCameraSettings5
    // can choose between older and newer fields.
    const int version = ReadLastVersion(file);
    if (file.FieldReadBegin(kPositionField)) {
        camera.SetPosition(detail::ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin(kUpField)) {
        camera.SetUpVector(detail::ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin(kLookAtField)) {
        camera.SetDefaultCameraInterestPosition(detail::ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (layout5) {
        ReadCameraSettings5(camera, version);
    }
    camera.SetShowInfoOnMoving(file.FieldReadIByName(kShowInfoOnMovingField, 1) != 0);
    camera.SetShowAudio(file.FieldReadIByName(kShowAudioField, 0) != 0);
    if (layout5) {
        camera.SetBackgroundColor(ReadColorByName(file, "BackGroundColor", KFbxColor(0.0, 0.0, 0.0, 1.0)));
    }
    camera.SetAudioColor(ReadColorByName(file, "AudioColor", KFbxColor(0.0, 1.0, 0.0, 1.0)));
    if (layout5) {
        camera.SetUseFrameColor(file.FieldReadIByName(kUseFrameColorField, 0) != 0);
        camera.SetFrameColor(ReadColorByName(file, "FrameColor", KFbxColor(0.3, 0.3, 0.3, 1.0)));
        ReadCameraAndLens(file, camera);
    }
    return true;
}

// Must be called with the camera's Model block entered. The version is tested at three points:
// above 116 the aspect is read as doubles, from 200 the background comes from "Media", and from
// 210 the lens comes from the focal length. A version of 200 therefore has double aspects and
// "Media", but still takes its angle of view from "Aperture".
void KFbxReaderFbx::ReadCameraSettings5(KFbxCamera& camera, int version) {
    KFbxSceneFile& file = *File();
    camera.SetRoll(file.FieldReadDByName(kRollField, 0.0));
    camera.SetProjectionType(file.FieldReadIByName(kTypeField, 0));
    // Older cameras keep their aspect as whole numbers.
    const int aspectType = file.FieldReadIByName(kAspectTypeField, 0);
    double aspectW = 0.0;
    double aspectH = 0.0;
    // Version 116 itself still takes the integer branch. Height is read before width, but
    // SetAspect takes width first; as both are found by name, the reading order does not matter.
    if (version > 116) {
        aspectH = file.FieldReadDByName(kAspectHField, 0.0);
        aspectW = file.FieldReadDByName(kAspectWField, 0.0);
    } else {
        aspectH = file.FieldReadIByName(kAspectHField, 0);
        aspectW = file.FieldReadIByName(kAspectWField, 0);
    }
    camera.SetAspect(aspectType, aspectW, aspectH);
    camera.SetPixelRatio(file.FieldReadDByName(kPixelRatioField, 1.0));
    camera.SetFormat(CameraFormatNumber(file.FieldReadSByName(kFormatNameField, "")));
    camera.SetLockMode(file.FieldReadIByName(kCameraLockField, 0) != 0);
    camera.SetApertureMode(file.FieldReadIByName(kApertureModeField, 0));
    if (file.FieldReadBegin(kCameraApertureField)) {
        // Width comes first in the field. The two reads are separate statements because their
        // order decides which value is which.
        const double width = file.FieldReadD();
        const double height = file.FieldReadD();
        camera.SetApertureWidth(width);
        camera.SetApertureHeight(height);
        file.FieldReadEnd();
    }
    camera.SetSqueezeRatio(file.FieldReadDByName(kSqueezeRatioField, 0.0));
    camera.SetApertureFormat(ApertureFormatNumber(file.FieldReadSByName(kApertureFormatField, "")));
    camera.SetNearPlane(file.FieldReadDByName(kNearPlaneField, 10.0));
    camera.SetFarPlane(file.FieldReadDByName(kFarPlaneField, 4000.0));
    // One lens value is set per camera: the angle of view below version 210, otherwise the focal
    // length, with 35 as its fallback.
    if (version < 210) {
        camera.SetAngleOfView(file.FieldReadDByName(kApertureField, 0.0));
    } else {
        camera.SetFocalLength(file.FieldReadDByName(kFocalLengthField, 35.0));
    }
    // These change nothing when absent.
    struct Scalar {
        // Pairs a field name with the setter that takes its value, so one loop can handle fields
        // of the same shape. A further entry needs a KFbxCamera method taking a single double.
        const char* m_name;
        void (KFbxCamera::*m_set)(double);
    };
    static const Scalar kScalars[] = {{"FieldOfViewXProperty", &KFbxCamera::SetDefaultFieldOfViewX},
                                      {"FieldOfViewYProperty", &KFbxCamera::SetDefaultFieldOfViewY},
                                      {"OpticalCenterXProperty", &KFbxCamera::SetDefaultOpticalCenterX},
                                      {"OpticalCenterYProperty", &KFbxCamera::SetDefaultOpticalCenterY},
                                      {"TurnTable", &KFbxCamera::SetTurnTable}};
    for (const Scalar& scalar : kScalars) {
        // Testing for the field first, instead of reading with a fallback, is what keeps the
        // camera's own value when it is absent.
        if (file.FieldReadBegin(scalar.m_name)) {
            (camera.*scalar.m_set)(file.FieldReadD());
            file.FieldReadEnd();
        }
    }
    if (version < 200) {
        // The video clip's name wins over the texture's.
        for (const char* name : {"BackgroundTexture", "VideoClipTexture"}) {
            // Both names are tried in turn and the later one overwrites the earlier, so swapping
            // them in the list would reverse which name is kept.
            if (file.FieldReadBegin(name)) {
                camera.SetBackgroundFileName(file.FieldReadS());
                file.FieldReadEnd();
            }
        }
        // Has to follow the loop, since it uses the file name the loop settled on. It is called
        // even when neither field was found, then with the name the camera already had.
        AddCameraBackground(camera.GetBackgroundFileName(), &camera);
    } else {
        camera.SetBackgroundMediaName(file.FieldReadSByName(kMediaField, ""));
    }
    camera.SetBackgroundDisplayMode(file.FieldReadIByName(kViewFrustumPlaneField, 2));
    camera.SetBackgroundDrawingMode(file.FieldReadIByName(kBackgroundModeField, 0));
    camera.SetForegroundMatteThresholdEnable(file.FieldReadIByName(kForegroundTransparentField, 1) != 0);
    camera.SetForegroundMatteThreshold(file.FieldReadDByName(kBackgroundTresholdField, 0.5));
    camera.SetBackgroundPlacementOptions(file.FieldReadIByName(kDisplayModeField, 6));
    camera.SetBackgroundDistance(file.FieldReadDByName(kViewFrustumPlaneDistanceField, 100.0));
    camera.SetBackgroundDistanceMode(file.FieldReadIByName(kViewFrustumPlaneDistanceModeField, 0));
    camera.SetViewCameraInterest(file.FieldReadIByName(kViewLookAtField, 1) != 0);
    camera.SetViewNearFarPlanes(file.FieldReadIByName(kViewFrustumField, 0) != 0);
    camera.SetShowGrid(file.FieldReadIByName(kShowGridField, 1) != 0);
    camera.SetShowAxis(file.FieldReadIByName(kShowAzimutField, 1) != 0);
    camera.SetShowName(file.FieldReadIByName(kShowNameField, 1) != 0);
    camera.SetShowTimeCode(file.FieldReadIByName(kShowTimeCodeField, 0) != 0);
    camera.SetDisplaySafeArea(file.FieldReadIByName(kDisplaySafeAreaField, 0) != 0);
    camera.SetSafeAreaStyle(file.FieldReadIByName(kSafeAreaStyleField, 1));
    camera.SetDisplaySafeAreaOnRender(file.FieldReadIByName(kDisplaySafeAreaOnRenderField, 0) != 0);
}

bool KFbxReaderFbx::ReadLight(KFbxLight& light) {
    KFbxSceneFile& file = *File();
    // Older lights keep no defaults of their own in the block.
    if (file.FieldReadIByName("LightTypeVersion", 0) > 201) {
        // An absent colour leaves the light's default as it is, whereas an absent intensity, cone
        // angle or fog is set to 0.
        if (file.FieldReadBegin("Color")) {
            light.SetDefaultColor(ReadColor(file));
            file.FieldReadEnd();
        }
        light.SetDefaultIntensity(file.FieldReadDByName("Intensity", 0.0));
        light.SetDefaultConeAngle(file.FieldReadDByName("ConeAngle", 0.0));
        light.SetDefaultFog(file.FieldReadDByName("Fog", 0.0));
    }
    // The type and the cast flag are read for all versions; without their fields the type becomes
    // 0 and casting is on.
    light.SetLightType(file.FieldReadIByName("LightType", 0));
    light.SetCastLight(file.FieldReadIByName("CastLight", 1) != 0);
    return true;
}
