// KFbxMesh: polygons over the control points, built corner by corner.
#include "scene/KFbxMesh.h"

#include <algorithm>
#include <new>

namespace {

// Sizes an index array to `count` and stores `value` as its last item.
bool SetLastIndex(KArray<int>& indices, int count, int value) {
    // One item more each polygon or corner: grown geometrically, so a big mesh stays linear.
    if (indices.GetCount() == count - 1) {
        return detail::AppendGrowing(indices, value) >= 0;
    }
    // Reached when the array is out of step with the polygons or corners, because earlier ones
    // recorded nothing or it was longer. With 0 items, count 5 and value 7, it is resized to 5 and
    // item 4 becomes 7. A longer array is cut to `count`.
    if (count < 1 || !indices.SetCount(count)) {
        return false;
    }
    indices[count - 1] = value;
    return true;
}

// A null element answers false, so callers can pass a lookup result unchecked.
bool IsIndexed(const KFbxLayerElement* element, int mapping) {
    return element && element->GetMappingMode() == mapping &&
           (element->GetReferenceMode() == KFbxLayerElement::kIndex ||
            element->GetReferenceMode() == KFbxLayerElement::kIndexToDirect);
}

}  // namespace

KFbxLayerElementUV* KFbxMesh::UVElement(bool make) {
    KFbxLayer* layer = make ? LayerAt(0) : GetLayer(0);
    if (layer && !layer->GetUVs() && make) {
        layer->SetUVs(new (std::nothrow) KFbxLayerElementUV);
    }
    // Read back from the layer, so a missing layer and an element that could not be allocated both
    // come out as null.
    return layer ? layer->GetUVs() : nullptr;
}

// The record starts at the current end of the corner array with size 0. That also closes the
// polygon before it, since AddPolygonVertex only grows the last one.
bool KFbxMesh::BeginPolygon(int material, int texture, int group) {
    const KFbxMeshPolygon polygon{m_polygonVertices.GetCount(), 0, group};
    if (detail::AppendGrowing(m_polygons, polygon) < 0) {
        return false;
    }
    // `count` is the new polygon's index plus one, so SetLastIndex writes at that index. Creation
    // of an element is requested only with the first polygon; an index given later is dropped when
    // there is no suitable element.
    const int count = m_polygons.GetCount();
    // An element made here records nothing: only ByPolygon indexed elements do.
    KFbxLayerElementMaterial* materials = MaterialElement(0, count == 1 && material != -1);
    if (IsIndexed(materials, KFbxLayerElement::kByPolygon)) {
        SetLastIndex(materials->GetIndexArray(), count, material);
    }
    KFbxLayerElementTexture* textures = TextureElement(0, count == 1 && texture != -1);
    if (IsIndexed(textures, KFbxLayerElement::kByPolygon)) {
        SetLastIndex(textures->GetIndexArray(), count, texture);
    }
    return true;
}

int KFbxMesh::AddPolygonVertex(int controlPoint, int uv) {
    if (m_polygons.GetCount() == 0 && !BeginPolygon()) {
        return -1;
    }
    // From here on nothing returns early, so a stored corner is always counted in the last
    // polygon's size below.
    if (detail::AppendGrowing(m_polygonVertices, controlPoint) < 0) {
        return -1;
    }
    if (uv != -1) {
        KFbxLayerElementUV* uvs = UVElement(true);
        if (uvs && uvs->GetMappingMode() == KFbxLayerElement::kByPolygonVertex &&
            uvs->GetReferenceMode() == KFbxLayerElement::kIndexToDirect) {
            // The UV index goes at the corner's own position in the array. Corners added with -1
            // write nothing; the next one with a UV resizes the array past them.
            SetLastIndex(uvs->GetIndexArray(), m_polygonVertices.GetCount(), uv);
        }
    }
    KFbxMeshPolygon& last = m_polygons[m_polygons.GetCount() - 1];
    return ++last.m_size;
}

int KFbxMesh::GetPolygonSize(int polygon) const {
    return polygon >= 0 && polygon < m_polygons.GetCount() ? m_polygons[polygon].m_size : -1;
}

int KFbxMesh::GetPolygonVertex(int polygon, int position) const {
    if (polygon < 0 || polygon >= m_polygons.GetCount()) {
        return -1;
    }
    const KFbxMeshPolygon& record = m_polygons[polygon];
    // Checked against this polygon's size, because the corners of all polygons share one array and
    // a larger position would read the next polygon's. With m_first 4 and m_size 3, position 2
    // reads item 6.
    if (position < 0 || position >= record.m_size) {
        return -1;
    }
    return m_polygonVertices[record.m_first + position];
}

// An answer of -1 is ambiguous: a polygon without a group gives it too.
int KFbxMesh::GetPolygonGroup(int polygon) const {
    return polygon >= 0 && polygon < m_polygons.GetCount() ? m_polygons[polygon].m_group : -1;
}

bool KFbxMesh::SetPolygonGroup(int polygon, int group) {
    if (polygon < 0 || polygon >= m_polygons.GetCount()) {
        return false;
    }
    m_polygons[polygon].m_group = group;
    return true;
}

bool KFbxMesh::AddPolygonsFromVertexIndices(const int* indices, int count) {
    // A null list adds nothing and counts as success, whatever `count` says.
    if (!indices) {
        return true;
    }
    return AddPolygonsFromVertexIndexList(count, [indices, count](int* out) { std::copy_n(indices, count, out); });
}

// Needs at least one corner from `first` on, since the last one is read straight away;
// AddPolygonsFromVertexIndexList returns before this for an empty list.
bool KFbxMesh::PolygonsFromCorners(int first) {
    int* corners = m_polygonVertices.GetArray();
    const int end = m_polygonVertices.GetCount();
    // Counts the records first, so they are appended in one go. A last value that is not negative
    // means an unclosed polygon, counted here: 0, 1, 2, -4, 4, 5, 6 has one negative value and
    // gives two polygons.
    int polygons = corners[end - 1] >= 0 ? 1 : 0;
    for (int i = first; i < end; ++i) {
        polygons += corners[i] < 0 ? 1 : 0;
    }
    const int oldPolygons = m_polygons.GetCount();
    const bool made = m_polygons.AppendFilled(polygons, [corners, first, end](KFbxMeshPolygon* out) {
        int start = first;
        for (int i = first; i < end; ++i) {
            const int value = corners[i];
            // A negative value is both a corner and an end mark: in 0, 1, 2, -4 the last becomes 3
            // and the polygon has four corners.
            if (value < 0) {
                // -v - 1 of the most negative int does not overflow: it is INT_MAX.
                corners[i] = -(value + 1);
                *out++ = KFbxMeshPolygon{start, i + 1 - start, -1};
                start = i + 1;
            }
        }
        if (start < end) {
            *out = KFbxMeshPolygon{start, end - start, -1};
        }
    });
    if (!made) {
        // Drops the whole list again, leaving the earlier polygons and their corners as they were.
        m_polygonVertices.SetCount(first);
        return false;
    }
    // What BeginPolygon(-1, -1, -1) does for each polygon besides: layer 0 made, and "none"
    // recorded in its indexed by-polygon material and texture elements.
    KFbxLayer* layer = LayerAt(0);
    for (KFbxLayerElement* element : {static_cast<KFbxLayerElement*>(layer ? layer->GetMaterials() : nullptr),
                                      static_cast<KFbxLayerElement*>(layer ? layer->GetTextures() : nullptr)}) {
        if (IsIndexed(element, KFbxLayerElement::kByPolygon)) {
            KArray<int>& indices = element->GetIndexArray();
            // Brings the array to one index per earlier polygon, so the -1 entries land on the new
            // ones: with 5 old and 3 new, items 5 to 7.
            if (indices.SetCount(oldPolygons)) {
                indices.AppendFilled(polygons, [polygons](int* out) { std::fill_n(out, polygons, -1); });
            }
        }
    }
    return true;
}

bool KFbxMesh::InitMaterialIndices(int mapping) {
    KFbxLayerElementMaterial* materials = MaterialElement(0, true);
    if (!materials) {
        return false;
    }
    materials->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
    KArray<int>& indices = materials->GetIndexArray();
    indices.SetCount(0);
    if (mapping == KFbxLayerElement::kByControlPoint) {
        // Without control points the indices are already emptied and the reference mode set, but
        // the mapping mode stays as it was.
        if (GetControlPointsCount() == 0) {
            return true;
        }
        materials->SetMappingMode(mapping);
        return indices.SetCount(GetControlPointsCount());
    }
    if (mapping == KFbxLayerElement::kByPolygon) {
        materials->SetMappingMode(mapping);
        return true;
    }
    // Any other mapping ends up as all same.
    materials->SetMappingMode(KFbxLayerElement::kAllSame);
    return indices.SetCount(1);
}

bool KFbxMesh::InitTextureIndices(int mapping) {
    KFbxLayerElementTexture* textures = TextureElement(0, true);
    if (!textures) {
        return false;
    }
    textures->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
    textures->GetIndexArray().SetCount(0);
    if (mapping == KFbxLayerElement::kByPolygon) {
        textures->SetMappingMode(mapping);
        return true;
    }
    // By control point is not kept for textures; it becomes all same as well.
    textures->SetMappingMode(KFbxLayerElement::kAllSame);
    return textures->GetIndexArray().SetCount(1);
}

bool KFbxMesh::InitTextureUVIndices(int mapping) {
    KFbxLayerElementUV* uvs = UVElement(true);
    if (!uvs) {
        return false;
    }
    uvs->GetIndexArray().SetCount(0);
    uvs->GetDirectArray().SetCount(0);
    const bool known = mapping == KFbxLayerElement::kByControlPoint || mapping == KFbxLayerElement::kByPolygonVertex ||
                       mapping == KFbxLayerElement::kAllSame;
    uvs->SetMappingMode(known ? mapping : KFbxLayerElement::kNone);
    // By polygon vertex with IndexToDirect is the one pairing for which AddPolygonVertex records
    // UV indices.
    uvs->SetReferenceMode(mapping == KFbxLayerElement::kByPolygonVertex ? KFbxLayerElement::kIndexToDirect
                                                                        : KFbxLayerElement::kDirect);
    return true;
}

bool KFbxMesh::InitTextureUV(int count) {
    // A negative count is turned away before UVElement(true), so it creates no layer or element.
    KFbxLayerElementUV* uvs = count >= 0 ? UVElement(true) : nullptr;
    if (!uvs) {
        return false;
    }
    // Emptied first so that no old UV survives the resize; if the resize then fails, the old UVs
    // are gone.
    uvs->GetDirectArray().SetCount(0);
    return uvs->GetDirectArray().SetCount(count);
}

KFbxVector2* KFbxMesh::GetTextureUV() {
    KFbxLayerElementUV* uvs = UVElement(false);
    // An element with an empty direct array also gives null. The pointer goes straight into that
    // array, so fetch it again after InitTextureUV.
    return uvs && uvs->GetDirectArray().GetCount() ? uvs->GetDirectArray().GetArray() : nullptr;
}

int KFbxMesh::GetTextureUVCount() const {
    const KFbxLayer* layer = GetLayer(0);
    return layer && layer->GetUVs() ? layer->GetUVs()->GetDirectArray().GetCount() : 0;
}
