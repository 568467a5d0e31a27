// The sections meshes and patches share: materials, textures, skin links and shapes.
#include "scene/KFbxCluster.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTexture.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"
#include "viewer/ViewerLayerWalk.h"

namespace viewer {

namespace {

// Writes the listing sections that do not depend on the kind of geometry. Each public function
// appends its heading first and then walks the geometry, so a geometry with nothing to show still
// gets the heading. Materials and textures go through DisplayListedObjects, which hands over one
// layer's object array at a time, while links and shapes are walked by index. The line ids
// returned by the sink carry the nesting: a detail is appended under the id of the line it belongs
// to. The name tables are indexed by the library's numbers, so their entries must stay in that
// order.
const char* const kSurfaceModeNames[] = {"Raw", "Low No Normals", "Low", "High No Normals", "High"};
const char* const kLinkModeNames[] = {"Normalize", "Additive", "Total1"};
const char* const kAlphaSourceNames[] = {"None", "RGB Intensity", "Black"};
const char* const kMappingTypeNames[] = {"Null", "Planar", "Spherical", "Cylindrical",
                                         "Box",  "Face",   "UV",        "Environment"};
const char* const kPlanarNormalNames[] = {"X", "Y", "Z"};
const char* const kMaterialUseNames[] = {"Model Material", "Default Material"};
const char* const kTextureUseNames[] = {"Standard", "Shadow Map", "Light Map", "Spherical Reflexion Map",
                                        "Sphere Reflexion Map"};

// Calls `visit(layerIndex, objects)` for each layer whose material or texture element holds
// its objects directly (Index mode names the node's connections instead) and has some.
template <typename Element, typename Visit>
void DisplayListedObjects(const KFbxGeometry& geometry, Element* (KFbxLayer::*get)() const, Visit visit) {
    // The accessor is a member pointer, so one walk serves both materials and textures; the
    // element type follows from the accessor that is passed.
    detail::ForEachLayerElement(geometry, get, [&visit](int l, const Element& element) {
        // An index-to-direct element passes this test as well, because its objects are in the
        // direct array and only their assignment is indexed. A layer with an empty array is passed
        // over here, so it gets no "on layer" line at all.
        if (element.GetReferenceMode() != KFbxLayerElement::kIndex && element.GetDirectArray().GetCount() > 0) {
            visit(l, element.GetDirectArray());
        }
    });
}

// Details go under the layer's line, as siblings of the "Material 0" line. With two materials on a
// layer, the order of appending is what ties details to their material, so this must run right
// after the numbered line is written.
void DisplayMaterial(LineSink& sink, LineId layerLine, const KFbxMaterial& material) {
    sink.AppendFormat(layerLine, "Name: %s", material.GetName());
    detail::DisplayColourLine(sink, layerLine, "Ambient: ", material.GetAmbient());
    detail::DisplayColourLine(sink, layerLine, "Diffuse: ", material.GetDiffuse());
    detail::DisplayColourLine(sink, layerLine, "Specular: ", material.GetSpecular());
    detail::DisplayColourLine(sink, layerLine, "Emissive: ", material.GetEmissive());
    sink.AppendFormat(layerLine, "Opacity: %lf", material.GetOpacity());
    sink.AppendFormat(layerLine, "Shininess: %lf", material.GetShininess());
    sink.AppendFormat(layerLine, "Reflectivity: %lf", material.GetReflectivity());
    sink.AppendFormat(layerLine, "Shading Model: %s", material.GetShadingModel());
}

// Unlike a material's, these details are nested under the texture's own line, which the caller
// passes as `line`.
void DisplayTexture(LineSink& sink, LineId line, const KFbxTexture& texture) {
    sink.AppendFormat(line, "Name: %s", texture.GetName());
    sink.AppendFormat(line, "File Name: %s", texture.GetFileName());
    sink.AppendFormat(line, "Scale U: %lf", texture.GetScaleU());
    sink.AppendFormat(line, "Scale V: %lf", texture.GetScaleV());
    sink.AppendFormat(line, "Translation U: %lf", texture.GetTranslationU());
    sink.AppendFormat(line, "Translation V: %lf", texture.GetTranslationV());
    detail::DisplayBoolLine(sink, line, "Swap UV: ", texture.GetSwapUV());
    sink.AppendFormat(line, "Rotation U: %lf", texture.GetRotationU());
    sink.AppendFormat(line, "Rotation V: %lf", texture.GetRotationV());
    sink.AppendFormat(line, "Rotation W: %lf", texture.GetRotationW());
    // The number is looked up in its table: alpha source 1 gives "RGB Intensity", and a number
    // beyond the last entry gives "?" instead of reading past the array.
    sink.AppendFormat(line, "Alpha Source: %s", NameOrQuestionMark(kAlphaSourceNames, texture.GetAlphaSource()));
    // %lf takes a double from the variable arguments, and an integer there would be undefined
    // behaviour, so the four cropping values are converted explicitly.
    sink.AppendFormat(line, "Cropping Left: %lf", static_cast<double>(texture.GetCroppingLeft()));
    sink.AppendFormat(line, "Cropping Top: %lf", static_cast<double>(texture.GetCroppingTop()));
    sink.AppendFormat(line, "Cropping Right: %lf", static_cast<double>(texture.GetCroppingRight()));
    sink.AppendFormat(line, "Cropping Bottom: %lf", static_cast<double>(texture.GetCroppingBottom()));
    sink.AppendFormat(line, "Mapping Type: %s", NameOrQuestionMark(kMappingTypeNames, texture.GetMappingType()));
    // The normal picks the axis of a planar projection, so the line is left out for the other
    // mapping types.
    if (texture.GetMappingType() == KFbxTexture::kPlanar) {
        sink.AppendFormat(line, "Planar Mapping Normal: %s",
                          NameOrQuestionMark(kPlanarNormalNames, texture.GetPlanarMappingNormal()));
    }
    sink.AppendFormat(line, "Material Use: %s", NameOrQuestionMark(kMaterialUseNames, texture.GetMaterialUse()));
    sink.AppendFormat(line, "Texture Use: %s", NameOrQuestionMark(kTextureUseNames, texture.GetTextureUse()));
}

using detail::DisplayVectorLine;

void DisplayLink(LineSink& sink, LineId line, KFbxCluster& cluster) {
    sink.AppendFormat(line, "Mode: %s", NameOrQuestionMark(kLinkModeNames, cluster.GetLinkMode()));
    // A cluster with no linked node loses only its name line; its indices and transforms are still
    // listed.
    if (const KFbxNode* link = cluster.GetLink()) {
        sink.AppendFormat(line, "Name: %s", link->GetName());
    }
    const LineId indices = sink.AppendLine(line, "Indices");
    // The two arrays run in parallel: weights[k] is the weight of control point points[k].
    const int* points = cluster.GetControlPointIndices();
    const double* weights = cluster.GetControlPointWeights();
    // The null test is part of the loop condition, so a cluster without an index array leaves the
    // "Indices" line in place with nothing below it.
    for (int k = 0; points && k < cluster.GetControlPointIndicesCount(); ++k) {
        sink.AppendFormat(indices, "Link Indices: %d", points[k]);
        // Weights are tested apart from the points: without them the indices are still listed,
        // each with no weight line after it.
        if (weights) {
            sink.AppendFormat(indices, "Weight Values: %lf", weights[k]);
        }
    }
    DisplayVectorLine(sink, line, "Transform Translation: ", cluster.GetTransformTranslation());
    DisplayVectorLine(sink, line, "Transform Rotation: ", cluster.GetTransformRotation());
    DisplayVectorLine(sink, line, "Transform Scaling: ", cluster.GetTransformScaling());
    DisplayVectorLine(sink, line, "Transform Link Translation: ", cluster.GetTransformLinkTranslation());
    DisplayVectorLine(sink, line, "Transform Link Rotation: ", cluster.GetTransformLinkRotation());
    DisplayVectorLine(sink, line, "Transform Link Scaling: ", cluster.GetTransformLinkScaling());
    // The associate model's transform is shown only when there is such a model, since the three
    // vectors would otherwise describe nothing.
    if (const KFbxNode* model = cluster.GetAssociateModel()) {
        sink.AppendFormat(line, "Associate Model: %s", model->GetName());
        DisplayVectorLine(sink, line, "Associate Model Translation: ", cluster.GetTransformAssociateModelTranslation());
        DisplayVectorLine(sink, line, "Associate Model Rotation: ", cluster.GetTransformAssociateModelRotation());
        DisplayVectorLine(sink, line, "Associate Model Scaling: ", cluster.GetTransformAssociateModelScaling());
    }
}

// The element's normal of control point `point` when its normals are per point and direct and
// hold that entry; null otherwise (also for a null element).
const KFbxVector4* NormalOfPoint(const KFbxLayerElementNormal* normals, int point) {
    // The null test must come first because the later ones read through the pointer. The range
    // test keeps a short array from being overrun: with 8 normals, points 0 to 7 are answered and
    // point 8 gives null.
    if (!normals || normals->GetMappingMode() != KFbxLayerElement::kByControlPoint ||
        normals->GetReferenceMode() != KFbxLayerElement::kDirect || point < 0 ||
        point >= normals->GetDirectArray().GetCount()) {
        return nullptr;
    }
    // This points into the element's own array rather than to a copy, so it has to be used before
    // that array is refilled. DisplayShapes does so by writing the line before it composes the
    // next shape.
    return &normals->GetDirectArray()[point];
}

}  // namespace

namespace detail {

// Lets code outside this file name a surface mode while the table itself stays private to it. A
// mode outside the table comes back as "?".
const char* SurfaceModeName(int mode) {
    return NameOrQuestionMark(kSurfaceModeNames, mode);
}

// A null layer is treated like a layer without normals: null is passed on and NormalOfPoint
// answers null. Callers can therefore hand over the result of a layer lookup without testing it.
const KFbxVector4* NormalOfControlPoint(const KFbxLayer* layer, int point) {
    return NormalOfPoint(layer ? layer->GetNormals() : nullptr, point);
}

}  // namespace detail

void DisplayMaterials(LineSink& sink, LineId parent, KFbxGeometry& geometry) {
    const LineId heading = sink.AppendLine(parent, "Material");
    DisplayListedObjects(geometry, &KFbxLayer::GetMaterials, [&](int l, const KArray<KFbxMaterial*>& materials) {
        const LineId layerLine = sink.AppendFormat(heading, "Materials on layer %d", l);
        for (int j = 0; j < materials.GetCount(); ++j) {
            sink.AppendFormat(layerLine, "Material %d", j);
            // A material that went away leaves its slot null: its line stays, without details.
            if (materials[j]) {
                DisplayMaterial(sink, layerLine, *materials[j]);
            }
        }
    });
}

void DisplayTextures(LineSink& sink, LineId parent, KFbxGeometry& geometry) {
    const LineId heading = sink.AppendLine(parent, "Texture");
    DisplayListedObjects(geometry, &KFbxLayer::GetTextures, [&](int l, const KArray<KFbxTexture*>& textures) {
        const LineId layerLine = sink.AppendFormat(heading, "Textures on layer %d:", l);
        for (int j = 0; j < textures.GetCount(); ++j) {
            const LineId line = sink.AppendFormat(layerLine, "Texture %d", j);
            // A null slot keeps its numbered line, so the numbers shown remain the positions in
            // the layer's array.
            if (textures[j]) {
                DisplayTexture(sink, line, *textures[j]);
            }
        }
    });
}

void DisplayLinks(LineSink& sink, LineId parent, KFbxGeometry& geometry) {
    const LineId heading = sink.AppendLine(parent, "Link");
    for (int i = 0; i < geometry.GetClusterCount(); ++i) {
        const LineId line = sink.AppendFormat(heading, "Link %d", i);
        // The numbered line is already written at this point, so a null cluster shows as a bare
        // "Link 2" and later links keep their index.
        if (KFbxCluster* cluster = geometry.GetCluster(i)) {
            DisplayLink(sink, line, *cluster);
        }
    }
}

void DisplayShapes(LineSink& sink, LineId parent, KFbxGeometry& geometry) {
    const LineId heading = sink.AppendLine(parent, "Shape");
    // Each shape's points and normals composed here in turn, in the same two arrays.
    KArray<KFbxVector4> coordinates;
    // A local element serves as the target for composed normals, so the geometry's own layers are
    // not involved.
    KFbxLayerElementNormal normals;
    for (int i = 0; i < geometry.GetShapeCount(); ++i) {
        const char* name = geometry.GetShapeName(i);
        // A missing name is replaced by an empty one, since passing a null pointer for %s is
        // undefined.
        const LineId shapeLine = sink.AppendFormat(heading, "Shape: %s", name ? name : "");
        sink.AppendFormat(shapeLine, "Default Animation Value: %lf", geometry.GetDefaultShape(i));
        // Appended before the shape is fetched, so a shape that is null or cannot be composed
        // still shows its name, default value and an empty "Control Points" line.
        const LineId points = sink.AppendLine(shapeLine, "Control Points");
        KFbxShape* shape = geometry.GetShape(i);
        // Leaving here matters because the arrays are shared between passes: after a failure,
        // `coordinates` may still hold the previous shape's points, and they must not be listed
        // under this one.
        if (!shape || !shape->GetShapeControlPoints(coordinates)) {
            continue;
        }
        // Normals kept per polygon corner have no entry per point: only per-point normals are shown.
        const bool hasNormals = shape->GetShapeNormals(normals);
        for (int j = 0; j < coordinates.GetCount(); ++j) {
            const LineId point = sink.AppendFormat(points, "Control Point: %d", j);
            detail::DisplayVectorLine(sink, point, "Coordinates: ", coordinates[j]);
            // Null is passed when this shape has no normals, because `normals` may still be filled
            // from an earlier pass. If shape 0 had normals and shape 1 has none, dropping the test
            // could show shape 0's normals under shape 1.
            if (const KFbxVector4* normal = NormalOfPoint(hasNormals ? &normals : nullptr, j)) {
                detail::DisplayVectorLine(sink, point, "Normal Vector: ", *normal);
            }
        }
    }
}

}  // namespace viewer
