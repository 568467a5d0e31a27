// A mesh's section: control points and normals, polygons, material and texture layers, links, shapes.
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"
#include "viewer/ViewerLayerWalk.h"

namespace viewer {

namespace {

// Lists a mesh in a fixed order set by DisplayMesh: points, polygon count, then for materials and
// for textures first how each layer maps them and then the objects themselves, and last the links
// and shapes. The mapping sections read the layer elements here, while the object, link and shape
// sections are the ones shared with other geometry. All of them hang under the same parent and
// keep no state between calls, so the order affects only the listing.
const char* const kMappingModeNames[] = {"None", "By Control Point", "By Polygon Vertex", "By Polygon", "All Same"};
const char* const kBlendModeNames[] = {"Translucent", "Add", "Modulate", "Modulate2"};

// Only these two reference modes assign through the index array, so the mapping sections read it
// for them alone.
bool IsIndexed(const KFbxLayerElement& element) {
    return element.GetReferenceMode() == KFbxLayerElement::kIndex ||
           element.GetReferenceMode() == KFbxLayerElement::kIndexToDirect;
}

}  // namespace

void DisplayControlPoints(LineSink& sink, LineId parent, KFbxMesh& mesh) {
    const LineId heading = sink.AppendLine(parent, "Control Points");
    const int count = mesh.GetControlPointsCount();
    sink.AppendFormat(heading, "Number of Control Points: %d", count);
    // The cast makes the call go through a const mesh, so the points come back as const data.
    const KFbxVector4* points = static_cast<const KFbxMesh&>(mesh).GetControlPoints();  // read only
    // The count line is already written, so a mesh whose point array is null still reports its
    // count and then lists no points.
    for (int i = 0; points && i < count; ++i) {
        const LineId point = sink.AppendFormat(heading, "Control Point %d", i);
        detail::DisplayVectorLine(sink, point, "Coordinates: ", points[i]);
        // A point gets one normal line for each layer that has a normal for it. With per-point
        // normals on layers 0 and 2 only, two lines appear, and the layer number in the label
        // tells them apart.
        for (int l = 0; l < mesh.GetLayerCount(); ++l) {
            if (const KFbxVector4* normal = detail::NormalOfControlPoint(mesh.GetLayer(l), i)) {
                LineText text;
                AppendVector(text.Append("Normal Vector (on layer ").AppendInteger(l).Append("): "), *normal);
                sink.AppendLine(point, text);
            }
        }
    }
}

// Gives the count only; the vertices of the single polygons are not listed.
void DisplayPolygons(LineSink& sink, LineId parent, KFbxMesh& mesh) {
    sink.AppendFormat(parent, "Number of Polygons: %d", mesh.GetPolygonCount());
}

void DisplayMaterialMapping(LineSink& sink, LineId parent, KFbxMesh& mesh) {
    const LineId heading = sink.AppendLine(parent, "Material Mapping");
    detail::ForEachLayerElement(mesh, &KFbxLayer::GetMaterials, [&](int l, const KFbxLayerElementMaterial& element) {
        const LineId line = sink.AppendFormat(heading, "Material layer %d", l);
        sink.AppendFormat(line, "Mapping: %s", NameOrQuestionMark(kMappingModeNames, element.GetMappingMode()));
        // The whole index array is listed here whatever the mapping mode, whereas
        // DisplayTextureMapping limits it by mode.
        if (IsIndexed(element)) {
            const KArray<int>& indices = element.GetIndexArray();
            for (int i = 0; i < indices.GetCount(); ++i) {
                sink.AppendFormat(line, "Indices: %d", indices[i]);
            }
        }
    });
}

void DisplayTextureMapping(LineSink& sink, LineId parent, KFbxMesh& mesh) {
    const LineId heading = sink.AppendLine(parent, "Texture Mapping");
    detail::ForEachLayerElement(mesh, &KFbxLayer::GetTextures, [&](int l, const KFbxLayerElementTexture& element) {
        const LineId line = sink.AppendFormat(heading, "Texture layer %d:", l);
        const int mapping = element.GetMappingMode();
        sink.AppendFormat(line, "Mapping: %s", NameOrQuestionMark(kMappingModeNames, mapping));
        if (IsIndexed(element)) {
            const LineId indicesLine = sink.AppendLine(line, "Indices");
            const KArray<int>& indices = element.GetIndexArray();
            // The mapping mode sets how many indices count: one per polygon, a single one for
            // all-same, and none for the other modes, which leaves the "Indices" line empty. With
            // 12 polygons and 5 indices, `shown` starts at 12 and is cut to 5; an all-same element
            // with an empty array goes from 1 to 0.
            int shown = mapping == KFbxLayerElement::kByPolygon ? mesh.GetPolygonCount()
                        : mapping == KFbxLayerElement::kAllSame ? 1
                                                                : 0;
            // An index array shorter than the mesh's polygons shows what it holds.
            if (shown > indices.GetCount()) {
                shown = indices.GetCount();
            }
            for (int i = 0; i < shown; ++i) {
                sink.AppendFormat(indicesLine, "Indices: %d", indices[i]);
            }
        }
        sink.AppendFormat(line, "Blend Mode: %s", NameOrQuestionMark(kBlendModeNames, element.GetBlendMode()));
        sink.AppendFormat(line, "Alpha: %lf", element.GetAlpha());
    });
}

void DisplayMesh(LineSink& sink, LineId parent, KFbxNode& node) {
    KFbxMesh* mesh = dynamic_cast<KFbxMesh*>(node.GetNodeAttribute());
    // A node without an attribute, or with one that is not a mesh, adds nothing to the listing.
    if (!mesh) {
        return;
    }
    DisplayControlPoints(sink, parent, *mesh);
    DisplayPolygons(sink, parent, *mesh);
    DisplayMaterialMapping(sink, parent, *mesh);
    DisplayMaterials(sink, parent, *mesh);
    DisplayTextureMapping(sink, parent, *mesh);
    DisplayTextures(sink, parent, *mesh);
    DisplayLinks(sink, parent, *mesh);
    DisplayShapes(sink, parent, *mesh);
}

}  // namespace viewer
