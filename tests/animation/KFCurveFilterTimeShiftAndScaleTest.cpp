// Tests of the time shift and scale filter: shifted and scaled key times, refusals, the node walk.
#include "animation/KFCurveFilterTimeShiftAndScale.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Moves keys with the time shift and scale filter and compares the resulting times in raw ticks,
// so no rounding through seconds can hide an error. Shift and scale are set on the filter before
// Apply, which changes the curve in place and returns false when it has nothing to do. The same
// filter is then run over a node, where the curves of the children must move.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

std::vector<int64_t> Times(const KFCurve& curve)
{
    std::vector<int64_t> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        times.push_back(curve.GetKey(i).GetTime().Get());
    }
    return times;
}

TEST(KFCurveFilterTimeShiftAndScaleTest, KeysMoveByTheShiftThenScale)
{
    struct Case {
        double m_scale;
        std::vector<int64_t> m_expected;
    };
    // The shift of 1 s is added before scaling: with scale 2, keys at 0 and 1 s go to (0 + 1) * 2
    // = 2 s and (1 + 1) * 2 = 4 s. Scaling first would give 1 s and 3 s.
    const Case cases[] = {
        {1.0, {kSecond, 2 * kSecond}},
        {2.0, {2 * kSecond, 4 * kSecond}},
        {0.0, {kSecond, 2 * kSecond}},  // a scale of 0 or below is ignored
        {-3.0, {kSecond, 2 * kSecond}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_scale);
        // A new curve for each row, since Apply moves the keys in place.
        KFCurve curve;
        curve.AppendKeyFast(KTime(0), 1.0f);
        curve.AppendKeyFast(KTime(kSecond), 2.0f);
        KFCurveFilterTimeShiftAndScale filter;
        EXPECT_EQ(0, filter.GetStartTime().Get());  // the span is not used
        filter.SetShift(KTime(kSecond));
        filter.SetScale(c.m_scale);
        EXPECT_TRUE(filter.Apply(&curve));
        EXPECT_EQ(c.m_expected, Times(curve));
    }
}

TEST(KFCurveFilterTimeShiftAndScaleTest, NothingToDoOrNoKeysIsRefused)
{
    KFCurve curve;
    curve.AppendKeyFast(KTime(0), 1.0f);
    KFCurveFilterTimeShiftAndScale filter;
    // A fresh filter has neither shift nor scale to apply, so it refuses and the key stays at 0.
    EXPECT_FALSE(filter.Apply(&curve));
    EXPECT_EQ(KFCurveFilterTimeShiftAndScale::kErrorLeftUnchanged, filter.GetError().GetErrorCode());
    EXPECT_STREQ("TimeShiftAndScaleFilter, No key were changed by filter.", filter.GetError().GetMessage());
    EXPECT_EQ(std::vector<int64_t>{0}, Times(curve));

    KFCurve empty;
    // With a shift set there is work to do, so the refusal can only come from the missing keys.
    filter.SetShift(KTime(5));
    EXPECT_FALSE(filter.Apply(&empty));
    EXPECT_EQ(KFCurveFilterTimeShiftAndScale::kErrorNoKey, filter.GetError().GetErrorCode());
}

TEST(KFCurveFilterTimeShiftAndScaleTest, NodesShiftEveryCurveOfTheSubtree)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("T", nullptr, 0, 0));
    for (const char* axis : {"X", "Y"}) {
        node->FindOrCreate(axis, true)->GetCurve()->AppendKeyFast(KTime(10), 0.0f);
    }
    KFCurveFilterTimeShiftAndScale filter;
    // Shifts may be negative: 10 - 10 puts each key at tick 0.
    filter.SetShift(KTime(-10));
    EXPECT_TRUE(filter.Apply(node.get(), true));
    EXPECT_EQ(std::vector<int64_t>{0}, Times(*node->Get(0)->GetCurve()));
    EXPECT_EQ(std::vector<int64_t>{0}, Times(*node->Get(1)->GetCurve()));
}

}  // namespace
