// KFCurveFilterKeyReducer: refits a curve over the span with as few cubic keys as keep it within a precision.
#pragma once

#include "animation/KFCurveFilter.h"

/// Refits a curve over the span: starting from its first and last keys there, the source key
/// that the fit misses the most is added, with the source's tangents, until every source key
/// lies within the precision of the fit. Keys outside the span stay.
class KFCurveFilterKeyReducer : public KFCurveFilter {
public:
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;

    KFCurveFilterKeyReducer();

    /// Error 1, false, for a curve of fewer than two keys or a span without time in it; error 0
    /// when memory runs out (the curve then stays as it was); otherwise true.
    bool Apply(KFCurve* curve) override;
    /// Apply on each curve; true.
    bool Apply(KFCurve** curves, int count) override;
    /// Apply on the node's curves (with `recursive`, its subtree's); true.
    bool Apply(KFCurveNode* node, bool recursive) override;
    /// Precision 1.0, synchronisation off, whole span.
    void Reset() override;

    /// The largest allowed difference between a source key's value and the fit at its time.
    void SetPrecision(double precision) { m_precision = precision; }

    /// Fills `fit` between the source keys around t0 and t1. False when memory runs out.
    bool FitSpan(KFCurve& curve, KFCurve& fit, KTime t0, KTime t1);
    /// The source keys outside the fit's time range, around the fit's keys, into `result`.
    static void MergeFit(KFCurve& result, KFCurve& source, KFCurve& fit);

private:
    bool FitKeys(KFCurve& curve, KFCurve& fit, int first, int last);

    double m_precision;
    int m_depth;
    bool m_keySync;
};
