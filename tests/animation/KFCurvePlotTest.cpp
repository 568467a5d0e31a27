// Tests of KFCurveNode::SampleToKeys: sample times, refusals, where the plotted curves go, time
// warps, rotation continuity and the refinements of the plot options.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterKeyReducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(std::llround(seconds * static_cast<double>(kSecond))));
}

std::unique_ptr<KFCurveNode> MakeNode(int layerType, int channels)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("N", nullptr, layerType, 0));
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < channels; ++i) {
        node->FindOrCreate(names[i], true);
    }
    return node;
}

// A linear key on the curve.
void Key(KFCurve* curve, KTime time, double value)
{
    KFCurveKey key;
    key.Set(time, static_cast<float>(value), KFCurveKey::kInterpolationLinear);
    curve->AddKey(time, key);
}

std::vector<int64_t> KeyTimes(KFCurve* curve)
{
    std::vector<int64_t> times;
    for (int i = 0; i < curve->GetKeyCount(); ++i) {
        times.push_back(curve->GetKey(i).GetTime().Get());
    }
    return times;
}

TEST(KFCurvePlotTest, SamplesRunOneStepPastStop)
{
    auto node = MakeNode(0, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(node->Get(0)->GetCurve(), KTime(100), 100.0);
    auto destination = MakeNode(0, 1);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), KTime(10), KTime(5), destination.get(), nullptr, false,
                                   nullptr));
    EXPECT_EQ((std::vector<int64_t>{0, 5, 10, 15}), KeyTimes(destination->Get(0)->GetCurve()));
    EXPECT_FLOAT_EQ(15.0f, destination->Get(0)->GetCurve()->GetKey(3).GetValue());

    // A span that ends before it starts takes no sample.
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(10), KTime(0), KTime(5), destination.get(), nullptr, false,
                                   nullptr));
    EXPECT_EQ(0, destination->Get(0)->GetCurve()->GetKeyCount());
}

TEST(KFCurvePlotTest, RefusesBadPeriodsAndEndlessSpans)
{
    auto node = MakeNode(0, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 1.0);
    auto destination = MakeNode(0, 1);
    Key(destination->Get(0)->GetCurve(), KTime(0), 7.0);
    struct Case {
        KTime start;
        KTime stop;
        KTime period;
    };
    const Case cases[] = {
        {KTime(0), Sec(1), KTime(0)},
        {KTime(0), Sec(1), KTime(-5)},
        // Every tick of an hour: far more samples than a plot may take.
        {KTime(0), Sec(3600), KTime(1)},
        // The whole time line at one frame per second.
        {KTime::MinusInfinity(), KTime::PlusInfinity(), Sec(1)},
        // A last sample past the largest time.
        {KTime(KTime::kPlusInfinityTicks - 3), KTime(KTime::kPlusInfinityTicks - 1), KTime(5)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(node->SampleToKeys(nullptr, 0, 0, c.start, c.stop, c.period, destination.get(), nullptr, false,
                                        nullptr));
        ASSERT_EQ(1, destination->Get(0)->GetCurve()->GetKeyCount());
        EXPECT_FLOAT_EQ(7.0f, destination->Get(0)->GetCurve()->GetKey(0).GetValue());
    }
}

TEST(KFCurvePlotTest, ReplacingTheLayerCurvesKeepsTheirColour)
{
    auto node = MakeNode(0, 1);
    KFCurve* curve = node->Get(0)->GetCurve();
    Key(curve, KTime(0), 0.0);
    Key(curve, Sec(1), 3.0);
    const float colour[3] = {0.25f, 0.5f, 0.75f};
    curve->SetColor(colour);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, KFCurveNode::kPlotReplaceLayerCurves, KTime(0), Sec(1), Sec(0.25),
                                   nullptr, nullptr, false, nullptr));
    KFCurve* plotted = node->Get(0)->GetCurve();
    ASSERT_NE(nullptr, plotted);
    ASSERT_EQ(6, plotted->GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, plotted->GetColor()[1]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(KFCurveKey::kInterpolationCubic, plotted->GetKey(i).GetInterpolation());
        EXPECT_EQ(KFCurveKey::kTangentAuto, plotted->GetKey(i).GetTangentMode());
        EXPECT_NEAR(0.75 * i, plotted->GetKey(i).GetValue(), 1e-6);
    }
}

TEST(KFCurvePlotTest, LayersAreSummedAndMergedIntoTheBase)
{
    auto node = MakeNode(1, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 1.0);
    Key(node->Get(0)->GetCurve(), Sec(1), 2.0);
    KFCurveNode* layer = node->CreateLayer(1);
    ASSERT_NE(nullptr, layer);
    Key(layer->Get(0)->GetCurve(), KTime(0), 10.0);
    Key(layer->Get(0)->GetCurve(), Sec(1), 30.0);

    // Merge into the base layer over the span, then remove layer 1.
    KArray<int> ids;
    ids.Add(1);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, KFCurveNode::kPlotMergeIntoLayer, KTime(0), Sec(1), Sec(0.5), nullptr,
                                   nullptr, false, nullptr));
    ASSERT_TRUE(node->SampleToKeys(&ids, 0, KFCurveNode::kPlotRemoveLayers, KTime(0), KTime(-1), Sec(0.5), nullptr,
                                   nullptr, false, nullptr));
    EXPECT_EQ(nullptr, node->GetNextLayer());
    KFCurve* base = node->Get(0)->GetCurve();
    // 1 + 10, 1.5 + 20, 2 + 30 at 0, 0.5 and 1 s.
    EXPECT_NEAR(11.0, base->Evaluate(KTime(0)), 1e-5);
    EXPECT_NEAR(21.5, base->Evaluate(Sec(0.5)), 1e-5);
    EXPECT_NEAR(32.0, base->Evaluate(Sec(1)), 1e-5);
}

TEST(KFCurvePlotTest, ResetFlattensTheOtherLayers)
{
    auto node = MakeNode(3, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 2.0);
    KFCurveNode* layer = node->CreateLayer(1);
    Key(layer->Get(0)->GetCurve(), KTime(0), 3.0);
    Key(layer->Get(0)->GetCurve(), Sec(1), 3.0);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, KFCurveNode::kPlotResetLayers | KFCurveNode::kPlotReplaceLayerCurves,
                                   KTime(0), Sec(1), Sec(0.5), nullptr, nullptr, false, nullptr));
    EXPECT_NEAR(6.0, node->Get(0)->GetCurve()->Evaluate(Sec(0.5)), 1e-6);
    // Scaling's neutral value is 1.
    EXPECT_NEAR(1.0, layer->Get(0)->GetCurve()->Evaluate(Sec(0.5)), 1e-6);
}

TEST(KFCurvePlotTest, ATimeWarpToZeroGivesConstantValues)
{
    auto node = MakeNode(0, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 4.0);
    Key(node->Get(0)->GetCurve(), Sec(2), 8.0);
    std::unique_ptr<KFCurveNode> warp(KFCurveNode::Create("W", nullptr, 0, 0));
    warp->CreateCurvesOnLeaves();
    warp->GetCurve()->SetValue(0.0f);
    node->SetTimeWarp(warp.get());
    auto destination = MakeNode(0, 1);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(2), Sec(0.5), destination.get(), nullptr, true,
                                   nullptr));
    KFCurve* plotted = destination->Get(0)->GetCurve();
    ASSERT_EQ(6, plotted->GetKeyCount());
    for (int i = 0; i < plotted->GetKeyCount(); ++i) {
        EXPECT_FLOAT_EQ(4.0f, plotted->GetKey(i).GetValue());
    }
    node->SetTimeWarp(nullptr);
    warp.release();  // let go by the node
}

TEST(KFCurvePlotTest, RotationsCrossingHalfATurnStayContinuous)
{
    auto node = MakeNode(2, 3);
    Key(node->Get(0)->GetCurve(), KTime(0), 170.0);
    Key(node->Get(0)->GetCurve(), Sec(1), 170.0);
    KFCurveNode* layer = node->CreateLayer(1);
    ASSERT_NE(nullptr, layer);
    Key(layer->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(layer->Get(0)->GetCurve(), Sec(1), 20.0);
    auto destination = MakeNode(2, 3);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(1), Sec(0.25), destination.get(), nullptr, false,
                                   nullptr));
    KFCurve* x = destination->Get(0)->GetCurve();
    ASSERT_EQ(6, x->GetKeyCount());
    // 170 + 5 t per quarter: past 180 the angle runs on instead of jumping to -180.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(170.0 + 5.0 * i, x->GetKey(i).GetValue(), 1e-4) << i;
        EXPECT_NEAR(0.0, std::fmod(destination->Get(1)->GetCurve()->GetKey(i).GetValue(), 360.0), 1e-4);
    }
}

TEST(KFCurvePlotTest, ReferenceSolvesTheTargetLayer)
{
    auto node = MakeNode(0, 1);
    Key(node->Get(0)->GetCurve(), KTime(0), 5.0);
    KFCurveNode* layer = node->CreateLayer(1);
    Key(layer->Get(0)->GetCurve(), KTime(0), 0.0);
    auto reference = MakeNode(0, 1);
    Key(reference->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(reference->Get(0)->GetCurve(), Sec(1), 10.0);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 1, KFCurveNode::kPlotReplaceLayerCurves, KTime(0), Sec(1), Sec(0.5),
                                   nullptr, reference.get(), false, nullptr));
    KFCurve* solved = layer->Get(0)->GetCurve();
    // The reference minus the base's 5, at 0, 0.5, 1 and 1.5 s (held at 10 past its last key).
    ASSERT_EQ(4, solved->GetKeyCount());
    EXPECT_NEAR(-5.0, solved->GetKey(0).GetValue(), 1e-6);
    EXPECT_NEAR(0.0, solved->GetKey(1).GetValue(), 1e-6);
    EXPECT_NEAR(5.0, solved->GetKey(2).GetValue(), 1e-6);
    EXPECT_NEAR(5.0, solved->GetKey(3).GetValue(), 1e-6);
}

TEST(KFCurvePlotTest, OptionsKeepSourceKeysAndRefine)
{
    auto node = MakeNode(0, 1);
    KFCurve* source = node->Get(0)->GetCurve();
    Key(source, KTime(0), 0.0);
    Key(source, Sec(0.3), 3.0);
    Key(source, Sec(1), 0.0);
    KFCurveNode::PlotOptions options;
    options.m_enabled = true;
    options.m_keyOffset = Sec(0.01);
    auto destination = MakeNode(0, 1);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(1), Sec(0.5), destination.get(), nullptr, false,
                                   &options));
    // Sparse keys: the first sample and the source key times.
    EXPECT_EQ((std::vector<int64_t>{0, Sec(0.3).Get(), Sec(1).Get()}), KeyTimes(destination->Get(0)->GetCurve()));

    // Dense samples: the grid plus the times just before, at and after each source key; the
    // sample after the last key passes stop and ends the plot.
    options.m_keepDenseSamples = true;
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(1), Sec(0.5), destination.get(), nullptr, false,
                                   &options));
    EXPECT_EQ((std::vector<int64_t>{0, Sec(0.29).Get(), Sec(0.3).Get(), Sec(0.31).Get(), Sec(0.5).Get(),
                                    Sec(0.99).Get(), Sec(1).Get(), Sec(1.01).Get()}),
              KeyTimes(destination->Get(0)->GetCurve()));

    // Refinement adds keys where the sparse curve strays from the dense one; a key interval of
    // 1/120 s or less is not split.
    options.m_keepDenseSamples = false;
    options.m_refine = true;
    options.m_refineTolerance = 0.01;
    options.m_subdivisions = 2;
    auto wavy = MakeNode(0, 1);
    KFCurve* wave = wavy->Get(0)->GetCurve();
    for (int i = 0; i <= 4; ++i) {
        Key(wave, Sec(i), (i % 2) * 4.0);
    }
    ASSERT_TRUE(wavy->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(4), Sec(0.25), destination.get(), nullptr, false,
                                   &options));
    // Auto tangents flatten the peaks, so the sparse keys stray from the straight lines: the
    // middle of each interval gets a key on the line, and so on down.
    KFCurve* refined = destination->Get(0)->GetCurve();
    EXPECT_GT(refined->GetKeyCount(), 5);
    EXPECT_LT(refined->GetKeyCount(), 17 * 2);
    EXPECT_NEAR(2.0, refined->Evaluate(Sec(0.5)), 1e-6);
    EXPECT_NEAR(2.0, refined->Evaluate(Sec(3.5)), 1e-6);
    auto steep = MakeNode(0, 1);
    Key(steep->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(steep->Get(0)->GetCurve(), Sec(1.0 / 120.0), 1.0);
    ASSERT_TRUE(steep->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(1.0 / 120.0), Sec(1.0 / 480.0), destination.get(),
                                    nullptr, false, &options));
    EXPECT_EQ(2, destination->Get(0)->GetCurve()->GetKeyCount());
}

TEST(KFCurvePlotTest, FittedTangentsFollowTheDensePlotAroundSourceKeys)
{
    auto node = MakeNode(0, 1);
    KFCurve* source = node->Get(0)->GetCurve();
    Key(source, KTime(0), 0.0);
    Key(source, Sec(1), 10.0);
    Key(source, Sec(2), 10.0);
    KFCurveNode::PlotOptions options;
    options.m_enabled = true;
    options.m_keyOffset = Sec(0.01);
    options.m_fitTangents = true;
    options.m_tangentTolerance = 0.1;
    auto destination = MakeNode(0, 1);
    ASSERT_TRUE(node->SampleToKeys(nullptr, 0, 0, KTime(0), Sec(2), Sec(0.5), destination.get(), nullptr, false,
                                   &options));
    KFCurve* plotted = destination->Get(0)->GetCurve();
    ASSERT_EQ(3, plotted->GetKeyCount());
    // At the corner the auto tangent (the mean of 10 and 0) misses both sides: the key breaks.
    EXPECT_EQ(KFCurveKey::kTangentUserBreak, plotted->GetKey(1).GetTangentMode());
    EXPECT_NEAR(10.0, plotted->GetLeftDerivative(1), 1e-3);
    EXPECT_NEAR(0.0, plotted->GetRightDerivative(1), 1e-3);
}

TEST(KFCurvePlotTest, TheRotationFilterWantsARotationNode)
{
    auto translation = MakeNode(1, 3);
    Key(translation->Get(0)->GetCurve(), KTime(0), 1.0);
    EXPECT_FALSE(KFCurveNode::ApplyRotationFilter(translation.get(), KTime(0), Sec(1)));
    EXPECT_FALSE(KFCurveNode::ApplyRotationFilter(nullptr, KTime(0), Sec(1)));
}

// A take of two channels: a rotation whose layer turns it past 180 degrees, and a translation
// under a time warp that runs at twice the speed. Both are baked at 30 keys per second, the
// rotation is unrolled, and the curves are reduced; every value is checked against the formulas
// the keys were made from.
TEST(KFCurvePlotTest, ATakeIsBakedUnrolledAndReduced)
{
    std::unique_ptr<KFCurveNode> take(KFCurveNode::Create("Transform", nullptr, 0, 0));
    KFCurveNode* rotation = KFCurveNode::Create("R", nullptr, KFCurveNode::kLayerTypeRotation, 0);
    KFCurveNode* translation = KFCurveNode::Create("T", nullptr, KFCurveNode::kLayerTypeTranslation, 0);
    take->Add(rotation);
    take->Add(translation);
    for (KFCurveNode* node : {rotation, translation}) {
        for (const char* name : {"X", "Y", "Z"}) {
            node->FindOrCreate(name, true);
        }
    }
    // Rotation: a base of 170 degrees about X and a layer adding 20 degrees a second.
    Key(rotation->Get(0)->GetCurve(), KTime(0), 170.0);
    Key(rotation->Get(0)->GetCurve(), Sec(2), 170.0);
    KFCurveNode* turn = rotation->CreateLayer(1);
    ASSERT_NE(nullptr, turn);
    Key(turn->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(turn->Get(0)->GetCurve(), Sec(2), 40.0);
    // Translation: 10 units a second on X, read through a warp that maps t to 2t seconds.
    Key(translation->Get(0)->GetCurve(), KTime(0), 0.0);
    Key(translation->Get(0)->GetCurve(), Sec(4), 40.0);
    std::unique_ptr<KFCurveNode> warp(KFCurveNode::Create("Warp", nullptr, 0, 0));
    warp->CreateCurvesOnLeaves();
    Key(warp->GetCurve(), KTime(0), 0.0);
    Key(warp->GetCurve(), Sec(2), 4.0);
    translation->SetTimeWarp(warp.release());

    const KTime period = KFCurveNode::GetDefaultSamplePeriod();
    KArray<int> both;
    both.Add(0);
    both.Add(1);
    ASSERT_TRUE(rotation->SampleToKeys(&both, 0, KFCurveNode::kPlotRemoveLayers | KFCurveNode::kPlotMergeIntoLayer,
                                       KTime(0), Sec(2), period, nullptr, nullptr, false, nullptr));
    ASSERT_TRUE(translation->SampleToKeys(nullptr, 0, KFCurveNode::kPlotReplaceLayerCurves, KTime(0), Sec(2), period,
                                          nullptr, nullptr, true, nullptr));
    translation->SetTimeWarp(nullptr);
    EXPECT_EQ(nullptr, rotation->GetNextLayer());

    KFCurve* angle = rotation->Get(0)->GetCurve();
    KFCurve* position = translation->Get(0)->GetCurve();
    ASSERT_EQ(61, angle->GetKeyCount());
    ASSERT_EQ(62, position->GetKeyCount());
    for (int k = 0; k < 61; ++k) {
        const double seconds = k / 30.0;
        EXPECT_EQ(k * 1539538600LL, angle->GetKey(k).GetTime().Get());
        EXPECT_NEAR(170.0 + 20.0 * seconds, angle->GetKey(k).GetValue(), 1e-3) << k;
        EXPECT_NEAR(0.0, rotation->Get(1)->GetCurve()->GetKey(k).GetValue(), 1e-3) << k;
        EXPECT_NEAR(20.0 * seconds, position->GetKey(k).GetValue(), 1e-3) << k;
    }

    // The sample past stop: the warp holds 4 s past its last key.
    EXPECT_NEAR(40.0, position->GetKey(61).GetValue(), 1e-3);

    ASSERT_TRUE(KFCurveNode::ApplyRotationFilter(rotation, KTime(0), Sec(2)));
    for (int k = 0; k < 61; ++k) {
        EXPECT_NEAR(170.0 + 20.0 * k / 30.0, angle->GetKey(k).GetValue(), 1e-3) << k;
    }

    KFCurveFilterConstantKeyReducer constant;
    EXPECT_TRUE(constant.Apply(take.get(), true));
    KFCurveFilterKeyReducer reducer;
    reducer.SetPrecision(0.01);
    EXPECT_TRUE(reducer.Apply(take.get(), true));
    for (KFCurveNode* node : {rotation, translation}) {
        for (int c = 1; c < 3; ++c) {
            EXPECT_EQ(0, node->Get(c)->GetCurve()->GetKeyCount());
            EXPECT_NEAR(0.0, node->Get(c)->GetCurve()->GetValue(), 1e-3);
        }
    }
    // A straight line keeps its ends; the bend where the warp stops needs a few more keys.
    EXPECT_LE(angle->GetKeyCount(), 3);
    EXPECT_LE(position->GetKeyCount(), 10);
    for (int i = 0; i <= 14; ++i) {
        const double seconds = i / 7.0;
        EXPECT_NEAR(170.0 + 20.0 * seconds, angle->Evaluate(Sec(seconds)), 0.02) << seconds;
        EXPECT_NEAR(20.0 * seconds, position->Evaluate(Sec(seconds)), 0.02) << seconds;
    }
}

// A leaf whose curve is linear through (seconds, value) pairs.
std::unique_ptr<KFCurveNode> LinearLeaf(const char* name, std::initializer_list<std::pair<double, float>> keys)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create(name, nullptr, 0, 0));
    node->CreateCurvesOnLeaves();
    for (const auto& [seconds, value] : keys) {
        KFCurveKey key;
        key.Set(Sec(seconds), value, KFCurveKey::kInterpolationLinear);
        node->GetCurve()->AddKey(Sec(seconds), key);
    }
    return node;
}

TEST(KFCurveNodeResample, KeysFollowTheWarpedTimesOverTheWarpSpan)
{
    std::unique_ptr<KFCurveNode> channel = LinearLeaf("X", {{0, 0.0f}, {2, 2.0f}});
    std::unique_ptr<KFCurveNode> warp = LinearLeaf("TW", {{0, 0.0f}, {1, 2.0f}});  // twice as fast
    ASSERT_TRUE(channel->ResampleThroughTimeWarp(warp.get(), Sec(0.25)));
    KFCurve* curve = channel->GetCurve();
    ASSERT_EQ(4, curve->GetKeyCount());  // 0 to 0.75 s: the warp's last key time is not sampled
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Sec(0.25 * i), curve->GetKey(i).GetTime());
        EXPECT_NEAR(0.5 * i, curve->GetKey(i).GetValue(), 1e-5);
        EXPECT_EQ(KFCurveKey::kInterpolationCubic, curve->GetKey(i).GetInterpolation());
    }
}

TEST(KFCurveNodeResample, SpansFromFilesAreBoundedAndShortCurvesKept)
{
    std::unique_ptr<KFCurveNode> channel = LinearLeaf("X", {{0, 0.0f}, {2, 2.0f}});
    // A warp spanning 10^8 seconds (some 5 * 10^18 ticks) at 30 a second: refused, nothing changed.
    std::unique_ptr<KFCurveNode> huge = LinearLeaf("TW", {{0, 0.0f}, {1e8, 1.0f}});
    EXPECT_FALSE(channel->ResampleThroughTimeWarp(huge.get(), KFCurveNode::GetDefaultSamplePeriod()));
    EXPECT_FALSE(channel->ResampleThroughTimeWarp(huge.get(), KTime(0)));
    EXPECT_EQ(2, channel->GetCurve()->GetKeyCount());
    // A warp of one key leaves the curve as it is.
    std::unique_ptr<KFCurveNode> single = LinearLeaf("TW", {{0, 0.0f}});
    EXPECT_TRUE(channel->ResampleThroughTimeWarp(single.get(), Sec(0.5)));
    EXPECT_EQ(Sec(2), channel->GetCurve()->GetKey(1).GetTime());
}

}  // namespace
