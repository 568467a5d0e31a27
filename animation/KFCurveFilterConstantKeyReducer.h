// KFCurveFilterConstantKeyReducer: removes the keys that sit inside flat stretches of a curve.
#pragma once

#include "animation/KFCurveFilter.h"

/// Removes each key whose neighbours up to two places away (within the span) all lie in a
/// closed value band around it, and which, when cubic, is a flat auto key. A curve flat from
/// end to end loses all its keys and keeps the value as its default value. On a node the band's
/// half-width follows the channel kind (rotation, scaling, translation, other).
class KFCurveFilterConstantKeyReducer : public KFCurveFilter {
public:
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;
    static constexpr double kDefaultTolerance = 0.009;
    static constexpr double kDefaultScalingTolerance = 0.004;

    KFCurveFilterConstantKeyReducer();

    /// Error 0, false, for a curve without keys; otherwise true.
    bool Apply(KFCurve* curve) override;
    /// Apply on each curve; true.
    bool Apply(KFCurve** curves, int count) override;
    /// Apply on the node's curves (with `recursive`, its subtree's), each node with the
    /// tolerance of its kind while the tolerance is the default; true (false only when memory
    /// runs out for the walk).
    bool Apply(KFCurveNode* node, bool recursive) override;
    /// Default tolerances, keep-first-key off, whole span.
    void Reset() override;

    double GetTolerance() const { return m_tolerance; }

protected:
    /// Chooses the node's tolerance; returns the one it found.
    double EnterNode(KFCurveNode& node) override;
    void LeaveNode(KFCurveNode& node, double state) override;

private:
    double m_tolerance;
    double m_translationTolerance;
    double m_rotationTolerance;
    double m_scalingTolerance;
    double m_otherTolerance;
    bool m_keepFirstKey;
};
