// The display functions of an imported scene, called in the order of the listing.
#pragma once

#include "viewer/ViewerLineSink.h"

class KFbxScene;

namespace viewer {

/// Lists what `scene` holds under the file's branch line, section after section. Each section
/// is one display function in a file of its own (viewer/Display*.cpp) that appends a heading
/// under `branch` and its details under the heading, and one call here.
void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene);

}  // namespace viewer
