// The display functions of an imported scene, called in the order of the listing.
#include "viewer/ViewerDisplay.h"

#include "scene/KFbxScene.h"

namespace viewer {

void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene) {
    // The sections join here as their display functions land, in this order: meta-data,
    // global light, camera and time settings, hierarchy, node content, poses, animation.
    DisplayHierarchy(sink, branch, scene);
}

}  // namespace viewer
