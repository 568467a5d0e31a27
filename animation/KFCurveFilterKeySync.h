// KFCurveFilterKeySync: gives every curve of a set a key at every key time any of them has.
#pragma once

#include "animation/KFCurveFilter.h"

/// Synchronises the keys of sibling curves (the X, Y, Z of a rotation) over the span: every
/// curve gets a key at every key time of any of them, each new key holding its curve's former
/// value there, so that the curves can be walked key by key. A single curve is refused.
class KFCurveFilterKeySync : public KFCurveFilter {
public:
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;
    static constexpr int kErrorKeyCount = 2;
    static constexpr int kErrorUnsynchronized = 3;
    static constexpr int kErrorTooManyCurves = 4;
    /// The most children a node operation handles.
    static constexpr int kMaximumCurves = 20;

    /// The whole span.
    KFCurveFilterKeySync();

    /// A single curve: error 1, false.
    bool IsApplicable(KFCurve* curve) override;
    /// True when the curves are not synchronised, with the reason as error 2 (key counts differ)
    /// or 3 (key times differ); false, nothing recorded, for synchronised curves, one curve or
    /// none.
    bool IsApplicable(KFCurve** curves, int count) override;
    /// Error 4, false, for a node of 20 or more children; otherwise the answer for the curves of
    /// its children, in child order. `recursive` is not used.
    bool IsApplicable(KFCurveNode* node, bool recursive) override;

    /// A single curve: error 1, false.
    bool Apply(KFCurve* curve) override;
    /// Fewer than two curves: error 1, false. Error 0, false, when memory runs out (the keys
    /// inserted until then stay: they change no curve's shape). Otherwise true.
    bool Apply(KFCurve** curves, int count) override;
    /// Apply on the curves of the node's children in child order, at most 20.
    bool Apply(KFCurveNode* node, bool recursive) override;

    /// Synchronises the curves over the span from start to stop unless they are already; false
    /// only when memory runs out. What the rotation filters use before walking keys as triples.
    static bool SynchronizeWithin(KFCurve** curves, int count, KTime start, KTime stop);

private:
    // The curves of the node's children (at most kMaximumCurves); their count.
    static int GatherChildCurves(KFCurveNode* node, KFCurve** curves);
    bool MergeKeyTimes(KFCurve** curves, int count);
};
