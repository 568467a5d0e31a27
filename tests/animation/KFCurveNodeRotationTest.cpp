// Tests of KFCurveNode rotation continuity: the nearest Euler triple, previous key times,
// appending keys with continuity and replacing key spans between rotation nodes.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KRotationOrder.h"
#include "foundation/KDataType.h"
#include "foundation/KMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// The cast drops any fraction of a tick, rounding toward zero. Expected and actual times in the
// tests are both built here, so they round alike and can be compared exactly.
KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

// A rotation node with X, Y, Z leaves holding curves.
std::unique_ptr<KFCurveNode> MakeRotationNode(int order = 0)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", KDataType::DTLclRotation(), 2, 0));
    // Creation order fixes the child indexes: X is 0, Y is 1 and Z is 2. The tests rely on this
    // when they reach Z through Get(2). Passing true gives each leaf a curve to append keys to.
    for (const char* name : {"X", "Y", "Z"}) {
        node->FindOrCreate(name, true);
    }
    node->SetRotationOrder(order);
    return node;
}

// Appends one key per channel with continuity off, so the values are stored as given and a test
// can place whole-turn jumps between keys. The node must have exactly three channels, because the
// array holds three values.
void AppendKeys(KFCurveNode& node, double seconds, double x, double y, double z)
{
    const double values[3] = {x, y, z};
    node.KeyAppendFast(Sec(seconds), values, false);
}

// Compares matrices rather than angles, since different triples can stand for one rotation: (180,
// 180, 180) and (0, 0, 0) give the same matrix. Only the 3x3 rotation part is compared, each
// element within 1e-9.
bool SameRotation(const double a[3], const double b[3], int order)
{
    double ma[4][4];
    double mb[4][4];
    detail::StoredAnglesToMatrix(ma, a, order);
    detail::StoredAnglesToMatrix(mb, b, order);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(ma[r][c] - mb[r][c]) > 1e-9) {
                return false;
            }
        }
    }
    return true;
}

TEST(KFCurveNodeRotationTest, ContinuityTakesTheNearestTurnOrTheFlippedTriple)
{
    // Each entry is the index of the angle applied at that step, so axes[1] names the middle
    // angle. With 0, 1, 2 the middle one is Y.
    const int axes[3] = {0, 1, 2};
    double out[3];
    const double reference[3] = {0.0, 0.0, 0.0};

    // The direct form is 10 degrees from the reference after dropping one turn. The flipped form
    // (180, 180, 530) is at least 170 degrees away on each axis, so the direct form wins and the
    // call returns false.
    const double wrapped[3] = {0.0, 0.0, 350.0};
    EXPECT_FALSE(KFCurveNode::MakeEulerContinuous(out, wrapped, reference, axes));
    EXPECT_DOUBLE_EQ(0.0, out[0]);
    EXPECT_DOUBLE_EQ(0.0, out[1]);
    EXPECT_DOUBLE_EQ(-10.0, out[2]);

    // Flipping adds 180 to the outer angles and takes the middle one from 180, giving (360, 0,
    // 360). Without whole turns that is exactly the reference, while the direct form is 180
    // degrees off on each axis.
    const double flipped[3] = {180.0, 180.0, 180.0};
    EXPECT_TRUE(KFCurveNode::MakeEulerContinuous(out, flipped, reference, axes));
    EXPECT_DOUBLE_EQ(0.0, out[0]);
    EXPECT_DOUBLE_EQ(0.0, out[1]);
    EXPECT_DOUBLE_EQ(0.0, out[2]);

    // The result may be the candidate itself.
    double inPlace[3] = {0.0, 0.0, 350.0};
    KFCurveNode::MakeEulerContinuous(inPlace, inPlace, reference, axes);
    EXPECT_DOUBLE_EQ(-10.0, inPlace[2]);
}

TEST(KFCurveNodeRotationTest, ContinuityMatchesTheNearestTurnRuleForEveryOrder)
{
    // Against a rule written out here: each angle of the chosen triple lies within half a turn of
    // the reference and whole turns away from the candidate (or its flipped form), the triple
    // is the same rotation, and it is the nearer of the two forms.
    std::mt19937 random(7);
    // The fixed seed repeats the same draws on each run with a given standard library, so a
    // failing trial can be reproduced.
    std::uniform_real_distribution<double> angle(-720.0, 720.0);
    std::uniform_real_distribution<double> step(-40.0, 40.0);
    int flips = 0;
    for (int order = 0; order < 12; ++order) {
        int axes[3];
        ASSERT_TRUE(KRotationOrderAxes(order, axes));
        for (int trial = 0; trial < 200; ++trial) {
            const double reference[3] = {angle(random), angle(random), angle(random)};
            // Each angle starts within 40 degrees of the reference and then gets whole turns: -1,
            // 0 or 1 on the first, 0 or -1 on the second and 2 on the third. The turns must not
            // affect which form is chosen.
            double candidate[3] = {reference[0] + step(random) + 360.0 * (trial % 3 - 1),
                                   reference[1] + step(random) - 360.0 * (trial % 2),
                                   reference[2] + step(random) + 720.0};
            if (trial % 4 == 1) {
                // Near the reference only in its flipped form.
                candidate[axes[0]] += 180.0;
                candidate[axes[1]] = 180.0 - candidate[axes[1]];
                candidate[axes[2]] -= 180.0;
            }
            double out[3];
            // Odd orders are treated as repeating an axis, as in X, Y, X. There, taking the middle
            // angle from 180 does not give the same rotation, so the flipped form must never be
            // chosen.
            const bool repeated = (order & 1) != 0;
            const bool flip = detail::MakeEulerContinuousInOrder(out, candidate, reference, axes, repeated);
            // Two fmod calls bring the angle into 0 to 360 whatever its sign: -90 stays -90 in the
            // first, becomes 270 after the addition and stays 270. Both poles can then be tested
            // as 90 and 270.
            const double middle = std::fmod(std::fmod(out[axes[1]], 360.0) + 360.0, 360.0);
            const bool pole = std::fabs(middle - 90.0) <= 1e-6 || std::fabs(middle - 270.0) <= 1e-6;
            // At a pole the outer angles may move by part of a turn, so the whole-turn check below
            // would not hold. This stops the test if a draw ever lands there.
            ASSERT_FALSE(pole);
            // Rebuilds the form that the returned flag claims was used. The result may differ from
            // it only by whole turns on each axis.
            double form[3] = {candidate[0], candidate[1], candidate[2]};
            if (flip) {
                form[axes[0]] += 180.0;
                form[axes[1]] = 180.0 - form[axes[1]];
                form[axes[2]] += 180.0;
            }
            double directDistance = 0.0;
            double flippedDistance = 0.0;
            for (int n = 0; n < 3; ++n) {
                EXPECT_LE(std::fabs(out[n] - reference[n]), 180.0 + 1e-9) << order;
                const double turns = (out[n] - form[n]) / 360.0;
                EXPECT_NEAR(std::round(turns), turns, 1e-9) << order;
                // std::remainder measures to the nearest whole turn, so a difference of 350 counts
                // as -10 and the turns added to the candidate drop out of the distance.
                const double d = std::remainder(candidate[n] - reference[n], 360.0);
                directDistance += d * d;
            }
            double flippedForm[3] = {candidate[0], candidate[1], candidate[2]};
            flippedForm[axes[0]] += 180.0;
            flippedForm[axes[1]] = 180.0 - flippedForm[axes[1]];
            flippedForm[axes[2]] += 180.0;
            for (int n = 0; n < 3; ++n) {
                const double d = std::remainder(flippedForm[n] - reference[n], 360.0);
                flippedDistance += d * d;
            }
            // Written as "not less than" so that a tie between the two distances expects the flip.
            EXPECT_EQ(!repeated && !(directDistance < flippedDistance), flip) << order;
            flips += flip ? 1 : 0;
            EXPECT_TRUE(SameRotation(out, candidate, order)) << order;
        }
    }
    // Guards the test itself: if no trial had flipped, the checks of the flipped form above would
    // have passed without being exercised.
    EXPECT_GT(flips, 0);
}

TEST(KFCurveNodeRotationTest, AtTheGimbalPoleTheOuterAnglesShareTheirDistance)
{
    const int axes[3] = {0, 1, 2};
    const double reference[3] = {10.0, 90.0, 30.0};
    const double candidate[3] = {40.0, 90.0, 0.0};
    double out[3];
    EXPECT_FALSE(KFCurveNode::MakeEulerContinuous(out, candidate, reference, axes));
    // Differences to the reference: -30 and +30, mean 0: both stay.
    EXPECT_DOUBLE_EQ(40.0, out[0]);
    EXPECT_DOUBLE_EQ(0.0, out[2]);

    // With the middle angle at 90, only the difference between the outer angles matters. Here it
    // is 50 - 10 = 40, and 40 - 0 keeps it. The result lies 30 above the X reference and 30 below
    // the Z one, an equal distance on both.
    const double skewed[3] = {50.0, 90.0, 10.0};
    KFCurveNode::MakeEulerContinuous(out, skewed, reference, axes);
    // Differences -40 and +20: both move by -10.
    EXPECT_DOUBLE_EQ(40.0, out[0]);
    EXPECT_DOUBLE_EQ(0.0, out[2]);
    EXPECT_TRUE(SameRotation(out, skewed, 0));

    const double lower[3] = {50.0, 270.0, 10.0};
    const double lowerReference[3] = {10.0, -90.0, 30.0};
    KFCurveNode::MakeEulerContinuous(out, lower, lowerReference, axes);
    // At -90 the sum of the outer angles is what matters: it is kept.
    EXPECT_DOUBLE_EQ(out[0] + out[2], 50.0 + 10.0);
    // The candidate is 40 above the X reference and 20 below the Z one, 20 in total. Split evenly,
    // each outer angle ends 10 above its reference: X at 20 and, by the kept sum, Z at 40.
    EXPECT_DOUBLE_EQ(20.0, out[0]);
    EXPECT_TRUE(SameRotation(out, lower, 0));
}

TEST(KFCurveNodeRotationTest, TheGimbalSplitKeepsTheRotationInEveryOrder)
{
    // Odd sequences mirror the angles, so their poles swap; a repeated axis has no pole at 90.
    for (int order = 0; order < 12; ++order) {
        int axes[3];
        KRotationOrderAxes(order, axes);
        for (double middle : {90.0, 270.0, -90.0}) {
            double candidate[3];
            double reference[3];
            // Values are assigned through axes so that 50 and 10 are the outer angles and the pole
            // value is the middle one in whichever order is being tried.
            candidate[axes[0]] = 50.0;
            candidate[axes[1]] = middle;
            candidate[axes[2]] = 10.0;
            reference[axes[0]] = 10.0;
            reference[axes[1]] = middle;
            reference[axes[2]] = 30.0;
            double out[3];
            detail::MakeEulerContinuousInOrder(out, candidate, reference, axes, (order & 1) != 0);
            EXPECT_TRUE(SameRotation(out, candidate, order)) << "order " << order << " middle " << middle;
            // The public method takes no flag for a repeated axis, so it is tried only on the even
            // orders.
            if ((order & 1) == 0) {
                KFCurveNode::MakeEulerContinuous(out, candidate, reference, axes);
                EXPECT_TRUE(SameRotation(out, candidate, order)) << "order " << order << " middle " << middle;
            }
        }
    }
}

TEST(KFCurveNodeRotationTest, PreviousKeyTimeOverTheSubtree)
{
    auto node = MakeRotationNode();
    node->Get(0)->GetCurve()->AppendKeyFast(Sec(1), 0.0f);
    node->Get(0)->GetCurve()->AppendKeyFast(Sec(4), 0.0f);
    // Y keeps a curve without keys, which must not affect the result. Together the channels have
    // keys at 1, 3 and 4 seconds.
    node->Get(2)->GetCurve()->AppendKeyFast(Sec(3), 0.0f);

    EXPECT_EQ(Sec(0.5), node->GetPreviousKeyTime(Sec(0.5)));  // before every key: the time itself
    EXPECT_EQ(Sec(1), node->GetPreviousKeyTime(Sec(3)));      // strictly before
    EXPECT_EQ(Sec(3), node->GetPreviousKeyTime(Sec(3.5)));
    EXPECT_EQ(Sec(4), node->GetPreviousKeyTime(Sec(9)));

    // The mask leaves out Z and its key at 3 seconds. X's next key, at 4, is too late, so the
    // answer falls back to 1.
    const bool onlyX[3] = {true, false, false};
    EXPECT_EQ(Sec(1), node->GetPreviousKeyTime(Sec(3.5), onlyX));
}

TEST(KFCurveNodeRotationTest, KeyAppendWithContinuityUnwrapsAgainstThePreviousKey)
{
    auto node = MakeRotationNode();
    AppendKeys(*node, 0.0, 0.0, 0.0, 0.0);
    const double values[3] = {0.0, 0.0, 350.0};
    const double* after = node->KeyAppendFast(Sec(1), values, true);
    // The returned pointer is just past the values consumed, one per channel, so a caller can go
    // on reading from there.
    EXPECT_EQ(values + 3, after);
    EXPECT_FLOAT_EQ(-10.0f, node->Get(2)->GetCurve()->GetKey(1).GetValue());

    // A node that is not a three-channel rotation node appends the values as they are.
    std::unique_ptr<KFCurveNode> pair(KFCurveNode::Create("P", nullptr, 0, 0));
    pair->FindOrCreate("A", true);
    pair->FindOrCreate("B", true);
    // This first key gives the second one something to unwrap against. Without it, unchanged
    // values would prove nothing about the channel count.
    const double two[2] = {0.0, 0.0};
    pair->KeyAppendFast(Sec(0), two, true);
    const double wrapped[2] = {350.0, 720.0};
    EXPECT_EQ(wrapped + 2, pair->KeyAppendFast(Sec(1), wrapped, true));
    EXPECT_FLOAT_EQ(350.0f, pair->Get(0)->GetCurve()->GetKey(1).GetValue());
    EXPECT_FLOAT_EQ(720.0f, pair->Get(1)->GetCurve()->GetKey(1).GetValue());

    // Three channels of another layer type are no angles: -170 stays -170 (a rotation node
    // takes 190, the nearest turn to the previous key's 170).
    const int layerTypes[] = {KFCurveNode::kLayerTypeRotation, KFCurveNode::kLayerTypePlain,
                              KFCurveNode::kLayerTypeTranslation, KFCurveNode::kLayerTypeScaling};
    for (int layerType : layerTypes) {
        SCOPED_TRACE(layerType);
        std::unique_ptr<KFCurveNode> triple(KFCurveNode::Create("N", nullptr, layerType, 0));
        for (const char* name : {"X", "Y", "Z"}) {
            triple->FindOrCreate(name, true);
        }
        AppendKeys(*triple, 0.0, 0.0, 0.0, 170.0);
        const double next[3] = {0.0, 0.0, -170.0};
        triple->KeyAppendFast(Sec(1), next, true);
        EXPECT_FLOAT_EQ(layerType == KFCurveNode::kLayerTypeRotation ? 190.0f : -170.0f,
                        triple->Get(2)->GetCurve()->GetKey(1).GetValue());
    }

    // The half-angle order keeps its values.
    auto halfAngle = MakeRotationNode(kRotationOrderHalfAngle);
    AppendKeys(*halfAngle, 0.0, 0.0, 0.0, 0.0);
    halfAngle->KeyAppendFast(Sec(1), values, true);
    // The same values became -10 on the order 0 node above, so 350 here shows that the order alone
    // turns continuity off.
    EXPECT_FLOAT_EQ(350.0f, halfAngle->Get(2)->GetCurve()->GetKey(1).GetValue());
}

TEST(KFCurveNodeRotationTest, ReplaceKeysKeepsARotationContinuousAcrossTheSpan)
{
    // This node turns steadily about Z; the source holds the same motion one turn higher.
    auto node = MakeRotationNode();
    auto source = MakeRotationNode();
    for (int s = 0; s <= 6; ++s) {
        AppendKeys(*node, s, 0.0, 0.0, 10.0 * s);
        AppendKeys(*source, s, 0.0, 0.0, 10.0 * s + 360.0);
    }
    // The source keys at 2, 3 and 4 seconds hold 380, 390 and 400. To continue from this node's 10
    // at one second they must come in a turn lower, as 20, 30 and 40.
    node->ReplaceKeys(source.get(), Sec(2), Sec(4), true, false);
    KFCurve* z = node->Get(2)->GetCurve();
    // Still seven keys: those in the span are replaced, not added to. With one key per second, the
    // key index equals the second in the loop below.
    ASSERT_EQ(7, z->GetKeyCount());
    for (int s = 0; s <= 6; ++s) {
        EXPECT_NEAR(10.0 * s, z->GetKey(s).GetValue(), 1e-4) << s;
    }
}

TEST(KFCurveNodeRotationTest, ReplaceKeysOfPlainNodesCopiesCurvesAndChildren)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("T", KDataType::DTLclTranslation(), 1, 0));
    std::unique_ptr<KFCurveNode> source(KFCurveNode::Create("T", KDataType::DTLclTranslation(), 1, 0));
    for (const char* name : {"X", "Y"}) {
        node->FindOrCreate(name, true);
        source->FindOrCreate(name, true);
    }
    for (int s = 0; s <= 4; ++s) {
        const double mine[2] = {1.0, 2.0};
        const double theirs[2] = {5.0, 6.0};
        node->KeyAppendFast(Sec(s), mine, false);
        source->KeyAppendFast(Sec(s), theirs, false);
    }
    // Both nodes hold constant values, so a sample shows its origin: Y reads 6 inside the replaced
    // span and 2 on either side, with no shift applied to join them.
    node->ReplaceKeys(source.get(), Sec(1), Sec(3), true, false);
    KFCurve* y = node->Get(1)->GetCurve();
    EXPECT_FLOAT_EQ(2.0f, y->Evaluate(Sec(0)));
    EXPECT_FLOAT_EQ(6.0f, y->Evaluate(Sec(2)));
    EXPECT_FLOAT_EQ(2.0f, y->Evaluate(Sec(4)));
}

}  // namespace
