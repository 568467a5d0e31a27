// The display functions of an imported scene, called in the order of the listing.
#pragma once

#include "viewer/ViewerLineSink.h"

class KFbxNode;
class KFbxScene;

namespace viewer {

/// Lists what `scene` holds under the file's branch line, section after section. Each section
/// is one display function in a file of its own (viewer/Display*.cpp) that appends a heading
/// under `branch` and its details under the heading, and one call here.
void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene);

/// "Hierarchy" and the node tree below the root, nested like the scene; "Hierarchy: N/A" when
/// the root has no children.
void DisplayHierarchy(LineSink& sink, LineId parent, KFbxScene& scene);
/// One node's line (its name and attribute kind) and its children's below it.
void DisplayHierarchyNode(LineSink& sink, LineId parent, const KFbxNode& node);

}  // namespace viewer
