// Tests of KFCurve evaluation: each interpolation and tangent mode against values computed here
// independently, weighted segments, extrapolation with repetition and mirror, derivatives at a time.
#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Rounds to the nearest tick, so a decimal second that double cannot hold exactly still lands on
// the tick meant. Key times and query times both pass through here, so equal seconds give equal
// ticks and the exact comparisons at a key's own time hold.
KTime Sec(double seconds) {
    return KTime(static_cast<int64_t>(std::llround(seconds * KTime::kTicksPerSecond)));
}

// The two slopes belong to the segment that starts at this key: right is the slope leaving it,
// nextLeft the slope arriving at the key after it. A key's incoming slope is therefore passed with
// the key before it, and the default auto mode is used where the test wants the curve to work the
// slopes out.
void AddKey(KFCurve& curve, double seconds, float value, unsigned int interpolation,
            unsigned int mode = KFCurveKey::kTangentAuto, float right = 0.0f, float nextLeft = 0.0f) {
    KFCurveKey key;
    key.Set(Sec(seconds), value, interpolation, mode, right, nextLeft);
    curve.AddKey(Sec(seconds), key);
}

// Parameter s runs from 0, which gives p0, to 1, which gives p3. WeightedSegment uses it for time
// as well as for value.
double Bernstein(double p0, double p1, double p2, double p3, double s) {
    const double u = 1.0 - s;
    return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
}

// A cubic segment from (t0, v0) with outgoing slope d0 to (t1, v1) with incoming slope d1.
double Segment(double t0, double v0, double d0, double t1, double v1, double d1, double t) {
    // Control points a third of the way along make time linear in the parameter, so (t - t0) / dt
    // serves directly and nothing has to be solved. From (0, 1) with slope 2 to (2, 4) with slope
    // -3 the control values are 1, 2.333, 6 and 4.
    const double dt = t1 - t0;
    return Bernstein(v0, v0 + d0 * dt / 3, v1 - d1 * dt / 3, v1, (t - t0) / dt);
}

// Weighted: solve the time Bezier by bisection (it is monotonic for these weights).
double WeightedSegment(double t0, double v0, double d0, double w0, double t1, double v1, double d1, double w1,
                       double t) {
    const double dt = t1 - t0;
    // Time is scaled to 0..1, so the weights themselves place the inner time control points at w0
    // and 1 - w1.
    const double f = (t - t0) / dt;
    double lo = 0.0, hi = 1.0;
    // A hundred halvings take the interval down to the resolution of a double, so the parameter
    // adds no error that the tolerances would notice.
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (Bernstein(0, w0, 1 - w1, 1, mid) < f ? lo : hi) = mid;
    }
    // The parameter found on the time Bezier is used on the value Bezier. Each weight scales its
    // handle in value as it did in time, which keeps the end slopes at d0 and d1; with both
    // weights at 1/3 this is Segment again.
    return Bernstein(v0, v0 + d0 * dt * w0, v1 - d1 * dt * w1, v1, 0.5 * (lo + hi));
}

TEST(KFCurveEvaluate, DefaultSingleKeyAndSimpleSegments) {
    KFCurve curve;
    curve.SetValue(3.5f);
    // Without keys the curve answers the value given to SetValue at every time asked here,
    // infinity included.
    EXPECT_EQ(3.5f, curve.Evaluate(Sec(-100)));
    EXPECT_EQ(3.5f, curve.Evaluate(KTime::PlusInfinity()));

    AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationCubic);
    // One key has no span to repeat and no slope to follow, so each mode, known or not, must give
    // the key's value even with an unlimited count.
    for (int mode = 0; mode <= 5; ++mode) {
        curve.SetPreExtrapolation(mode);
        curve.SetPostExtrapolation(mode);
        curve.SetPreExtrapolationCount(-1);
        curve.SetPostExtrapolationCount(-1);
        EXPECT_EQ(0.0f, curve.Evaluate(Sec(-7))) << mode;
        EXPECT_EQ(0.0f, curve.Evaluate(Sec(7))) << mode;
    }
    AddKey(curve, 1, 10.0f, KFCurveKey::kInterpolationCubic);
    EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(Sec(0.5)));  // auto tangents: both slopes 10

    KFCurve steps;
    AddKey(steps, 0, 1.0f, KFCurveKey::kInterpolationConstant, KFCurveKey::kConstantNext);
    AddKey(steps, 1, 7.0f, KFCurveKey::kInterpolationConstant, KFCurveKey::kConstantStandard);
    AddKey(steps, 2, 3.0f, KFCurveKey::kInterpolationLinear, 0);
    AddKey(steps, 4, 5.0f, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_EQ(1.0f, steps.Evaluate(Sec(0)));  // the key's own time: its own value
    // A constant segment of the next kind jumps to the following key's value as soon as time
    // leaves the key: 1 at 0 s, already 7 a millisecond later.
    EXPECT_EQ(7.0f, steps.Evaluate(Sec(0.001)));
    EXPECT_EQ(7.0f, steps.Evaluate(Sec(0.999)));
    EXPECT_EQ(7.0f, steps.Evaluate(Sec(1.5)));  // standard: holds
    EXPECT_EQ(3.0f, steps.Evaluate(Sec(2)));
    // Linear from 3 at 2 s to 5 at 4 s: a quarter of the way gives 3.5, three quarters give 4.5.
    EXPECT_FLOAT_EQ(3.5f, steps.Evaluate(Sec(2.5)));
    EXPECT_FLOAT_EQ(4.5f, steps.Evaluate(Sec(3.5)));
}

TEST(KFCurveEvaluate, CubicModesAgainstIndependentValues) {
    // User tangents.
    KFCurve user;
    AddKey(user, 0, 1.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 2.0f, -3.0f);
    AddKey(user, 2, 4.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, -3.0f, 0.0f);
    // Auto tangents with biases; slopes around key 1: 3 in, -1 out.
    KFCurve automatic;
    AddKey(automatic, 0, 0.0f, KFCurveKey::kInterpolationCubic);
    AddKey(automatic, 1, 3.0f, KFCurveKey::kInterpolationCubic);
    AddKey(automatic, 3, 1.0f, KFCurveKey::kInterpolationCubic);
    // Only the side leaving key 1 gets the bias. The side arriving there keeps the plain mean of
    // the two slopes, 0.5 * (3 - 1) = 1, which is the 1.0 expected in the first segment below.
    automatic.SetRightAuto(1, 50.0f);
    // Tcb: Catmull-Rom in the middle.
    KFCurve tcb;
    KFCurveKey key;
    for (auto [seconds, value] : {std::pair<double, float>{0, 0.0f}, {1, 3.0f}, {3, 1.0f}}) {
        key.SetTCB(Sec(seconds), value);
        tcb.AddKey(Sec(seconds), key);
    }
    // Steps of 0.125 are exact in binary, so the loop hits the keys at 1, 2 and 3 exactly and the
    // last pass is at t = 3.
    for (double t = 0.0; t <= 3.0; t += 0.125) {
        // The user curve ends at 2 s; past it the curve extrapolates and the segment formula no
        // longer applies.
        if (t <= 2.0) {
            EXPECT_NEAR(Segment(0, 1, 2, 2, 4, -3, t), user.Evaluate(Sec(t)), 2e-5) << t;
        }
        // Comes to 0.5 * (1.5 - 1.5) = 0: with this bias the curve leaves key 1 flat although it
        // arrives with slope 1, so the tangent is broken there.
        const double rightOf1 = 0.5 * (0.5 * 3 + 1.5 * -1);  // bias 50
        const double auto0 = 3.0, auto2 = -1.0;  // end keys take their one slope
        // The plain mean of both slopes, 1, although the intervals beside key 1 last 1 s and 2 s:
        // their lengths do not weigh in.
        const double tcbMiddle = 0.5 * (3 + -1);
        if (t <= 1.0) {
            EXPECT_NEAR(Segment(0, 0, auto0, 1, 3, 1.0, t), automatic.Evaluate(Sec(t)), 2e-5) << t;
            EXPECT_NEAR(Segment(0, 0, 3.0, 1, 3, tcbMiddle, t), tcb.Evaluate(Sec(t)), 2e-5) << t;
        } else {
            EXPECT_NEAR(Segment(1, 3, rightOf1, 3, 1, auto2, t), automatic.Evaluate(Sec(t)), 2e-5) << t;
            EXPECT_NEAR(Segment(1, 3, tcbMiddle, 3, 1, -1.0, t), tcb.Evaluate(Sec(t)), 2e-5) << t;
        }
    }
}

TEST(KFCurveEvaluate, WeightedSegments) {
    KFCurve curve;
    AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.5f, 0.5f);
    AddKey(curve, 2, 2.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 0.5f, 0.0f);
    // Weights are set once both keys exist, since one segment takes its right weight from its
    // first key and its left weight from its second.
    curve.SetRightWeight(0, 0.2f);
    curve.SetLeftWeight(1, 0.5f);
    // Read back from the curve, so the expected values use the weights as it holds them, with any
    // rounding it applied.
    const double w0 = curve.GetRightWeight(0), w1 = curve.GetLeftWeight(1);
    for (double t = 0.0; t <= 2.0; t += 0.1) {
        EXPECT_NEAR(WeightedSegment(0, 0, 1.5, w0, 2, 2, 0.5, w1, t), curve.Evaluate(Sec(t)), 1e-4) << t;
    }

    // Weights of 1/3 give the unweighted segment.
    curve.SetRightWeight(0, 1.0f / 3.0f);
    curve.SetLeftWeight(1, 1.0f / 3.0f);
    for (double t = 0.0; t <= 2.0; t += 0.25) {
        EXPECT_NEAR(Segment(0, 0, 1.5, 2, 2, 0.5, t), curve.Evaluate(Sec(t)), 1e-3) << t;
    }

    // Extreme weights: the solver stays bounded and the value stays between the keys.
    KFCurve extreme;
    AddKey(extreme, 0, 0.0f, KFCurveKey::kInterpolationCubic);
    AddKey(extreme, 1, 1.0f, KFCurveKey::kInterpolationCubic);
    // With both slopes at 1 over one second, time and value share the control points 0, 0.99, 0.01
    // and 1. Time nearly stalls in the middle, where its derivative is 0.75 * 0.02 = 0.015, and a
    // solver that divides by it could leap out of the segment.
    extreme.SetRightWeight(0, 0.99f);
    extreme.SetLeftWeight(1, 0.99f);
    for (double t = 0.0; t <= 1.0; t += 0.01) {
        const float value = extreme.Evaluate(Sec(t));
        EXPECT_GE(value, 0.0f) << t;
        EXPECT_LE(value, 1.0f) << t;
    }
}

// One row of the table: the settings on both sides, the time in seconds and the value expected
// there.
struct ExtrapolationCase {
    int preMode, preCount, postMode, postCount;
    double time;
    float expected;
};

TEST(KFCurveExtrapolate, ModesCountsAndLimits) {
    // The curve runs from (0, 0) to (2, 2), so inside the keys value equals time and an expected
    // value reads as the folded time. Repetition at -41.5 adds 21 spans of 2 s and gives 0.5. Keep
    // slope stops after count spans: with count 1 after the end 2 + 2 = 4, with count 2 before the
    // start -4. In each row but those with unknown modes, the side not under test is constant.
    const ExtrapolationCase cases[] = {
        {2, -1, 1, 0, -0.5, 1.5f},   // repetition: like 1.5 s
        {2, -1, 1, 0, -2.0, 2.0f},   // a whole span back: like the last key
        {2, -1, 1, 0, -41.5, 0.5f},
        {2, -7, 1, 0, -41.5, 0.5f},  // any negative count is unlimited
        {2, 1, 1, 0, -1.5, 0.5f},
        {2, 1, 1, 0, -2.5, 0.0f},    // beyond one repetition: the first key
        {2, 0, 1, 0, -0.5, 0.0f},    // count 0: constant
        {3, -1, 1, 0, -0.5, 0.5f},   // mirror: reversed
        {3, -1, 1, 0, -2.5, 1.5f},   // second copy: forward again
        {3, -1, 1, 0, -4.5, 0.5f},
        {0, 5, 1, 0, -1.0, 0.0f},    // unknown mode: the end key
        {9, 5, 9, 5, 3.0, 2.0f},
        {1, 0, 2, 1, 3.0, 1.0f},     // post repetition: folds to 1 s
        {1, 0, 2, 1, 4.0, 2.0f},     // at the limit: the last key
        {1, 0, 2, 1, 5.0, 2.0f},
        {1, 0, 2, -1, 100.5, 0.5f},
        {1, 0, 3, -1, 3.0, 1.0f},    // post mirror: backward first
        {1, 0, 3, -1, 2.5, 1.5f},
        {1, 0, 3, -1, 4.5, 0.5f},    // then forward
        {1, 0, 3, 2, 7.0, 2.0f},
        {1, 0, 4, 1, 3.0, 3.0f},     // keep slope, slope 1
        {1, 0, 4, 1, 10.0, 4.0f},    // stops after one span
        {4, -1, 1, 0, -3.0, -3.0f},
        {4, 2, 1, 0, -30.0, -4.0f},
    };
    for (const ExtrapolationCase& c : cases) {
        KFCurve curve;
        AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationLinear, 0);
        AddKey(curve, 2, 2.0f, KFCurveKey::kInterpolationLinear, 0);
        curve.SetPreExtrapolation(c.preMode);
        curve.SetPreExtrapolationCount(c.preCount);
        curve.SetPostExtrapolation(c.postMode);
        curve.SetPostExtrapolationCount(c.postCount);
        EXPECT_NEAR(c.expected, curve.Evaluate(Sec(c.time)), 1e-5)
            << "pre " << c.preMode << "/" << c.preCount << " post " << c.postMode << "/" << c.postCount << " at "
            << c.time;
    }
}

TEST(KFCurveExtrapolate, ExtremeTimesAndCounts) {
    for (int mode = 1; mode <= 4; ++mode) {
        for (int count : {-1, 0, 1, INT32_MAX}) {
            KFCurve curve;
            AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationLinear, 0);
            AddKey(curve, 2, 2.0f, KFCurveKey::kInterpolationLinear, 0);
            curve.SetPreExtrapolation(mode);
            curve.SetPreExtrapolationCount(count);
            curve.SetPostExtrapolation(mode);
            curve.SetPostExtrapolationCount(count);
            // INT64_MIN has no positive counterpart in 64 bits, so negating it, or subtracting a
            // key time from it, would overflow unless the curve guards against that. Together with
            // a count of INT32_MAX this probes the limits of the tick arithmetic.
            for (KTime time : {KTime::PlusInfinity(), KTime::MinusInfinity(), KTime(INT64_MIN)}) {
                const float value = curve.Evaluate(time);
                // Repetition, mirror and constant stay between the key values. Keep slope may run
                // far beyond them, so there only NaN is ruled out.
                if (mode != 4) {
                    EXPECT_GE(value, 0.0f);
                    EXPECT_LE(value, 2.0f);
                } else {
                    EXPECT_FALSE(std::isnan(value));
                }
            }
        }
    }
    // The folded index never leaves the keys.
    KFCurve curve;
    // Keys at 1 s and 3 s keep time and index apart. The mirrored copies meet at 1, -1 and -3 s,
    // so the times below fall on those joints as well as between them; 0 s folds to 2 s, which is
    // index 0.5.
    AddKey(curve, 1, 0.0f, KFCurveKey::kInterpolationLinear, 0);
    AddKey(curve, 3, 2.0f, KFCurveKey::kInterpolationLinear, 0);
    curve.SetPreExtrapolation(KFCurve::kExtrapolationMirror);
    curve.SetPreExtrapolationCount(-1);
    for (double t : {-100.0, -3.0, -1.0, 0.0, 0.5}) {
        const double index = curve.FindKeyIndexExtrapolated(Sec(t));
        EXPECT_GE(index, 0.0);
        EXPECT_LE(index, 1.0);
    }
    // Without keys there is no index to fold to, and -1 says so.
    EXPECT_EQ(-1.0, KFCurve().FindKeyIndexExtrapolated(Sec(1)));
}

TEST(KFCurveEvaluate, EvaluateIndexClampsOutsideTheKeys) {
    KFCurve curve;
    AddKey(curve, 0, 1.0f, KFCurveKey::kInterpolationLinear, 0);
    AddKey(curve, 1, 3.0f, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_EQ(1.0f, curve.EvaluateIndex(-0.5));
    EXPECT_EQ(3.0f, curve.EvaluateIndex(1.5));
    // NaN fails every ordered comparison, so a clamp made of plain less-than tests could let it
    // through; the answer must be the first key's value.
    EXPECT_EQ(1.0f, curve.EvaluateIndex(std::nan("")));
    EXPECT_FLOAT_EQ(2.0f, curve.EvaluateIndex(0.5));
}

TEST(KFCurveDerivativeAt, SidesAndSegments) {
    KFCurve curve;
    // The segments are cubic from slope 2 to slope -1, then linear with slope (5 - 4) / 1 = 1,
    // then constant.
    AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 2.0f, -1.0f);
    AddKey(curve, 2, 4.0f, KFCurveKey::kInterpolationLinear, KFCurveKey::kTangentUser, -1.0f, 0.0f);
    AddKey(curve, 3, 5.0f, KFCurveKey::kInterpolationConstant, 0);
    AddKey(curve, 4, 0.0f, KFCurveKey::kInterpolationLinear, 0);

    EXPECT_EQ(0.0f, curve.GetLeftDerivativeAt(Sec(-1)));
    EXPECT_EQ(0.0f, curve.GetRightDerivativeAt(Sec(-1)));
    EXPECT_EQ(0.0f, curve.GetRightDerivativeAt(Sec(5)));
    EXPECT_FLOAT_EQ(2.0f, curve.GetRightDerivativeAt(Sec(0)));
    // At a key the two sides differ: the left one reads the slope arriving from the cubic, the
    // right one the linear segment that follows. The right slope of -1 stored in that key plays no
    // part, because its segment is linear.
    EXPECT_FLOAT_EQ(-1.0f, curve.GetLeftDerivativeAt(Sec(2)));
    EXPECT_FLOAT_EQ(1.0f, curve.GetRightDerivativeAt(Sec(2)));
    EXPECT_FLOAT_EQ(1.0f, curve.GetLeftDerivativeAt(Sec(2.5)));  // linear
    EXPECT_EQ(0.0f, curve.GetLeftDerivativeAt(Sec(3.5)));        // constant
    for (double t : {0.3, 1.0, 1.7}) {
        const double h = 1e-6;
        // A central difference over the double formula, not over the curve: Evaluate returns a
        // float, and across 2e-6 s its rounding would swamp the difference. At 1 s the slope is
        // 2.75.
        const double numeric = (Segment(0, 0, 2, 2, 4, -1, t + h) - Segment(0, 0, 2, 2, 4, -1, t - h)) / (2 * h);
        EXPECT_NEAR(numeric, curve.GetLeftDerivativeAt(Sec(t)), 1e-4) << t;
        EXPECT_NEAR(numeric, curve.GetRightDerivativeAt(Sec(t)), 1e-4) << t;
    }
    KFCurve single;
    AddKey(single, 0, 1.0f, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_EQ(0.0f, single.GetLeftDerivativeAt(Sec(0)));
}

}  // namespace
