// A camera's section: position, viewing area, film, background, view and render options, defaults.
#include "scene/KFbxCamera.h"
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kProjectionNames[] = {"Perspective", "Orthogonal"};
const char* const kAspectRatioModeNames[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width",
                                             "Fixed Height"};
const char* const kApertureModeNames[] = {"Horizontal and Vertical", "Horizontal", "Vertical"};
const char* const kBackgroundDisplayModeNames[] = {"Disabled", "Always", "When Media"};
const char* const kBackgroundDrawingModeNames[] = {"Background", "Foreground", "Background and Foreground"};
const char* const kBackgroundDistanceModeNames[] = {"Relative to Interest", "Absolute from Camera"};
const char* const kSafeAreaStyleNames[] = {"Round", "Square"};
const char* const kUsageTimeNames[] = {"Interactive", "At Render"};
const char* const kAntialiasingMethodNames[] = {"Oversampling Antialiasing", "Hardware Antialiasing"};
const char* const kSamplingTypeNames[] = {"Uniform", "Stochastic"};
const char* const kFocusSourceNames[] = {"Camera Interest", "Specific Distance"};

// The camera and film formats show the names the library gives its own numbers (0 custom;
// camera format 9 has none).
const char* FormatName(const char* name) {
    return name ? name : "?";
}

using detail::DisplayBoolLine;
using detail::DisplayColourLine;
using detail::DisplayVectorLine;

void DisplayCameraPositionAndOrientation(LineSink& sink, LineId parent, const KFbxCamera& camera,
                                         const KFbxNode* target, const KFbxNode* upTarget) {
    const LineId heading = sink.AppendLine(parent, "Camera Position and Orientation");
    DisplayVectorLine(sink, heading, "Position: ", camera.GetPosition());
    if (target) {
        sink.AppendFormat(heading, "Camera Interest: %s", target->GetName());
    } else {
        DisplayVectorLine(sink, heading, "Default Camera Interest Position: ", camera.GetDefaultCameraInterestPosition());
    }
    if (upTarget) {
        sink.AppendFormat(heading, "Camera Up Target: %s", upTarget->GetName());
    } else {
        DisplayVectorLine(sink, heading, "Up Vector: ", camera.GetUpVector());
    }
    sink.AppendFormat(heading, "Roll: %lf", camera.GetRoll());
}

void DisplayViewingAreaControls(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Viewing Area Controls");
    sink.AppendFormat(heading, "Format: %s", FormatName(KFbxCameraProperties::CameraFormatName(camera.GetFormat())));
    const int mode = camera.GetAspectRatioMode();
    sink.AppendFormat(heading, "Aspect Ratio Mode: %s", NameOrQuestionMark(kAspectRatioModeNames, mode));
    if (mode != KFbxCamera::kWindowSize) {
        sink.AppendFormat(heading, "Aspect Width: %lf", camera.GetAspectWidth());
        sink.AppendFormat(heading, "Aspect Height: %lf", camera.GetAspectHeight());
    }
    sink.AppendFormat(heading, "Pixel Ratio: %lf", camera.GetPixelRatio());
    sink.AppendFormat(heading, "Near Plane: %lf", camera.GetNearPlane());
    sink.AppendFormat(heading, "Far Plane: %lf", camera.GetFarPlane());
    DisplayBoolLine(sink, heading, "Mouse Lock: ", camera.GetLockMode());
}

void DisplayApertureAndFilmControls(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Aperture and Film Controls");
    sink.AppendFormat(heading, "Aperture Format: %s",
                      FormatName(KFbxCameraProperties::FilmFormatName(camera.GetApertureFormat())));
    sink.AppendFormat(heading, "Aperture Mode: %s", NameOrQuestionMark(kApertureModeNames, camera.GetApertureMode()));
    sink.AppendFormat(heading, "Aperture Width: %lf inches", camera.GetApertureWidth());
    sink.AppendFormat(heading, "Aperture Height: %lf inches", camera.GetApertureHeight());
    sink.AppendFormat(heading, "Squeeze Ratio: %lf", camera.GetSqueezeRatio());
    sink.AppendFormat(heading, "Focal Length: %lf mm", camera.GetFocalLength());
    sink.AppendFormat(heading, "Angle of View: %lf degrees", camera.GetAngleOfView());
}

void DisplayBackgroundProperties(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Background Properties");
    const char* fileName = camera.GetBackgroundFileName();
    sink.AppendFormat(heading, "Background File Name: %s", fileName ? fileName : "");
    sink.AppendFormat(heading, "Background Display Mode: %s",
                      NameOrQuestionMark(kBackgroundDisplayModeNames, camera.GetBackgroundDisplayMode()));
    const int drawingMode = camera.GetBackgroundDrawingMode();
    sink.AppendFormat(heading, "Background Drawing Mode: %s",
                      NameOrQuestionMark(kBackgroundDrawingModeNames, drawingMode));
    const bool matte = camera.GetForegroundMatteThresholdEnable();
    DisplayBoolLine(sink, heading, "Foreground Matte Threshold Enable: ", matte);
    if (drawingMode != 0 && matte) {
        sink.AppendFormat(heading, "Foreground Matte Threshold: %lf", camera.GetForegroundMatteThreshold());
    }
    const int placement = camera.GetBackgroundPlacementOptions();
    LineText options;
    options.Append("Background Placement Options: ");
    const size_t label = options.Size();
    const char* const optionNames[] = {" Fit,", " Center,", " Keep Ratio,", " Crop,"};
    for (int bit = 0; bit < 4; ++bit) {
        if (placement & (1 << bit)) {
            options.Append(optionNames[bit]);
        }
    }
    if (options.Size() > label) {
        sink.AppendLine(heading, options);
    }
    sink.AppendFormat(heading, "Background Distance: %lf", camera.GetBackgroundDistance());
    sink.AppendFormat(heading, "Background Distance Mode: %s",
                      NameOrQuestionMark(kBackgroundDistanceModeNames, camera.GetBackgroundDistanceMode()));
}

void DisplayCameraViewOptions(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Camera View Options");
    DisplayBoolLine(sink, heading, "View Camera Interest: ", camera.GetViewCameraInterest());
    DisplayBoolLine(sink, heading, "View Near Far Planes: ", camera.GetViewNearFarPlanes());
    DisplayBoolLine(sink, heading, "Show Grid: ", camera.GetShowGrid());
    DisplayBoolLine(sink, heading, "Show Axis: ", camera.GetShowAxis());
    DisplayBoolLine(sink, heading, "Show Name: ", camera.GetShowName());
    DisplayBoolLine(sink, heading, "Show Info on Moving: ", camera.GetShowInfoOnMoving());
    DisplayBoolLine(sink, heading, "Show Time Code: ", camera.GetShowTimeCode());
    DisplayBoolLine(sink, heading, "Display Safe Area: ", camera.GetDisplaySafeArea());
    sink.AppendFormat(heading, "Safe Area Style: %s", NameOrQuestionMark(kSafeAreaStyleNames, camera.GetSafeAreaStyle()));
    DisplayBoolLine(sink, heading, "Show Audio: ", camera.GetShowAudio());
    DisplayColourLine(sink, heading, "Background Color: ", camera.GetBackgroundColor());
    DisplayColourLine(sink, heading, "Audio Color: ", camera.GetAudioColor());
    DisplayBoolLine(sink, heading, "Use Frame Color: ", camera.GetUseFrameColor());
    DisplayColourLine(sink, heading, "Frame Color: ", camera.GetFrameColor());
}

void DisplayRenderOptions(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Render Options");
    sink.AppendFormat(heading, "Render Options Usage Time: %s",
                      NameOrQuestionMark(kUsageTimeNames, camera.GetRenderOptionsUsageTime()));
    DisplayBoolLine(sink, heading, "Use Antialiasing: ", camera.GetUseAntialiasing());
    sink.AppendFormat(heading, "Antialiasing Intensity: %lf", camera.GetAntialiasingIntensity());
    const int method = camera.GetAntialiasingMethod();
    sink.AppendFormat(heading, "Antialiasing Method: %s", NameOrQuestionMark(kAntialiasingMethodNames, method));
    if (method == 0) {
        sink.AppendFormat(heading, "Number of Samples: %d", camera.GetNumberOfSamples());
    }
    sink.AppendFormat(heading, "Sampling Type: %s", NameOrQuestionMark(kSamplingTypeNames, camera.GetSamplingType()));
    DisplayBoolLine(sink, heading, "Use Accumulation Buffer: ", camera.GetUseAccumulationBuffer());
    DisplayBoolLine(sink, heading, "Use Depth of Field: ", camera.GetUseDepthOfField());
    const int source = camera.GetFocusSource();
    sink.AppendFormat(heading, "Focus Distance Source: %s", NameOrQuestionMark(kFocusSourceNames, source));
    if (source == 1) {
        sink.AppendFormat(heading, "Specific Distance: %lf", camera.GetFocusDistance());
    }
    sink.AppendFormat(heading, "Focus Angle: %lf degrees", camera.GetFocusAngle());
}

void DisplayCameraDefaultAnimationValues(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Default Animation Values");
    sink.AppendFormat(heading, "Default Field of View: %lf", camera.GetDefaultFieldOfView());
    sink.AppendFormat(heading, "Default Field of View X: %lf", camera.GetDefaultFieldOfViewX());
    sink.AppendFormat(heading, "Default Field of View Y: %lf", camera.GetDefaultFieldOfViewY());
    sink.AppendFormat(heading, "Default Optical Center X: %lf", camera.GetDefaultOpticalCenterX());
    sink.AppendFormat(heading, "Default Optical Center Y: %lf", camera.GetDefaultOpticalCenterY());
    sink.AppendFormat(heading, "Default Roll: %lf", camera.GetDefaultRoll());
}

}  // namespace

void DisplayCamera(LineSink& sink, LineId parent, const KFbxCamera& camera, const char* name,
                   const KFbxNode* target, const KFbxNode* upTarget) {
    const LineId heading = sink.AppendFormat(parent, "Camera Name: %s", name ? name : "");
    DisplayCameraPositionAndOrientation(sink, heading, camera, target, upTarget);
    const int projection = camera.GetProjectionType();
    sink.AppendFormat(heading, "Projection Type: %s", NameOrQuestionMark(kProjectionNames, projection));
    DisplayViewingAreaControls(sink, heading, camera);
    if (projection == KFbxCamera::kOrthographic) {
        sink.AppendLine(heading, "Aperture and Film Controls: N/A");
    } else {
        DisplayApertureAndFilmControls(sink, heading, camera);
    }
    DisplayBackgroundProperties(sink, heading, camera);
    DisplayCameraViewOptions(sink, heading, camera);
    DisplayRenderOptions(sink, heading, camera);
    DisplayCameraDefaultAnimationValues(sink, heading, camera);
}

void DisplayCameraNode(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxCamera* camera = dynamic_cast<const KFbxCamera*>(node.GetNodeAttribute());
    if (!camera) {
        return;
    }
    DisplayCamera(sink, parent, *camera, node.GetName(), node.GetTarget(), node.GetTargetUp());
}

}  // namespace viewer
