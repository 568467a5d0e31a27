// KFCurveNode::EvaluateQuaternionRotation: a rotation node interpolated between two keys of its X
// curve as a quaternion curve.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KRotationOrder.h"
#include "foundation/KMath.h"

#include <cmath>

namespace {

// Evaluates a rotation by finding the X segment around the time and turning the rotations at its
// two keys and their neighbours into quaternions relative to the first key. These are blended
// linearly or along a cubic Bezier, and the base rotation is then multiplied back in and the
// result read out as three angles. X alone decides the segment, the interpolation and the tangent
// mode; Y and Z supply angles, and also tangent data where they have a key at the same time.
// Whenever there is no such segment, or quaternion interpolation is off, the channels are
// evaluated separately instead.
constexpr double kZeroAngles[3] = {0.0, 0.0, 0.0};

using Quaternion = double[4];
using Matrix = double[4][4];

double Dot4(const double a[4], const double b[4])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Keeps `q` on the side of `reference`, so that blends take the short way.
void SameHemisphere(double q[4], const double reference[4])
{
    if (Dot4(q, reference) < 0.0) {
        KQuaternionScale(q, q, -1.0);
    }
}

// (b - a) per second over `seconds`; undivided when no time passes.
void DifferencePerSecond(double result[4], const double a[4], const double b[4], double seconds)
{
    for (int n = 0; n < 4; ++n) {
        result[n] = b[n] - a[n];
        if (seconds > 0.0) {
            result[n] /= seconds;
        }
    }
}

// Each component is read before it is written, so `result` may be the same array as `a` or `b`;
// the de Casteljau steps rely on this.
void Lerp4(double result[4], const double a[4], const double b[4], double u)
{
    for (int n = 0; n < 4; ++n) {
        result[n] = (1.0 - u) * a[n] + u * b[n];
    }
}

// Does `curve` have a key at `index` whose time is `time`?
bool HasKeyAt(const KFCurve* curve, int index, KTime time)
{
    // The range test comes before GetKey, so an index of -1 or one past the end simply answers no.
    // Times must match exactly.
    return curve != nullptr && index >= 0 && index < curve->GetKeyCount() && curve->GetKey(index).GetTime() == time;
}

double Seconds(KTime later, KTime earlier)
{
    return (later - earlier).GetSecondDouble();
}

// One side of a channel curve at the key index found for the evaluation time.
struct ChannelKeys {
    KFCurve* m_curve = nullptr;
    // Both indices stay -1 when there is no curve, which HasKeyAt rejects.
    int m_lo = -1;
    int m_hi = -1;

    void Find(KFCurve* curve, KTime time)
    {
        m_curve = curve;
        if (curve == nullptr) {
            return;
        }
        int hint = 0;
        const double index = curve->FindKeyIndexExtrapolated(time, &hint);
        // A position of 2.4 gives keys 2 and 3; exactly on key 2 both indices are 2.
        m_lo = static_cast<int>(std::floor(index));
        m_hi = static_cast<int>(std::ceil(index));
    }
    float EvaluateAt(KTime time) const
    {
        return m_curve != nullptr ? m_curve->Evaluate(time) : 0.0f;
    }
};

}  // namespace

// `values` needs room for three doubles, and the quaternion path returns the position just after
// them. A null `hint` is replaced by a local one.
double* KFCurveNode::EvaluateQuaternionRotation(double* values, KTime time, int* hint, bool useCache)
{
    int localHint = 0;
    if (hint == nullptr) {
        hint = &localHint;
    }
    KFCurveNode* xNode = Get(0);
    KFCurveNode* yNode = Get(1);
    KFCurveNode* zNode = Get(2);
    KFCurve* xCurve = xNode != nullptr ? xNode->GetCurve() : nullptr;
    auto byChannel = [&]() { return EvaluateChildrenInto(values, 3, kZeroAngles, time, hint, useCache); };
    // A null X node has already led to a null `xCurve`, so past this test all three children
    // exist. Y and Z may still lack curves.
    if (yNode == nullptr || zNode == nullptr || xCurve == nullptr || xCurve->GetKeyCount() < 2) {
        return byChannel();
    }

    // The segment of X around the time, and where Y and Z stand.
    const double fx = xCurve->FindKeyIndexExtrapolated(time, hint);
    const int lo = static_cast<int>(std::floor(fx));
    const int hi = static_cast<int>(std::ceil(fx));
    const int keyCount = xCurve->GetKeyCount();
    // Exactly on a key there is nothing to blend, and outside the keys there is no segment.
    if (lo == hi || lo < 0 || hi >= keyCount || !m_quaternionInterpolation) {
        return byChannel();
    }
    ChannelKeys yKeys;
    ChannelKeys zKeys;
    yKeys.Find(yNode->GetCurve(), time);
    zKeys.Find(zNode->GetCurve(), time);

    // Four rotations around the segment; missing neighbours are made up from the segment itself.
    const bool hasPrevious = lo - 1 >= 0;
    const bool hasNext = hi + 1 < keyCount;
    const KTime t1 = xCurve->GetKey(lo).GetTime();
    const KTime t2 = xCurve->GetKey(hi).GetTime();
    // With keys at 10 and 14 and no neighbours, the made-up times are 6 and 18, so the outer spans
    // are as long as the segment.
    const KTime t0 = hasPrevious ? xCurve->GetKey(lo - 1).GetTime() : t1 - (t2 - t1);
    const KTime t3 = hasNext ? xCurve->GetKey(hi + 1).GetTime() : t2 + (t2 - t1);
    const KTime times[4] = {t0, t1, t2, t3};
    const int startKeys[4] = {lo - 1, lo, hi, hi + 1};
    Matrix m[4];
    for (int n = 0; n < 4; ++n) {
        double angles[3];
        // The key before the first would be -1, so the search starts from 0 instead.
        int keyHint = startKeys[n] < 0 ? 0 : startKeys[n];
        for (int c = 0; c < 3; ++c) {
            KFCurve* curve = Get(c)->GetCurve();
            angles[c] = curve != nullptr ? curve->Evaluate(times[n], &keyHint) : 0.0;
        }
        KMatrixSetIdentity(m[n]);
        detail::StoredAnglesToMatrix(m[n], angles, m_rotationOrder);
    }
    // Everything relative to the rotation at key lo.
    Matrix base;
    KMatrixSetIdentity(base);
    // The base is a copy because the loop below turns m[1] itself into the identity while later
    // matrices still need the original.
    KMatrixMultiply3x3(base, base, m[1]);
    for (Matrix& rotation : m) {
        KMatrixMultiply3x3ByTranspose(rotation, base, rotation);
    }
    // If the segment turns by 30 degrees, the missing previous rotation becomes -30 and the
    // missing next one 60, continuing the same turn. This must follow the change to relative
    // rotations, since it takes m[2] as the step from the identity.
    if (!hasPrevious) {
        KMatrixTranspose3x3(m[0], m[2]);
    }
    if (!hasNext) {
        KMatrixMultiply3x3(m[3], m[2], m[2]);
    }
    Quaternion q[4];
    for (int n = 0; n < 4; ++n) {
        KMatrixToQuaternion(q[n], m[n]);
    }
    // q and -q are the same rotation, so signs can be flipped freely. The order matters: each
    // quaternion is compared with a predecessor whose sign is already settled.
    SameHemisphere(q[1], q[0]);
    SameHemisphere(q[2], q[1]);
    SameHemisphere(q[3], q[2]);
    const double u = fx - lo;

    // A rotation made of the control values of the three channels, relative to the base.
    auto controlQuaternion = [&](double result[4], const double angles[3]) {
        Matrix control;
        KMatrixSetIdentity(control);
        detail::StoredAnglesToMatrix(control, angles, m_rotationOrder);
        // Control rotations lose the same base as the keys, so they can be blended with q[1] and
        // q[2].
        KMatrixMultiply3x3ByTranspose(control, base, control);
        KMatrixToQuaternion(result, control);
    };

    Quaternion result;
    const KFCurveKey& loKey = xCurve->GetKey(lo);
    // The key at the start of the segment chooses the interpolation; anything but cubic is blended
    // linearly.
    if (loKey.GetInterpolation() == KFCurveKey::kInterpolationCubic) {
        const double segment = Seconds(t2, t1);
        Quaternion d01;
        Quaternion d12;
        Quaternion d23;
        DifferencePerSecond(d01, q[0], q[1], Seconds(t1, t0));
        DifferencePerSecond(d12, q[1], q[2], segment);
        DifferencePerSecond(d23, q[2], q[3], Seconds(t3, t2));

        Quaternion c1;
        const unsigned int loMode = loKey.GetTangentMode();
        // TCB is tested by equality and first, the automatic tangent by its bit, and what remains
        // uses the stored control values.
        if (loMode == KFCurveKey::kTangentTcb) {
            const double tension = loKey.GetTCBValue(KFCurveKey::kTcbTension);
            const double continuity = loKey.GetTCBValue(KFCurveKey::kTcbContinuity);
            const double bias = loKey.GetTCBValue(KFCurveKey::kTcbBias);
            for (int n = 0; n < 4; ++n) {
                const double a = (1.0 - bias) * (1.0 - continuity) * d12[n];
                // With tension, continuity and bias all 0, the derivative is the mean of d01 and
                // d12. If no time separates the previous key, the outgoing term is used twice.
                const double p = t1 - t0 > KTime(0) ? (1.0 + bias) * (1.0 + continuity) * d01[n] : a;
                c1[n] = q[1][n] + segment / 3.0 * ((1.0 - tension) / 2.0 * (a + p));
            }
        } else if ((loMode & KFCurveKey::kTangentAuto) != 0) {
            double biases[4];
            biases[0] = xCurve->GetRightAuto(lo);
            const ChannelKeys* others[2] = {&yKeys, &zKeys};
            for (int c = 0; c < 2; ++c) {
                const ChannelKeys& keys = *others[c];
                // A Y or Z bias counts only when that curve has a key exactly at t1 that is not
                // its first; otherwise it is 0.
                biases[c + 1] = keys.m_lo > 0 && HasKeyAt(keys.m_curve, keys.m_lo, t1) ? keys.m_curve->GetRightAuto(keys.m_lo)
                                                                                      : 0.0;
            }
            // The fourth component has no channel of its own and takes the mean: biases 0.3, 0 and
            // 0 give 0.1.
            biases[3] = (biases[0] + biases[1] + biases[2]) / 3.0;
            for (int n = 0; n < 4; ++n) {
                c1[n] = q[1][n] + segment / 3.0 * detail::AutoBiasToRightDerivative(biases[n], d01[n], d12[n]);
            }
        } else {
            double angles[3];
            angles[0] = xCurve->GetRightControlValue(lo);
            const ChannelKeys* others[2] = {&yKeys, &zKeys};
            for (int c = 0; c < 2; ++c) {
                const ChannelKeys& keys = *others[c];
                // Without a key at t1, the channel is sampled where the control point lies, a
                // third of the way in: at 10 for a segment from 0 to 30.
                angles[c + 1] = HasKeyAt(keys.m_curve, keys.m_lo, t1) ? keys.m_curve->GetRightControlValue(keys.m_lo)
                                                                      : keys.EvaluateAt(t1 + (t2 - t1) / 3);
            }
            controlQuaternion(c1, angles);
        }

        Quaternion c2;
        const KFCurveKey& hiKey = xCurve->GetKey(hi);
        const unsigned int hiMode = hiKey.GetTangentMode();
        if (hiMode == KFCurveKey::kTangentTcb) {
            const double tension = hiKey.GetTCBValue(KFCurveKey::kTcbTension);
            const double continuity = hiKey.GetTCBValue(KFCurveKey::kTcbContinuity);
            const double bias = hiKey.GetTCBValue(KFCurveKey::kTcbBias);
            for (int n = 0; n < 4; ++n) {
                const double a = (1.0 - continuity) * (1.0 + bias) * d12[n];
                const double next = t3 - t2 > KTime(0) ? (1.0 - bias) * (1.0 + continuity) * d23[n] : a;
                // The control point lies before the key, so the derivative is subtracted here,
                // where c1 added it.
                c2[n] = q[2][n] - segment / 3.0 * ((1.0 - tension) / 2.0 * (a + next));
            }
        } else if ((hiMode & KFCurveKey::kTangentAuto) != 0) {
            double biases[4];
            biases[0] = xCurve->GetLeftAuto(hi);
            const ChannelKeys* others[2] = {&yKeys, &zKeys};
            for (int c = 0; c < 2; ++c) {
                const ChannelKeys& keys = *others[c];
                // The key must sit exactly at t2 and have another key after it for its left bias
                // to be used.
                const bool usable = keys.m_curve != nullptr && keys.m_hi < keys.m_curve->GetKeyCount() - 1 &&
                                    HasKeyAt(keys.m_curve, keys.m_hi, t2);
                biases[c + 1] = usable ? keys.m_curve->GetLeftAuto(keys.m_hi) : biases[0];
            }
            biases[3] = (biases[0] + biases[1] + biases[2]) / 3.0;
            for (int n = 0; n < 4; ++n) {
                c2[n] = q[2][n] - segment / 3.0 * detail::AutoBiasToLeftDerivative(biases[n], d12[n], d23[n]);
            }
        } else {
            double angles[3];
            angles[0] = xCurve->GetLeftControlValue(hi);
            const ChannelKeys* others[2] = {&yKeys, &zKeys};
            for (int c = 0; c < 2; ++c) {
                const ChannelKeys& keys = *others[c];
                // The fallback sample mirrors the one for c1, a third before the end: at 20 for a
                // segment from 0 to 30.
                angles[c + 1] = HasKeyAt(keys.m_curve, keys.m_hi, t2) ? keys.m_curve->GetLeftControlValue(keys.m_hi)
                                                                      : keys.EvaluateAt(t2 - (t2 - t1) / 3);
            }
            controlQuaternion(c2, angles);
        }

        // A cubic Bezier through the control points, by de Casteljau, left unnormalised.
        Quaternion p3;
        // Scaling by 1 copies q[2], so the sign of the end point can be flipped without touching
        // the original.
        KQuaternionScale(p3, q[2], 1.0);
        SameHemisphere(c1, q[1]);
        SameHemisphere(c2, c1);
        SameHemisphere(p3, c2);
        Quaternion a;
        Quaternion b;
        Quaternion c;
        Lerp4(a, q[1], c1, u);
        Lerp4(b, c1, c2, u);
        Lerp4(c, c2, p3, u);
        // `a` must be reduced before `b` is overwritten, as it needs the old `b`. At u = 0.5 the
        // four points end up weighted 1/8, 3/8, 3/8 and 1/8.
        Lerp4(a, a, b, u);
        Lerp4(b, b, c, u);
        Lerp4(result, a, b, u);
    } else {
        Lerp4(result, q[1], q[2], u);
    }

    Matrix rotation;
    KMatrixSetIdentity(rotation);
    KQuaternionToMatrix(rotation, result);
    // Undoes the earlier multiplication by the transposed base: a blend still at the identity
    // gives back the rotation at key lo.
    KMatrixMultiply3x3(rotation, base, rotation);
    detail::MatrixToStoredAngles(values, rotation, m_rotationOrder);

    if (useCache) {
        for (int c = 0; c < GetCount(); ++c) {
            KFCurveNode* child = m_children[c];
            // Held values are cleared for every child with a curve, even those beyond the first
            // three, whereas angles are stored only on the base layer.
            if (child->m_curve != nullptr) {
                child->m_curve->ClearHeldValue();
            }
            // The channels hold the interpolated angles; only single-valued channels can say so.
            if (m_layerId == 0 && c < 3 && child->GetValueCount() == 1) {
                child->StoreChannelCache(time, values[c]);
            }
        }
    }
    return values + 3;
}
