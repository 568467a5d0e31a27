// KFCurveFilterGimbleKiller: rotation key intervals split along the true rotation until steps are small.
#include "animation/KFCurveFilterGimbleKiller.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterKeySync.h"
#include "animation/KFCurveFilterUnroll.h"
#include "animation/KFCurveNode.h"
#include "animation/KRotationOrder.h"
#include "foundation/KMath.h"

#include <algorithm>
#include <memory>

namespace {

// Rewrites the X, Y and Z rotation curves of one node so that neighbouring keys stay close in
// angle. The array form wraps its three curves in a node and hands that to the node form, which
// does the work: it lines the keys up in time, builds three new curves beside the sources and
// steps from each key towards the next. The new curves then move into a clone of the node, from
// which the span is copied back as the last step, so a failure before that discards them.
const char* const kMessages[] = {"No key", "Left unchanged", "Not 3 curve", "Not rotation node"};

// Steps of 5 degrees on each axis give 25 + 25 + 25 = 75, which already counts as too far; 8
// degrees on a single axis gives 64 and does not.
double SquaredDistance(const double a[3], const double b[3])
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        sum += (b[i] - a[i]) * (b[i] - a[i]);
    }
    return sum;
}

// Appends a cubic auto key to each of the three curves; false when memory runs out.
bool AppendTriple(KFCurve* const curves[3], KTime time, const double values[3])
{
    // A failure part way leaves the curves with different key counts, so the caller has to drop
    // them, as both calls below do by returning.
    for (int c = 0; c < 3; ++c) {
        if (curves[c]->AppendKeyFast(time, static_cast<float>(values[c])) < 0) {
            return false;
        }
    }
    return true;
}

class ContinuousAngles {
public:
    explicit ContinuousAngles(int order) : m_order(order), m_euler(KRotationOrderAxes(order, m_axes)) {}
    void Apply(double angles[3], const double reference[3]) const
    {
        if (m_euler) {
            detail::MakeEulerContinuousInOrder(angles, angles, reference, m_axes, (m_order & 1) != 0);
        }
    }

private:
    int m_order;
    // Must stay declared before m_euler: members are initialised in declaration order, and
    // m_euler's initialiser passes this array to KRotationOrderAxes. Declared later, these
    // defaults would overwrite the axes.
    int m_axes[3] = {0, 1, 2};
    bool m_euler;
};

}  // namespace

KFCurveFilterGimbleKiller::KFCurveFilterGimbleKiller()
    : KFCurveFilter("Gimble Killer", kMessages, 4), m_keySync(true)
{
    KFCurveFilterGimbleKiller::Reset();
}

void KFCurveFilterGimbleKiller::Reset()
{
    KFCurveFilter::Reset();
    m_keySync = true;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve*)
{
    return Fail(kErrorNotThreeCurves);
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve** curves, int count)
{
    if (curves == nullptr || count != 3 || curves[0] == nullptr || curves[1] == nullptr || curves[2] == nullptr) {
        return Fail(kErrorNotThreeCurves, "Need 3 KFCurve to apply a gimble killer filter.");
    }
    detail::KBorrowedRotationNode node(curves);
    if (node.Get() == nullptr) {
        return Fail(kErrorLeftUnchanged);
    }
    return Apply(node.Get(), true);
}

bool KFCurveFilterGimbleKiller::Apply(KFCurveNode* node, bool)
{
    const char* const notThree = "Gimble Killer. ioCurveNode does not have 3 childs.";
    if (node == nullptr || node->GetCount() != 3) {
        return Fail(kErrorNotThreeCurves, notThree);
    }
    if (node->GetLayerType() != KFCurveNode::kLayerTypeRotation) {
        return Fail(kErrorNotRotation, "Gimble Killer. Not a Rotation node!");
    }
    KFCurve* source[3];
    const char* const names[3] = {"X", "Y", "Z"};
    // Curves are found by child name, so the order of the children does not matter.
    for (int c = 0; c < 3; ++c) {
        const KFCurveNode* child = node->Find(names[c]);
        source[c] = child != nullptr ? child->GetCurve() : nullptr;
        if (source[c] == nullptr) {
            return Fail(kErrorNotThreeCurves, notThree);
        }
    }
    if (source[0]->GetKeyCount() == 0) {
        return Fail(kErrorNoKey);
    }
    // Has to come before the key counts are read. The loops below treat key m of the three curves
    // as one moment and take its time from the X curve.
    if (m_keySync && !KFCurveFilterKeySync::SynchronizeWithin(source, 3, GetStartTime(), GetStopTime())) {
        return Fail(kErrorLeftUnchanged);
    }
    // Keys are read as triples, so only as far as every curve has them.
    const int count = std::min({source[0]->GetKeyCount(), source[1]->GetKeyCount(), source[2]->GetKeyCount()});
    // Starting one key early, where there is one, lets the interval leading into the span be split
    // too. A Y or Z curve without keys makes count 0 and ends here.
    const int first = GetStartKeyIndex(*source[0]);
    if (first < 0 || first >= count) {
        return Fail(kErrorNoKey);
    }

    KArray<KFCurve*> made;
    // Declared after the array it refers to, so it is destroyed first, while the array still
    // exists.
    detail::KCurveArrayOwner owner(made);
    KFCurve* result[3];
    for (int c = 0; c < 3; ++c) {
        result[c] = KFCurve::Create();
        if (result[c] == nullptr || made.Add(result[c]) < 0) {
            // A curve that did not get into the array has no owner yet; deleting null does nothing
            // when Create failed.
            delete result[c];
            return Fail(kErrorLeftUnchanged);
        }
        result[c]->CopyFrom(*source[c], false);
        result[c]->ReserveKeys(count);
        // Keys up to the one before the span are kept as they are.
        for (int k = 0; k <= first; ++k) {
            const int index = result[c]->AppendKeyFast(source[c]->GetKey(k).GetTime(), 0.0f);
            if (index < 0) {
                return Fail(kErrorLeftUnchanged);
            }
            result[c]->GetKey(index).Assign(source[c]->GetKey(k));
        }
    }

    const int order = node->GetRotationOrder();
    const ContinuousAngles continuous(order);
    double previous[3];
    for (int c = 0; c < 3; ++c) {
        previous[c] = source[c]->GetKey(first).GetValue();
    }
    double previousTime = source[0]->GetKey(first).GetTime().GetSecondDouble();
    for (int m = first + 1; m < count; ++m) {
        double current[3];
        for (int c = 0; c < 3; ++c) {
            current[c] = source[c]->GetKey(m).GetValue();
        }
        const double currentTime = source[0]->GetKey(m).GetTime().GetSecondDouble();
        double target[4][4];
        // Computed once per key: the loop re-expresses current but keeps aiming at this rotation.
        detail::StoredAnglesToMatrix(target, current, order);
        // Distances are only meaningful between continuous angles: 179 after -179 would measure
        // 358 squared, 128164, for rotations 2 degrees apart.
        continuous.Apply(current, previous);
        int inserted = 0;
        while (SquaredDistance(previous, current) >= kMaximumSquaredStep && currentTime - previousTime >= kMinimumTimeStep &&
               inserted < kMaximumInsertedPerInterval) {
            // The rotation from the previous key to this one as a quaternion, taken part way.
            double from[4][4];
            double step[4][4];
            double quaternion[4];
            detail::StoredAnglesToMatrix(from, previous, order);
            KMatrixMultiply3x3ByTranspose(step, from, target);
            KMatrixToQuaternion(quaternion, step);
            // Each try halves the step until it is small in angle or in time. For a 90 degree turn
            // about one axis over a second, 0.5, 0.25 and 0.125 are too far and 0.0625, about 5
            // degrees, is taken. The time limit ends the halving at 1/2048 of a second-long
            // interval at the latest.
            double t = 0.5;
            double candidateTime = 0.0;
            double candidate[3];
            for (;;) {
                candidateTime = (1.0 - t) * previousTime + t * currentTime;
                // A straight blend from the identity quaternion (0, 0, 0, 1) at t = 0 to the whole
                // step at t = 1, so the angle covered is only roughly t of the total.
                const double part[4] = {t * quaternion[0], t * quaternion[1], t * quaternion[2],
                                        1.0 - t + t * quaternion[3]};
                double rotation[4][4];
                KQuaternionToMatrix(rotation, part);
                KMatrixMultiply3x3(rotation, from, rotation);
                detail::MatrixToStoredAngles(candidate, rotation, order);
                continuous.Apply(candidate, previous);
                if (!(SquaredDistance(previous, candidate) >= kMaximumSquaredStep &&
                      candidateTime - previousTime >= kMinimumTimeStep)) {
                    break;
                }
                t *= 0.5;
            }
            KTime time;
            time.SetSecondDouble(candidateTime);
            if (!AppendTriple(result, time, candidate)) {
                return Fail(kErrorLeftUnchanged);
            }
            ++inserted;
            std::copy(candidate, candidate + 3, previous);
            previousTime = candidateTime;
            // The reference is now the inserted key, so current is fitted to it again before the
            // loop measures what is left.
            continuous.Apply(current, previous);
        }
        if (!AppendTriple(result, source[0]->GetKey(m).GetTime(), current)) {
            return Fail(kErrorLeftUnchanged);
        }
        std::copy(current, current + 3, previous);
        previousTime = currentTime;
    }

    std::unique_ptr<KFCurveNode> clone(node->CloneTree(false, false, false, -1));
    if (clone == nullptr) {
        return Fail(kErrorLeftUnchanged);
    }
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* child = clone->Find(names[c]);
        if (child == nullptr) {
            return Fail(kErrorLeftUnchanged);
        }
        child->SetCurve(result[c], true);
        // If a later child is missing, the curves already handed over go with the clone and the
        // rest with the owner.
        made[c] = nullptr;  // now the clone's
    }
    node->ReplaceKeys(clone.get(), GetStartTime(), GetStopTime(), false, true);
    return true;
}
