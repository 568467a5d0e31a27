// Tests of KFCurveFilterUnroll: continuous angles, alternative forms, refusals and the span.
#include "animation/KFCurveFilterUnroll.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Feeds Euler angle triples to the unroll filter and reads the angles back channel by channel.
// Rotation nodes are built with keys at the same times on X, Y and Z, except where a test adds
// keys to one channel to force synchronisation. The filter rewrites the node's own curves, so each
// case builds a new node, while the filter object and its span carry over within a test. Refusals
// are told apart by error code: 2 for input that is no rotation, 0 for a rotation without keys.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

// A rotation node whose X, Y, Z curves get one key per triple, a second apart.
std::unique_ptr<KFCurveNode> Rotation(const std::vector<std::vector<double>>& triples, int order = 0)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", nullptr, KFCurveNode::kLayerTypeRotation, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        node->FindOrCreate(name, true);
    }
    node->SetRotationOrder(order);
    for (size_t k = 0; k < triples.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            // Triple k lands at k seconds, so keys are appended in ascending time and the three
            // channels start out synchronised.
            node->Get(c)->GetCurve()->AppendKeyFast(KTime(static_cast<int64_t>(k) * kSecond),
                                                    static_cast<float>(triples[k][static_cast<size_t>(c)]));
        }
    }
    return node;
}

// Returns a copy of the values, so it has to be called again after each Apply.
std::vector<float> Channel(KFCurveNode& node, int channel)
{
    std::vector<float> values;
    KFCurve* curve = node.Get(channel)->GetCurve();
    for (int i = 0; i < curve->GetKeyCount(); ++i) {
        values.push_back(curve->GetKey(i).GetValue());
    }
    return values;
}

TEST(KFCurveFilterUnrollTest, AnglesRunOnAndFlipsAreUndone)
{
    KFCurveFilterUnroll filter;
    // -170 and 190 are the same angle, and 190 is 20 degrees from 170 instead of 340. The third
    // key, 170, is already within 20 degrees of 190 and stays.
    auto node = Rotation({{170, 0, 0}, {-170, 0, 0}, {170, 0, 0}});
    EXPECT_TRUE(filter.Apply(node.get(), false));
    EXPECT_EQ((std::vector<float>{170, 190, 170}), Channel(*node, 0));

    // (180, 180, 180) is the same orientation as (0, 0, 0). No whole turn on a single axis gets
    // there, so the filter must try the alternative form of the triple.
    auto flip = Rotation({{0, 0, 0}, {180, 180, 180}});
    EXPECT_TRUE(filter.Apply(flip.get(), false));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(0.0, Channel(*flip, c)[1], 1e-4);
    }

    // The half-angle order has no continuity step.
    auto half = Rotation({{170, 0, 0}, {-170, 0, 0}}, 12);
    EXPECT_TRUE(filter.Apply(half.get(), false));
    EXPECT_EQ((std::vector<float>{170, -170}), Channel(*half, 0));

    // A span holding one key changes nothing.
    auto one = Rotation({{170, 0, 0}, {-170, 0, 0}, {170, 0, 0}});
    // Start and stop both at 1 s leave only the middle key in the span. Apply still returns true,
    // and -170 is kept.
    filter.SetStartTime(KTime(kSecond));
    filter.SetStopTime(KTime(kSecond));
    EXPECT_TRUE(filter.Apply(one.get(), false));
    EXPECT_EQ((std::vector<float>{170, -170, 170}), Channel(*one, 0));
}

TEST(KFCurveFilterUnrollTest, ThreeCurvesAreUnrolledInPlace)
{
    // Z jumps from 0 to 350, which becomes 350 - 360 = -10.
    auto node = Rotation({{10, 0, 0}, {-10, 0, 350}});
    KFCurve* curves[3] = {node->Get(0)->GetCurve(), node->Get(1)->GetCurve(), node->Get(2)->GetCurve()};
    KFCurveFilterUnroll filter;
    EXPECT_TRUE(filter.Apply(curves, 3));
    EXPECT_EQ((std::vector<float>{0, -10}), Channel(*node, 2));
    // A rotation needs all three channels, so a count of 2 is refused as no rotation.
    EXPECT_FALSE(filter.Apply(curves, 2));
    EXPECT_EQ(2, filter.GetError().GetErrorCode());
    EXPECT_STREQ("Unroll Filter, Works only on rotation CurveNodes.", filter.GetError().GetMessage());
}

TEST(KFCurveFilterUnrollTest, RefusesWhatIsNoRotation)
{
    KFCurveFilterUnroll filter;
    // The node has keyed X, Y and Z children like a rotation, so its layer type alone must cause
    // the refusal.
    std::unique_ptr<KFCurveNode> translation(KFCurveNode::Create("T", nullptr, 1, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        translation->FindOrCreate(name, true)->GetCurve()->AppendKeyFast(KTime(0), 1.0f);
    }
    EXPECT_FALSE(filter.Apply(translation.get(), true));
    EXPECT_EQ(2, filter.GetError().GetErrorCode());
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    EXPECT_FALSE(filter.Apply(curve.get()));
    EXPECT_EQ(2, filter.GetError().GetErrorCode());
    auto empty = Rotation({});
    EXPECT_FALSE(filter.Apply(empty.get(), true));
    EXPECT_EQ(0, filter.GetError().GetErrorCode());
    EXPECT_STREQ("Unroll Filter, No key to be filtered.", filter.GetError().GetMessage());
}

TEST(KFCurveFilterUnrollTest, UnsynchronisedCurvesAreSynchronisedFirst)
{
    // X gets keys at 0 and 2 s, Y only at 0, Z at 0 and 1 s; merged, each channel must have 0, 1
    // and 2 s.
    auto node = Rotation({{170, 0, 0}});
    node->Get(0)->GetCurve()->AppendKeyFast(KTime(2 * kSecond), -170.0f);
    node->Get(2)->GetCurve()->AppendKeyFast(KTime(kSecond), 5.0f);
    KFCurveFilterUnroll filter;
    EXPECT_TRUE(filter.Apply(node.get(), false));
    for (int c = 0; c < 3; ++c) {
        KFCurve* curve = node->Get(c)->GetCurve();
        ASSERT_EQ(3, curve->GetKeyCount());
        EXPECT_EQ(kSecond, curve->GetKey(1).GetTime().Get());
    }
    // Z keeps its value after its last key; X its value between its keys.
    EXPECT_FLOAT_EQ(5.0f, node->Get(2)->GetCurve()->GetKey(2).GetValue());
    // Halfway between 170 and -170 is 0. Had X been unrolled to 190 before the new key was
    // sampled, the result would be 180, so this also checks the order of the two steps.
    EXPECT_NEAR(0.0, node->Get(0)->GetCurve()->GetKey(1).GetValue(), 1e-4);
}

TEST(KFCurveFilterUnrollTest, RotationChangeRatio)
{
    // A plain 10 degree turn about X rates 1. Equal triples give the fixed value 100, and the
    // flipped triple rates 0 because its angles change by 180 while the orientation does not
    // change at all.
    const double a[3] = {0, 0, 0};
    const double b[3] = {10, 0, 0};
    EXPECT_NEAR(1.0, KFCurveFilterUnroll::RotationChangeRatio(a, b), 1e-9);
    EXPECT_DOUBLE_EQ(100.0, KFCurveFilterUnroll::RotationChangeRatio(a, a));
    const double flipped[3] = {180, 180, 180};
    EXPECT_NEAR(0.0, KFCurveFilterUnroll::RotationChangeRatio(a, flipped), 1e-9);
}

}  // namespace
