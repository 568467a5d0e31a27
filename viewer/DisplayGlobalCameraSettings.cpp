// The scene's default camera and viewing mode and four of its producer cameras.
#include "scene/KFbxGlobalCameraSettings.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kViewingModeNames[] = {"Standard", "X-Ray", "Models Only"};

}  // namespace

void DisplayGlobalCameraSettings(LineSink& sink, LineId parent, const KFbxGlobalCameraSettings& settings) {
    const LineId heading = sink.AppendLine(parent, "Global Camera Settings");
    const char* defaultCamera = settings.GetDefaultCamera();
    detail::DisplayTextLine(sink, heading, "Default Camera: ", defaultCamera ? defaultCamera : "");
    detail::DisplayTextLine(sink, heading, "Default Viewing Mode: ",
                            NameOrQuestionMark(kViewingModeNames, settings.GetDefaultViewingMode()));
    // The bottom, back and left views are not listed. Listing reads a view without making its
    // camera.
    const struct {
        int view;
        const char* name;
    } producers[] = {
        {KFbxGlobalCameraSettings::kPerspective, "Producer Perspective"},
        {KFbxGlobalCameraSettings::kTop, "Producer Top"},
        {KFbxGlobalCameraSettings::kFront, "Producer Front"},
        {KFbxGlobalCameraSettings::kRight, "Producer Right"},
    };
    for (const auto& producer : producers) {
        if (const KFbxCamera* camera = settings.GetProducerToRead(producer.view)) {
            DisplayCamera(sink, heading, *camera, producer.name, nullptr, nullptr);
        }
    }
}

}  // namespace viewer
