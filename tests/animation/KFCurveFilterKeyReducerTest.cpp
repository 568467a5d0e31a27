// Tests of KFCurveFilterKeyReducer: lines reduced to their ends, tangents kept, keys outside the span.
#include "animation/KFCurveFilterKeyReducer.h"

#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Samples any function f every tenth of a second; only the interpolation between the keys is
// linear. The parameter is a plain function pointer, so a lambda passed here cannot capture
// anything.
void Linear(KFCurve& curve, int count, double (*f)(double))
{
    for (int i = 0; i < count; ++i) {
        KFCurveKey key;
        // Multiplying before dividing keeps each time within a tick of the true tenth, with no
        // error building up along the curve.
        const KTime time(i * kSecond / 10);
        key.Set(time, static_cast<float>(f(i / 10.0)), KFCurveKey::kInterpolationLinear);
        curve.AddKey(time, key);
    }
}

TEST(KFCurveFilterKeyReducerTest, AStraightLineKeepsItsEnds)
{
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    Linear(*curve, 100, [](double t) { return 2.0 * t + 1.0; });
    KFCurveFilterKeyReducer filter;
    ASSERT_TRUE(filter.Apply(curve.get()));
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, curve->GetKey(0).GetValue());
    // The slope of the fitted line is stored in the key that begins it, hence the user tangent.
    EXPECT_EQ(KFCurveKey::kTangentUser, curve->GetKey(0).GetTangentMode());
    EXPECT_EQ(99 * kSecond / 10, curve->GetKey(1).GetTime().Get());
}

TEST(KFCurveFilterKeyReducerTest, EverySourceKeyStaysWithinThePrecision)
{
    std::unique_ptr<KFCurve> source(KFCurve::Create());
    Linear(*source, 200, [](double t) { return 10.0 * std::sin(t); });
    // Apply changes the curve in place, so it works on a copy and the source still has every
    // original time to check.
    std::unique_ptr<KFCurve> curve(source->Copy());
    KFCurveFilterKeyReducer filter;
    filter.SetPrecision(0.05);
    ASSERT_TRUE(filter.Apply(curve.get()));
    // The 200 samples cover a little over three periods of the sine. Fewer than 100 keys shows a
    // real reduction, more than 4 that the waves were not flattened away.
    EXPECT_LT(curve->GetKeyCount(), 100);
    EXPECT_GT(curve->GetKeyCount(), 4);
    for (int i = 0; i < source->GetKeyCount(); ++i) {
        const KTime time = source->GetKey(i).GetTime();
        // The extra 1e-4 allows for values kept and evaluated as floats, on top of the precision
        // asked for.
        EXPECT_NEAR(10.0 * std::sin(i / 10.0), curve->Evaluate(time), 0.05 + 1e-4) << i;
    }
}

TEST(KFCurveFilterKeyReducerTest, TwoKeysBecomeAUserKeyAndAnAutoKey)
{
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    Linear(*curve, 2, [](double t) { return 5.0 - t; });
    KFCurveFilterKeyReducer filter;
    ASSERT_TRUE(filter.Apply(curve.get()));
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_EQ(KFCurveKey::kInterpolationCubic, curve->GetKey(0).GetInterpolation());
    EXPECT_EQ(KFCurveKey::kTangentUser, curve->GetKey(0).GetTangentMode());
    // The slope comes from the two keys: (4.9 - 5.0) / 0.1 = -1.
    EXPECT_NEAR(-1.0, curve->GetKey(0).GetDataFloat(KFCurveKey::kRightSlope), 1e-5);
    EXPECT_EQ(KFCurveKey::kTangentAuto, curve->GetKey(1).GetTangentMode());
    EXPECT_FLOAT_EQ(4.9f, curve->GetKey(1).GetValue());
}

TEST(KFCurveFilterKeyReducerTest, KeysOutsideTheSpanStay)
{
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    Linear(*curve, 50, [](double t) { return t; });
    KFCurveFilterKeyReducer filter;
    filter.SetStartTime(KTime(kSecond));
    filter.SetStopTime(KTime(4 * kSecond));
    ASSERT_TRUE(filter.Apply(curve.get()));
    // 10 keys before 1 s, the fit's 2, 9 keys after 4 s.
    ASSERT_EQ(21, curve->GetKeyCount());
    // Indices 10 and 11 are the ends of the span itself, so the 31 source keys from 1 s to 4 s
    // shrink to these two.
    EXPECT_EQ(kSecond, curve->GetKey(10).GetTime().Get());
    EXPECT_EQ(4 * kSecond, curve->GetKey(11).GetTime().Get());
    // No key is left at 2.5 s, and the fitted segment must still follow the line there.
    EXPECT_NEAR(2.5, curve->Evaluate(KTime(5 * kSecond / 2)), 1e-5);
}

TEST(KFCurveFilterKeyReducerTest, TooFewKeysOrNoSpanFail)
{
    KFCurveFilterKeyReducer filter;
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    curve->AppendKeyFast(KTime(0), 1.0f);
    EXPECT_FALSE(filter.Apply(curve.get()));
    EXPECT_EQ(1, filter.GetError().GetErrorCode());
    EXPECT_STREQ("KeyReducer, No key were changed by filter.", filter.GetError().GetMessage());
    curve->AppendKeyFast(KTime(kSecond), 1.0f);
    // Both keys lie before the start at 2 s, so no span is left to fit. The curve now has enough
    // keys, which sets this failure apart from the one above.
    filter.SetStartTime(KTime(2 * kSecond));
    EXPECT_FALSE(filter.Apply(curve.get()));
    EXPECT_STREQ("KeyReducer, Invalid Time Span. No key were changed by filter.", filter.GetError().GetMessage());
    // A refused call leaves the keys as they were.
    EXPECT_EQ(2, curve->GetKeyCount());
}

}  // namespace
