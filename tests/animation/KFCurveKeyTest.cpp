// Tests of KFCurveKey: flag fields, fixed-point slots with their clamps and wrap, the Tcb overlay.
#include "animation/KFCurveKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KFCurveKeyFields, DefaultKeyAndPlainFieldsReadBack) {
    KFCurveKey key;
    EXPECT_EQ(0.0f, key.GetValue());
    EXPECT_EQ(0, key.GetTime().Get());
    EXPECT_EQ(0u, key.GetFlags());
    EXPECT_EQ(0u, key.GetInterpolation());

    key.SetValue(2.5f);
    key.SetTime(KTime(123456789));
    EXPECT_EQ(2.5f, key.GetValue());
    EXPECT_EQ(123456789, key.GetTime().Get());
}

TEST(KFCurveKeyFields, FixedPointSlotsRoundAndClamp) {
    KFCurveKey key;
    key.SetInterpolation(KFCurveKey::kInterpolationCubic);

    key.SetDataFloat(2, 1.0f);  // clamped to 0.99
    EXPECT_EQ(9899, key.GetDataFixed(2));
    EXPECT_FLOAT_EQ(9899 * 0.00010001f, key.GetDataFloat(2));

    key.SetDataFloat(3, 0.0f);  // clamped to the smallest weight
    EXPECT_EQ(1, key.GetDataFixed(3));

    key.SetDataFloat(2, 1.0f / 3.0f);
    EXPECT_EQ(3333, key.GetDataFixed(2));
    EXPECT_NEAR(0.3333333, key.GetDataFloat(2), 1e-6);

    // Aux values are not clamped: the product wraps to its low 16 bits.
    key.SetDataFloat(4, 5.0f);
    EXPECT_EQ(-15541, key.GetDataFixed(4));
    EXPECT_NEAR(-1.5543, key.GetDataFloat(4), 1e-4);
    key.SetDataFloat(5, -5.0f);
    EXPECT_EQ(15541, key.GetDataFixed(5));
    key.SetDataFloat(5, -0.5f);
    EXPECT_EQ(-5000, key.GetDataFixed(5));  // a half step rounds away from zero

    // A weight as exporters write it lands on its nearest step, not the one below.
    key.SetDataFloat(2, 0.722972274f);
    EXPECT_EQ(7229, key.GetDataFixed(2));

    // Values with no sensible 16-bit form never reach undefined behaviour.
    key.SetDataFloat(4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, key.GetDataFixed(4));
    key.SetDataFloat(4, std::numeric_limits<float>::infinity());
    EXPECT_EQ(0, key.GetDataFixed(4));
    key.SetDataFloat(4, 3.0e38f);
    EXPECT_EQ(detail::WrapToInt16(static_cast<double>(3.0e38f) * 9999.0), key.GetDataFixed(4));
    key.SetDataFloat(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, key.GetDataFixed(2));

    // Slots 0 and 1 are plain floats; other indexes do nothing.
    key.SetDataFloat(0, -7.25f);
    key.SetDataFloat(1, 1e30f);
    key.SetDataFloat(6, 1.0f);
    key.SetDataFloat(-1, 1.0f);
    EXPECT_EQ(-7.25f, key.GetDataFloat(0));
    EXPECT_EQ(1e30f, key.GetDataFloat(1));
    EXPECT_EQ(0.0f, key.GetDataFloat(6));
}

// Every slot value read and written again is unchanged: weights over their whole clamped range,
// aux values over the whole 16-bit range.
TEST(KFCurveKeyFields, FixedPointSlotsRoundTrip) {
    KFCurveKey key;
    key.SetInterpolation(KFCurveKey::kInterpolationCubic);
    for (int fixed = 1; fixed <= 9899; ++fixed) {
        key.SetDataFloat(2, static_cast<float>(fixed) * KFCurveKey::kFixedToFloat);
        ASSERT_EQ(fixed, key.GetDataFixed(2));
        key.SetDataFloat(3, key.GetDataFloat(2));
        ASSERT_EQ(fixed, key.GetDataFixed(3));
    }
    for (int fixed = -32768; fixed <= 32767; ++fixed) {
        key.SetDataFloat(4, static_cast<float>(fixed) * KFCurveKey::kFixedToFloat);
        ASSERT_EQ(fixed, key.GetDataFixed(4));
    }
}

TEST(KFCurveKeyFields, WrapHelpersKeepLowBits) {
    EXPECT_EQ(0, detail::WrapToInt16(65536.0));
    EXPECT_EQ(-1, detail::WrapToInt16(65535.0));
    EXPECT_EQ(-32768, detail::WrapToInt16(32768.9));
    EXPECT_EQ(1, detail::WrapToInt16(-65535.0));
    EXPECT_EQ(std::numeric_limits<float>::max(), detail::ToFloat(1e300));
    EXPECT_EQ(-std::numeric_limits<float>::max(), detail::ToFloat(-1e300));
    EXPECT_TRUE(std::isinf(detail::ToFloat(std::numeric_limits<double>::infinity())));
}

TEST(KFCurveKeyFlags, InterpolationResetsCubicDataOnlyWhenBecomingCubic) {
    KFCurveKey key;
    key.SetInterpolation(KFCurveKey::kInterpolationCubic);
    key.SetTangentWeightMode(KFCurveKey::kWeightedMask);
    key.SetTangentAuxMode(KFCurveKey::kAuxRight);
    key.SetDataFloat(2, 0.5f);
    key.SetDataFloat(4, 0.25f);

    key.SetInterpolation(KFCurveKey::kInterpolationCubic);  // cubic to cubic: untouched
    EXPECT_EQ(KFCurveKey::kWeightedMask, key.GetTangentWeightMode());
    EXPECT_EQ(5000, key.GetDataFixed(2));
    EXPECT_EQ(KFCurveKey::kAuxRight, key.GetTangentAuxMode());

    key.SetInterpolation(KFCurveKey::kInterpolationLinear);  // to linear: untouched too
    EXPECT_EQ(5000, key.GetDataFixed(2));

    key.SetInterpolation(0x108u);  // from linear to cubic: reset; only the low byte counts
    EXPECT_EQ(KFCurveKey::kInterpolationCubic, key.GetInterpolation());
    EXPECT_EQ(0u, key.GetTangentMode());
    EXPECT_EQ(0u, key.GetTangentWeightMode());
    EXPECT_EQ(0u, key.GetTangentAuxMode());
    EXPECT_EQ(3333, key.GetDataFixed(2));
    EXPECT_EQ(3333, key.GetDataFixed(3));
    EXPECT_EQ(0, key.GetDataFixed(4));
    EXPECT_EQ(0, key.GetDataFixed(5));
}

TEST(KFCurveKeyFlags, SharedBitAndMaskedFields) {
    KFCurveKey key;
    key.SetInterpolation(KFCurveKey::kInterpolationConstant);
    key.SetConstantMode(KFCurveKey::kConstantNext | 0x200u);
    EXPECT_EQ(KFCurveKey::kConstantNext, key.GetConstantMode());
    EXPECT_EQ(0x100u, key.GetTangentMode());  // the same bit, read as a tangent mode

    key.SetTangentMode(KFCurveKey::kTangentUserBreak | 0xffu);
    EXPECT_EQ(KFCurveKey::kTangentUserBreak, key.GetTangentMode());
    EXPECT_EQ(KFCurveKey::kInterpolationConstant, key.GetInterpolation());

    key.SetTangentWeightMode(KFCurveKey::kWeightedMask, KFCurveKey::kWeightedRight);
    EXPECT_EQ(KFCurveKey::kWeightedRight, key.GetTangentWeightMode());
    key.SetTangentWeightMode(KFCurveKey::kWeightedNextLeft, KFCurveKey::kWeightedNextLeft | 0xff);
    EXPECT_EQ(KFCurveKey::kWeightedMask, key.GetTangentWeightMode());
    key.SetTangentWeightMode(0, KFCurveKey::kWeightedRight);
    EXPECT_EQ(KFCurveKey::kWeightedNextLeft, key.GetTangentWeightMode());

    key.SetTangentAuxMode(KFCurveKey::kAuxMask, KFCurveKey::kAuxNextLeft);
    EXPECT_EQ(KFCurveKey::kAuxNextLeft, key.GetTangentAuxMode());

    key.SetState(true);
    EXPECT_EQ(KFCurveKey::kStateSet, key.GetFlags() & KFCurveKey::kStateMask);
    key.SetState(false);
    EXPECT_EQ(0u, key.GetFlags() & KFCurveKey::kStateMask);
}

TEST(KFCurveKeySet, WholeKeyAndTcbOverlay) {
    KFCurveKey key;
    key.SetTangentAuxMode(KFCurveKey::kAuxRight);
    key.SetState(true);
    key.Set(KTime(50), 3.0f, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, 1.5f, -2.5f,
            KFCurveKey::kWeightedRight, 1.0f, 0.25f, 0.5f, -0.5f);
    EXPECT_EQ(50, key.GetTime().Get());
    EXPECT_EQ(3.0f, key.GetValue());
    EXPECT_EQ(KFCurveKey::kInterpolationCubic, key.GetInterpolation());
    EXPECT_EQ(KFCurveKey::kTangentUser, key.GetTangentMode());
    EXPECT_EQ(1.5f, key.GetDataFloat(0));
    EXPECT_EQ(-2.5f, key.GetDataFloat(1));
    EXPECT_EQ(KFCurveKey::kWeightedRight, key.GetTangentWeightMode());
    EXPECT_EQ(9899, key.GetDataFixed(2));
    EXPECT_EQ(2500, key.GetDataFixed(3));
    EXPECT_EQ(5000, key.GetDataFixed(4));
    EXPECT_EQ(-5000, key.GetDataFixed(5));
    EXPECT_EQ(0u, key.GetFlags() & (KFCurveKey::kStateMask | KFCurveKey::kReservedMask));
    // The key became cubic from nothing, which resets the aux mode before Set keeps it.
    EXPECT_EQ(0u, key.GetTangentAuxMode());

    key.SetTangentAuxMode(KFCurveKey::kAuxRight);
    key.Set(KTime(60), 1.0f);
    EXPECT_EQ(KFCurveKey::kAuxRight, key.GetTangentAuxMode());  // Set leaves the aux mode alone
    EXPECT_EQ(KFCurveKey::kTangentAuto, key.GetTangentMode());

    key.SetTangentWeightMode(KFCurveKey::kWeightedMask);
    key.SetTCB(KTime(70), 4.0f, 0.25f, -0.5f, 0.75f);
    EXPECT_EQ(KFCurveKey::kTangentTcb, key.GetTangentMode());
    EXPECT_EQ(0.25f, key.GetTCBValue(0));
    EXPECT_EQ(-0.5f, key.GetTCBValue(1));
    EXPECT_EQ(0.75f, key.GetTCBValue(2));
    // The bias occupies both weight slots, and no weight bit claims them any more.
    EXPECT_NE(3333, key.GetDataFixed(2));
    EXPECT_EQ(0u, key.GetTangentWeightMode());

    KFCurveKey copy;
    copy.Assign(key);
    EXPECT_EQ(key.GetFlags(), copy.GetFlags());
    EXPECT_EQ(0.75f, copy.GetTCBValue(2));
    EXPECT_EQ(70, copy.GetTime().Get());
}

}  // namespace
