// Tests of the layer value arithmetic of KFCurveNode: combining, inverting, accumulating,
// splitting a chain and solving one layer's value.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Checks the arithmetic that stacks animation layers: combining two values, inverting one, summing
// layers, splitting a chain around a layer and solving for that layer. The node's layer type
// selects the operation, so the same calls add, multiply or compose rotations. The later tests
// build on the earlier ones: splitting yields the lists below and above a layer, and solving
// removes their contribution from a target. Rotations are compared by what they do to vectors or
// with a tolerance, because different angle triples can mean the same orientation.
constexpr double kPi = 3.14159265358979323846;

// Channels are created in the order X, Y, Z, W, so channel i is child i; at most four can be asked
// for.
std::unique_ptr<KFCurveNode> MakeNode(int layerType, int channels)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("N", nullptr, layerType, 0));
    const char* const names[4] = {"X", "Y", "Z", "W"};
    for (int i = 0; i < channels; ++i) {
        node->FindOrCreate(names[i], true);
    }
    return node;
}

// A layer of the node with one key per channel at time 0.
KFCurveNode* AddLayer(KFCurveNode& node, int id, const std::vector<double>& values)
{
    KFCurveNode* layer = node.CreateLayer(id);
    for (size_t i = 0; i < values.size(); ++i) {
        // Values are matched to channels by index, so there must be no more values than the node
        // has channels.
        layer->Get(static_cast<int>(i))->GetCurve()->AppendKeyFast(KTime(0), static_cast<float>(values[i]));
    }
    return layer;
}

// The image of a row vector under XYZ Euler angles in degrees: x about X first, then y, then z.
std::vector<double> RotateXYZ(std::vector<double> v, const double angles[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        const double a = angles[axis] * kPi / 180.0;
        // The other two axes in cyclic order keep each turn right-handed: Y and Z for X, Z and X
        // for Y, X and Y for Z. A 90 degree turn about Z takes (1, 0, 0) to (0, 1, 0).
        const int p = (axis + 1) % 3;
        const int q = (axis + 2) % 3;
        // Both results are computed before either is stored, since the second still needs the old
        // v[p].
        const double vp = v[p] * std::cos(a) - v[q] * std::sin(a);
        const double vq = v[p] * std::sin(a) + v[q] * std::cos(a);
        v[p] = vp;
        v[q] = vq;
    }
    return v;
}

TEST(KFCurveLayerArithmeticTest, CombineAndInvertByLayerType)
{
    struct Case {
        int type;
        int channels;
        std::vector<double> a;
        std::vector<double> b;
        std::vector<double> sum;
        std::vector<double> inverseOfA;
    };
    // Types 0 and 1 add and negate. Type 3 multiplies and takes reciprocals: 2 * 3 = 6, 4 * 0.5 =
    // 2, and the inverse of 4 is 0.25. Type 4 multiplies quaternions, where the inverse of i is
    // -i.
    const Case cases[] = {
        {0, 3, {1, 2, 3}, {2, 3, 4}, {3, 5, 7}, {-1, -2, -3}},
        {1, 2, {1, -1}, {2, 5}, {3, 4}, {-1, 1}},
        {3, 3, {2, 4, 1}, {3, 0.5, 1}, {6, 2, 1}, {0.5, 0.25, 1}},
        // (x, y, z, w) products: i x j = k.
        {4, 4, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto node = MakeNode(c.type, c.channels);
        // Filled with 9 so that a channel left unwritten shows up instead of passing as a lucky 0.
        std::vector<double> out(4, 9.0);
        KFCurveNode::CombineLayerValue(node.get(), out.data(), c.a.data(), c.b.data());
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_DOUBLE_EQ(c.sum[static_cast<size_t>(i)], out[static_cast<size_t>(i)]) << "type " << c.type;
        }
        // Refilled, or results of the combination could be taken for those of the inversion.
        std::fill(out.begin(), out.end(), 9.0);
        KFCurveNode::InvertLayerValue(node.get(), out.data(), c.a.data());
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_DOUBLE_EQ(c.inverseOfA[static_cast<size_t>(i)], out[static_cast<size_t>(i)]) << "type " << c.type;
        }
    }
    // A scaling node with one curve and no children has one channel, multiplied too.
    std::unique_ptr<KFCurveNode> single(KFCurveNode::Create("S", nullptr, 3, 0));
    single->CreateCurvesOnLeaves();
    double value = 2.0;
    const double three = 3.0;
    // The output is also the first operand, so combining in place must work: 2 * 3 = 6.
    KFCurveNode::CombineLayerValue(single.get(), &value, &value, &three);
    EXPECT_DOUBLE_EQ(6.0, value);
}

TEST(KFCurveLayerArithmeticTest, RotationsComposeLayerFirstAndInvert)
{
    auto node = MakeNode(2, 3);
    const double zero[3] = {0, 0, 0};
    const double b[3] = {30, -20, 50};
    double out[3];
    // Zero angles are the neutral rotation, so b must come back with the same angles.
    KFCurveNode::CombineLayerValue(node.get(), out, zero, b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b[i], out[i], 1e-9);
    }

    // a (+) b maps a vector as b's rotation followed by a's.
    const double a[3] = {90, 0, 0};
    const double c[3] = {0, 0, 90};
    KFCurveNode::CombineLayerValue(node.get(), out, a, c);
    // A rotation is linear, so agreeing on the three axis vectors means agreeing on each vector.
    // For (1, 0, 0), c turns it to (0, 1, 0) and a then turns that to (0, 0, 1).
    for (const std::vector<double>& v : {std::vector<double>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
        const std::vector<double> expected = RotateXYZ(RotateXYZ(v, c), a);
        const std::vector<double> actual = RotateXYZ(v, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(expected[static_cast<size_t>(i)], actual[static_cast<size_t>(i)], 1e-9);
        }
    }

    // At Y = 90 the X and Z angles turn about the same axis and are not unique, so only Y is
    // checked.
    const double pole[3] = {0, 90, 0};
    KFCurveNode::InvertLayerValue(node.get(), out, pole);
    EXPECT_NEAR(-90.0, out[1], 1e-9);
    const double general[3] = {10, 20, 30};
    KFCurveNode::InvertLayerValue(node.get(), out, general);
    double back[3];
    // A value combined with its inverse must give no rotation, which spares working out the
    // inverse angles by hand.
    KFCurveNode::CombineLayerValue(node.get(), back, general, out);
    for (double angle : back) {
        EXPECT_NEAR(0.0, angle, 1e-9);
    }
}

TEST(KFCurveLayerArithmeticTest, AccumulatesAllOrListedLayers)
{
    auto node = MakeNode(0, 2);
    // Keys on the node's own curves are the base value beneath the layers.
    node->Get(0)->GetCurve()->AppendKeyFast(KTime(0), 1.0f);
    node->Get(1)->GetCurve()->AppendKeyFast(KTime(0), 10.0f);
    AddLayer(*node, 2, {2, 20});
    AddLayer(*node, 5, {4, 40});

    // The node tells how many values the buffer must hold. It starts at zero, which adds nothing
    // to the sums.
    std::vector<double> acc(static_cast<size_t>(node->GetLayerValueCapacity()), 0.0);
    // Without an id list the node's own value and both layers count: 1 + 2 + 4 = 7 and 10 + 20 +
    // 40 = 70.
    ASSERT_TRUE(KFCurveNode::AccumulateLayers(node.get(), acc.data(), KTime(0), nullptr, 0));
    EXPECT_DOUBLE_EQ(7.0, acc[0]);
    EXPECT_DOUBLE_EQ(70.0, acc[1]);

    // Ids 1 (no layer: skipped) and 5.
    KArray<int> ids;
    ids.Add(1);
    ids.Add(5);
    // Cleared so that the first totals cannot leak into the second run.
    std::fill(acc.begin(), acc.end(), 0.0);
    // With a list only the listed layers count: the result is 4, without the node's own 1 or layer
    // 2.
    ASSERT_TRUE(KFCurveNode::AccumulateLayers(node.get(), acc.data(), KTime(0), &ids, 0));
    EXPECT_DOUBLE_EQ(4.0, acc[0]);
    EXPECT_DOUBLE_EQ(40.0, acc[1]);
}

TEST(KFCurveLayerArithmeticTest, CollectsLayersAroundAnId)
{
    auto node = MakeNode(0, 1);
    KFCurveNode* two = AddLayer(*node, 2, {0});
    KFCurveNode* four = AddLayer(*node, 4, {0});
    KFCurveNode* six = AddLayer(*node, 6, {0});

    KArray<KFCurveNode*> below;
    KArray<KFCurveNode*> above;
    // Without a list the node itself comes first among the lower layers. Layer 4, the one asked
    // about, goes into neither list.
    ASSERT_TRUE(KFCurveNode::CollectLayersAround(node.get(), nullptr, 4, below, above));
    ASSERT_EQ(2, below.GetCount());
    EXPECT_EQ(node.get(), below[0]);
    EXPECT_EQ(two, below[1]);
    ASSERT_EQ(1, above.GetCount());
    EXPECT_EQ(six, above[0]);

    // A listed id without a layer is skipped; the list goes on.
    KArray<int> ids;
    ids.Add(3);
    ids.Add(2);
    ids.Add(4);
    ids.Add(6);
    // Both lists are reused, so they are emptied for the counts to reflect the second call alone.
    below.Clear();
    above.Clear();
    // The node itself is not in the id list, so this time it is missing from the lower layers.
    ASSERT_TRUE(KFCurveNode::CollectLayersAround(node.get(), &ids, 4, below, above));
    ASSERT_EQ(1, below.GetCount());
    EXPECT_EQ(two, below[0]);
    ASSERT_EQ(1, above.GetCount());
    EXPECT_EQ(six, above[0]);
    (void)four;
}

TEST(KFCurveLayerArithmeticTest, SolvesTheLayerThatGivesTheTarget)
{
    auto node = MakeNode(0, 2);
    KFCurveNode* below = AddLayer(*node, 1, {1, 2});
    // The layer between the two others; it goes into neither list, so its own keys take no part in
    // the solution.
    AddLayer(*node, 2, {0, 0});
    KFCurveNode* above = AddLayer(*node, 3, {10, 20});
    KArray<KFCurveNode*> belowList;
    KArray<KFCurveNode*> aboveList;
    const double target[2] = {100, 200};
    double out[4];
    // Empty lists: the target itself.
    ASSERT_TRUE(KFCurveNode::SolveLayerValue(node.get(), out, target, KTime(0), belowList, aboveList, nullptr));
    EXPECT_DOUBLE_EQ(100.0, out[0]);
    belowList.Add(below);
    aboveList.Add(above);
    // The solved value fills the gap between the neighbours and the target: 100 - 1 - 10 = 89 and
    // 200 - 2 - 20 = 178.
    ASSERT_TRUE(KFCurveNode::SolveLayerValue(node.get(), out, target, KTime(0), belowList, aboveList, nullptr));
    EXPECT_DOUBLE_EQ(89.0, out[0]);
    EXPECT_DOUBLE_EQ(178.0, out[1]);

    // A rotation is made continuous with the previous solved value.
    auto rotation = MakeNode(2, 3);
    KArray<KFCurveNode*> none;
    // With no other layers the solution is 179, but that is 358 degrees from the previous -179.
    // One turn less gives -181, only 2 degrees away.
    const double rotationTarget[3] = {179, 0, 0};
    const double previous[3] = {-179, 0, 0};
    ASSERT_TRUE(KFCurveNode::SolveLayerValue(rotation.get(), out, rotationTarget, KTime(0), none, none, previous));
    EXPECT_NEAR(-181.0, out[0], 1e-9);
    EXPECT_NEAR(0.0, out[1], 1e-9);
    EXPECT_NEAR(0.0, out[2], 1e-9);
}

}  // namespace
