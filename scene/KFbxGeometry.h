// KFbxGeometryBase, KFbxShape and KFbxGeometry: control points, normals and named shapes.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_set>

#include "foundation/KError.h"
#include "foundation/KString.h"
#include "scene/KFbxLayer.h"

class KFCurve;
class KFbxCluster;
class KFbxGeometry;
class KFbxTakeNode;

/// A layer container with control points (contiguous, growing geometrically) and the normals
/// of layer 0's normal element.
class KFbxGeometryBase : public KFbxLayerContainer {
public:
    explicit KFbxGeometryBase(KFbxManager* creator) : KFbxLayerContainer(creator), m_controlPoints(16) {}

    /// Empties the control points, then `count` zero vectors. False (none) for a negative
    /// count or when memory ran out.
    bool InitControlPoints(int count);
    int GetControlPointsCount() const {
        const int count = m_controlPoints.GetCount();
        return count > 0 ? count : LateCount(kLatePoints);
    }
    /// Null when there are none. The non-const accessors hand the points out to change.
    KFbxVector4* GetControlPoints() {
        ComposeLate(kLatePoints);
        return m_controlPoints.GetCount() ? m_controlPoints.GetArray() : nullptr;
    }
    const KFbxVector4* GetControlPoints() const {
        const KArray<KFbxVector4>& points = GetControlPointArray();
        return points.GetCount() ? points.GetArray() : nullptr;
    }
    KArray<KFbxVector4>& GetControlPointArray() {
        ComposeLate(kLatePoints);
        return m_controlPoints;
    }
    const KArray<KFbxVector4>& GetControlPointArray() const {
        if (m_controlPoints.GetCount() == 0 && LateCount(kLatePoints) > 0) {
            const_cast<KFbxGeometryBase*>(this)->ComposeLate(kLatePoints);
        }
        return m_controlPoints;
    }
    /// Layer 0's normal element, made when missing: by control point, but by polygon vertex
    /// when `count` is above 0 and differs from the control points; Direct, with `count`
    /// (or, for 0 and below, as many as control points) zero normals. False when memory ran
    /// out.
    bool InitNormals(int count = 0);
    /// InitNormals(count) for a count above 0, whose normals `fill` writes, every one of them,
    /// through the KFbxVector4* it is given, instead of zeros.
    template <typename Fill>
    bool InitNormals(int count, Fill fill) {
        KFbxLayerElementNormal* normals = count > 0 ? EmptyNormals(count) : nullptr;
        return normals && normals->GetDirectArray().AppendFilled(count, fill);
    }
    /// The first normal of layer 0; null without layer 0, element or normals. Makes nothing.
    KFbxVector4* GetNormals();

private:
    // Layer 0's normal element (made when missing) set up for `count` normals as InitNormals
    // gives them, its array emptied; null when memory ran out.
    KFbxLayerElementNormal* EmptyNormals(int count);

    KArray<KFbxVector4> m_controlPoints;
};

/// A blend-shape target (attribute type 0). One read from a file holds what the file holds: the
/// control points it moves with their offsets and the offsets of its normals. Its control points
/// and layer-0 normals are its base geometry's (points, layer-0 normals) moved by them, and it
/// answers them as a shape holding them does (GetControlPointsCount, GetControlPoints, GetLayer,
/// GetNormals): each part is composed into the shape's own arrays when first asked for there,
/// and before the base's control points change (the base's normals as they were are kept for
/// it), so that it answers from then on as a copy would. A shape whose parts are never asked for
/// costs its offsets, not a copy of its base. A shape without a base (built in code) holds its
/// own control points and layers.
class KFbxShape : public KFbxGeometryBase {
public:
    explicit KFbxShape(KFbxManager* creator) : KFbxGeometryBase(creator) {}
    ~KFbxShape() override;
    int GetAttributeType() const override { return kShape; }

    /// Makes the shape moves of `base` (not owned: the geometry that holds the shape, or that
    /// outlives it): it has the base's control points when `points`, and the base's layer-0
    /// normals (by control point and Direct, none, when the base has no normal element) when
    /// `normals`. What the shape held before (offsets, control points, layers) is dropped.
    void SetBase(KFbxGeometry* base, bool points, bool normals);
    KFbxGeometry* GetBase() const { return m_base; }
    /// Moves the base's control point `point` by `offset` (x, y, z); offsets of one point add
    /// up. False when memory ran out.
    bool AddControlPointOffset(int point, const KFbxVector4& offset);
    /// Moves the base's normals of control point `point` by `offset`: its normal by control
    /// point, or the normals of its polygon corners, each entry once. False when memory ran out.
    bool AddNormalOffset(int point, const KFbxVector4& offset);
    int GetControlPointOffsetCount() const { return m_pointOffsets.GetCount(); }
    int GetNormalOffsetCount() const { return m_normalOffsets.GetCount(); }

    /// How many control points the shape has (GetControlPointsCount).
    int GetShapeControlPointsCount() const { return GetControlPointsCount(); }
    /// The shape's control points into `points` (its count replaced), composed there when the
    /// shape's own are not yet; false when memory ran out.
    bool GetShapeControlPoints(KArray<KFbxVector4>& points) const;
    /// Whether the shape has normals (a layer-0 normal element).
    bool HasShapeNormals() const;
    /// The shape's layer-0 normals into `normals`, composed there when the shape's own are not
    /// yet: mapping and reference modes, index array and normals. False, `normals` emptied, when
    /// it has none or memory ran out.
    bool GetShapeNormals(KFbxLayerElementNormal& normals) const;

    /// Composes every part not composed yet, before its base's control points change.
    void ComposeBeforeBaseChange() { ComposeLate(kLatePoints | kLateLayer); }
    /// For a base that ends before the shape: nothing is composed from it any more (a part not
    /// composed yet stays empty).
    void ForgetBase();
    /// Whether a part is not composed yet.
    bool IsLate() const { return m_latePoints || m_lateNormals; }

protected:
    int LateCount(int part) const override;
    void ComposeLate(int parts) override;

private:
    // The moved points of the base into `points`, or its normals into `normals`; false when
    // memory ran out.
    bool ComposePoints(KArray<KFbxVector4>& points) const;
    bool ComposeNormals(KFbxLayerElementNormal& normals) const;
    // The normal offsets applied to `normals`, a copy of the base's; throws std::bad_alloc.
    void MoveNormals(KFbxLayerElementNormal& normals) const;
    // No part late any more: the base stops keeping what the shape would have been composed from.
    void LeaveLate();

    struct Offset {
        int m_point;
        double m_move[3];
    };

    KFbxGeometry* m_base = nullptr;
    // The parts not composed yet.
    bool m_latePoints = false;
    bool m_lateNormals = false;
    // Small first blocks: many shapes move a few points, and a long list grows by half its size.
    KArray<Offset> m_pointOffsets{4};
    KArray<Offset> m_normalOffsets{4};
};

/// The base of meshes, NURBS and patches: skin clusters and named shapes (both destroyed with
/// the geometry through its manager), one "Shape" property per shape on the node and one channel per shape in each
/// of its take nodes, and an error object. Failures set an error and answer -1 or null.
class KFbxGeometry : public KFbxGeometryBase {
public:
    /// Error codes.
    static constexpr int kOutOfRange = 0;
    static constexpr int kNullParameter = 1;
    static constexpr int kShapeAlreadyAdded = 6;
    static constexpr int kShapeNameInvalid = 7;
    static constexpr int kShapeNameUsed = 8;
    static constexpr int kNoShapeCurve = 9;

    explicit KFbxGeometry(KFbxManager* creator);
    /// Destroys the clusters, then the shapes, through the manager that made the geometry.
    ~KFbxGeometry() override;

    int GetClusterCount() const { return m_clusters.GetCount(); }
    /// Outside the clusters: kOutOfRange, null.
    KFbxCluster* GetCluster(int index);
    /// Appends the cluster, which the geometry then holds (taken from a geometry that held it);
    /// its index. A cluster already held keeps its index. Null: kNullParameter, -1; -1 also
    /// when memory runs out, the cluster then left where it was.
    int AddCluster(KFbxCluster* cluster);
    /// Lets a cluster that is going away leave the list; nothing for one not held.
    void ForgetCluster(KFbxCluster* cluster);

    int GetShapeCount() const { return m_shapes.GetCount(); }
    /// Outside the shapes: kOutOfRange, null.
    KFbxShape* GetShape(int index);
    const char* GetShapeName(int index);
    /// Adds a shape under its trimmed name and lists its materials and textures with this
    /// geometry's lists; its index. -1 with kNullParameter, kShapeAlreadyAdded,
    /// kShapeNameInvalid (empty after trimming) or kShapeNameUsed, nothing changed; the
    /// caller then keeps the shape. On a node, the shape's property and its channel in every
    /// take node are made.
    int AddShape(KFbxShape* shape, const char* name);
    /// The curve of shape `index`'s channel in `takeNode`; null with kNoShapeCurve when there is
    /// none (also for a bad index or a null take node).
    KFCurve* GetShapeChannel(KFbxTakeNode* takeNode, int index);
    /// The default value of shape `index`'s curve in the node's "Default" take; 0 without a
    /// node, take node or curve.
    double GetDefaultShape(int index);
    /// NURBS and patches: moves the channels older files kept as "<name> (Shape)" or
    /// "Shape NN (Shape)" onto the shapes' own channels in `takeNode`. Nothing for meshes,
    /// without a node or without the shape's own channel.
    void CleanShapeChannels(KFbxTakeNode* takeNode);
    KError& GetError() { return m_error; }

    /// Registers the shapes' and then this geometry's materials and textures with the node's
    /// scene lists and makes the shapes' properties on the node, after the channels.
    void ConnectNode(KFbxNode* node) override;
    /// Releases this geometry's and the shapes' scene lists, then the channels and the node.
    void DisconnectNode() override;
    /// The channel of every shape, in shape order.
    void AddChannels(KFbxTakeNode* takeNode) override;
    void RemoveChannels(KFbxTakeNode* takeNode) override;

    /// For the node's move to other lists, whose walk has already moved this geometry's
    /// material and texture uses: the geometry's link follows without counting again; each
    /// shape moves its own uses.
    void FollowNodeSceneLists(KFbxSceneLists* lists);
    /// Forgets the lists of the geometry and its shapes without telling them; for lists that
    /// are going away.
    void ClearSceneListsLinks();

    /// For KFbxShape::SetBase: a shape composed from this geometry, its normals (`normals`)
    /// from layer 0's normal element as it is now. False when memory ran out.
    bool AddLateShape(bool normals);
    /// A shape composed from this geometry has composed its parts, or goes.
    void RemoveLateShape();
    /// The layer-0 normal element the late shapes compose their normals from: as it was when
    /// they were read, a change of it since having given the layer a copy. Null for none.
    const KFbxLayerElementNormal* GetLateShapeNormals() const;

protected:
    /// Before this geometry's control points change: the shapes composed from it compose theirs.
    void ComposeLate(int parts) override;

private:
    void AddShapeProperty(int index);
    void AddShapeChannel(KFbxTakeNode* takeNode, int index);
    // The shapes composed from this geometry (held by it, or by the manager) compose every part.
    void ComposeLateShapes();

    // What only a geometry with shapes keeps, made with its first shape.
    struct ShapeRecord {
        // Kept with the two lists, so that a new shape's tests pass over none of the others.
        KFlatMap<const KFbxShape*, bool> m_held;
        std::unordered_set<std::string_view> m_usedNames;  // views of m_shapeNames' strings
        // The shapes composed from this geometry with a part not composed yet, and layer 0's
        // normal element as it was when they were read (held with the layer: a change through
        // the layer gives the layer a copy).
        int m_lateShapes = 0;
        std::shared_ptr<KFbxLayerElementNormal> m_lateNormals;
    };
    // The record, made when missing; null when memory ran out.
    ShapeRecord* Record();

    KArray<KFbxCluster*> m_clusters;
    KArray<KFbxShape*> m_shapes;
    KArray<KString*> m_shapeNames;
    std::unique_ptr<ShapeRecord> m_shapeRecord;
    KError m_error;
};
