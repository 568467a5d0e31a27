// KFbxNurb and KFbxPatch: surfaces of U by V control points.
#pragma once

#include "scene/KFbxGeometry.h"

/// Surface display modes of patches and NURBS surfaces.
namespace KFbxSurfaceMode {
inline constexpr int kRaw = 0;
inline constexpr int kLowNoNormals = 1;
inline constexpr int kLow = 2;
inline constexpr int kHighNoNormals = 3;
inline constexpr int kHigh = 4;
}  // namespace KFbxSurfaceMode

namespace detail {

/// Counts, types and steps of a surface of U by V control points.
struct SurfaceGrid {
    /// U x V zero control points of `geometry` and the four values; false, nothing changed,
    /// for negative counts or a product that does not fit an int.
    bool Init(KFbxGeometryBase& geometry, int uCount, int uType, int vCount, int vType);

    int m_uType;
    int m_vType;
    int m_uCount = 0;
    int m_vCount = 0;
    int m_uStep = 0;
    int m_vStep = 0;
};

}  // namespace detail

/// A NURBS surface (attribute type 5, "Nurb"): orders, counts, forms, knot and multiplicity
/// vectors. Counts come from files: a negative count, or U x V or a knot count that does not
/// fit an int, is refused, and the knot vectors start zero-filled.
class KFbxNurb : public KFbxGeometry {
public:
    /// Forms.
    static constexpr int kPeriodic = 0;
    static constexpr int kClosed = 1;
    static constexpr int kOpen = 2;

    explicit KFbxNurb(KFbxManager* creator) : KFbxGeometry(creator) {}
    ~KFbxNurb() override { DetachFromNode(); }
    int GetAttributeType() const override { return kNurb; }
    KString GetTypeName() const override { return KString("Nurb"); }

    /// Set before InitControlPoints: the knot counts follow them.
    void SetOrder(int uOrder, int vOrder);
    /// U x V zero control points, the counts and forms, zero knots and multiplicities of 1.
    /// False, nothing changed, for counts out of range or when memory ran out.
    bool InitControlPoints(int uCount, int uType, int vCount, int vType);
    void SetStep(int uStep, int vStep) {
        m_grid.m_uStep = uStep;
        m_grid.m_vStep = vStep;
    }
    void SetSurfaceMode(int mode) { m_surfaceMode = mode; }

    /// Count plus order, and order - 1 more for periodic and closed forms; 0 when that does not
    /// fit an int or is negative.
    int GetUKnotCount() const { return KnotCount(m_grid.m_uCount, m_uOrder, m_grid.m_uType); }
    int GetVKnotCount() const { return KnotCount(m_grid.m_vCount, m_vOrder, m_grid.m_vType); }
    /// Null until InitControlPoints.
    double* GetUKnotVector() { return m_uKnots.GetCount() ? m_uKnots.GetArray() : nullptr; }
    double* GetVKnotVector() { return m_vKnots.GetCount() ? m_vKnots.GetArray() : nullptr; }
    int* GetUMultiplicityVector() { return m_uMultiplicity.GetCount() ? m_uMultiplicity.GetArray() : nullptr; }
    int* GetVMultiplicityVector() { return m_vMultiplicity.GetCount() ? m_vMultiplicity.GetArray() : nullptr; }
    int GetUOrder() const { return m_uOrder; }
    int GetVOrder() const { return m_vOrder; }
    int GetUCount() const { return m_grid.m_uCount; }
    int GetVCount() const { return m_grid.m_vCount; }
    int GetUStep() const { return m_grid.m_uStep; }
    int GetVStep() const { return m_grid.m_vStep; }
    int GetNurbUType() const { return m_grid.m_uType; }
    int GetNurbVType() const { return m_grid.m_vType; }
    int GetSurfaceMode() const { return m_surfaceMode; }

    static int KnotCount(int count, int order, int type);

private:
    int m_uOrder = 0;
    int m_vOrder = 0;
    detail::SurfaceGrid m_grid{kOpen, kOpen};
    KArray<double> m_uKnots;
    KArray<double> m_vKnots;
    KArray<int> m_uMultiplicity;
    KArray<int> m_vMultiplicity;
    int m_surfaceMode = KFbxSurfaceMode::kHigh;
};

/// A patch surface (attribute type 6, "Patch"): types, counts, steps, closed and capped flags.
class KFbxPatch : public KFbxGeometry {
public:
    /// Types.
    static constexpr int kBezier = 0;
    static constexpr int kBezierQuadric = 1;
    static constexpr int kCardinal = 2;
    static constexpr int kBSpline = 3;
    static constexpr int kLinear = 4;

    explicit KFbxPatch(KFbxManager* creator) : KFbxGeometry(creator) {}
    ~KFbxPatch() override { DetachFromNode(); }
    int GetAttributeType() const override { return kPatch; }
    KString GetTypeName() const override { return KString("Patch"); }

    /// U x V zero control points; false, nothing changed, for negative counts or a product
    /// that does not fit an int.
    bool InitControlPoints(int uCount, int uType, int vCount, int vType) {
        return m_grid.Init(*this, uCount, uType, vCount, vType);
    }
    void SetStep(int uStep, int vStep) {
        m_grid.m_uStep = uStep;
        m_grid.m_vStep = vStep;
    }
    void SetClosed(bool u, bool v);
    void SetUCapped(bool top, bool bottom);
    void SetVCapped(bool top, bool bottom);
    void SetSurfaceMode(int mode) { m_surfaceMode = mode; }
    int GetPatchUType() const { return m_grid.m_uType; }
    int GetPatchVType() const { return m_grid.m_vType; }
    int GetUCount() const { return m_grid.m_uCount; }
    int GetVCount() const { return m_grid.m_vCount; }
    int GetUStep() const { return m_grid.m_uStep; }
    int GetVStep() const { return m_grid.m_vStep; }
    bool GetUClosed() const { return m_uClosed; }
    bool GetVClosed() const { return m_vClosed; }
    bool GetUCappedTop() const { return m_uCappedTop; }
    bool GetUCappedBottom() const { return m_uCappedBottom; }
    bool GetVCappedTop() const { return m_vCappedTop; }
    bool GetVCappedBottom() const { return m_vCappedBottom; }
    int GetSurfaceMode() const { return m_surfaceMode; }

private:
    detail::SurfaceGrid m_grid{kLinear, kLinear};
    bool m_uClosed = false;
    bool m_vClosed = false;
    bool m_uCappedTop = false;
    bool m_uCappedBottom = false;
    bool m_vCappedTop = false;
    bool m_vCappedBottom = false;
    int m_surfaceMode = KFbxSurfaceMode::kHigh;
};
