// KFbxNurb and KFbxPatch: surfaces of U by V control points.
#include "scene/KFbxNurb.h"

#include <algorithm>
#include <climits>

namespace {

// U x V when both are counts and the product fits an int; -1 otherwise.
int GridCount(int uCount, int vCount) {
    if (uCount < 0 || vCount < 0) {
        return -1;
    }
    const long long product = static_cast<long long>(uCount) * vCount;
    return product > INT_MAX ? -1 : static_cast<int>(product);
}

// An array of `count` items of `value`; false, the array empty, when memory ran out.
template <typename T>
bool Fill(KArray<T>& items, int count, T value) {
    items.Clear();
    if (!items.SetCount(count)) {
        return false;
    }
    std::fill_n(items.GetArray(), count, value);
    return true;
}

}  // namespace

// ---- NURBS ------------------------------------------------------------------------------------

int KFbxNurb::KnotCount(int count, int order, int type) {
    long long knots = static_cast<long long>(count) + order;
    if (type == kPeriodic || type == kClosed) {
        knots += static_cast<long long>(order) - 1;
    }
    return knots < 0 || knots > INT_MAX ? 0 : static_cast<int>(knots);
}

bool detail::SurfaceGrid::Init(KFbxGeometryBase& geometry, int uCount, int uType, int vCount, int vType) {
    const int points = GridCount(uCount, vCount);
    if (points < 0 || !geometry.InitControlPoints(points)) {
        return false;
    }
    m_uCount = uCount;
    m_uType = uType;
    m_vCount = vCount;
    m_vType = vType;
    return true;
}

void KFbxNurb::SetOrder(int uOrder, int vOrder) {
    m_uOrder = uOrder;
    m_vOrder = vOrder;
}

bool KFbxNurb::InitControlPoints(int uCount, int uType, int vCount, int vType) {
    if (!m_grid.Init(*this, uCount, uType, vCount, vType)) {
        return false;
    }
    // Knots start at zero: a file that gives fewer leaves no garbage behind.
    return Fill(m_uKnots, GetUKnotCount(), 0.0) && Fill(m_vKnots, GetVKnotCount(), 0.0) &&
           Fill(m_uMultiplicity, uCount, 1) && Fill(m_vMultiplicity, vCount, 1);
}

// ---- patch ------------------------------------------------------------------------------------

void KFbxPatch::SetClosed(bool u, bool v) {
    m_uClosed = u;
    m_vClosed = v;
}

void KFbxPatch::SetUCapped(bool top, bool bottom) {
    m_uCappedTop = top;
    m_uCappedBottom = bottom;
}

void KFbxPatch::SetVCapped(bool top, bool bottom) {
    m_vCappedTop = top;
    m_vCappedBottom = bottom;
}
