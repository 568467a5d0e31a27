// KFCurveFilterConstantKeyReducer: runs of keys inside a value band removed, from the span's end down.
#include "animation/KFCurveFilterConstantKeyReducer.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <cstring>

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};

bool NameIs(const char* name, const char* a, const char* b)
{
    return std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0;
}

}  // namespace

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer()
    : KFCurveFilter("Constant Key Reducer", kMessages, 2),
      m_tolerance(kDefaultTolerance),
      m_translationTolerance(kDefaultTolerance),
      m_rotationTolerance(kDefaultTolerance),
      m_scalingTolerance(kDefaultScalingTolerance),
      m_otherTolerance(kDefaultTolerance),
      m_keepFirstKey(false)
{
    KFCurveFilterConstantKeyReducer::Reset();
}

void KFCurveFilterConstantKeyReducer::Reset()
{
    KFCurveFilter::Reset();
    m_tolerance = kDefaultTolerance;
    m_translationTolerance = kDefaultTolerance;
    m_rotationTolerance = kDefaultTolerance;
    m_scalingTolerance = kDefaultScalingTolerance;
    m_otherTolerance = kDefaultTolerance;
    m_keepFirstKey = false;
}

bool KFCurveFilterConstantKeyReducer::IsKeyConstant(KFCurve& curve, int index, int lowest, int highest, float low,
                                                    float high)
{
    if (curve.GetKey(index).GetInterpolation() == KFCurveKey::kInterpolationCubic && !curve.IsDefaultAutoKey(index)) {
        return false;
    }
    for (int k = index + 2; k >= index - 2; --k) {
        if (k < lowest || k > highest) {
            continue;
        }
        const float value = curve.GetKey(k).GetValue();
        if (!(low <= value && value <= high)) {
            return false;
        }
    }
    return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve* curve)
{
    if (curve == nullptr || curve->GetKeyCount() == 0) {
        return Fail(kErrorNoKey, "ConstantKeyReducer, No key to be filtered.");
    }
    int index = GetStopKeyIndex(*curve) - 1;
    for (;;) {
        const int start = GetStartKeyIndex(*curve);
        const int stop = GetStopKeyIndex(*curve);
        if (index < start) {
            return true;
        }
        const double centre = curve->GetKey(index).GetValue();
        const float low = static_cast<float>(centre - m_tolerance);
        const float high = static_cast<float>(centre + m_tolerance);
        int run = 0;
        int lowestPassing = index;
        int at = index;
        bool ranThroughStart = false;
        while (IsKeyConstant(*curve, at, start, stop - 1, low, high)) {
            ++run;
            lowestPassing = at;
            if (at == start) {
                ranThroughStart = true;
                break;
            }
            --at;
        }
        if (run > 0) {
            if (run != curve->GetKeyCount()) {
                curve->RemoveKeys(lowestPassing, lowestPassing + run - 1);
            } else if (m_keepFirstKey) {
                curve->RemoveKeys(start + 1, stop - 1);
            } else {
                const float value = curve->GetKey(0).GetValue();
                curve->ClearKeys();
                curve->SetValue(value);
                return true;
            }
        }
        // The failing key is not tried again as a run's top.
        index = ranThroughStart ? start - 1 : at - 1;
        if (index < start) {
            return true;
        }
    }
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve** curves, int count)
{
    return ApplyToCurves(curves, count);
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode* node, bool recursive)
{
    return ApplyToNode(node, recursive);
}

double KFCurveFilterConstantKeyReducer::EnterNode(KFCurveNode& node)
{
    const double saved = m_tolerance;
    const KFCurveNode* parent = node.GetParent();
    const char* own = node.GetName();
    const char* above = parent != nullptr ? parent->GetName() : "";
    if (m_tolerance != kDefaultTolerance) {
        return saved;
    }
    if (NameIs(own, "R", "Lcl Rotation") || NameIs(above, "R", "Lcl Rotation")) {
        m_tolerance = m_rotationTolerance;
    } else if (NameIs(own, "S", "Lcl Scaling") || NameIs(above, "S", "Lcl Scaling")) {
        m_tolerance = m_scalingTolerance;
    } else if (NameIs(own, "T", "Lcl Translation") || NameIs(above, "T", "Lcl Translation")) {
        m_tolerance = m_translationTolerance;
    } else {
        m_tolerance = m_otherTolerance;
    }
    return saved;
}

void KFCurveFilterConstantKeyReducer::LeaveNode(KFCurveNode&, double state)
{
    m_tolerance = state;
}
