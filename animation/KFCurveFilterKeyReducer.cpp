// KFCurveFilterKeyReducer: worst-fitting source keys added to a cubic fit until it is close enough.
#include "animation/KFCurveFilterKeyReducer.h"

#include "animation/KFCurve.h"

#include <cmath>
#include <memory>

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};
constexpr int kNotifyDepth = 10;

bool IsUserTangent(const KFCurveKey& key)
{
    const unsigned int mode = key.GetTangentMode();
    return key.GetInterpolation() == KFCurveKey::kInterpolationCubic &&
           (mode == KFCurveKey::kTangentUser || mode == KFCurveKey::kTangentUserBreak);
}

}  // namespace

KFCurveFilterKeyReducer::KFCurveFilterKeyReducer()
    : KFCurveFilter("Bezier Fit/Key Reducer", kMessages, 2), m_precision(1.0), m_depth(0), m_keySync(false)
{
    KFCurveFilterKeyReducer::Reset();
}

void KFCurveFilterKeyReducer::Reset()
{
    KFCurveFilter::Reset();
    m_precision = 1.0;
    m_keySync = false;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve** curves, int count)
{
    return ApplyToCurves(curves, count);
}

bool KFCurveFilterKeyReducer::Apply(KFCurveNode* node, bool recursive)
{
    ApplyToNode(node, recursive);
    return true;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve* curve)
{
    if (curve == nullptr || curve->GetKeyCount() < 2) {
        return Fail(kErrorLeftUnchanged, "KeyReducer, No key were changed by filter.");
    }
    const KTime t0 = std::max(curve->GetKey(0).GetTime(), GetStartTime());
    const KTime t1 = std::min(curve->GetKey(curve->GetKeyCount() - 1).GetTime(), GetStopTime());
    if (!(KTime(t1.Get() - t0.Get()).GetSecondDouble() > 0.0) || t1 <= t0) {
        return Fail(kErrorLeftUnchanged, "KeyReducer, Invalid Time Span. No key were changed by filter.");
    }
    std::unique_ptr<KFCurve> fit(KFCurve::Create());
    std::unique_ptr<KFCurve> source(curve->Copy());
    if (fit == nullptr || source == nullptr) {
        return Fail(kErrorNoKey);
    }
    fit->CopyFrom(*curve, false);
    if (!FitSpan(*curve, *fit, t0, t1)) {
        return Fail(kErrorNoKey);
    }
    MergeFit(*curve, *source, *fit);
    return true;
}

bool KFCurveFilterKeyReducer::FitSpan(KFCurve& curve, KFCurve& fit, KTime t0, KTime t1)
{
    m_depth = 0;
    const int first = static_cast<int>(std::floor(curve.FindKeyIndex(t0)));
    const int last = std::min(static_cast<int>(std::ceil(curve.FindKeyIndex(t1))), curve.GetKeyCount() - 1);
    if (first < 0 || last <= first) {
        return true;
    }
    KFCurveKey key;
    key.Set(curve.GetKey(first).GetTime(), curve.GetKey(first).GetValue(), KFCurveKey::kInterpolationCubic,
            KFCurveKey::kTangentUser, curve.GetRightDerivative(first), curve.GetLeftDerivative(last));
    if (fit.AddKey(key.GetTime(), key) < 0) {
        return false;
    }
    key.Set(curve.GetKey(last).GetTime(), curve.GetKey(last).GetValue());
    if (fit.AddKey(key.GetTime(), key) < 0) {
        return false;
    }
    return FitKeys(curve, fit, first, last);
}

bool KFCurveFilterKeyReducer::FitKeys(KFCurve& curve, KFCurve& fit, int first, int last)
{
    // Intervals of source keys still to fit, the left part of a split before the right, as the
    // depth-first split would take them.
    struct Interval {
        int m_first;
        int m_last;
        int m_depth;
    };
    KArray<Interval> stack;
    if (stack.Add(Interval{first, last, 0}) < 0) {
        return false;
    }
    const double allowed = m_precision * m_precision;
    int fitHint = 0;
    while (stack.GetCount() > 0) {
        const Interval interval = stack[stack.GetCount() - 1];
        stack.RemoveAt(stack.GetCount() - 1);
        double worst = -1.0;
        int worstIndex = -1;
        // The first key of an interval is a key of the fit already.
        for (int k = interval.m_first + 1; k < interval.m_last; ++k) {
            const KFCurveKey& sourceKey = curve.GetKey(k);
            const double difference = fit.Evaluate(sourceKey.GetTime(), &fitHint) - sourceKey.GetValue();
            const double squared = difference * difference;
            if (squared > worst) {
                worst = squared;
                worstIndex = k;
            }
        }
        if (worstIndex < 0 || !(worst > allowed)) {
            continue;
        }
        m_depth = interval.m_depth + 1;
        const KTime time = curve.GetKey(worstIndex).GetTime();
        const int before = static_cast<int>(std::floor(fit.FindKeyIndex(time)));
        const float formerNextLeft =
            before >= 0 ? fit.GetKey(before).GetDataFloat(KFCurveKey::kNextLeftSlope) : 0.0f;
        int index = fit.AddKeyAtCurrentValue(time);
        if (index < 0) {
            return false;
        }
        const float right = curve.GetRightDerivative(worstIndex);
        const float left = curve.GetLeftDerivative(worstIndex);
        KFCurveKey key;
        key.Set(time, curve.GetKey(worstIndex).GetValue(), KFCurveKey::kInterpolationCubic,
                right == left ? KFCurveKey::kTangentUser : KFCurveKey::kTangentUserBreak, right, formerNextLeft);
        fit.GetKey(index).Assign(key);
        if (index > 0) {
            fit.GetKey(index - 1).SetDataFloat(KFCurveKey::kNextLeftSlope, left);
        }
        if (m_depth < kNotifyDepth) {
            NotifyRange(interval.m_first, worstIndex);
            NotifyRange(worstIndex, interval.m_last);
        }
        if (interval.m_last - worstIndex > 1 && stack.Add(Interval{worstIndex, interval.m_last, m_depth}) < 0) {
            return false;
        }
        if (worstIndex - interval.m_first > 1 && stack.Add(Interval{interval.m_first, worstIndex, m_depth}) < 0) {
            return false;
        }
    }
    m_depth = 0;
    return true;
}

void KFCurveFilterKeyReducer::MergeFit(KFCurve& result, KFCurve& source, KFCurve& fit)
{
    if (source.GetKeyCount() == 0) {
        if (fit.GetKeyCount() > 0) {
            result.CopyFrom(fit, true);
        }
        return;
    }
    if (fit.GetKeyCount() == 0) {
        result.CopyFrom(source, true);
        return;
    }
    const KTime fitFirst = fit.GetKey(0).GetTime();
    const KTime fitLast = fit.GetKey(fit.GetKeyCount() - 1).GetTime();
    const int sourceCount = source.GetKeyCount();
    if (!(fitFirst > source.GetKey(0).GetTime() || fitLast < source.GetKey(sourceCount - 1).GetTime())) {
        result.CopyFrom(fit, true);
        return;
    }
    const int before = static_cast<int>(std::ceil(source.FindKeyIndex(fitFirst)));
    const int after = static_cast<int>(std::floor(source.FindKeyIndex(fitLast)));
    const int fitCount = fit.GetKeyCount();
    const int total = before + fitCount + (sourceCount - 1 - after);

    result.CopyFrom(source, false);
    result.BeginKeySet(total);
    int written = 0;
    for (int k = 0; k < before; ++k) {
        result.GetKey(written++).Assign(source.GetKey(k));
    }
    for (int k = 0; k < fitCount; ++k) {
        result.GetKey(written++).Assign(fit.GetKey(k));
    }
    for (int k = after + 1; k < sourceCount; ++k) {
        result.GetKey(written++).Assign(source.GetKey(k));
    }
    result.EndKeySet(written);

    if (before - 1 >= 0 && before < sourceCount && IsUserTangent(result.GetKey(before - 1))) {
        result.GetKey(before - 1).SetDataFloat(KFCurveKey::kNextLeftSlope, source.GetRightDerivativeAt(fitFirst));
    }
    if (after >= 0 && after < sourceCount - 1 && IsUserTangent(source.GetKey(after))) {
        KFCurveKey& last = result.GetKey(before + fitCount - 1);
        last.SetInterpolation(KFCurveKey::kInterpolationCubic);
        last.SetTangentMode(KFCurveKey::kTangentUserBreak);
        last.SetDataFloat(KFCurveKey::kRightSlope, source.GetLeftDerivativeAt(fitLast));
        last.SetDataFloat(KFCurveKey::kNextLeftSlope, source.GetKey(after).GetDataFloat(KFCurveKey::kNextLeftSlope));
    }
}
