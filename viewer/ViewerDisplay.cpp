// The display functions of an imported scene, called in the order of the listing.
#include "viewer/ViewerDisplay.h"

#include "scene/KFbxScene.h"

namespace viewer {

void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene) {
    // The sections in the order of the listing. Still to join, at their places: meta-data and
    // the global light, camera and time settings before the hierarchy, poses before the animation.
    DisplayHierarchy(sink, branch, scene);
    DisplayNodeContent(sink, branch, scene);
    DisplayAnimation(sink, branch, scene);
}

}  // namespace viewer
