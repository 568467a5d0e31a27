// KFCurveFilterGimbleKiller: keys inserted between rotation keys that lie far apart in angle space.
#pragma once

#include "animation/KFCurveFilter.h"

/// Makes a rotation node's keys continuous and, between two keys whose angles differ by a
/// squared distance of 75 or more, inserts keys taken from the true rotation between them, so
/// the curves cannot swing through a gimbal flip between keys. Every key it writes is a cubic
/// auto key.
class KFCurveFilterGimbleKiller : public KFCurveFilter {
public:
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;
    static constexpr int kErrorNotThreeCurves = 2;
    static constexpr int kErrorNotRotation = 3;
    /// Two rotations are close enough below this squared angle distance (degrees squared).
    static constexpr double kMaximumSquaredStep = 75.0;
    /// A key interval shorter than this (seconds) is not split.
    static constexpr double kMinimumTimeStep = 0.0008333333333333334;
    /// The most keys inserted between two keys.
    static constexpr int kMaximumInsertedPerInterval = 4096;

    KFCurveFilterGimbleKiller();

    /// Refused: error 2, false.
    bool Apply(KFCurve* curve) override;
    /// Three curves as X, Y, Z of a rotation node in order 0; another count: error 2, false.
    bool Apply(KFCurve** curves, int count) override;
    /// Error 2 unless the node has three children with curves "X", "Y", "Z", error 3 unless it
    /// is a rotation node, error 0 without keys, error 1 when memory runs out; otherwise true.
    /// `recursive` is not used.
    bool Apply(KFCurveNode* node, bool recursive) override;
    /// Key synchronisation on, whole span.
    void Reset() override;


private:
    bool m_keySync;
};
