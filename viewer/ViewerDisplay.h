// The display functions of an imported scene, called in the order of the listing.
#pragma once

#include "viewer/ViewerLineSink.h"

class KFbxNode;
class KFbxScene;
class KFbxTakeNode;

namespace viewer {

class CurveWriter;

/// Lists what `scene` holds under the file's branch line, section after section. Each section
/// is one display function in a file of its own (viewer/Display*.cpp) that appends a heading
/// under `branch` and its details under the heading, and one call here.
void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene);

/// "Hierarchy" and the node tree below the root, nested like the scene; "Hierarchy: N/A" when
/// the root has no children.
void DisplayHierarchy(LineSink& sink, LineId parent, KFbxScene& scene);
/// One node's line (its name and attribute kind) and its descendants' nested below it.
void DisplayHierarchyNode(LineSink& sink, LineId parent, const KFbxNode& node);

/// "Node Content" and, side by side under it, the content of every node below the root in
/// depth-first order; "Node Content: N/A" only for a scene without a root.
void DisplayNodeContent(LineSink& sink, LineId parent, KFbxScene& scene);
/// The content of `node` and then of each of its descendants (depth-first), each node's line
/// appended under `parent`: the line naming the node by its attribute, the attribute's section,
/// then the six sections every node has.
void DisplayContentNode(LineSink& sink, LineId parent, KFbxNode& node);

/// The node's user properties that carry the user flag: a count, then a line per user property
/// (flagged or not), details only under the flagged ones. Nothing when none is flagged.
void DisplayUserProperties(LineSink& sink, LineId parent, const KFbxNode& node);
/// "Target Name: ..." when the node has a look-at target; nothing otherwise.
void DisplayTarget(LineSink& sink, LineId parent, const KFbxNode& node);
/// "Pivot Information" (pivot set 0) and "Limits Information".
void DisplayPivotsAndLimits(LineSink& sink, LineId parent, KFbxNode& node);
/// "Transformation Propagation": rotation space, limits-only flag, inheritance (pivot set 0).
void DisplayTransformationPropagation(LineSink& sink, LineId parent, const KFbxNode& node);
/// "Geometric Transformations" of pivot set 0.
void DisplayGeometricTransformations(LineSink& sink, LineId parent, const KFbxNode& node);
/// "Default Animation": the channels of the default take node with their default values; the
/// heading alone when the node has no default take node.
void DisplayDefaultAnimation(LineSink& sink, LineId parent, KFbxNode& node);

/// "Animation" and, for every take but "Default", its line and the nodes animated in it (the
/// camera switcher first, then the root and its descendants). Leaves the scene's current take
/// at the last take listed.
void DisplayAnimation(LineSink& sink, LineId parent, KFbxScene& scene);
/// For `node` and each descendant (depth-first) whose current take node is not its default one,
/// "Node Name: ..." under `parent` with its channels and keys. Nothing for a node without a
/// current take node.
void DisplayAnimationNode(LineSink& sink, LineId parent, KFbxNode& node, bool cameraSwitcher);
/// The channel lines of `takeNode` under `parent`, each with what `writer` writes for its curve:
/// the nine transform channels always (unless `cameraSwitcher`), then the light and camera
/// channels, shapes and user properties that have curves in the take node.
void DisplayChannels(LineSink& sink, LineId parent, KFbxNode& node, KFbxTakeNode& takeNode,
                     CurveWriter& writer, bool cameraSwitcher);

}  // namespace viewer
