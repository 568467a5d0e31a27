// Tests of KFCurveFilterGimbleKiller: keys inserted along the true rotation, short intervals and refusals.
#include "animation/KFCurveFilterGimbleKiller.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Builds a rotation node with one key per triple in each of X, Y and Z, all three at the same
// times. The children are created in that order, which lets Get(0) to Get(2) find them. Each
// triple needs a time at the same index; two empty lists give curves without keys.
std::unique_ptr<KFCurveNode> Rotation(const std::vector<double>& times, const std::vector<std::vector<double>>& triples)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", nullptr, KFCurveNode::kLayerTypeRotation, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        node->FindOrCreate(name, true);
    }
    for (size_t k = 0; k < triples.size(); ++k) {
        KTime time;
        time.SetSecondDouble(times[k]);
        for (int c = 0; c < 3; ++c) {
            node->Get(c)->GetCurve()->AppendKeyFast(time, static_cast<float>(triples[k][static_cast<size_t>(c)]));
        }
    }
    return node;
}

TEST(KFCurveFilterGimbleKillerTest, SplitsALargeStepAlongTheRotation)
{
    auto node = Rotation({0.0, 1.0}, {{0, 0, 0}, {80, 0, 0}});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(node.get(), false));
    KFCurve* x = node->Get(0)->GetCurve();
    ASSERT_EQ(14, x->GetKeyCount());
    // The interval is halved until the step is small enough: four halvings of 1 s give 0.0625 s.
    EXPECT_NEAR(0.0625, x->GetKey(1).GetTime().GetSecondDouble(), 1e-9);
    EXPECT_NEAR(4.669, x->GetKey(1).GetValue(), 1e-3);
    // Splitting starts afresh from the inserted key: the remaining 0.9375 s halved four times is
    // 0.05859375 s, and added to 0.0625 s that makes 0.12109375 s.
    EXPECT_NEAR(0.12109375, x->GetKey(2).GetTime().GetSecondDouble(), 1e-9);
    EXPECT_NEAR(9.101, x->GetKey(2).GetValue(), 1e-3);
    EXPECT_FLOAT_EQ(80.0f, x->GetKey(13).GetValue());
    for (int k = 1; k < x->GetKeyCount(); ++k) {
        const double step = x->GetKey(k).GetValue() - x->GetKey(k - 1).GetValue();
        // The limit is on the square of the step, so its sign does not matter. Y and Z stay at 0
        // here, which leaves X to account for the whole step.
        EXPECT_LT(step * step, KFCurveFilterGimbleKiller::kMaximumSquaredStep);
        EXPECT_EQ(KFCurveKey::kTangentAuto, x->GetKey(k).GetTangentMode());
    }
}

TEST(KFCurveFilterGimbleKillerTest, ThreeCurvesAreFilteredInPlace)
{
    auto node = Rotation({0.0, 1.0, 2.0}, {{0, 0, 0}, {80, 0, 0}, {80, 0, 0}});
    KFCurve* curves[3] = {node->Get(0)->GetCurve(), node->Get(1)->GetCurve(), node->Get(2)->GetCurve()};
    KFCurveFilterGimbleKiller filter;
    // Only the first interval lies in the span; the step after it is small anyway.
    filter.SetStopTime(KTime(kSecond));
    ASSERT_TRUE(filter.Apply(curves, 3));
    // The 14 keys that the same step gives in the test above, plus the key at 2 s.
    EXPECT_EQ(15, curves[0]->GetKeyCount());
    // Z never changes, yet it gets as many keys as X: a key is inserted in all three curves
    // together, so that they keep sharing their times.
    EXPECT_EQ(15, curves[2]->GetKeyCount());
    EXPECT_FLOAT_EQ(80.0f, curves[0]->GetKey(14).GetValue());
}

TEST(KFCurveFilterGimbleKillerTest, ShortIntervalsAreNotSplit)
{
    // The same 80 degree step as above, but within half a millisecond: the length of the interval
    // decides before the size of the step.
    auto node = Rotation({0.0, 0.0005}, {{0, 0, 0}, {80, 0, 0}});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(node.get(), false));
    EXPECT_EQ(2, node->Get(0)->GetCurve()->GetKeyCount());
}

TEST(KFCurveFilterGimbleKillerTest, InsertedKeysAreBounded)
{
    // A hundred years between two far-apart rotations: each split halves the step in time, and
    // the interval stays longer than the shortest split throughout.
    auto node = Rotation({0.0, 3.15e9}, {{0, 0, 0}, {179, 89, -179}});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(node.get(), false));
    // There is only one interval, so the bound is its two own keys plus the most that may be
    // inserted in one.
    EXPECT_LE(node->Get(0)->GetCurve()->GetKeyCount(), 2 + KFCurveFilterGimbleKiller::kMaximumInsertedPerInterval);
}

TEST(KFCurveFilterGimbleKillerTest, Refusals)
{
    KFCurveFilterGimbleKiller filter;
    std::unique_ptr<KFCurveNode> translation(KFCurveNode::Create("T", nullptr, 1, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        // The curves get a key each, so the refusal can only come from the kind of node and not
        // from missing keys.
        translation->FindOrCreate(name, true)->GetCurve()->AppendKeyFast(KTime(0), 1.0f);
    }
    EXPECT_FALSE(filter.Apply(translation.get(), true));
    EXPECT_EQ(3, filter.GetError().GetErrorCode());
    EXPECT_STREQ("Gimble Killer. Not a Rotation node!", filter.GetError().GetMessage());

    std::unique_ptr<KFCurve> a(KFCurve::Create());
    std::unique_ptr<KFCurve> b(KFCurve::Create());
    KFCurve* two[2] = {a.get(), b.get()};
    // Both curves are empty as well, but the error is the one for the count, so the number of
    // curves is checked before their keys.
    EXPECT_FALSE(filter.Apply(two, 2));
    EXPECT_EQ(2, filter.GetError().GetErrorCode());
    EXPECT_STREQ("Need 3 KFCurve to apply a gimble killer filter.", filter.GetError().GetMessage());
    EXPECT_FALSE(filter.Apply(a.get()));
    EXPECT_EQ(2, filter.GetError().GetErrorCode());

    auto empty = Rotation({}, {});
    EXPECT_FALSE(filter.Apply(empty.get(), false));
    // Curves without keys fail with code 0, so only the returned value tells this from success.
    EXPECT_EQ(0, filter.GetError().GetErrorCode());
}

}  // namespace
