// KFbxGeometryBase, KFbxShape and KFbxGeometry: control points, normals and named shapes.
#pragma once

#include "foundation/KError.h"
#include "foundation/KString.h"
#include "scene/KFbxLayer.h"

/// A layer container with control points (contiguous, growing geometrically) and the normals
/// of layer 0's normal element.
class KFbxGeometryBase : public KFbxLayerContainer {
public:
    explicit KFbxGeometryBase(KFbxManager* creator) : KFbxLayerContainer(creator), m_controlPoints(256) {}

    /// Empties the control points, then `count` zero vectors. False (none) for a negative
    /// count or when memory ran out.
    bool InitControlPoints(int count);
    int GetControlPointsCount() const { return m_controlPoints.GetCount(); }
    /// Null when there are none.
    KFbxVector4* GetControlPoints() { return m_controlPoints.GetCount() ? m_controlPoints.GetArray() : nullptr; }
    KArray<KFbxVector4>& GetControlPointArray() { return m_controlPoints; }
    /// Layer 0's normal element, made when missing: by control point, but by polygon vertex
    /// when `count` is above 0 and differs from the control points; Direct, with `count`
    /// (or, for 0 and below, as many as control points) zero normals. False when memory ran
    /// out.
    bool InitNormals(int count = 0);
    /// The first normal of layer 0; null without layer 0, element or normals. Makes nothing.
    KFbxVector4* GetNormals();

private:
    KArray<KFbxVector4> m_controlPoints;
};

/// A blend-shape target: control points and normals (attribute type 0).
class KFbxShape : public KFbxGeometryBase {
public:
    explicit KFbxShape(KFbxManager* creator) : KFbxGeometryBase(creator) {}
    ~KFbxShape() override { DetachFromNode(); }
    int GetAttributeType() const override { return kShape; }
};

/// The base of meshes, NURBS and patches: named shapes (destroyed with the geometry through
/// its manager) and an error object. Failures set an error and answer -1 or null.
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
    /// Destroys the shapes through the manager that made the geometry.
    ~KFbxGeometry() override;

    int GetShapeCount() const { return m_shapes.GetCount(); }
    /// Outside the shapes: kOutOfRange, null.
    KFbxShape* GetShape(int index);
    const char* GetShapeName(int index);
    /// Adds a shape under its trimmed name and lists its materials and textures with this
    /// geometry's lists; its index. -1 with kNullParameter, kShapeAlreadyAdded,
    /// kShapeNameInvalid (empty after trimming) or kShapeNameUsed, nothing changed; the
    /// caller then keeps the shape.
    int AddShape(KFbxShape* shape, const char* name);
    KError& GetError() { return m_error; }

private:
    KArray<KFbxShape*> m_shapes;
    KArray<KString*> m_shapeNames;
    KError m_error;
};
