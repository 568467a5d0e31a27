// Tests of KFCurveNode layers, time warps, evaluation with layers and cache, and copies of
// layer chains.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KRotationOrder.h"
#include "foundation/KDataType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

// A node of the layer type with one channel per name, each curve holding one key at time 0.
std::unique_ptr<KFCurveNode> MakeNode(int layerType, const std::vector<const char*>& names,
                                      const std::vector<double>& values)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("N", nullptr, layerType, 0));
    for (size_t i = 0; i < names.size(); ++i) {
        KFCurveNode* child = node->FindOrCreate(names[i], true);
        child->GetCurve()->AppendKeyFast(KTime(0), static_cast<float>(values[i]));
    }
    return node;
}

// Sets the key values of the channels of `layer` (created on the node with that id).
KFCurveNode* AddLayer(KFCurveNode& node, int id, const std::vector<double>& values)
{
    KFCurveNode* layer = node.CreateLayer(id);
    for (size_t i = 0; i < values.size(); ++i) {
        layer->Get(static_cast<int>(i))->GetCurve()->AppendKeyFast(KTime(0), static_cast<float>(values[i]));
    }
    return layer;
}

std::vector<double> Evaluate(KFCurveNode& node, KTime time = KTime(0), bool useCache = false)
{
    std::vector<double> values(static_cast<size_t>(node.GetValueCount()), -999.0);
    double* end = node.EvaluateLayered(values.data(), time, nullptr, useCache);
    EXPECT_EQ(values.data() + values.size(), end);
    return values;
}

std::string ChainIds(const KFCurveNode& node)
{
    std::string ids;
    for (const KFCurveNode* layer = &node; layer != nullptr; layer = layer->GetNextLayer()) {
        ids += std::to_string(layer->GetLayerId()) + " ";
    }
    return ids;
}

TEST(KFCurveNodeLayersTest, EachLayerTypeCombinesWithItsLayer)
{
    struct Case {
        int type;
        std::vector<double> base;
        std::vector<double> layer;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {0, {1, 2, 3}, {2, 3, 4}, {3, 5, 7}},
        {1, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
        {3, {2, 1, 1}, {3, 2, 1}, {6, 2, 1}},
        // The layer's rotation applies first, then the node's own: not the sum (90, 0, 90).
        {2, {90, 0, 0}, {0, 0, 90}, {90, -90, 0}},
    };
    for (const Case& c : cases) {
        auto node = MakeNode(c.type, {"X", "Y", "Z"}, c.base);
        AddLayer(*node, 1, c.layer);
        const std::vector<double> values = Evaluate(*node);
        ASSERT_EQ(c.expected.size(), values.size());
        for (size_t k = 0; k < values.size(); ++k) {
            EXPECT_NEAR(c.expected[k], values[k], 1e-4) << "type " << c.type << " channel " << k;
        }
    }
}

TEST(KFCurveNodeLayersTest, QuaternionLayersMultiplyAndTheBaseWritesEulerAngles)
{
    // Base: 90 degrees about X; layer: 90 degrees about Z (unit quaternions).
    const double h = std::sqrt(0.5);
    auto node = MakeNode(4, {"X", "Y", "Z", "W"}, {h, 0, 0, h});
    EXPECT_EQ(3, node->GetValueCount());
    KFCurveNode* layer = AddLayer(*node, 1, {0, 0, h, h});
    EXPECT_EQ(4, layer->GetValueCount());
    std::vector<double> raw(4);
    EXPECT_EQ(raw.data() + 4, layer->EvaluateLayered(raw.data(), KTime(0), nullptr, false));
    EXPECT_NEAR(h, raw[2], 1e-6);
    EXPECT_NEAR(h, raw[3], 1e-6);

    // V (x) L: M(L) x M(V), the layer's rotation first, as for Euler layers.
    const std::vector<double> values = Evaluate(*node);
    EXPECT_NEAR(90.0, values[0], 1e-4);
    EXPECT_NEAR(-90.0, values[1], 1e-4);
    EXPECT_NEAR(0.0, values[2], 1e-4);
}

TEST(KFCurveNodeLayersTest, QuaternionNodesOfOtherChannelCountsStayInTheirBuffers)
{
    // Files may give a quaternion node two or six channels; evaluation writes what the node's
    // count says and reads only what its channels wrote.
    auto two = MakeNode(4, {"X", "Y"}, {1.0, 0.0});
    EXPECT_EQ(3, two->GetValueCount());
    std::vector<double> values = Evaluate(*two);
    // (1, 0) and the identity's z and w: (1, 0, 0, 1), a quarter turn about X.
    EXPECT_NEAR(90.0, values[0], 1e-4);
    EXPECT_NEAR(0.0, values[1], 1e-4);
    auto six = MakeNode(4, {"A", "B", "C", "D", "E", "F"}, {0, 0, 0, 1, 5, 6});
    EXPECT_EQ(3, six->GetValueCount());
    values = Evaluate(*six, KTime(0), true);
    EXPECT_NEAR(0.0, values[0], 1e-9);
    EXPECT_NEAR(0.0, values[1], 1e-9);
    EXPECT_NEAR(0.0, values[2], 1e-9);
    // A layer of such a node writes its four components.
    KFCurveNode* layer = six->CreateLayer(1);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(4, layer->GetValueCount());
    values = Evaluate(*six, KTime(0), true);
    EXPECT_NEAR(0.0, values[0], 1e-9);
}

TEST(KFCurveNodeLayersTest, NewLayersHoldNeutralValuesAndKeepTheChainInOrder)
{
    auto node = MakeNode(3, {"X", "Y", "Z"}, {2, 3, 4});
    node->CreateLayer(2);
    node->CreateLayer(1);
    EXPECT_EQ(nullptr, node->CreateLayer(2));
    EXPECT_EQ("0 1 2 ", ChainIds(*node));
    // A scaling layer multiplies by its neutral 1 until keyed.
    const std::vector<double> values = Evaluate(*node);
    EXPECT_DOUBLE_EQ(2.0, values[0]);
    EXPECT_DOUBLE_EQ(4.0, values[2]);
    KFCurveNode* layer = node->FindLayer(1);
    ASSERT_NE(nullptr, layer);
    EXPECT_FLOAT_EQ(1.0f, layer->Get(0)->GetCurve()->GetValue());
    EXPECT_EQ(node.get(), layer->GetLayerRoot());
    EXPECT_EQ(node->Get(1), layer->Get(1)->GetLayerRoot());
    EXPECT_EQ(1, layer->Get(1)->GetLayerId());

    auto gaps = MakeNode(0, {"X"}, {0});
    gaps->CreateLayer(1);
    gaps->CreateLayer(3);
    gaps->CreateLayer(2);
    EXPECT_EQ("0 1 2 3 ", ChainIds(*gaps));
    EXPECT_EQ(nullptr, gaps->FindLayer(7));
    EXPECT_EQ(nullptr, gaps->CreateLayer(0));

    // Without the layers flag nothing is made.
    auto closed = MakeNode(0, {"X"}, {0});
    closed->SetFlags(closed->GetFlags() & ~KFCurveNode::kFlagLayersEnabled);
    EXPECT_EQ(nullptr, closed->CreateLayer(1));
    EXPECT_EQ(nullptr, closed->InsertLayerAfter(1, false));
}

TEST(KFCurveNodeLayersTest, ALayerOfAWholeTransformAddsNothingUntilKeyed)
{
    // The layer combines by the transform node's type (adding), so its deeper scaling channels
    // start at 0, not at scaling's 1.
    std::unique_ptr<KFCurveNode> transform(KFCurveNode::Create("Transform", nullptr, 0, 0));
    KFCurveNode* scaling = KFCurveNode::Create("S", KDataType::DTLclScaling(), 3, 0);
    transform->Add(scaling);
    for (const char* name : {"X", "Y", "Z"}) {
        scaling->FindOrCreate(name, true)->GetCurve()->AppendKeyFast(KTime(0), 2.0f);
    }
    KFCurveNode* layer = transform->CreateLayer(1);
    ASSERT_NE(nullptr, layer);
    EXPECT_FLOAT_EQ(0.0f, layer->Get(0)->Get(2)->GetCurve()->GetValue());
    const std::vector<double> values = Evaluate(*transform);
    EXPECT_DOUBLE_EQ(2.0, values[0]);
}

TEST(KFCurveNodeLayersTest, NeutralValuesByType)
{
    double values[4] = {-1, -1, -1, -1};
    auto quaternion = MakeNode(4, {"X", "Y", "Z", "W"}, {0, 0, 0, 0});
    EXPECT_EQ(4, quaternion->GetNeutralValues(values));
    EXPECT_EQ(0.0, values[0]);
    EXPECT_EQ(1.0, values[3]);
    auto scaling = MakeNode(3, {"X", "Y"}, {0, 0});
    EXPECT_EQ(2, scaling->GetNeutralValues(values));
    EXPECT_EQ(1.0, values[1]);
    std::unique_ptr<KFCurveNode> leaf(KFCurveNode::Create("L", nullptr, 1, 0));
    leaf->CreateCurvesOnLeaves();
    EXPECT_EQ(1, leaf->GetNeutralValues(values));
    EXPECT_EQ(0.0, values[0]);
}

TEST(KFCurveNodeLayersTest, LayerTypesAndRotationOrdersOutsideTheirRangesAreRefused)
{
    auto node = MakeNode(1, {"X", "Y", "Z"}, {0, 0, 0});
    node->SetLayerType(5, nullptr);
    EXPECT_EQ(1, node->GetLayerType());
    node->SetLayerType(-1, nullptr);
    EXPECT_EQ(1, node->GetLayerType());
    std::unique_ptr<KFCurveNode> made(KFCurveNode::Create("M", nullptr, 9, 0));
    EXPECT_EQ(0, made->GetLayerType());

    node->CreateLayer(1);
    EXPECT_TRUE(node->SetRotationOrder(12));
    EXPECT_EQ(12, node->FindLayer(1)->GetRotationOrder());
    EXPECT_FALSE(node->SetRotationOrder(13));
    EXPECT_FALSE(node->SetRotationOrder(-1));
    EXPECT_EQ(12, node->GetRotationOrder());
}

TEST(KFCurveNodeLayersTest, RotationLayersComposeInTheNodesOrder)
{
    for (int order = 0; order <= kRotationOrderHalfAngle; ++order) {
        auto node = MakeNode(2, {"X", "Y", "Z"}, {20, 30, 40});
        node->SetRotationOrder(order);
        AddLayer(*node, 1, {-10, 15, 5});
        const std::vector<double> values = Evaluate(*node);
        double base[4][4];
        double layer[4][4];
        double combined[4][4];
        const double own[3] = {20, 30, 40};
        const double added[3] = {-10, 15, 5};
        detail::StoredAnglesToMatrix(base, own, order);
        detail::StoredAnglesToMatrix(layer, added, order);
        detail::StoredAnglesToMatrix(combined, values.data(), order);
        // combined = M(layer) x M(base)
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double expected = 0.0;
                for (int n = 0; n < 3; ++n) {
                    expected += layer[r][n] * base[n][c];
                }
                EXPECT_NEAR(expected, combined[r][c], 1e-5) << "order " << order;
            }
        }
    }
}

TEST(KFCurveNodeLayersTest, SettingTheQuaternionTypeAddsAndRemovesW)
{
    auto node = MakeNode(2, {"X", "Y", "Z"}, {0, 0, 0});
    node->SetLayerType(4, nullptr);
    ASSERT_EQ(4, node->GetCount());
    EXPECT_STREQ("W", node->Get(3)->GetName());
    EXPECT_EQ(0, node->Get(3)->GetCurve()->GetKeyCount());
    node->SetLayerType(2, nullptr);
    EXPECT_EQ(3, node->GetCount());
}

TEST(KFCurveNodeLayersTest, EvaluateLayerGivesOneLayerAlone)
{
    auto node = MakeNode(1, {"X", "Y"}, {1, 2});
    AddLayer(*node, 1, {10, 20});
    AddLayer(*node, 3, {100, 200});
    EXPECT_EQ(2, node->GetLayerValueCount(3));
    EXPECT_EQ(0, node->GetLayerValueCount(2));
    double values[2] = {-1, -1};
    EXPECT_EQ(values + 2, node->EvaluateLayer(values, KTime(0), 3));
    EXPECT_DOUBLE_EQ(100.0, values[0]);
    EXPECT_DOUBLE_EQ(200.0, values[1]);
    EXPECT_EQ(values, node->EvaluateLayer(values, KTime(0), 2));
    node->EvaluateLayer(values, KTime(0), 0);
    EXPECT_DOUBLE_EQ(1.0, values[0]);
    const std::vector<double> all = Evaluate(*node);
    EXPECT_DOUBLE_EQ(111.0, all[0]);
    EXPECT_DOUBLE_EQ(222.0, all[1]);
}

TEST(KFCurveNodeLayersTest, ATimeWarpChangesTheTimeOfEvaluation)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("T", nullptr, 1, 0));
    KFCurve* curve = node->FindOrCreate("X", true)->GetCurve();
    KFCurveKey key;
    key.Set(Sec(0), 0.0f, KFCurveKey::kInterpolationLinear);
    curve->AddKey(Sec(0), key);
    key.Set(Sec(4), 40.0f, KFCurveKey::kInterpolationLinear);
    curve->AddKey(Sec(4), key);

    KFCurveNode* warp = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    warp->CreateCurvesOnLeaves();
    warp->GetCurve()->AppendKeyFast(Sec(0), 2.0f);  // always two seconds
    node->SetTimeWarp(warp);
    EXPECT_EQ(1, warp->GetReferenceCount());
    EXPECT_EQ(warp, node->GetTimeWarp());
    double value = 0.0;
    node->Evaluate(&value, Sec(3.5));
    EXPECT_NEAR(20.0, value, 1e-4);
    // The node itself cannot be its own time warp.
    node->SetTimeWarp(node.get());
    EXPECT_EQ(warp, node->GetTimeWarp());
    node->SetTimeWarp(nullptr);  // let go: deleted with the last holder
    node->Evaluate(&value, Sec(3.5));
    EXPECT_NEAR(35.0, value, 1e-4);
}

TEST(KFCurveNodeLayersTest, TimeWarpsInARingStillEvaluate)
{
    // Two time-warp nodes warping each other's time, as a malformed file may make them.
    KFCurveNode* first = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    KFCurveNode* second = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    first->CreateCurvesOnLeaves();
    second->CreateCurvesOnLeaves();
    first->GetCurve()->AppendKeyFast(KTime(0), 1.0f);
    second->GetCurve()->AppendKeyFast(KTime(0), 2.0f);
    first->SetTimeWarp(second);
    second->SetTimeWarp(first);
    double value = 0.0;
    EXPECT_EQ(&value + 1, first->Evaluate(&value, Sec(5)));
    EXPECT_DOUBLE_EQ(1.0, value);
    // Letting go of a ring deletes the other node, which lets go of this one without deleting it.
    second->SetTimeWarp(nullptr);
    EXPECT_EQ(0, second->GetReferenceCount());
    delete second;

    // Deleting one node of a ring deletes the other once, and itself once.
    KFCurveNode* third = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    KFCurveNode* fourth = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    third->SetTimeWarp(fourth);
    fourth->SetTimeWarp(third);
    delete third;
}

TEST(KFCurveNodeLayersTest, TheCacheAnswersUntilInvalidated)
{
    auto node = MakeNode(1, {"X", "Y", "Z"}, {1, 2, 3});
    std::vector<double> values = Evaluate(*node, Sec(1), true);
    EXPECT_TRUE(node->IsCacheValid());
    // A key changed behind the cache's back is not seen until the cache is invalidated.
    node->Get(0)->GetCurve()->GetKey(0).SetValue(50.0f);
    values = Evaluate(*node, Sec(1), true);
    EXPECT_DOUBLE_EQ(1.0, values[0]);
    values = Evaluate(*node, Sec(1), false);
    EXPECT_DOUBLE_EQ(50.0, values[0]);
    node->InvalidateCache(0, true);
    EXPECT_FALSE(node->IsCacheValid());
    values = Evaluate(*node, Sec(1), true);
    EXPECT_DOUBLE_EQ(50.0, values[0]);

    // A node of more than four values keeps no cache.
    auto wide = MakeNode(0, {"A", "B", "C", "D", "E"}, {1, 2, 3, 4, 5});
    Evaluate(*wide, Sec(1), true);
    EXPECT_FALSE(wide->IsCacheValid());
}

// The cache travels with copies: a copy of a cached node answers the cached values (at any time
// under flag 0x80) until invalidated, and copying an uncached node leaves the copy uncached.
TEST(KFCurveNodeLayersTest, CopiesTakeTheCache)
{
    auto cached = MakeNode(1, {"X", "Y", "Z"}, {1, 2, 3});
    Evaluate(*cached, Sec(1), true);
    auto uncached = MakeNode(1, {"X", "Y", "Z"}, {1, 2, 3});

    std::unique_ptr<KFCurveNode> copied(cached->Clone(true));
    auto target = MakeNode(1, {"X", "Y", "Z"}, {7, 8, 9});
    target->CopyFrom(cached.get(), false);
    for (KFCurveNode* node : {copied.get(), target.get()}) {
        EXPECT_TRUE(node->IsCacheValid());
        // Only the cache still knows 1: the copied curve says 50 now.
        node->Get(0)->GetCurve()->GetKey(0).SetValue(50.0f);
        node->SetFlags(node->GetFlags() | KFCurveNode::kFlagCacheAnyTime);
        std::vector<double> values(3, -999.0);
        node->EvaluateLayered(values.data(), Sec(5), nullptr, true);
        EXPECT_EQ((std::vector<double>{1, 2, 3}), values);
    }
    target->CopyFrom(uncached.get(), false);
    EXPECT_FALSE(target->IsCacheValid());
    EXPECT_FALSE(KFCurveNode(*uncached).IsCacheValid());
}

// What a node holds aside (cache, callbacks, time warp, layer root) lives side by side: the cache
// answers after a callback is registered, callbacks and the change counter survive a copy that
// uncaches, and Clear gives back the node's own root and lets go of its warp.
TEST(KFCurveNodeLayersTest, WhatANodeHoldsAsideLivesSideBySide)
{
    auto node = MakeNode(1, {"X", "Y", "Z"}, {1, 2, 3});
    Evaluate(*node, Sec(1), true);
    int heard = 0;
    const KFCurveNodeCallback hear = [](KFCurveNode*, KFCurveNodeChange*, void* count) { ++*static_cast<int*>(count); };
    ASSERT_TRUE(node->AddCallback(hear, &heard));
    EXPECT_EQ(0, node->GetChangeCounter());
    node->Get(0)->GetCurve()->GetKey(0).SetValue(50.0f);
    EXPECT_DOUBLE_EQ(1.0, Evaluate(*node, Sec(1), true)[0]);

    auto uncached = MakeNode(1, {"X", "Y", "Z"}, {1, 2, 3});
    node->CopyFrom(uncached.get(), false);
    EXPECT_FALSE(node->IsCacheValid());
    const int counter = node->GetChangeCounter();
    const int before = heard;
    node->NotifyChange(1);
    EXPECT_EQ(before + 1, heard);
    EXPECT_EQ(counter + 1, node->GetChangeCounter());
    EXPECT_TRUE(node->RemoveCallback(hear, &heard));
    EXPECT_EQ(0, uncached->GetChangeCounter());
    EXPECT_EQ(nullptr, uncached->GetChangeRecord());

    // A node is its own layer root until told otherwise, and again after Clear, which also lets
    // go of its time warp.
    EXPECT_EQ(uncached.get(), uncached->GetLayerRoot());
    uncached->SetLayerRoot(node.get());
    EXPECT_EQ(node.get(), uncached->GetLayerRoot());
    KFCurveNode* warp = KFCurveNode::Create("TimeWarp", KDataType::DTTimeWarp(), 0, 0);
    uncached->SetTimeWarp(warp);
    node->SetTimeWarp(warp);  // the last holder, which deletes it
    EXPECT_EQ(warp, uncached->GetTimeWarp());
    EXPECT_EQ(2, warp->GetReferenceCount());
    uncached->Clear();
    EXPECT_EQ(uncached.get(), uncached->GetLayerRoot());
    EXPECT_EQ(nullptr, uncached->GetTimeWarp());
    EXPECT_EQ(1, warp->GetReferenceCount());
}

TEST(KFCurveNodeLayersTest, CopyFromMakesTheLayerChainLikeTheSources)
{
    auto source = MakeNode(1, {"X"}, {1});
    AddLayer(*source, 1, {10});
    AddLayer(*source, 3, {30});
    auto target = MakeNode(1, {"X"}, {0});
    AddLayer(*target, 2, {20});
    AddLayer(*target, 3, {99});
    target->CopyFrom(source.get(), false);
    EXPECT_EQ("0 1 3 ", ChainIds(*target));
    EXPECT_DOUBLE_EQ(41.0, Evaluate(*target)[0]);

    auto bare = MakeNode(1, {"X"}, {5});
    target->CopyFrom(bare.get(), false);
    EXPECT_EQ("0 ", ChainIds(*target));
    EXPECT_DOUBLE_EQ(5.0, Evaluate(*target)[0]);
}

TEST(KFCurveNodeLayersTest, QuaternionFlagAndNextLayerNotifyTheLayerRoot)
{
    auto node = MakeNode(2, {"X", "Y", "Z"}, {0, 0, 0});
    int heard = 0;
    node->AddCallback(
        [](KFCurveNode*, KFCurveNodeChange* change, void* count) {
            if (change->m_eventMask & KFCurveNode::kEventLayersChanged) {
                ++*static_cast<int*>(count);
            }
        },
        &heard);
    KFCurveNode* layer = node->CreateLayer(1);
    EXPECT_EQ(1, heard);
    layer->SetQuaternionInterpolation(true);
    EXPECT_EQ(2, heard);
    EXPECT_TRUE(node->GetQuaternionInterpolation() == false);  // only this node and later layers
    node->SetQuaternionInterpolation(true);
    EXPECT_TRUE(layer->GetQuaternionInterpolation());
    KFCurveNode* taken = node->SetNextLayer(nullptr, false);
    EXPECT_EQ(layer, taken);
    delete taken;
}

}  // namespace
