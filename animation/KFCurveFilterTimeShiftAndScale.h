// KFCurveFilterTimeShiftAndScale: moves every key of a curve by a time offset, optionally scaling key times.
#pragma once

#include "animation/KFCurveFilter.h"

/// Adds the shift to every key's time and, with a scale above 0 other than 1, multiplies the
/// shifted times (in seconds) by it. The span is not used: every key moves. Times beyond the
/// time line stop at its ends.
class KFCurveFilterTimeShiftAndScale : public KFCurveFilter {
public:
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;

    /// Shift 0, scale 1; start and stop 0 (the span is not used).
    KFCurveFilterTimeShiftAndScale();

    /// Error 1, false, when the shift is 0 and the scale is 1 or not above 0 (nothing would
    /// move); error 0, false, for a curve without keys. Otherwise moves the keys and is true.
    bool Apply(KFCurve* curve) override;
    /// Apply on each curve; true.
    bool Apply(KFCurve** curves, int count) override;
    /// Apply on the node's curve (with `recursive`, every curve of its subtree); true.
    bool Apply(KFCurveNode* node, bool recursive) override;

    virtual KTime GetShift() const { return m_shift; }
    virtual void SetShift(KTime shift) { m_shift = shift; }
    virtual double GetScale() const { return m_scale; }
    virtual void SetScale(double scale) { m_scale = scale; }

private:
    KTime m_shift;
    double m_scale;
};
