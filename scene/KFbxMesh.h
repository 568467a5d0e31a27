// KFbxMesh: polygons over the control points, built corner by corner.
#pragma once

#include "scene/KFbxGeometry.h"

/// One polygon: its first corner in the polygon-vertex array, its corner count and group.
struct KFbxMeshPolygon {
    int m_first;
    int m_size;
    int m_group;
};

/// A mesh (attribute type 4, "Mesh"). Polygons and corners live in contiguous arrays that
/// grow geometrically, so a mesh built polygon by polygon takes linear time. Queries out of
/// range answer -1.
class KFbxMesh : public KFbxGeometry {
public:
    explicit KFbxMesh(KFbxManager* creator) : KFbxGeometry(creator), m_polygons(16), m_polygonVertices(16) {}
    ~KFbxMesh() override { DetachFromNode(); }
    int GetAttributeType() const override { return kMesh; }
    KString GetTypeName() const override { return KString("Mesh"); }

    /// Starts a polygon of `group` (-1 none); in layer 0 records the material and texture
    /// indices when their elements are by polygon and indexed. False when memory ran out.
    bool BeginPolygon(int material = -1, int texture = -1, int group = -1);
    /// Adds a corner to the last polygon (beginning one when there is none) and, with a UV
    /// index other than -1, records it when the UV element is by polygon vertex and
    /// IndexToDirect. The polygon's new size; -1 when memory ran out.
    int AddPolygonVertex(int controlPoint, int uv = -1);
    /// Nothing: a polygon ends when the next begins.
    void EndPolygon() {}
    int GetPolygonCount() const { return m_polygons.GetCount(); }
    int GetPolygonSize(int polygon) const;
    /// The control-point index of a corner; -1 out of range.
    int GetPolygonVertex(int polygon, int position) const;
    /// The polygon's group; -1 out of range.
    int GetPolygonGroup(int polygon) const;
    /// Sets the group of a polygon; false out of range.
    bool SetPolygonGroup(int polygon, int group);
    /// The corners of all polygons in order.
    const KArray<int>& GetPolygonVertices() const { return m_polygonVertices; }
    /// Polygons from a file's vertex-index list: a negative value -v - 1 ends a polygon, values
    /// after the last negative one make a polygon of their own; each polygon is begun as
    /// BeginPolygon() begins it. False when memory ran out.
    bool AddPolygonsFromVertexIndices(const int* indices, int count);
    /// The same for a list of `count` values that `fill` writes, every one of them, through the
    /// int* it is given, straight into the mesh's corners: the list is written once where it
    /// stays, then turned into corners and polygons in place. False when memory ran out (nothing
    /// added then).
    template <typename Fill>
    bool AddPolygonsFromVertexIndexList(int count, Fill fill) {
        const int first = m_polygonVertices.GetCount();
        if (count <= 0) {
            return true;
        }
        return m_polygonVertices.AppendFilled(count, fill) && PolygonsFromCorners(first);
    }

    /// Layer 0's material element: IndexToDirect; by control point (with as many zero
    /// indices; nothing without control points), by polygon (filled by BeginPolygon) or all
    /// same (one zero index). False when memory ran out.
    bool InitMaterialIndices(int mapping);

    /// Texture element of layer 0 (made IndexToDirect when missing), indices emptied: by
    /// polygon (filled by BeginPolygon) or all same with one zero index. False when memory
    /// ran out.
    bool InitTextureIndices(int mapping);
    /// UV element of layer 0 (made when missing), both arrays emptied; by control point
    /// (Direct), by polygon vertex (IndexToDirect), all same (Direct), else none (Direct).
    bool InitTextureUVIndices(int mapping);
    /// Layer 0's UVs emptied, then `count` zero UVs; false for a negative count or when memory
    /// ran out.
    bool InitTextureUV(int count);
    /// InitTextureUV(count), whose UVs `fill` writes, every one of them, through the
    /// KFbxVector2* it is given, instead of zeros.
    template <typename Fill>
    bool InitTextureUV(int count, Fill fill) {
        KFbxLayerElementUV* uvs = count >= 0 ? UVElement(true) : nullptr;
        if (!uvs) {
            return false;
        }
        uvs->GetDirectArray().SetCount(0);
        return uvs->GetDirectArray().AppendFilled(count, fill);
    }
    /// The first UV of layer 0; null without UVs.
    KFbxVector2* GetTextureUV();
    /// 0 without a UV element.
    int GetTextureUVCount() const;

    // The surface grid of version-5 files, written by their reader only.
    int m_uCount = 0;
    int m_vCount = 0;
    int m_uExtendedCount = 0;
    int m_vExtendedCount = 0;
    int m_uStep = 0;
    int m_vStep = 0;
    bool m_uClosed = false;
    bool m_vClosed = false;
    bool m_uTopCap = false;
    bool m_vTopCap = false;

private:
    // Layer 0's UV element, made when `make`.
    KFbxLayerElementUV* UVElement(bool make);
    // Turns the vertex-index list at corners `first` to the end into corners and polygons, as
    // AddPolygonsFromVertexIndices would; on failure the list is taken off again.
    bool PolygonsFromCorners(int first);

    KArray<KFbxMeshPolygon> m_polygons;
    KArray<int> m_polygonVertices;
};
