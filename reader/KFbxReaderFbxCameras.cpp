// KFbxReaderFbx, markers, cameras and lights: the settings these attributes keep in a Model block.
#include <cstring>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNodeAttribute.h"

namespace {

// Three doubles of the open field.
KFbxVector4 ReadVector3(KFbxSceneFile& file, double w) {
    const double x = file.FieldReadD();
    const double y = file.FieldReadD();
    const double z = file.FieldReadD();
    return KFbxVector4(x, y, z, w);
}

// Red, green and blue of the open field, alpha 1.
KFbxColor ReadColor(KFbxSceneFile& file) {
    const KFbxVector4 rgb = ReadVector3(file, 1.0);
    return KFbxColor(rgb[0], rgb[1], rgb[2], 1.0);
}

// A colour field of the entered block; `fallback` when it is absent.
KFbxColor ReadColorByName(KFbxSceneFile& file, const char* name, const KFbxColor& fallback) {
    if (!file.FieldReadBegin(name)) {
        return fallback;
    }
    const KFbxColor color = ReadColor(file);
    file.FieldReadEnd();
    return color;
}

// The index of `text` among `names` plus `first`; `other` for a text not listed.
int IndexOfName(const char* text, const char* const* names, int count, int first, int other) {
    for (int i = 0; text && i < count; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            return first + i;
        }
    }
    return other;
}

int CameraFormatNumber(const char* name) {
    static const char* const kNames[] = {"D1 NTSC", "NTSC",    "PAL",     "D1 PAL",  "HD",
                                         "640x480", "320x200", "320x240", "128x128", "Full Screen"};
    return IndexOfName(name, kNames, 10, 1, 0);
}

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
    if (count <= 0 || !file.FieldReadBeginInstance("Version", count - 1)) {
        return 0;
    }
    const int version = file.FieldReadI();
    file.FieldReadEnd();
    return version;
}

// The "X", "Y", "Z" defaults of the entered "Color" channel into red, green and blue.
void ReadColorChannelDefaults(KFbxSceneFile& file, KFbxColor& color) {
    while (file.FieldReadBegin("Channel")) {
        static const char* const kComponents[] = {"X", "Y", "Z"};
        double* const targets[] = {&color.m_red, &color.m_green, &color.m_blue};
        const int component = IndexOfName(file.FieldReadS(), kComponents, 3, 0, -1);
        if (component >= 0 && file.FieldReadBlockBegin()) {
            *targets[component] = file.FieldReadDByName("Default", *targets[component]);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

// Version 5 keeps a marker's colour in its "Color" channel; the Model block's channels are
// rewound afterwards so that the default channels are all read again.
void ReadMarkerChannelColor(KFbxSceneFile& file, KFbxColor& color) {
    while (file.FieldReadBegin("Channel")) {
        const char* name = file.FieldReadS();
        const bool found = name && std::strcmp(name, "Color") == 0;
        if (found && file.FieldReadBlockBegin()) {
            ReadColorChannelDefaults(file, color);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        if (found) {
            break;
        }
    }
    file.FieldReadResetPosition();
}

// The marker's "Properties" block, each setting defaulting to the marker's own.
void ReadMarkerProperties(KFbxSceneFile& file, KFbxMarker& marker, KFbxColor& color) {
    marker.SetLook(file.FieldReadIByName("Look", marker.GetLook()));
    marker.SetSize(file.FieldReadDByName("Size", marker.GetSize()));
    color = ReadColorByName(file, "Color", color);
    if (file.FieldReadBegin("IKPivot")) {
        marker.SetIKPivot(ReadVector3(file, 0.0));
        file.FieldReadEnd();
    }
    marker.SetShowLabel(file.FieldReadIByName("ShowLabel", marker.GetShowLabel() ? 1 : 0) != 0);
}

// An animatable property `name` (of the data type of that name) on the marker's set, once.
void EnsureIKReachProperty(KFbxMarker& marker, const char* name) {
    KFbxMarkerProperties* properties = marker.GetProperties();
    if (properties && !properties->FindPropertyByName(name)) {
        properties->AddAnimatable(name, name);
    }
}

// The "CameraAndLens" block of a version-5 camera: depth of field, antialiasing, oversampling.
void ReadCameraAndLens(KFbxSceneFile& file, KFbxCamera& camera) {
    if (!file.FieldReadBegin("CameraAndLens")) {
        return;
    }
    if (file.FieldReadBlockBegin()) {
        if (file.FieldReadBegin("DepthOfField")) {
            camera.SetUseDepthOfField(file.FieldReadI() != 0);
            camera.SetFocusSource(file.FieldReadI());
            camera.SetFocusAngle(file.FieldReadD());
            camera.SetFocusDistance(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Antialiasing")) {
            camera.SetUseAntialiasing(file.FieldReadI() != 0);
            camera.SetAntialiasingMethod(file.FieldReadI());
            camera.SetAntialiasingIntensity(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("OverSampling")) {
            camera.SetNumberOfSamples(file.FieldReadI());
            camera.SetSamplingType(file.FieldReadI());
            camera.SetUseAccumulationBuffer(file.FieldReadI() != 0);
            file.FieldReadEnd();
        }
        camera.SetRenderOptionsUsageTime(file.FieldReadIByName("UseOverSamplingTime", 1));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

}  // namespace

bool KFbxReaderFbx::ReadMarker(KFbxMarker& marker) {
    KFbxSceneFile& file = *File();
    KFbxColor color = marker.GetColor();
    bool properties = false;
    if (file.FieldReadBegin("Properties")) {
        if (file.FieldReadBlockBegin()) {
            properties = true;
            ReadMarkerProperties(file, marker, color);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    if (!properties) {
        ReadMarkerChannelColor(file, color);
    }
    marker.SetColor(color);
    if (marker.GetType() == KFbxMarker::kIKEffector) {
        marker.SetDefaultIKReachTranslation(file.FieldReadDByName("IKReachTranslation", 0.0));
        marker.SetDefaultIKReachRotation(file.FieldReadDByName("IKReachRotation", 0.0));
        EnsureIKReachProperty(marker, "IK Reach Translation");
        EnsureIKReachProperty(marker, "IK Reach Rotation");
    }
    return true;
}

bool KFbxReaderFbx::ReadCamera(KFbxCamera& camera) {
    KFbxSceneFile& file = *File();
    const bool layout5 = file.IsLayout5();
    const int version = ReadLastVersion(file);
    if (file.FieldReadBegin("Position")) {
        camera.SetPosition(ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Up")) {
        camera.SetUpVector(ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("LookAt")) {
        camera.SetDefaultCameraInterestPosition(ReadVector3(file, 1.0));
        file.FieldReadEnd();
    }
    if (layout5) {
        ReadCameraSettings5(camera, version);
    }
    camera.SetShowInfoOnMoving(file.FieldReadIByName("ShowInfoOnMoving", 1) != 0);
    camera.SetShowAudio(file.FieldReadIByName("ShowAudio", 0) != 0);
    if (layout5) {
        camera.SetBackgroundColor(ReadColorByName(file, "BackGroundColor", KFbxColor(0.0, 0.0, 0.0, 1.0)));
    }
    camera.SetAudioColor(ReadColorByName(file, "AudioColor", KFbxColor(0.0, 1.0, 0.0, 1.0)));
    if (layout5) {
        camera.SetUseFrameColor(file.FieldReadIByName("UseFrameColor", 0) != 0);
        camera.SetFrameColor(ReadColorByName(file, "FrameColor", KFbxColor(0.3, 0.3, 0.3, 1.0)));
        ReadCameraAndLens(file, camera);
    }
    return true;
}

void KFbxReaderFbx::ReadCameraSettings5(KFbxCamera& camera, int version) {
    KFbxSceneFile& file = *File();
    camera.SetRoll(file.FieldReadDByName("Roll", 0.0));
    camera.SetProjectionType(file.FieldReadIByName("Type", 0));
    // Older cameras keep their aspect as whole numbers.
    const int aspectType = file.FieldReadIByName("AspectType", 0);
    double aspectW = 0.0;
    double aspectH = 0.0;
    if (version > 116) {
        aspectH = file.FieldReadDByName("AspectH", 0.0);
        aspectW = file.FieldReadDByName("AspectW", 0.0);
    } else {
        aspectH = file.FieldReadIByName("AspectH", 0);
        aspectW = file.FieldReadIByName("AspectW", 0);
    }
    camera.SetAspect(aspectType, aspectW, aspectH);
    camera.SetPixelRatio(file.FieldReadDByName("PixelRatio", 1.0));
    camera.SetFormat(CameraFormatNumber(file.FieldReadSByName("FormatName", "")));
    camera.SetLockMode(file.FieldReadIByName("CameraLock", 0) != 0);
    camera.SetApertureMode(file.FieldReadIByName("ApertureMode", 0));
    if (file.FieldReadBegin("CameraAperture")) {
        const double width = file.FieldReadD();
        const double height = file.FieldReadD();
        camera.SetApertureWidth(width);
        camera.SetApertureHeight(height);
        file.FieldReadEnd();
    }
    camera.SetSqueezeRatio(file.FieldReadDByName("SqueezeRatio", 0.0));
    camera.SetApertureFormat(ApertureFormatNumber(file.FieldReadSByName("ApertureFormat", "")));
    camera.SetNearPlane(file.FieldReadDByName("NearPlane", 10.0));
    camera.SetFarPlane(file.FieldReadDByName("FarPlane", 4000.0));
    if (version < 210) {
        camera.SetAngleOfView(file.FieldReadDByName("Aperture", 0.0));
    } else {
        camera.SetFocalLength(file.FieldReadDByName("FocalLength", 35.0));
    }
    // These change nothing when absent.
    struct Scalar {
        const char* m_name;
        void (KFbxCamera::*m_set)(double);
    };
    static const Scalar kScalars[] = {{"FieldOfViewXProperty", &KFbxCamera::SetDefaultFieldOfViewX},
                                      {"FieldOfViewYProperty", &KFbxCamera::SetDefaultFieldOfViewY},
                                      {"OpticalCenterXProperty", &KFbxCamera::SetDefaultOpticalCenterX},
                                      {"OpticalCenterYProperty", &KFbxCamera::SetDefaultOpticalCenterY},
                                      {"TurnTable", &KFbxCamera::SetTurnTable}};
    for (const Scalar& scalar : kScalars) {
        if (file.FieldReadBegin(scalar.m_name)) {
            (camera.*scalar.m_set)(file.FieldReadD());
            file.FieldReadEnd();
        }
    }
    if (version < 200) {
        // The video clip's name wins over the texture's.
        for (const char* name : {"BackgroundTexture", "VideoClipTexture"}) {
            if (file.FieldReadBegin(name)) {
                camera.SetBackgroundFileName(file.FieldReadS());
                file.FieldReadEnd();
            }
        }
        AddCameraBackground(camera.GetBackgroundFileName(), &camera);
    } else {
        camera.SetBackgroundMediaName(file.FieldReadSByName("Media", ""));
    }
    camera.SetBackgroundDisplayMode(file.FieldReadIByName("ViewFrustumPlane", 2));
    camera.SetBackgroundDrawingMode(file.FieldReadIByName("BackgroundMode", 0));
    camera.SetForegroundMatteThresholdEnable(file.FieldReadIByName("ForegroundTransparent", 1) != 0);
    camera.SetForegroundMatteThreshold(file.FieldReadDByName("BackgroundTreshold", 0.5));
    camera.SetBackgroundPlacementOptions(file.FieldReadIByName("DisplayMode", 6));
    camera.SetBackgroundDistance(file.FieldReadDByName("ViewFrustumPlaneDistance", 100.0));
    camera.SetBackgroundDistanceMode(file.FieldReadIByName("ViewFrustumPlaneDistanceMode", 0));
    camera.SetViewCameraInterest(file.FieldReadIByName("ViewLookAt", 1) != 0);
    camera.SetViewNearFarPlanes(file.FieldReadIByName("ViewFrustum", 0) != 0);
    camera.SetShowGrid(file.FieldReadIByName("ShowGrid", 1) != 0);
    camera.SetShowAxis(file.FieldReadIByName("ShowAzimut", 1) != 0);
    camera.SetShowName(file.FieldReadIByName("ShowName", 1) != 0);
    camera.SetShowTimeCode(file.FieldReadIByName("ShowTimeCode", 0) != 0);
    camera.SetDisplaySafeArea(file.FieldReadIByName("DisplaySafeArea", 0) != 0);
    camera.SetSafeAreaStyle(file.FieldReadIByName("SafeAreaStyle", 1));
    camera.SetDisplaySafeAreaOnRender(file.FieldReadIByName("DisplaySafeAreaOnRender", 0) != 0);
}

bool KFbxReaderFbx::ReadLight(KFbxLight& light) {
    KFbxSceneFile& file = *File();
    // Older lights keep no defaults of their own in the block.
    if (file.FieldReadIByName("LightTypeVersion", 0) > 201) {
        if (file.FieldReadBegin("Color")) {
            light.SetDefaultColor(ReadColor(file));
            file.FieldReadEnd();
        }
        light.SetDefaultIntensity(file.FieldReadDByName("Intensity", 0.0));
        light.SetDefaultConeAngle(file.FieldReadDByName("ConeAngle", 0.0));
        light.SetDefaultFog(file.FieldReadDByName("Fog", 0.0));
    }
    light.SetLightType(file.FieldReadIByName("LightType", 0));
    light.SetCastLight(file.FieldReadIByName("CastLight", 1) != 0);
    return true;
}
