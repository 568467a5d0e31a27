// Tests of KFCurve tangents: derivatives per mode, auto biases and their inverse, Tcb, weights,
// aux values, saved sides and control values.
#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KTime Sec(double seconds) {
    return KTime(static_cast<int64_t>(std::llround(seconds * KTime::kTicksPerSecond)));
}

void AddAuto(KFCurve& curve, double seconds, float value) {
    KFCurveKey key;
    key.Set(Sec(seconds), value);  // the standard cubic Auto key, biases 0
    curve.AddKey(Sec(seconds), key);
}

void AddKey(KFCurve& curve, double seconds, float value, unsigned int interpolation, unsigned int mode,
            float right = 0.0f, float nextLeft = 0.0f) {
    KFCurveKey key;
    key.Set(Sec(seconds), value, interpolation, mode, right, nextLeft);
    curve.AddKey(Sec(seconds), key);
}

TEST(KFCurveAuto, BiasPicksBlendsAndExtrapolatesSlopes) {
    KFCurve curve;
    AddAuto(curve, 0, 0.0f);
    AddAuto(curve, 1, 1.0f);
    AddAuto(curve, 2, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, curve.GetLeftDerivative(1));
    EXPECT_FLOAT_EQ(0.0f, curve.GetRightDerivative(1));
    EXPECT_FLOAT_EQ(1.0f, curve.GetLeftDerivative(0));   // end keys: the one slope there is
    EXPECT_FLOAT_EQ(-1.0f, curve.GetRightDerivative(2));
    EXPECT_TRUE(curve.IsDefaultAutoKey(1));

    curve.SetLeftAuto(1, 100.0f);
    EXPECT_FLOAT_EQ(1.0f, curve.GetLeftDerivative(1));  // the previous slope
    EXPECT_FLOAT_EQ(100.0f, curve.GetLeftAuto(1));
    EXPECT_FALSE(curve.IsDefaultAutoKey(1));
    curve.SetLeftAuto(1, -100.0f);
    EXPECT_FLOAT_EQ(-1.0f, curve.GetLeftDerivative(1));
    curve.SetRightAuto(1, 100.0f);
    EXPECT_FLOAT_EQ(-1.0f, curve.GetRightDerivative(1));  // the next slope
    curve.SetRightAuto(1, 500.0f);
    EXPECT_FLOAT_EQ(-5.0f, curve.GetRightDerivative(1));  // 3 n - 2 p

    // Setting a derivative on an Auto side stores the bias that gives it back.
    curve.SetRightDerivative(1, 0.5f);
    EXPECT_NEAR(0.5f, curve.GetRightDerivative(1), 1e-5);
    EXPECT_NEAR(-50.0f, curve.GetRightAuto(1), 1e-3);
}

TEST(KFCurveAuto, ConversionsAndTheirInverse) {
    KFCurve curve;  // key 1 has p = 1, n = 0
    AddAuto(curve, 0, 0.0f);
    AddAuto(curve, 1, 1.0f);
    AddAuto(curve, 2, 1.0f);
    EXPECT_NEAR(43.5, curve.AutoToLeftDerivative(600.0f, 1), 1e-4);
    EXPECT_NEAR(600.0, curve.LeftDerivativeToAuto(43.5f, 1), 1e-2);

    // Round trips over the linear middle and both quadratic continuations, for both orders of
    // the neighbouring slopes.
    KFCurve rising;  // key 1 has p = 0.5, n = 2
    AddAuto(rising, 0, 0.0f);
    AddAuto(rising, 2, 1.0f);
    AddAuto(rising, 2.5, 2.0f);
    for (KFCurve* c : {&curve, &rising}) {
        for (float bias : {-900.0f, -600.0f, -500.0f, -250.0f, -100.0f, 0.0f, 42.0f, 100.0f, 500.0f, 700.0f, 1200.0f}) {
            const float left = c->AutoToLeftDerivative(bias, 1);
            const float right = c->AutoToRightDerivative(bias, 1);
            EXPECT_NEAR(bias, c->LeftDerivativeToAuto(left, 1), 0.05) << bias;
            EXPECT_NEAR(bias, c->RightDerivativeToAuto(right, 1), 0.05) << bias;
        }
    }

    // Equal slopes: the blend is flat, only the quadratic parts tell biases apart.
    KFCurve straight;
    AddAuto(straight, 0, 0.0f);
    AddAuto(straight, 1, 1.0f);
    AddAuto(straight, 2, 2.0f);
    EXPECT_EQ(0.0f, straight.LeftDerivativeToAuto(1.0f, 1));
    EXPECT_NEAR(-700.0, straight.LeftDerivativeToAuto(straight.AutoToLeftDerivative(-700.0f, 1), 1), 0.05);
    EXPECT_NEAR(800.0, straight.RightDerivativeToAuto(straight.AutoToRightDerivative(800.0f, 1), 1), 0.05);
    EXPECT_NEAR(1.0, straight.AutoToLeftDerivative(300.0f, 1), 1e-6);

    KFCurve empty;
    EXPECT_EQ(0.0f, empty.AutoToLeftDerivative(50.0f, 0));
    EXPECT_EQ(0.0f, empty.LeftDerivativeToAuto(50.0f, 0));
}

TEST(KFCurveTangentModes, SingleKeyAndOutOfRange) {
    KFCurve curve;
    AddKey(curve, 1, 5.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 3.0f, 4.0f);
    EXPECT_EQ(0.0f, curve.GetLeftDerivative(0));
    EXPECT_EQ(0.0f, curve.GetRightDerivative(0));
    EXPECT_EQ(0.0f, curve.GetLeftDerivative(1));
    EXPECT_EQ(0.0f, curve.GetRightDerivative(-1));
    EXPECT_EQ(0.0f, curve.GetLeftAuto(3));
}

TEST(KFCurveTangentModes, TcbTangents) {
    KFCurve curve;  // slopes: 2 into key 1, 0.5 out of it
    KFCurveKey key;
    const float t = 0.25f, c = -0.5f, b = 0.4f;
    for (auto [seconds, value] : {std::pair<double, float>{0, 0.0f}, {1, 2.0f}, {3, 3.0f}}) {
        key.SetTCB(Sec(seconds), value, t, c, b);
        curve.AddKey(Sec(seconds), key);
    }
    const double p = 2.0, n = 0.5;
    EXPECT_NEAR(0.5 * (1 - t) * ((1 + c) * (1 - b) * n + (1 - c) * (1 + b) * p), curve.GetLeftDerivative(1), 1e-5);
    EXPECT_NEAR(0.5 * (1 - t) * ((1 - c) * (1 - b) * n + (1 + c) * (1 + b) * p), curve.GetRightDerivative(1), 1e-5);
    // End keys use their single slope without the half.
    EXPECT_NEAR((1 - t) * (1 - c) * (1 - b) * 2.0, curve.GetRightDerivative(0), 1e-5);
    EXPECT_NEAR((1 - t) * (1 - c) * (1 + b) * 0.5, curve.GetLeftDerivative(2), 1e-5);

    // Tension, continuity and bias 0: Catmull-Rom, the mean of the slopes.
    KFCurve plain;
    for (auto [seconds, value] : {std::pair<double, float>{0, 0.0f}, {1, 2.0f}, {3, 3.0f}}) {
        key.SetTCB(Sec(seconds), value);
        plain.AddKey(Sec(seconds), key);
    }
    EXPECT_NEAR(1.25, plain.GetLeftDerivative(1), 1e-6);
    EXPECT_NEAR(1.25, plain.GetRightDerivative(1), 1e-6);

    // Weight writes leave the bias that overlays the weights alone.
    plain.SetRightWeight(1, 0.5f);
    plain.SetLeftWeight(2, 0.5f);
    EXPECT_FALSE(plain.IsRightWeighted(1));
    plain.GetKey(1).SetTCBValue(KFCurveKey::kTcbBias, 0.3f);
    plain.RemoveKey(2);
    EXPECT_EQ(0.3f, plain.GetKey(1).GetTCBValue(KFCurveKey::kTcbBias));
}

TEST(KFCurveTangentModes, UserBreakLinearConstant) {
    KFCurve curve;
    AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.0f, 2.0f);
    AddKey(curve, 1, 1.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 2.0f, 3.0f);
    AddKey(curve, 2, 2.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUserBreak, 4.0f, 0.0f);
    AddKey(curve, 3, 0.0f, KFCurveKey::kInterpolationLinear, 0);
    AddKey(curve, 5, 4.0f, KFCurveKey::kInterpolationConstant, 0);
    AddKey(curve, 6, 9.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentBreak);
    struct Case {
        int index;
        float left;
        float right;
    };
    const Case cases[] = {
        {1, 2.0f, 2.0f},  // User: stored sides
        {2, 3.0f, 4.0f},  // User break: a corner
        {3, 0.0f, 2.0f},  // linear: the left side from the User key before, the right its slope
        {4, 2.0f, 0.0f},  // after a linear key: that slope; constant: flat
        {5, 0.0f, 0.0f},  // after a constant key: flat; the last key mirrors its left
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.left, curve.GetLeftDerivative(c.index)) << c.index;
        EXPECT_FLOAT_EQ(c.right, curve.GetRightDerivative(c.index)) << c.index;
    }

    curve.SetLeftDerivative(1, 7.0f);  // a User tangent is continuous
    EXPECT_FLOAT_EQ(7.0f, curve.GetLeftDerivative(1));
    EXPECT_FLOAT_EQ(7.0f, curve.GetRightDerivative(1));
    curve.SetLeftDerivative(2, 5.0f);  // a User break tangent is not
    EXPECT_FLOAT_EQ(5.0f, curve.GetLeftDerivative(2));
    EXPECT_FLOAT_EQ(4.0f, curve.GetRightDerivative(2));

    // Control values: a third of the segment along the tangent; flat after a constant key.
    EXPECT_FLOAT_EQ(1.0f + 7.0f / 3.0f, curve.GetRightControlValue(1));
    EXPECT_FLOAT_EQ(1.0f - 7.0f / 3.0f, curve.GetLeftControlValue(1));
    EXPECT_FLOAT_EQ(4.0f, curve.GetRightControlValue(4));
    EXPECT_FLOAT_EQ(9.0f, curve.GetLeftControlValue(5));
    EXPECT_FLOAT_EQ(9.0f, curve.GetRightControlValue(5));
    EXPECT_FLOAT_EQ(0.0f, curve.GetLeftControlValue(0));
    EXPECT_FLOAT_EQ(0.0f, curve.GetRightControlValue(6));

    KFCurve breaking;  // Break alone holds no derivative
    AddAuto(breaking, 0, 0.0f);
    AddKey(breaking, 1, 1.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentBreak, 5.0f, 5.0f);
    AddAuto(breaking, 2, 0.0f);
    EXPECT_EQ(0.0f, breaking.GetLeftDerivative(1));
    EXPECT_EQ(0.0f, breaking.GetRightDerivative(1));
}

TEST(KFCurveWeights, WeightsAuxAndSavedSides) {
    KFCurve curve;
    AddKey(curve, 0, 0.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.0f, 1.0f);
    AddKey(curve, 1, 1.0f, KFCurveKey::kInterpolationLinear, 0);
    AddKey(curve, 2, 2.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.0f, 1.0f);
    AddKey(curve, 3, 3.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.0f, 1.0f);

    EXPECT_FLOAT_EQ(1.0f / 3.0f, curve.GetRightWeight(0));
    curve.SetRightWeight(0, 0.5f);
    EXPECT_TRUE(curve.IsRightWeighted(0));
    EXPECT_NEAR(0.5, curve.GetRightWeight(0), 1e-4);
    curve.SetLeftWeight(1, 2.0f);  // clamped
    EXPECT_TRUE(curve.IsLeftWeighted(1));
    EXPECT_NEAR(0.99, curve.GetLeftWeight(1), 1e-4);
    curve.SetRightWeighted(0, false);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, curve.GetRightWeight(0));

    // Key 1 is linear: nothing is stored, yet the change is notified.
    const int counter = curve.GetUpdateCounter();
    curve.SetLeftWeight(2, 0.5f);
    EXPECT_FALSE(curve.IsLeftWeighted(2));
    EXPECT_GT(curve.GetUpdateCounter(), counter);
    curve.SetRightWeight(3, 0.5f);  // the last key has no right segment
    EXPECT_FALSE(curve.IsRightWeighted(3));

    EXPECT_EQ(0.0f, curve.GetRightAux(2));
    curve.SetRightAux(2, 0.25f);
    EXPECT_TRUE(curve.IsRightAux(2));
    EXPECT_NEAR(0.25, curve.GetRightAux(2), 1e-4);
    curve.SetLeftAux(3, -2.0f);
    EXPECT_NEAR(-2.0, curve.GetLeftAux(3), 1e-3);
    curve.SetLeftAuxOn(3, false);
    EXPECT_EQ(0.0f, curve.GetLeftAux(3));

    // A saved side comes back whole.
    curve.SetRightWeight(2, 0.2f);
    curve.SetRightDerivative(2, -3.0f);
    const KFCurveSideTangent saved = curve.GetRightTangentInfo(2);
    EXPECT_TRUE(saved.m_weighted);
    EXPECT_TRUE(saved.m_auxOn);
    curve.SetRightWeighted(2, false);
    curve.SetRightAuxOn(2, false);
    curve.SetRightDerivative(2, 8.0f);
    curve.SetRightTangentInfo(2, saved);
    EXPECT_FLOAT_EQ(-3.0f, curve.GetRightDerivative(2));
    // Each pass through a fixed-point slot may lose one unit of 1/9999.
    EXPECT_NEAR(0.2, curve.GetRightWeight(2), 3e-4);
    EXPECT_NEAR(0.25, curve.GetRightAux(2), 3e-4);
}

}  // namespace
