// KFCurveFilterUnroll: rewrites the Euler angles of a rotation node's keys into the continuous form.
#pragma once

#include "animation/KFCurveFilter.h"

/// Makes each key's three angles the equivalent triple closest to the previous key's, so angles
/// run on past +-180 degrees and flips of the alternative Euler form are undone. Works only on a
/// rotation node (layer type 2) with curves on its "X", "Y" and "Z" children, or on three curves.
class KFCurveFilterUnroll : public KFCurveFilter {
public:
    /// Error codes.
    static constexpr int kErrorNoKey = 0;
    static constexpr int kErrorLeftUnchanged = 1;
    static constexpr int kErrorNotRotation = 2;
    static constexpr int kErrorUnexpected = 3;

    KFCurveFilterUnroll();

    /// Refused: error 2, false.
    bool Apply(KFCurve* curve) override;
    /// Three curves taken as X, Y, Z of a rotation node in order 0; another count: error 2,
    /// false. Otherwise the node operation's answer.
    bool Apply(KFCurve** curves, int count) override;
    /// Error 2 unless the node has layer type 2 and curves on "X", "Y" and "Z"; error 0 when it
    /// has no key; error 3 when memory runs out. `recursive` is not used.
    bool Apply(KFCurveNode* node, bool recursive) override;
    /// Whole span; quality threshold and check from the library's defaults.
    void Reset() override;

    void SetQualityThreshold(double threshold) { m_qualityThreshold = threshold; }
    void SetQualityCheck(bool on) { m_qualityCheck = on; }

    /// The squared rotation angle between two triples over their squared angle distance; 100
    /// for equal triples.
    static double RotationChangeRatio(const double a[3], const double b[3]);

private:
    bool Unroll(KFCurveNode* node);

    double m_qualityThreshold;
    bool m_qualityCheck;
};

namespace detail {
/// A temporary rotation node "R" (layer type 2, order 0) whose "X", "Y", "Z" children hold the
/// three curves without owning them; they are let go when it ends.
class KBorrowedRotationNode {
public:
    explicit KBorrowedRotationNode(KFCurve** curves);
    ~KBorrowedRotationNode();
    KBorrowedRotationNode(const KBorrowedRotationNode&) = delete;
    KBorrowedRotationNode& operator=(const KBorrowedRotationNode&) = delete;
    /// Null when memory ran out.
    KFCurveNode* Get() const { return m_node; }

private:
    KFCurveNode* m_node;
};
}  // namespace detail
