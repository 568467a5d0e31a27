// KFCurveNode rotation continuity and key writing: the Euler triple nearest a reference, the
// previous key time of a subtree, appending keys, and replacing a span of keys from another node.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KRotationOrder.h"

#include <algorithm>
#include <cmath>

namespace {

// Alignment offsets round a hair later than continuity does.
constexpr double kAlignThreshold = 0.5000000000000002;

bool IsAxisPermutation(const int axes[3])
{
    if (axes == nullptr) {
        return false;
    }
    bool seen[3] = {false, false, false};
    for (int n = 0; n < 3; ++n) {
        if (axes[n] < 0 || axes[n] > 2 || seen[axes[n]]) {
            return false;
        }
        seen[axes[n]] = true;
    }
    return true;
}

// The direct and flipped candidates, each moved by whole turns towards the reference, at the
// positions of the order; true when the flipped one is taken (ties included).
bool ChooseEulerForm(double direct[3], double flipped[3], const double candidate[3], const double reference[3],
                     const int axes[3])
{
    const int i = axes[0];
    const int j = axes[1];
    const int k = axes[2];
    flipped[i] = candidate[i] + 180.0;
    flipped[j] = 180.0 - candidate[j];
    flipped[k] = candidate[k] + 180.0;
    for (int n = 0; n < 3; ++n) {
        direct[n] = candidate[n] + detail::NearestTurnShift(candidate[n], reference[n]);
        flipped[n] += detail::NearestTurnShift(flipped[n], reference[n]);
    }
    double directDistance = 0.0;
    double flippedDistance = 0.0;
    for (int n = 0; n < 3; ++n) {
        directDistance += (direct[n] - reference[n]) * (direct[n] - reference[n]);
        flippedDistance += (flipped[n] - reference[n]) * (flipped[n] - reference[n]);
    }
    return !(directDistance < flippedDistance);
}

// Offsets (X, Y, Z) that carry `source` onto the equivalent triple nearest `target`; true when
// the flipped form is the one carried (never for the half-angle order).
bool AlignTriple(double offsets[3], const double source[3], const double target[3], int order)
{
    int axes[3];
    bool flip = false;
    // The flipped triple is the same rotation only for sequences without a repeated axis.
    if (KRotationOrderAxes(order, axes) && (order & 1) == 0) {
        double direct[3];
        double flipped[3];
        flip = ChooseEulerForm(direct, flipped, source, target, axes);
    }
    const double form[3] = {flip ? source[0] + 180.0 : source[0], flip ? 180.0 - source[1] : source[1],
                            flip ? source[2] + 180.0 : source[2]};
    for (int n = 0; n < 3; ++n) {
        offsets[n] = detail::NearestTurnShift(form[n], target[n], kAlignThreshold) + (flip ? 180.0 : 0.0);
    }
    return flip;
}

void CollectPreviousKeyTime(const KFCurveNode& node, KTime time, const bool* childMask, bool& found, KTime& latest)
{
    if (KFCurve* curve = node.GetCurve()) {
        const int count = curve->GetKeyCount();
        int hint = 0;
        const double index = curve->FindKeyIndex(time, &hint);
        if (count > 0 && index >= 0.0) {
            int before = static_cast<int>(std::floor(index));
            before = std::min(before, count - 1);
            if (before >= 0 && curve->GetKey(before).GetTime() >= time) {
                --before;
            }
            if (before >= 0) {
                const KTime keyTime = curve->GetKey(before).GetTime();
                if (!found || keyTime > latest) {
                    latest = keyTime;
                    found = true;
                }
            }
        }
    }
    for (int i = 0; i < node.GetCount(); ++i) {
        if (childMask == nullptr || childMask[i]) {
            CollectPreviousKeyTime(*node.Get(i), time, childMask != nullptr ? childMask + i : nullptr, found, latest);
        }
    }
}

// The three channel curves of a rotation node, when it has them.
bool GetChannelCurves(const KFCurveNode& node, KFCurve* curves[3])
{
    for (int c = 0; c < 3; ++c) {
        const KFCurveNode* child = node.Get(c);
        curves[c] = child != nullptr ? child->GetCurve() : nullptr;
        if (curves[c] == nullptr) {
            return false;
        }
    }
    return true;
}

void EvaluateChannels(double values[3], KFCurve* curves[3], KTime time)
{
    for (int c = 0; c < 3; ++c) {
        int hint = 0;
        values[c] = curves[c]->Evaluate(time, &hint);
    }
}

}  // namespace

namespace detail {

bool MakeEulerContinuousInOrder(double result[3], const double candidate[3], const double reference[3],
                                const int axes[3], bool repeatedAxis)
{
    if (!IsAxisPermutation(axes)) {
        std::copy(candidate, candidate + 3, result);
        return false;
    }
    double direct[3];
    double flipped[3];
    // With a repeated axis the flipped triple is another rotation, and 90 degrees no pole: only
    // whole turns may change.
    const bool flip = ChooseEulerForm(direct, flipped, candidate, reference, axes) && !repeatedAxis;
    double chosen[3];
    std::copy(flip ? flipped : direct, (flip ? flipped : direct) + 3, chosen);
    if (repeatedAxis) {
        std::copy(chosen, chosen + 3, result);
        return false;
    }

    // At the poles of the middle angle only the difference (or the sum) of the other two
    // matters: both move by the mean of their distances to the reference, keeping it. An odd
    // sequence mirrors the angles, which swaps the two poles.
    const int i = axes[0];
    const int j = axes[1];
    const int k = axes[2];
    const bool oddParity = j != (i + 1) % 3;
    const double middle = std::fmod(std::fmod(chosen[j], 360.0) + 360.0, 360.0);
    const bool upperPole = std::fabs(middle - 90.0) <= 1e-6;
    const bool lowerPole = std::fabs(middle - 270.0) <= 1e-6;
    if (upperPole != oddParity && (upperPole || lowerPole)) {
        const double shift = ((reference[k] - chosen[k]) + (reference[i] - chosen[i])) / 2.0;
        chosen[i] += shift;
        chosen[k] += shift;
    } else if (upperPole || lowerPole) {
        const double shift = ((reference[i] - chosen[i]) - (reference[k] - chosen[k])) / 2.0;
        chosen[i] += shift;
        chosen[k] -= shift;
    }
    std::copy(chosen, chosen + 3, result);
    return flip;
}

}  // namespace detail

bool KFCurveNode::MakeEulerContinuous(double result[3], const double candidate[3], const double reference[3],
                                      const int axes[3])
{
    return detail::MakeEulerContinuousInOrder(result, candidate, reference, axes, false);
}

KTime KFCurveNode::GetPreviousKeyTime(KTime time, const bool* childMask) const
{
    bool found = false;
    KTime latest;
    CollectPreviousKeyTime(*this, time, childMask, found, latest);
    return found ? latest : time;
}

const double* KFCurveNode::KeyAppendFast(KTime time, const double* values, bool continuity)
{
    const double* position = values;
    if (m_curve != nullptr) {
        m_curve->AppendKeyFast(time, detail::ToFloat(*position++));
    }
    int axes[3];
    // Only angles wrap: a translation or scaling triple of three channels keeps its values.
    if (continuity && m_layerType == kLayerTypeRotation && m_curve == nullptr && GetCount() == 3 &&
        GetCurveCount() == 3 && KRotationOrderAxes(m_rotationOrder, axes)) {
        double reference[3];
        EvaluateCurves(reference, GetPreviousKeyTime(time));
        double continuous[3];
        detail::MakeEulerContinuousInOrder(continuous, position, reference, axes, (m_rotationOrder & 1) != 0);
        const double* from = continuous;
        for (int i = 0; i < GetCount(); ++i) {
            from = m_children[i]->KeyAppendFast(time, from, false);
        }
        return position + 3;
    }
    for (int i = 0; i < GetCount(); ++i) {
        position = m_children[i]->KeyAppendFast(time, position, false);
    }
    return position;
}

void KFCurveNode::ReplaceKeys(KFCurveNode* source, KTime start, KTime stop, bool exactSpan, bool keyWhenEmpty)
{
    if (source == nullptr || source == this) {
        return;
    }
    KFCurve* mine[3];
    KFCurve* theirs[3];
    if (m_layerType == kLayerTypeRotation && GetChannelCurves(*this, mine) && GetChannelCurves(*source, theirs)) {
        double latest = -1.0;
        for (KFCurve* curve : mine) {
            int hint = 0;
            latest = std::max(latest, curve->FindKeyIndex(start, &hint));
        }
        double atStart[3];
        double atStop[3];
        double sourceAtStart[3];
        double sourceAtStop[3];
        EvaluateChannels(atStart, mine, start);
        EvaluateChannels(atStop, mine, stop);
        EvaluateChannels(sourceAtStart, theirs, start);
        EvaluateChannels(sourceAtStop, theirs, stop);

        // With keys of its own before the span, the copied span continues them ...
        double startOffsets[3] = {0.0, 0.0, 0.0};
        bool startFlip = false;
        if (latest > 0.0) {
            startFlip = AlignTriple(startOffsets, sourceAtStart, atStart, m_rotationOrder);
            sourceAtStop[0] += startOffsets[0];
            sourceAtStop[1] = startFlip ? startOffsets[1] - sourceAtStop[1] : sourceAtStop[1] + startOffsets[1];
            sourceAtStop[2] += startOffsets[2];
        }
        // ... and the keys after the span continue from where the copied span ends.
        double stopOffsets[3];
        const bool stopFlip = AlignTriple(stopOffsets, atStop, sourceAtStop, m_rotationOrder);
        for (int c = 0; c < 3; ++c) {
            const bool mirrored = c == 1;
            mine[c]->ReplaceWithOffset(theirs[c], start, stop, detail::ToFloat(startOffsets[c]),
                                       detail::ToFloat(stopOffsets[c]), mirrored && startFlip, mirrored && stopFlip,
                                       exactSpan, keyWhenEmpty);
        }
        return;
    }
    if (m_layerType == kLayerTypeQuaternion) {
        if (GetCount() != source->GetCount()) {
            return;
        }
        const int channels = std::min(GetCount(), 4);
        double startLength = 0.0;
        double stopLength = 0.0;
        for (int c = 0; c < channels; ++c) {
            KFCurve* curve = m_children[c]->GetCurve();
            if (curve != nullptr) {
                int hint = 0;
                const double a = curve->Evaluate(start, &hint);
                hint = 0;
                const double b = curve->Evaluate(stop, &hint);
                startLength += a * a;
                stopLength += b * b;
            }
        }
        startLength = std::sqrt(startLength);
        stopLength = std::sqrt(stopLength);
        for (int c = 0; c < channels; ++c) {
            KFCurve* curve = m_children[c]->GetCurve();
            KFCurve* sourceCurve = source->Get(c)->GetCurve();
            if (curve != nullptr && sourceCurve != nullptr) {
                curve->ReplaceWithScale(sourceCurve, start, stop, detail::ToFloat(startLength),
                                        detail::ToFloat(stopLength), exactSpan, keyWhenEmpty);
            }
        }
        return;
    }
    if (m_curve != nullptr && source->m_curve != nullptr) {
        m_curve->Replace(source->m_curve.get(), start, stop, exactSpan, keyWhenEmpty);
    }
    if (GetCount() == source->GetCount()) {
        for (int i = 0; i < GetCount(); ++i) {
            m_children[i]->ReplaceKeys(source->Get(i), start, stop, exactSpan, keyWhenEmpty);
        }
    }
}
