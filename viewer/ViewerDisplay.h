// The display functions of an imported scene, called in the order of the listing.
#pragma once

#include "viewer/ViewerLineSink.h"

class KFbxCamera;
class KFbxColor;
class KFbxGeometry;
class KFbxGlobalCameraSettings;
class KFbxGlobalLightSettings;
class KFbxGlobalTimeSettings;
class KFbxLight;
class KFbxLayer;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxTakeNode;
class KFbxVector4;

namespace viewer {

class CurveWriter;

/// Lists what `scene` holds under the file's branch line, section after section. Each section
/// is one display function in a file of its own (viewer/Display*.cpp) that appends a heading
/// under `branch` and its details under the heading, and one call here. No display function
/// throws: lines that memory ran out for are left out and the sink tells so (HasLostLines).
void DisplayScene(LineSink& sink, LineId branch, KFbxScene& scene);

/// "Meta-Data" with the document's six texts and its thumbnail's format and size ("Thumbnail:
/// N/A" without one); "Meta-Data: N/A" for a scene without scene information.
void DisplayMetaData(LineSink& sink, LineId parent, const KFbxScene& scene);
/// "Global Light Settings": ambient colour, fog options, shadows with each shadow plane
/// ("Shadow Planes: N/A" when there is none).
void DisplayGlobalLightSettings(LineSink& sink, LineId parent, KFbxGlobalLightSettings& settings);
/// "Global Camera Settings": default camera, viewing mode, then the perspective, top, front and
/// right producer cameras (a camera that could not be made is left out).
void DisplayGlobalCameraSettings(LineSink& sink, LineId parent, const KFbxGlobalCameraSettings& settings);
/// "Global Time Settings": time mode, protocol, snapping and the time markers ("Time Markers:
/// N/A" when there is none).
void DisplayGlobalTimeSettings(LineSink& sink, LineId parent, KFbxGlobalTimeSettings& settings);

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

/// A marker node's section: type, look, size, colour, IK pivot. Nothing for another attribute.
void DisplayMarker(LineSink& sink, LineId parent, KFbxNode& node);
/// A skeleton node's section: type, its size or length, colour. Nothing for another attribute.
void DisplaySkeleton(LineSink& sink, LineId parent, KFbxNode& node);
/// A camera node's section: DisplayCamera with the node's name, target and up target. Nothing
/// for another attribute.
void DisplayCameraNode(LineSink& sink, LineId parent, KFbxNode& node);
/// "Camera Name: `name`" and the camera's position, viewing area, film, background, view and
/// render options and default animation values under it. `target` and `upTarget` may be null.
void DisplayCamera(LineSink& sink, LineId parent, const KFbxCamera& camera, const char* name,
                   const KFbxNode* target, const KFbxNode* upTarget);
/// A light node's section: type, cast-light flag, the gobo when it has one, default animation
/// values. Nothing for another attribute.
void DisplayLight(LineSink& sink, LineId parent, KFbxNode& node);

/// A mesh node's section: control points, polygon count, material mapping, materials, texture
/// mapping, textures, links and shapes. Nothing when the attribute is not a mesh.
void DisplayMesh(LineSink& sink, LineId parent, KFbxNode& node);
/// A NURBS node's section: surface mode and control-point count. Nothing for another attribute.
void DisplayNurb(LineSink& sink, LineId parent, KFbxNode& node);
/// A patch node's section: its grid parameters, then textures, materials, links and shapes.
/// Nothing for another attribute.
void DisplayPatch(LineSink& sink, LineId parent, KFbxNode& node);
/// "Control Points": the count, each point's coordinates and its normal on every layer whose
/// normals are per point and direct (a layer with fewer normals than points shows none past
/// its end).
void DisplayControlPoints(LineSink& sink, LineId parent, KFbxMesh& mesh);
/// "Number of Polygons: ...".
void DisplayPolygons(LineSink& sink, LineId parent, KFbxMesh& mesh);
/// "Material Mapping": per layer with materials, the mapping and, when indexed, every index.
void DisplayMaterialMapping(LineSink& sink, LineId parent, KFbxMesh& mesh);
/// "Texture Mapping": per layer with textures, the mapping, the indices that apply (one per
/// polygon, or one for all same, never past the index array's end), blend mode and alpha.
void DisplayTextureMapping(LineSink& sink, LineId parent, KFbxMesh& mesh);
/// "Material": per layer holding its materials directly, each material's line and details
/// beside it; a null entry keeps its line without details.
void DisplayMaterials(LineSink& sink, LineId parent, KFbxGeometry& geometry);
/// "Texture": per layer holding its textures directly, each texture's line with its details
/// under it; a null entry keeps its line without details.
void DisplayTextures(LineSink& sink, LineId parent, KFbxGeometry& geometry);
/// "Link": each cluster's mode, linked node, indices with weights and transforms.
void DisplayLinks(LineSink& sink, LineId parent, KFbxGeometry& geometry);
/// "Shape": each shape's name, default value, control points and their per-point normals.
void DisplayShapes(LineSink& sink, LineId parent, KFbxGeometry& geometry);

namespace detail {
/// `label` followed by the vector's text, under `parent`.
void DisplayVectorLine(LineSink& sink, LineId parent, const char* label, const KFbxVector4& vector);
/// `label` followed by the colour's text, under `parent`.
void DisplayColourLine(LineSink& sink, LineId parent, const char* label, const KFbxColor& colour);
/// `label` followed by "true" or "false", under `parent`.
void DisplayBoolLine(LineSink& sink, LineId parent, const char* label, bool value);
/// `label` followed by `text` (which is not null), under `parent`: "<label>%s" without the
/// format's reading.
LineId DisplayTextLine(LineSink& sink, LineId parent, const char* label, const char* text);
/// `label`, `value` as "%lf" writes it, then `unit`, under `parent`.
void DisplayNumberLine(LineSink& sink, LineId parent, const char* label, double value, const char* unit = "");
/// `label` followed by `value` as "%d" writes it, under `parent`.
LineId DisplayIntegerLine(LineSink& sink, LineId parent, const char* label, int value);
/// The surface display mode's name; "?" outside the table.
const char* SurfaceModeName(int mode);
/// The layer's normal of control point `point` when its normals are per point and direct and
/// hold that entry; null otherwise (also for a null layer).
const KFbxVector4* NormalOfControlPoint(const KFbxLayer* layer, int point);
}  // namespace detail

/// "Pose" and, for each of the scene's bind and rest poses, its name, kind, entry count and
/// entries: node name, the local-space flag (rest poses only) and the matrix, a line per row.
/// The heading alone when the scene has no pose.
void DisplayPose(LineSink& sink, LineId parent, const KFbxScene& scene);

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
