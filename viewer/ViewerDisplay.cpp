// The display functions of an imported scene, called in the order of the listing.
#include "viewer/ViewerDisplay.h"

#include "scene/KFbxScene.h"

namespace viewer {

void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene) {
    // The sections in the order of the listing.
    DisplayMetaData(sink, branch, scene);
    DisplayGlobalLightSettings(sink, branch, scene.GetGlobalLightSettings());
    DisplayGlobalCameraSettings(sink, branch, scene.GetGlobalCameraSettings());
    DisplayGlobalTimeSettings(sink, branch, scene.GetGlobalTimeSettings());
    DisplayHierarchy(sink, branch, scene);
    DisplayNodeContent(sink, branch, scene);
    DisplayPose(sink, branch, scene);
    DisplayAnimation(sink, branch, scene);
}

}  // namespace viewer
