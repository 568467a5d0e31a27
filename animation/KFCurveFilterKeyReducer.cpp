// KFCurveFilterKeyReducer: worst-fitting source keys added to a cubic fit until it is close enough.
#include "animation/KFCurveFilterKeyReducer.h"

#include "animation/KFCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Thins a curve by fitting cubic segments through as few of its own keys as the precision allows.
// The span is first widened to whole source keys, and the fit starts from its two end keys. Each
// interval is then split at the source key the fit misses by most, until no miss is larger than
// the precision. Last, the fitted keys are merged with the source keys outside the span. The fit
// is measured against the untouched curve, which is overwritten only in the merge.
const char* const kMessages[] = {"No key", "Left unchanged"};
// The first split has depth 1, so splits at depths 1 to 9 are announced and deeper ones are not.
constexpr int kNotifyDepth = 10;

bool IsUserTangent(const KFCurveKey& key)
{
    const unsigned int mode = key.GetTangentMode();
    return key.GetInterpolation() == KFCurveKey::kInterpolationCubic &&
           (mode == KFCurveKey::kTangentUser || mode == KFCurveKey::kTangentUserBreak);
}

}  // namespace

// m_depth is set here because Reset leaves it alone; FitSpan and FitKeys return it to 0 around
// each fit.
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
    // A curve that fails does not stop the others or change the result; its error stays in the
    // error object.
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
    // The span is cut to the curve's own keys. With keys from 0 to 10 seconds and a span of 12 to
    // 20, t0 is 12 and t1 is 10, which the next test refuses.
    const KTime t0 = std::max(curve->GetKey(0).GetTime(), GetStartTime());
    const KTime t1 = std::min(curve->GetKey(curve->GetKeyCount() - 1).GetTime(), GetStopTime());
    if (!(KTime(t1.Get() - t0.Get()).GetSecondDouble() > 0.0) || t1 <= t0) {
        return Fail(kErrorLeftUnchanged, "KeyReducer, Invalid Time Span. No key were changed by filter.");
    }
    std::unique_ptr<KFCurve> fit(KFCurve::Create());
    // The merge rewrites the curve while still reading the original keys, so it needs this copy.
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
    // FindKeyIndex gives fractions between keys, and rounding outwards takes in the keys around
    // the span. With keys at 0, 1, 2 and 3 seconds, a span of 0.5 to 1.5 gives 0.5 and 1.5, hence
    // keys 0 to 2.
    const int first = static_cast<int>(std::floor(curve.FindKeyIndex(t0)));
    const int last = std::min(static_cast<int>(std::ceil(curve.FindKeyIndex(t1))), curve.GetKeyCount() - 1);
    if (first < 0 || last <= first) {
        // The fit stays without keys, and MergeFit then gives the curve its source keys back.
        return true;
    }
    return FitKeys(curve, fit, first, last);
}

bool KFCurveFilterKeyReducer::FitKeys(KFCurve& curve, KFCurve& fit, int first, int last)
{
    // The fit's keys by source key index, gathered first and written in time order at the end,
    // so no key is ever inserted in the middle of the fit.
    const int span = last - first + 1;
    // Both arrays are indexed by source key index minus first; an entry of keys counts only where
    // present is true.
    KArray<KFCurveKey> keys;
    KArray<bool> present;
    if (!keys.SetCount(span) || !present.SetCount(span)) {
        return false;
    }
    std::fill(present.GetArray(), present.GetArray() + span, false);
    // Set keeps a key's aux bits, so each key written starts from a cleared one.
    keys[0] = KFCurveKey();
    keys[span - 1] = KFCurveKey();
    // A key holds the slope leaving it and the slope arriving at the next key, so this one key
    // describes the whole first segment, from first to last.
    keys[0].Set(curve.GetKey(first).GetTime(), curve.GetKey(first).GetValue(), KFCurveKey::kInterpolationCubic,
                KFCurveKey::kTangentUser, curve.GetRightDerivative(first), curve.GetLeftDerivative(last));
    keys[span - 1].Set(curve.GetKey(last).GetTime(), curve.GetKey(last).GetValue());
    present[0] = true;
    present[span - 1] = true;

    // While an interval is open the fit has no key inside it, so the fit there is the one cubic
    // segment between its end keys, evaluated on a curve of those two keys.
    std::unique_ptr<KFCurve> segment(KFCurve::Create());
    if (segment == nullptr) {
        return false;
    }
    segment->CopyFrom(fit, false);

    // Intervals of source keys still to fit, the left part of a split before the right, as a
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
    // Errors are compared squared, which saves the root and the sign. At precision 1.0 a miss of
    // exactly 1.0 is accepted, while 1.5 gives 2.25 and causes a split.
    const double allowed = m_precision * m_precision;
    while (stack.GetCount() > 0) {
        const Interval interval = stack[stack.GetCount() - 1];
        stack.RemoveAt(stack.GetCount() - 1);
        KFCurveKey& from = keys[interval.m_first - first];
        segment->BeginKeySet(2);
        segment->GetKey(0).Assign(from);
        segment->GetKey(1).Assign(keys[interval.m_last - first]);
        segment->EndKeySet(2);
        double worst = -1.0;
        int worstIndex = -1;
        int hint = 0;
        // The first key of an interval is a key of the fit already.
        for (int k = interval.m_first + 1; k < interval.m_last; ++k) {
            const KFCurveKey& sourceKey = curve.GetKey(k);
            const double difference = segment->Evaluate(sourceKey.GetTime(), &hint) - sourceKey.GetValue();
            const double squared = difference * difference;
            // On a tie the earliest key wins. Starting from -1 lets even a perfect match set
            // worstIndex, so a negative index means that no key was compared.
            if (squared > worst) {
                worst = squared;
                worstIndex = k;
            }
        }
        if (worstIndex < 0 || !(worst > allowed)) {
            continue;
        }
        m_depth = interval.m_depth + 1;
        const float right = curve.GetRightDerivative(worstIndex);
        const float left = curve.GetLeftDerivative(worstIndex);
        keys[worstIndex - first] = KFCurveKey();
        // The new key takes over the slope at the interval's far end from the key that starts the
        // interval, so this must happen before that slope is overwritten below. Splitting 0 to 8
        // at 3, key 3 receives key 0's slope into 8, and key 0 then gets the slope into 3. Unequal
        // slopes at the split need the break mode to stay separate.
        keys[worstIndex - first].Set(curve.GetKey(worstIndex).GetTime(), curve.GetKey(worstIndex).GetValue(),
                                     KFCurveKey::kInterpolationCubic,
                                     right == left ? KFCurveKey::kTangentUser : KFCurveKey::kTangentUserBreak, right,
                                     from.GetDataFloat(KFCurveKey::kNextLeftSlope));
        present[worstIndex - first] = true;
        from.SetDataFloat(KFCurveKey::kNextLeftSlope, left);
        if (m_depth < kNotifyDepth) {
            NotifyRange(interval.m_first, worstIndex);
            NotifyRange(worstIndex, interval.m_last);
        }
        // The stack is last in, first out, so the right part goes on first for the left to be
        // taken next. Neighbouring keys have nothing between them to test and are not pushed. Each
        // split uses up one inner key, so the loop ends.
        if (interval.m_last - worstIndex > 1 && stack.Add(Interval{worstIndex, interval.m_last, m_depth}) < 0) {
            return false;
        }
        if (worstIndex - interval.m_first > 1 && stack.Add(Interval{interval.m_first, worstIndex, m_depth}) < 0) {
            return false;
        }
    }
    m_depth = 0;

    int count = 0;
    for (int k = 0; k < span; ++k) {
        count += present[k] ? 1 : 0;
    }
    fit.BeginKeySet(count);
    int written = 0;
    for (int k = 0; k < span; ++k) {
        if (present[k]) {
            fit.GetKey(written++).Assign(keys[k]);
        }
    }
    fit.EndKeySet(written);
    // A key set that did not reach its full size is reported as a failure, before the merge
    // touches the curve.
    return fit.GetKeyCount() == count;
}

// result must be a different object from source and fit, since it is overwritten while both are
// still being read.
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
    // A fit reaching from the first source key to the last leaves nothing to keep on either side.
    if (!(fitFirst > source.GetKey(0).GetTime() || fitLast < source.GetKey(sourceCount - 1).GetTime())) {
        result.CopyFrom(fit, true);
        return;
    }
    // Source keys below before and above after are kept. With six keys at 0 to 5 seconds and a
    // three-key fit from 1 to 3, before is 1 and after is 3, so total is 1 + 3 + 2 = 6.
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

    // With before at 0 no kept key leads into the fit, so there is no slope to adjust.
    if (before - 1 >= 0 && before < sourceCount && IsUserTangent(result.GetKey(before - 1))) {
        result.GetKey(before - 1).SetDataFloat(KFCurveKey::kNextLeftSlope, source.GetRightDerivativeAt(fitFirst));
    }
    // The fit's last key was written without slopes because no segment followed it. In the merged
    // curve one does when source keys remain, so it takes the slope at which the source segment
    // arrives at the next key.
    if (after >= 0 && after < sourceCount - 1 && IsUserTangent(source.GetKey(after))) {
        KFCurveKey& last = result.GetKey(before + fitCount - 1);
        last.SetInterpolation(KFCurveKey::kInterpolationCubic);
        last.SetTangentMode(KFCurveKey::kTangentUserBreak);
        last.SetDataFloat(KFCurveKey::kRightSlope, source.GetLeftDerivativeAt(fitLast));
        last.SetDataFloat(KFCurveKey::kNextLeftSlope, source.GetKey(after).GetDataFloat(KFCurveKey::kNextLeftSlope));
    }
}
