// A camera's section: position, viewing area, film, background, view and render options, defaults.
#include "scene/KFbxCamera.h"
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Lists one camera as a tree of text lines, starting either from a scene node that carries a
// camera or from a camera passed in directly. The camera's name line becomes the parent of one
// heading per section, and each section's helper hangs its own lines under its heading. Data flows
// one way, from the camera's getters to the sink, so the order of the calls is the order of the
// listing. Settings stored as numbers become words through the tables below, which are matched by
// position. Some lines appear only when another setting gives them meaning.
const char* const kProjectionNames[] = {"Perspective", "Orthogonal"};
// Position is the only link between a name and its number in these tables, so an entry inserted or
// moved changes the text shown for every number after it.
const char* const kAspectRatioModeNames[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width",
                                             "Fixed Height"};
const char* const kApertureModeNames[] = {"Horizontal and Vertical", "Horizontal", "Vertical"};
const char* const kBackgroundDisplayModeNames[] = {"Disabled", "Always", "When Media"};
// Entry 0 is the one the matte threshold test in the background section compares against, so the
// order here and that test must stay in step.
const char* const kBackgroundDrawingModeNames[] = {"Background", "Foreground", "Background and Foreground"};
const char* const kBackgroundDistanceModeNames[] = {"Relative to Interest", "Absolute from Camera"};
const char* const kSafeAreaStyleNames[] = {"Round", "Square"};
const char* const kUsageTimeNames[] = {"Interactive", "At Render"};
// The render section tests for entry 0 of this table by its bare number to decide whether a sample
// count is listed.
const char* const kAntialiasingMethodNames[] = {"Oversampling Antialiasing", "Hardware Antialiasing"};
const char* const kSamplingTypeNames[] = {"Uniform", "Stochastic"};
// Entry 1 is the one whose distance the render section prints, again tested by its bare number.
const char* const kFocusSourceNames[] = {"Camera Interest", "Specific Distance"};

// The camera and film formats show the names the library gives its own numbers (0 custom;
// camera format 9 has none).
const char* FormatName(const char* name) {
    // A number without a name comes back as null, and the question mark keeps the format line in
    // the listing instead of handing null on as text.
    return name ? name : "?";
}

using detail::DisplayBoolLine;
using detail::DisplayColourLine;
using detail::DisplayIntegerLine;
using detail::DisplayNumberLine;
using detail::DisplayTextLine;
using detail::DisplayVectorLine;

// The two targets are optional and decided separately. A camera may follow a target node yet still
// list its own up vector, or the other way round.
void DisplayCameraPositionAndOrientation(LineSink& sink, LineId parent, const KFbxCamera& camera,
                                         const KFbxNode* target, const KFbxNode* upTarget) {
    const LineId heading = sink.AppendLine(parent, "Camera Position and Orientation");
    DisplayVectorLine(sink, heading, "Position: ", camera.GetPosition());
    // With a target node its name is listed. Without one the camera's stored default interest
    // position takes the place of the name, so exactly one of the two lines appears.
    if (target) {
        DisplayTextLine(sink, heading, "Camera Interest: ", target->GetName());
    } else {
        DisplayVectorLine(sink, heading, "Default Camera Interest Position: ", camera.GetDefaultCameraInterestPosition());
    }
    if (upTarget) {
        DisplayTextLine(sink, heading, "Camera Up Target: ", upTarget->GetName());
    } else {
        DisplayVectorLine(sink, heading, "Up Vector: ", camera.GetUpVector());
    }
    DisplayNumberLine(sink, heading, "Roll: ", camera.GetRoll());
}

void DisplayViewingAreaControls(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Viewing Area Controls");
    DisplayTextLine(sink, heading, "Format: ", FormatName(KFbxCameraProperties::CameraFormatName(camera.GetFormat())));
    const int mode = camera.GetAspectRatioMode();
    DisplayTextLine(sink, heading, "Aspect Ratio Mode: ", NameOrQuestionMark(kAspectRatioModeNames, mode));
    // Width and height are left out only for the window size mode. Every other value prints both,
    // including a number the name table does not cover.
    if (mode != KFbxCamera::kWindowSize) {
        DisplayNumberLine(sink, heading, "Aspect Width: ", camera.GetAspectWidth());
        DisplayNumberLine(sink, heading, "Aspect Height: ", camera.GetAspectHeight());
    }
    DisplayNumberLine(sink, heading, "Pixel Ratio: ", camera.GetPixelRatio());
    DisplayNumberLine(sink, heading, "Near Plane: ", camera.GetNearPlane());
    DisplayNumberLine(sink, heading, "Far Plane: ", camera.GetFarPlane());
    DisplayBoolLine(sink, heading, "Mouse Lock: ", camera.GetLockMode());
}

void DisplayApertureAndFilmControls(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Aperture and Film Controls");
    DisplayTextLine(sink, heading, "Aperture Format: ",
                    FormatName(KFbxCameraProperties::FilmFormatName(camera.GetApertureFormat())));
    DisplayTextLine(sink, heading, "Aperture Mode: ", NameOrQuestionMark(kApertureModeNames, camera.GetApertureMode()));
    DisplayNumberLine(sink, heading, "Aperture Width: ", camera.GetApertureWidth(), " inches");
    DisplayNumberLine(sink, heading, "Aperture Height: ", camera.GetApertureHeight(), " inches");
    DisplayNumberLine(sink, heading, "Squeeze Ratio: ", camera.GetSqueezeRatio());
    DisplayNumberLine(sink, heading, "Focal Length: ", camera.GetFocalLength(), " mm");
    DisplayNumberLine(sink, heading, "Angle of View: ", camera.GetAngleOfView(), " degrees");
}

void DisplayBackgroundProperties(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Background Properties");
    const char* fileName = camera.GetBackgroundFileName();
    // A missing file name becomes empty text, so the line still appears, with nothing after its
    // label.
    DisplayTextLine(sink, heading, "Background File Name: ", fileName ? fileName : "");
    DisplayTextLine(sink, heading, "Background Display Mode: ",
                    NameOrQuestionMark(kBackgroundDisplayModeNames, camera.GetBackgroundDisplayMode()));
    const int drawingMode = camera.GetBackgroundDrawingMode();
    DisplayTextLine(sink, heading, "Background Drawing Mode: ",
                    NameOrQuestionMark(kBackgroundDrawingModeNames, drawingMode));
    const bool matte = camera.GetForegroundMatteThresholdEnable();
    DisplayBoolLine(sink, heading, "Foreground Matte Threshold Enable: ", matte);
    // The threshold needs both a drawing mode other than 0 (\"Background\") and the matte switched
    // on. Mode 1 with the matte on lists it, while mode 0 with the matte on lists only the enable
    // line above.
    if (drawingMode != 0 && matte) {
        DisplayNumberLine(sink, heading, "Foreground Matte Threshold: ", camera.GetForegroundMatteThreshold());
    }
    // The placement is a set of flags and not a single choice, so it is spelled out bit by bit
    // where the other settings use a name table.
    const int placement = camera.GetBackgroundPlacementOptions();
    LineText options;
    options.Append("Background Placement Options: ");
    // The length of the bare label is kept so that the test after the loop can tell whether any
    // option was added.
    const size_t label = options.Size();
    const char* const optionNames[] = {" Fit,", " Center,", " Keep Ratio,", " Crop,"};
    // Bit 0 stands for the first name and bit 3 for the last; higher bits are ignored. A placement
    // of 5 has bits 0 and 2 set and adds \" Fit, Keep Ratio,\", with the final comma left in the
    // line.
    for (int bit = 0; bit < 4; ++bit) {
        if (placement & (1 << bit)) {
            options.Append(optionNames[bit]);
        }
    }
    // With none of the four bits set the text is still just the label, and the whole line is
    // dropped.
    if (options.Size() > label) {
        sink.AppendLine(heading, options);
    }
    DisplayNumberLine(sink, heading, "Background Distance: ", camera.GetBackgroundDistance());
    DisplayTextLine(sink, heading, "Background Distance Mode: ",
                    NameOrQuestionMark(kBackgroundDistanceModeNames, camera.GetBackgroundDistanceMode()));
}

// Nothing here depends on another setting: the safe area style is listed even when the safe area
// is not displayed, and the frame color even when it is not in use.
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
    DisplayTextLine(sink, heading, "Safe Area Style: ",
                    NameOrQuestionMark(kSafeAreaStyleNames, camera.GetSafeAreaStyle()));
    DisplayBoolLine(sink, heading, "Show Audio: ", camera.GetShowAudio());
    DisplayColourLine(sink, heading, "Background Color: ", camera.GetBackgroundColor());
    DisplayColourLine(sink, heading, "Audio Color: ", camera.GetAudioColor());
    DisplayBoolLine(sink, heading, "Use Frame Color: ", camera.GetUseFrameColor());
    DisplayColourLine(sink, heading, "Frame Color: ", camera.GetFrameColor());
}

// Switches do not hide their details here. Intensity and method are listed with antialiasing off,
// and the focus lines with depth of field off. Only the choice of method and of focus source adds
// or removes a line.
void DisplayRenderOptions(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Render Options");
    DisplayTextLine(sink, heading, "Render Options Usage Time: ",
                    NameOrQuestionMark(kUsageTimeNames, camera.GetRenderOptionsUsageTime()));
    DisplayBoolLine(sink, heading, "Use Antialiasing: ", camera.GetUseAntialiasing());
    DisplayNumberLine(sink, heading, "Antialiasing Intensity: ", camera.GetAntialiasingIntensity());
    const int method = camera.GetAntialiasingMethod();
    DisplayTextLine(sink, heading, "Antialiasing Method: ", NameOrQuestionMark(kAntialiasingMethodNames, method));
    // The sample count belongs to method 0, oversampling, so a camera with hardware antialiasing
    // goes straight on to the sampling type.
    if (method == 0) {
        DisplayIntegerLine(sink, heading, "Number of Samples: ", camera.GetNumberOfSamples());
    }
    DisplayTextLine(sink, heading, "Sampling Type: ", NameOrQuestionMark(kSamplingTypeNames, camera.GetSamplingType()));
    DisplayBoolLine(sink, heading, "Use Accumulation Buffer: ", camera.GetUseAccumulationBuffer());
    DisplayBoolLine(sink, heading, "Use Depth of Field: ", camera.GetUseDepthOfField());
    const int source = camera.GetFocusSource();
    DisplayTextLine(sink, heading, "Focus Distance Source: ", NameOrQuestionMark(kFocusSourceNames, source));
    // Source 1 takes its distance from the camera's own number. With source 0 the distance follows
    // the camera interest and there is no number to list.
    if (source == 1) {
        DisplayNumberLine(sink, heading, "Specific Distance: ", camera.GetFocusDistance());
    }
    DisplayNumberLine(sink, heading, "Focus Angle: ", camera.GetFocusAngle(), " degrees");
}

void DisplayCameraDefaultAnimationValues(LineSink& sink, LineId parent, const KFbxCamera& camera) {
    const LineId heading = sink.AppendLine(parent, "Default Animation Values");
    DisplayNumberLine(sink, heading, "Default Field of View: ", camera.GetDefaultFieldOfView());
    DisplayNumberLine(sink, heading, "Default Field of View X: ", camera.GetDefaultFieldOfViewX());
    DisplayNumberLine(sink, heading, "Default Field of View Y: ", camera.GetDefaultFieldOfViewY());
    DisplayNumberLine(sink, heading, "Default Optical Center X: ", camera.GetDefaultOpticalCenterX());
    DisplayNumberLine(sink, heading, "Default Optical Center Y: ", camera.GetDefaultOpticalCenterY());
    DisplayNumberLine(sink, heading, "Default Roll: ", camera.GetDefaultRoll());
}

}  // namespace

// Name and targets come in as arguments because they are read from the node, not from the camera.
// The name may be null and is then listed as empty; a null target makes the position section use
// the camera's own values.
void DisplayCamera(LineSink& sink, LineId parent, const KFbxCamera& camera, const char* name,
                   const KFbxNode* target, const KFbxNode* upTarget) {
    const LineId heading = DisplayTextLine(sink, parent, "Camera Name: ", name ? name : "");
    DisplayCameraPositionAndOrientation(sink, heading, camera, target, upTarget);
    const int projection = camera.GetProjectionType();
    DisplayTextLine(sink, heading, "Projection Type: ", NameOrQuestionMark(kProjectionNames, projection));
    DisplayViewingAreaControls(sink, heading, camera);
    // An orthographic camera gets a single line in place of the film section, directly under the
    // camera's name line, so the sections around it keep their places.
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
    // The cast gives null both for a node without an attribute and for one whose attribute is not
    // a camera. Either way nothing is written, so this can be called on a node of any kind.
    const KFbxCamera* camera = dynamic_cast<const KFbxCamera*>(node.GetNodeAttribute());
    if (!camera) {
        return;
    }
    DisplayCamera(sink, parent, *camera, node.GetName(), node.GetTarget(), node.GetTargetUp());
}

}  // namespace viewer
