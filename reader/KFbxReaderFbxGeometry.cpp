// KFbxReaderFbx, geometry: meshes (both layouts with the version-5 per-mesh forms), NURBS surfaces and patches.
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KString.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNurb.h"

namespace {

// Asked for by every mesh: made once, not hashed at each call.
constexpr KFbxFieldName kGeometryVersionField{"GeometryVersion"};
constexpr KFbxFieldName kVerticesField{"Vertices"};
constexpr KFbxFieldName kPolygonVertexIndexField{"PolygonVertexIndex"};

// Layer 0, made when the geometry has none; null when memory ran out.
KFbxLayer* Layer0(KFbxLayerContainer& geometry) {
    if (geometry.GetLayerCount() == 0) {
        geometry.CreateLayer();
    }
    return geometry.GetLayer(0);
}

// The element of layer 0 that `get` answers, made by `set` when missing.
template <typename T>
T* Layer0Element(KFbxLayerContainer& geometry, T* (KFbxLayer::*get)(), void (KFbxLayer::*set)(T*)) {
    KFbxLayer* layer = Layer0(geometry);
    if (!layer) {
        return nullptr;
    }
    if (!(layer->*get)()) {
        (layer->*set)(new (std::nothrow) T);
    }
    // Asked again rather than remembered: if the allocation failed, the setter was handed null and
    // this answers null too, so callers test the result before they use it.
    return (layer->*get)();
}

bool SameNoCase(const char* text, const char* word) { return KString(text).CompareNoCase(word) == 0; }

// The result is the position in the table, so the table must keep the order of the form constants.
// The flag is cleared for an unknown word but never set, so the caller starts it as true. An
// unknown word still yields a usable form, periodic.
int ParseNurbForm(const char* text, bool& known) {
    const char* const forms[] = {"Periodic", "Closed", "Open"};
    for (int i = 0; i < 3; ++i) {
        if (SameNoCase(text, forms[i])) {
            return i;
        }
    }
    known = false;
    return KFbxNurb::kPeriodic;
}

// The values of the record of `name` that the next FieldReadBegin(name) opens; 0 when there is
// none. The record is left open, its counter where it was, so that its reader finds it.
int ValuesOf(KFbxFile& file, const char* name) { return file.FieldReadBegin(name) ? file.FieldReadGetCount() : 0; }

// Dimensions of a surface, kept until the points are looked at: a grid is made for the points
// the file holds, never for the count alone.
struct SurfaceDimensions {
    // Tells a missing record from one that says 0 x 0; without it the surface is not initialised
    // at all.
    bool m_given = false;
    int m_u = 0;
    int m_v = 0;
    int64_t m_offset = -1;  // of the record's values, for the damage
};

SurfaceDimensions ReadDimensions(KFbxFile& file) {
    SurfaceDimensions dimensions;
    if (file.FieldReadBegin("Dimensions")) {
        dimensions.m_given = true;
        dimensions.m_u = file.FieldReadI();
        dimensions.m_v = file.FieldReadI();
        // Taken while the record is still open, because PointsHeld and VectorsHeld report damage
        // after it has been closed.
        dimensions.m_offset = file.FieldReadGetOffset();
        file.FieldReadEnd();
    }
    return dimensions;
}

// True when "Points" holds the U x V points of `dimensions`, `width` values each; else notes
// the damage (negative counts are no grid at all: the surface refuses them itself).
bool PointsHeld(KFbxFile& file, const SurfaceDimensions& dimensions, int width) {
    // Widened before multiplying: 100000 x 100000 is 10000000000, which would overflow an int and
    // could slip under the limit.
    const int64_t u = dimensions.m_u;
    const int64_t v = dimensions.m_v;
    // Whole points only: 11 values at width 4 count as 2 points. A missing field counts as 0, so
    // any grid with points in it is then refused.
    const int held = ValuesOf(file, "Points") / width;
    if (u < 0 || v < 0 || u * v <= held) {
        return true;
    }
    const std::string text = "it declares " + std::to_string(u) + " x " + std::to_string(v) +
                             " control points; \"Points\" holds " + std::to_string(held);
    file.NoteDamage(dimensions.m_offset, "Dimensions", text.c_str());
    return false;
}

// True when each knot and multiplicity vector that `dimensions` and the orders make is no longer
// than the values the file gives for it, in its own field and in "Points" (a surface that leaves
// its knots out still gets them, zero); else notes the damage.
bool VectorsHeld(KFbxFile& file, const KFbxNurb& nurb, const SurfaceDimensions& dimensions, const int forms[2]) {
    const int64_t u = dimensions.m_u;
    const int64_t v = dimensions.m_v;
    if (u < 0 || v < 0) {
        return true;
    }
    // Multiplicities need one value per control point in their direction, while the knot count
    // also depends on order and form. ReadNurb must therefore have read "NurbOrder" and "Form"
    // before it calls this.
    const std::pair<const char*, int64_t> vectors[] = {
        {"MultiplicityU", u},
        {"MultiplicityV", v},
        {"KnotVectorU", KFbxNurb::KnotCount(dimensions.m_u, nurb.GetUOrder(), forms[0])},
        {"KnotVectorV", KFbxNurb::KnotCount(dimensions.m_v, nurb.GetVOrder(), forms[1])},
    };
    // Counted in single values, not in points. A 5 x 4 surface with 80 values in "Points" and no
    // "MultiplicityU" is given 0 + 80, so its 5 multiplicities pass; a huge order that asks for
    // more knots than that does not.
    const int64_t points = ValuesOf(file, "Points");
    for (const auto& vector : vectors) {
        const int64_t given = ValuesOf(file, vector.first) + points;
        if (vector.second > given) {
            const std::string text = "it declares \"" + std::string(vector.first) + "\" of " +
                                     std::to_string(vector.second) + " values; the file gives " + std::to_string(given);
            file.NoteDamage(dimensions.m_offset, "Dimensions", text.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- mesh ---------------------------------------------------------------------------------------

void KFbxReaderFbx::ReadVertices(KFbxGeometryBase& geometry) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin(kVerticesField)) {
        return;
    }
    KArray<KFbxVector4>& points = geometry.GetControlPointArray();
    // AppendOpenField adds to what is there, so the array is emptied first. When the field is
    // missing, the points stay as they were.
    points.SetCount(0);
    detail::AppendOpenField(file, INT_MAX, points);
    file.FieldReadEnd();
}

// Polygons have to exist before ReadPolygonGroups5 and ReadVertexColors5 run, as both compare
// their value counts with what is built here.
void KFbxReaderFbx::ReadPolygonVertexIndex(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin(kPolygonVertexIndexField)) {
        return;
    }
    const int count = file.FieldReadGetCount();
    // The mesh supplies the room and the callback fills it in one bulk read, so the indices need
    // no array in between. The callback must write exactly the count that was announced.
    mesh.AddPolygonsFromVertexIndexList(count, [&file, count](int* out) { file.FieldReadInts(out, count); });
    file.FieldReadEnd();
}

void KFbxReaderFbx::ReadNormals5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin("Normals")) {
        return;
    }
    // An incomplete last normal is dropped: 10 values make 3 normals.
    const int count = file.FieldReadGetCount() / 3;
    if (count > 0) {
        // Three values are read for each normal and the target advances by four doubles, the width
        // of a KFbxVector4, so the fourth component is not written by this read.
        mesh.InitNormals(count, [&file, count](KFbxVector4* normals) { file.FieldReadDoubles(&normals[0][0], count, 3, 4); });
    }
    file.FieldReadEnd();
}

// Groups are kept twice, in the layer element and on the polygons themselves. Either the field
// gives one value per polygon and both are filled, or every polygon falls back to group 0.
void KFbxReaderFbx::ReadPolygonGroups5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    const int polygons = mesh.GetPolygonCount();
    if (file.FieldReadBegin("PolygonGroup")) {
        KFbxLayerElementPolygonGroup* groups = nullptr;
        // Checked before the element is asked for, so a field of the wrong length does not create
        // an empty element in layer 0.
        if (polygons > 0 && file.FieldReadGetCount() == polygons) {
            groups = Layer0Element(mesh, &KFbxLayer::GetPolygonGroups, &KFbxLayer::SetPolygonGroups);
        }
        KArray<int>* indices = groups ? &groups->GetIndexArray() : nullptr;
        // The mapping and reference modes are set only once the array has been filled. If room
        // runs out, control drops to the loop at the end, which puts the polygons in group 0.
        if (indices && indices->SetCount(0) &&
            indices->AppendFilled(polygons, [&file, &mesh, polygons](int* out) {
                file.FieldReadInts(out, polygons);
                for (int p = 0; p < polygons; ++p) {
                    mesh.SetPolygonGroup(p, out[p]);
                }
            })) {
            groups->SetMappingMode(KFbxLayerElement::kByPolygon);
            groups->SetReferenceMode(KFbxLayerElement::kIndex);
            file.FieldReadEnd();
            return;
        }
        file.FieldReadEnd();
    }
    for (int p = 0; p < polygons; ++p) {
        mesh.SetPolygonGroup(p, 0);
    }
}

// A mesh without the field counts as success. Colours are accepted only per control point or per
// polygon corner and only with a matching count; otherwise both arrays are emptied, though the
// element stays in the layer.
bool KFbxReaderFbx::ReadVertexColors5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin("VertexColorInfo")) {
        return true;
    }
    KFbxLayerElementColor* colors = Layer0Element(mesh, &KFbxLayer::GetVertexColors, &KFbxLayer::SetVertexColors);
    bool accepted = false;
    if (colors && file.FieldReadBlockBegin()) {
        KArray<KFbxColor>& direct = colors->GetDirectArray();
        KArray<int>& indices = colors->GetIndexArray();
        // The element may have been there already, and the reads below append, so old values would
        // shift the counts that are compared later.
        direct.SetCount(0);
        indices.SetCount(0);
        colors->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        file.FieldReadIByName("Version", 0);
        const int mapping = ParseMappingMode(file.FieldReadSByName("MappingInformationType", ""));
        detail::AppendColorField(file, "Colors", direct);
        detail::AppendField(file, "ColorIndex", indices);
        file.FieldReadBlockEnd();
        // With an index, it is the index that must cover the mesh, not the colours. For 8 control
        // points, 3 colours and 8 indices give 8 and are accepted; 3 colours without an index give
        // 3 and are rejected.
        const int compared = indices.GetCount() > 0 ? indices.GetCount() : direct.GetCount();
        if (direct.GetCount() > 0) {
            colors->SetReferenceMode(indices.GetCount() > 0 ? KFbxLayerElement::kIndexToDirect : KFbxLayerElement::kDirect);
            if (mapping == KFbxLayerElement::kByControlPoint) {
                accepted = compared == mesh.GetControlPointsCount();
            } else if (mapping == KFbxLayerElement::kByPolygonVertex) {
                accepted = compared == mesh.GetPolygonVertices().GetCount();
            }
            colors->SetMappingMode(mapping);
        }
    }
    file.FieldReadEnd();
    // Colours of the wrong count would be looked up out of step with the mesh, so none are kept.
    if (!accepted && colors) {
        colors->GetDirectArray().SetCount(0);
        colors->GetIndexArray().SetCount(0);
    }
    return accepted;
}

// The words are compared exactly, case included, and an unknown one sets up nothing. This runs
// before the two index readers, which look at the elements and modes they find in layer 0.
void KFbxReaderFbx::ReadMeshMappings5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (file.FieldReadBegin("MaterialAssignation")) {
        // Copied into a string of its own, since the record is closed before the text is compared.
        const std::string text = file.FieldReadS();
        file.FieldReadEnd();
        if (text == "ByVertice") {
            mesh.InitMaterialIndices(KFbxLayerElement::kByControlPoint);
        } else if (text == "ByPolygon") {
            mesh.InitMaterialIndices(KFbxLayerElement::kByPolygon);
        } else if (text == "AllSame") {
            mesh.InitMaterialIndices(KFbxLayerElement::kAllSame);
        }
    }
    if (file.FieldReadBegin("TextureMode")) {
        const std::string text = file.FieldReadS();
        file.FieldReadEnd();
        if (text == "ByPolygon") {
            mesh.InitTextureIndices(KFbxLayerElement::kByPolygon);
        } else if (text == "ByModel") {
            mesh.InitTextureIndices(KFbxLayerElement::kAllSame);
        }
    }
}

void KFbxReaderFbx::ReadMaterialIndices5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin("Materials")) {
        return;
    }
    KFbxLayerElementMaterial* materials = Layer0Element(mesh, &KFbxLayer::GetMaterials, &KFbxLayer::SetMaterials);
    // A direct element is not looked up through an index, so the field is passed over for it.
    if (materials && materials->GetReferenceMode() != KFbxLayerElement::kDirect) {
        KArray<int>& indices = materials->GetIndexArray();
        indices.SetCount(0);
        detail::AppendOpenField(file, INT_MAX, indices);
    }
    file.FieldReadEnd();
    // Indices into no material at all name nothing.
    if (materials && materials->GetReferenceMode() == KFbxLayerElement::kIndexToDirect &&
        materials->GetDirectArray().GetCount() == 0) {
        // Layer 0 must exist here, because the element just tested was taken from it.
        mesh.GetLayer(0)->SetMaterials(nullptr);
    }
}

void KFbxReaderFbx::ReadTextureIndices5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    if (!file.FieldReadBegin("TextureId")) {
        KFbxLayer* layer = mesh.GetLayer(0);
        // Without "TextureId" the mesh uses the texture added last: with 3 textures the index is
        // 2. With no texture, or no texture element, nothing is added.
        const int textures = mesh.GetTextureCount(0);
        if (layer && layer->GetTextures() && textures >= 1) {
            layer->GetTextures()->AddIndex(textures - 1);
        }
        return;
    }
    KFbxLayer* layer = Layer0(mesh);
    // The element is made by hand rather than through Layer0Element because a new one must be
    // switched to indexed mode before the ids mean anything. A failed allocation leaves the slot
    // null, which the next test catches.
    if (layer && !layer->GetTextures()) {
        KFbxLayerElementTexture* made = new (std::nothrow) KFbxLayerElementTexture;
        if (made) {
            made->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        }
        layer->SetTextures(made);
    }
    if (layer && layer->GetTextures()) {
        detail::AppendOpenField(file, INT_MAX, layer->GetTextures()->GetIndexArray());
    }
    file.FieldReadEnd();
}

void KFbxReaderFbx::ReadSurfaceGrid5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    // Each field name is paired with the member it fills. A field the file leaves out keeps the
    // member's present value.
    const std::pair<const char*, int*> counts[] = {
        {"UCount", &mesh.m_uCount}, {"VCount", &mesh.m_vCount}, {"UExtendedCount", &mesh.m_uExtendedCount},
        {"VExtendedCount", &mesh.m_vExtendedCount}, {"UStep", &mesh.m_uStep}, {"VStep", &mesh.m_vStep}};
    for (const auto& field : counts) {
        if (file.FieldReadBegin(field.first)) {
            *field.second = file.FieldReadI();
            file.FieldReadEnd();
        }
    }
    // Only the value 1 turns a flag on; 2 reads as false, unlike the patch flags, where any
    // nonzero value counts.
    const std::pair<const char*, bool*> flags[] = {
        {"UClosed", &mesh.m_uClosed}, {"VClosed", &mesh.m_vClosed}, {"UTopCap", &mesh.m_uTopCap}, {"VTopCap", &mesh.m_vTopCap}};
    for (const auto& field : flags) {
        if (file.FieldReadBegin(field.first)) {
            *field.second = file.FieldReadI() == 1;
            file.FieldReadEnd();
        }
    }
}

// Must come before ReadUVs5 and ReadUVIndices5, which both take their path from the mapping mode
// of the UV element. It reads from whichever block is entered at the time, and a missing or
// unknown word takes the last branch.
void KFbxReaderFbx::ReadUVMapping5(KFbxMesh& mesh) {
    const int mapping = ParseMappingMode(File()->FieldReadSByName("MappingInformationType", ""));
    if (mapping == KFbxLayerElement::kByControlPoint) {
        mesh.InitTextureUVIndices(1);
    } else if (mapping == KFbxLayerElement::kByPolygon) {
        mesh.InitTextureUVIndices(2);
    } else {
        mesh.InitTextureUVIndices(4);
    }
}

void KFbxReaderFbx::ReadUVs5(KFbxMesh& mesh) {
    KFbxFile& file = *File();
    // The second name is tried only when the first is missing, so at most one record is open and
    // one FieldReadEnd closes it.
    if (!file.FieldReadBegin("TextureUV") && !file.FieldReadBegin("TexturePUV")) {
        return;
    }
    KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementUV* element = layer ? layer->GetUVs() : nullptr;
    const bool byCorner = element && element->GetMappingMode() == KFbxLayerElement::kByPolygonVertex;
    // Corner UVs are a pool reached through an index, so the field decides how many there are. In
    // the other modes there is one pair for each control point, whatever the field holds.
    const int count = byCorner ? file.FieldReadGetCount() / 2 : mesh.GetControlPointsCount();
    // For 8 control points, 12 values give 6 pairs read and 2 left at zero, while 20 values give 8
    // pairs read and the other 4 values ignored.
    const int read = std::min(count, file.FieldReadGetCount() / 2);
    mesh.InitTextureUV(count, [&file, count, read](KFbxVector2* uvs) {
        file.FieldReadDoubles(&uvs[0][0], read, 2, 2);
        // A field shorter than the points leaves the rest at zero.
        std::fill(uvs + read, uvs + count, KFbxVector2(0.0, 0.0));
    });
    file.FieldReadEnd();
}

void KFbxReaderFbx::ReadUVIndices5(KFbxMesh& mesh) {
    KFbxLayer* layer = mesh.GetLayer(0);
    KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
    // The other mappings get no index here; their UVs were read one per control point.
    if (!uvs || uvs->GetMappingMode() != KFbxLayerElement::kByPolygonVertex) {
        return;
    }
    KFbxFile& file = *File();
    KArray<int>& indices = uvs->GetIndexArray();
    // The second name counts only without the first.
    if (file.FieldReadBegin("TextureVertexIndex") || file.FieldReadBegin("TextureUVVerticeIndex")) {
        const int count = file.FieldReadGetCount();
        if (count > 0 && indices.SetCount(0)) {
            indices.AppendFilled(count, [&file, count](int* out) { file.FieldReadInts(out, count); });
        }
        file.FieldReadEnd();
        // A field that is present but empty is treated like a missing one and goes on to the
        // numbering below.
        if (count > 0) {
            return;
        }
    }
    // Without an index from the file each corner takes the UV at its own position: 4 pairs give 0,
    // 1, 2, 3. The count comes from the array ReadUVs5 filled, so that call must be made first.
    const int count = uvs->GetDirectArray().GetCount();
    if (count > 0 && indices.SetCount(0)) {
        indices.AppendFilled(count, [count](int* out) {
            for (int i = 0; i < count; ++i) {
                out[i] = i;
            }
        });
    }
}

bool KFbxReaderFbx::ReadMesh(KFbxMesh& mesh) {
    KFbxSceneFile& file = *File();
    // A missing version reads as 0 and therefore counts as old at the test near the end.
    const int version = file.FieldReadIByName(kGeometryVersionField, 0);
    ReadVertices(mesh);
    ReadPolygonVertexIndex(mesh);
    // The newer layout keeps normals, colours, UVs and the rest in layer elements, which
    // ReadLayers handles together. ReadLayers compares value counts with the points, corners and
    // polygons, so both calls above must precede it.
    if (!file.IsLayout5()) {
        ReadLayers(mesh);
        ReadLinks(mesh);
        ReadShapes(mesh);
        return true;
    }
    ReadNormals5(mesh);
    ReadPolygonGroups5(mesh);
    // The result is not looked at: colours that do not fit are dropped and the mesh is still read.
    ReadVertexColors5(mesh);
    // Reads the materials and textures themselves. The index readers below count them, so moving
    // this later would make ReadMaterialIndices5 discard its element and ReadTextureIndices5 find
    // no last texture.
    ReadGeometryCommon(mesh);
    ReadMeshMappings5(mesh);
    ReadMaterialIndices5(mesh);
    ReadTextureIndices5(mesh);
    ReadSurfaceGrid5(mesh);
    bool open = file.FieldReadBegin("GeometryUVInfo");
    // Kept apart from the flag above because record and block are closed separately, the block
    // first.
    const bool entered = open && file.FieldReadBlockBegin();
    if (open && !entered) {
        // Without a block the UV fields sit in the Model block itself.
        file.FieldReadEnd();
        open = false;
    }
    ReadUVMapping5(mesh);
    ReadUVs5(mesh);
    ReadUVIndices5(mesh);
    if (entered) {
        file.FieldReadBlockEnd();
    }
    if (open) {
        file.FieldReadEnd();
    }
    if (version <= 123) {
        FixTextureLayerIndices(mesh);
    }
    return true;
}

// ---- NURBS and patches ----------------------------------------------------------------------------

void KFbxReaderFbx::ReadSurfaceLayers(KFbxGeometry& geometry) {
    // Called last by both surface readers: ReadLayers checks values per control point against the
    // surface's count, so the control points must be in place.
    if (File()->IsLayout5()) {
        ReadGeometryCommon(geometry);
    } else {
        ReadLayers(geometry);
        ReadLinks(geometry);
        ReadShapes(geometry);
    }
}

// An error does not stop the reading. It is recorded, the result turns false, and the remaining
// fields are still read, so the surface may be partly filled when false is returned.
bool KFbxReaderFbx::ReadNurb(KFbxNurb& nurb) {
    KFbxFile& file = *File();
    bool ok = true;
    auto fail = [&file, &ok](int code, const char* message) {
        file.GetError().SetErrorCodeAndMessage(code, message);
        ok = false;
    };
    file.FieldReadIByName("NurbVersion", 0);
    if (file.FieldReadBegin("NurbOrder")) {
        // Read in a statement of its own because C++ does not fix the order in which arguments are
        // evaluated; two reads inside one call could swap U and V. The step and flag reads below
        // do the same.
        const int u = file.FieldReadI();
        nurb.SetOrder(u, file.FieldReadI());
        file.FieldReadEnd();
    }
    int forms[2] = {KFbxNurb::kPeriodic, KFbxNurb::kPeriodic};
    if (file.FieldReadBegin("Form")) {
        for (int& form : forms) {
            // Reset for each direction, as ParseNurbForm only clears it.
            bool known = true;
            form = ParseNurbForm(file.FieldReadS(), known);
            if (!known) {
                fail(10, "Type of nurb unknown (invalid data).");
            }
        }
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("SurfaceDisplay")) {
        nurb.SetSurfaceMode(file.FieldReadI());
        const int u = file.FieldReadI();
        nurb.SetStep(u, file.FieldReadI());
        file.FieldReadEnd();
    }
    // Comes after "SurfaceDisplay", so when both give steps, these win.
    if (file.FieldReadBegin("Step")) {
        const int u = file.FieldReadI();
        nurb.SetStep(u, file.FieldReadI());
        file.FieldReadEnd();
    }
    const SurfaceDimensions dimensions = ReadDimensions(file);
    // The grid is made only when both checks pass, and the vectors are checked only after the
    // points, so one bad record is noted as damage once.
    if (dimensions.m_given && PointsHeld(file, dimensions, 4) && VectorsHeld(file, nurb, dimensions, forms)) {
        nurb.InitControlPoints(dimensions.m_u, forms[0], dimensions.m_v, forms[1]);
    }
    // Taken from the surface, not from "Dimensions", so it holds what was really made, also when
    // the grid was skipped or refused.
    const int points = nurb.GetControlPointsCount();
    if (file.FieldReadBegin("Points")) {
        // The count must match exactly: 12 points need 48 values, and 47 or 49 take none. Both
        // sides are widened because four times a large point count can exceed an int.
        if (static_cast<int64_t>(file.FieldReadGetCount()) != 4 * static_cast<int64_t>(points)) {
            fail(9, "Control point definition error (wrong number of data).");
        } else {
            KFbxVector4* out = nurb.GetControlPoints();
            for (int i = 0; i < points; ++i) {
                const double x = file.FieldReadD();
                const double y = file.FieldReadD();
                const double z = file.FieldReadD();
                const double weight = file.FieldReadD();
                // The point is stored all the same and the loop goes on, so the values that follow
                // stay in step.
                if (weight <= 0.00001) {
                    fail(10, "Weight of control point must be greater than 0 (invalid data).");
                }
                out[i] = KFbxVector4(x, y, z, weight);
            }
        }
        file.FieldReadEnd();
    }
    // Vectors that do not exist (no usable "Dimensions") take no values.
    auto readVector = [&](const char* name, auto* into, int count, const char* message) {
        if (!file.FieldReadBegin(name)) {
            return;
        }
        // All or nothing: 7 values for a vector of 8 leave it untouched and fail the read.
        if (!into || file.FieldReadGetCount() != count) {
            fail(9, message);
        } else {
            for (int i = 0; i < count; ++i) {
                // Chosen at compile time from the pointer type, so that one lambda reads the
                // integer vectors and the floating-point ones.
                if constexpr (std::is_same_v<decltype(into), int*>) {
                    into[i] = file.FieldReadI();
                } else {
                    into[i] = file.FieldReadD();
                }
            }
        }
        file.FieldReadEnd();
    };
    readVector("MultiplicityU", nurb.GetUMultiplicityVector(), nurb.GetUCount(),
             "Multiplicity U definition error (wrong number of data).");
    readVector("MultiplicityV", nurb.GetVMultiplicityVector(), nurb.GetVCount(),
             "Multiplicity V definition error (wrong number of data).");
    readVector("KnotVectorU", nurb.GetUKnotVector(), nurb.GetUKnotCount(),
                "U knot vector definition error (wrong number of data).");
    readVector("KnotVectorV", nurb.GetVKnotVector(), nurb.GetVKnotCount(),
                "V knot vector definition error (wrong number of data).");
    ReadSurfaceLayers(nurb);
    return ok;
}

// Takes one text from the open "PatchType" record, so two calls in a row give U and then V. The
// position in the table is the type, so its order must follow the constants. Unlike a NURBS form,
// an unknown word is no error and becomes linear.
int KFbxReaderFbx::ReadPatchType() {
    const char* const types[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    const char* text = File()->FieldReadS();
    for (int i = 0; i < 4; ++i) {
        if (SameNoCase(text, types[i])) {
            return i;
        }
    }
    return KFbxPatch::kLinear;
}

// Never fails: missing fields keep defaults and a short "Points" fills what it can.
bool KFbxReaderFbx::ReadPatch(KFbxPatch& patch) {
    KFbxFile& file = *File();
    file.FieldReadIByName("PatchVersion", 100);
    int types[2] = {KFbxPatch::kLinear, KFbxPatch::kLinear};
    if (file.FieldReadBegin("PatchType")) {
        types[0] = ReadPatchType();
        types[1] = ReadPatchType();
        file.FieldReadEnd();
    }
    // Follows the types, which InitControlPoints takes together with the counts.
    const SurfaceDimensions dimensions = ReadDimensions(file);
    if (dimensions.m_given && PointsHeld(file, dimensions, 3)) {
        patch.InitControlPoints(dimensions.m_u, types[0], dimensions.m_v, types[1]);
    }
    if (file.FieldReadBegin("SurfaceDisplay")) {
        patch.SetSurfaceMode(file.FieldReadI());
        const int u = file.FieldReadI();
        patch.SetStep(u, file.FieldReadI());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Step")) {
        const int u = file.FieldReadI();
        patch.SetStep(u, file.FieldReadI());
        file.FieldReadEnd();
    }
    // The setter is a parameter, so one lambda serves the three pairs of flags. Any nonzero value
    // is true.
    auto readPair = [&file](const char* name, KFbxPatch& target, void (KFbxPatch::*set)(bool, bool)) {
        if (file.FieldReadBegin(name)) {
            const bool first = file.FieldReadI() != 0;
            (target.*set)(first, file.FieldReadI() != 0);
            file.FieldReadEnd();
        }
    };
    readPair("Closed", patch, &KFbxPatch::SetClosed);
    readPair("UCapped", patch, &KFbxPatch::SetUCapped);
    readPair("VCapped", patch, &KFbxPatch::SetVCapped);
    KFbxVector4* out = patch.GetControlPoints();
    // Gives each point weight 1 up front, since "Points" holds only x, y and z and may be short.
    // With 16 points and 30 values, 10 points are read and the last 6 still have their weight.
    for (int i = 0; i < patch.GetControlPointsCount(); ++i) {
        out[i][3] = 1.0;
    }
    if (file.FieldReadBegin("Points")) {
        // Only as many points as the surface has and the field gives.
        const int count = std::min(patch.GetControlPointsCount(), file.FieldReadGetCount() / 3);
        for (int i = 0; i < count; ++i) {
            const double x = file.FieldReadD();
            const double y = file.FieldReadD();
            out[i] = KFbxVector4(x, y, file.FieldReadD(), 1.0);
        }
        file.FieldReadEnd();
    }
    ReadSurfaceLayers(patch);
    return true;
}
