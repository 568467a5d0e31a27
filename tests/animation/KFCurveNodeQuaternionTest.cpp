// Tests of KFCurveNode::EvaluateQuaternionRotation: rotation nodes interpolated as quaternions
// between keys of their X curve.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KRotationOrder.h"
#include "foundation/KDataType.h"
#include "foundation/KMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

struct Key {
    double seconds;
    double x, y, z;
};

// A rotation node with keys on X, Y and Z at the same times, all of one interpolation and
// tangent mode.
std::unique_ptr<KFCurveNode> MakeNode(std::initializer_list<Key> keys, unsigned int interpolation,
                                      unsigned int tangentMode = KFCurveKey::kTangentAuto, int order = 0,
                                      bool quaternion = true)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", KDataType::DTLclRotation(), 2, 0));
    KFCurve* curves[3];
    int c = 0;
    for (const char* name : {"X", "Y", "Z"}) {
        curves[c++] = node->FindOrCreate(name, true)->GetCurve();
    }
    for (const Key& key : keys) {
        const double values[3] = {key.x, key.y, key.z};
        for (int n = 0; n < 3; ++n) {
            KFCurveKey k;
            k.Set(Sec(key.seconds), static_cast<float>(values[n]), interpolation, tangentMode);
            curves[n]->AddKey(Sec(key.seconds), k);
        }
    }
    node->SetRotationOrder(order);
    node->SetQuaternionInterpolation(quaternion);
    return node;
}

struct Angles {
    double v[3];
};

Angles Evaluate(KFCurveNode& node, double seconds, bool useCache = false)
{
    Angles angles{};
    EXPECT_EQ(angles.v + 3, node.EvaluateQuaternionRotation(angles.v, Sec(seconds), nullptr, useCache));
    return angles;
}

// The rotation matrices of two triples agree.
void ExpectSameRotation(const double a[3], const double b[3], int order, double tolerance = 1e-6)
{
    double ma[4][4];
    double mb[4][4];
    detail::StoredAnglesToMatrix(ma, a, order);
    detail::StoredAnglesToMatrix(mb, b, order);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(ma[r][c], mb[r][c], tolerance) << "order " << order;
        }
    }
}

TEST(KFCurveNodeQuaternionTest, HalfwayBetweenTwoKeysTakesTheShortWay)
{
    auto node = MakeNode({{0, 0, 0, 0}, {1, 0, 0, 350}}, KFCurveKey::kInterpolationLinear);
    const Angles half = Evaluate(*node, 0.5);
    EXPECT_NEAR(0.0, half.v[0], 1e-6);
    EXPECT_NEAR(0.0, half.v[1], 1e-6);
    EXPECT_NEAR(-5.0, half.v[2], 1e-6);

    // Without the flag the channels are interpolated one by one.
    node->SetQuaternionInterpolation(false);
    EXPECT_NEAR(175.0, Evaluate(*node, 0.5).v[2], 1e-4);
}

TEST(KFCurveNodeQuaternionTest, HalfwayInEveryOrderIsTheHalfRotation)
{
    // Two keys a quarter turn apart about one axis: halfway is the eighth turn, in every order.
    for (int order = 0; order <= kRotationOrderHalfAngle; ++order) {
        auto node = MakeNode({{0, 0, 0, 0}, {2, 0, 90, 0}}, KFCurveKey::kInterpolationLinear,
                             KFCurveKey::kTangentAuto, order);
        const Angles half = Evaluate(*node, 1.0);
        const double expected[3] = {0.0, 45.0, 0.0};
        ExpectSameRotation(half.v, expected, order);
    }
}

TEST(KFCurveNodeQuaternionTest, CubicAutoKeysAreSymmetricHalfway)
{
    auto node = MakeNode({{0, 0, 0, 0}, {1, 0, 0, 60}}, KFCurveKey::kInterpolationCubic);
    const Angles half = Evaluate(*node, 0.5);
    EXPECT_NEAR(0.0, half.v[0], 1e-6);
    EXPECT_NEAR(0.0, half.v[1], 1e-6);
    EXPECT_NEAR(30.0, half.v[2], 1e-6);

    // Three keys on one axis: between the last two the path still turns about that axis only.
    auto three = MakeNode({{0, 0, 0, 0}, {1, 0, 0, 30}, {2, 0, 0, 90}}, KFCurveKey::kInterpolationCubic);
    const Angles later = Evaluate(*three, 1.5);
    EXPECT_NEAR(0.0, later.v[0], 1e-6);
    EXPECT_NEAR(0.0, later.v[1], 1e-6);
    EXPECT_GT(later.v[2], 30.0);
    EXPECT_LT(later.v[2], 90.0);
}

TEST(KFCurveNodeQuaternionTest, TcbKeysInterpolateBetweenTheirRotations)
{
    std::unique_ptr<KFCurveNode> node = MakeNode({{0, 0, 0, 0}, {1, 0, 0, 40}, {2, 0, 0, 80}},
                                                 KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentTcb);
    const Angles middle = Evaluate(*node, 0.5);
    EXPECT_NEAR(0.0, middle.v[0], 1e-6);
    EXPECT_GT(middle.v[2], 0.0);
    EXPECT_LT(middle.v[2], 40.0);
}

TEST(KFCurveNodeQuaternionTest, UserControlValuesConvertInTheNodesOrder)
{
    // The same rotation at both keys with flat user tangents: the path stays at that rotation,
    // which it would not if the control values were read as XYZ angles in another order.
    for (int order : {0, 4, 6, 10}) {
        auto node = MakeNode({{0, 30, 40, 50}, {1, 30, 40, 50}}, KFCurveKey::kInterpolationCubic,
                             KFCurveKey::kTangentUser, order);
        for (int c = 0; c < 3; ++c) {
            KFCurve* curve = node->Get(c)->GetCurve();
            curve->SetRightDerivative(0, 0.0f);
            curve->SetLeftDerivative(1, 0.0f);
        }
        const Angles middle = Evaluate(*node, 0.4);
        const double expected[3] = {30, 40, 50};
        ExpectSameRotation(middle.v, expected, order, 1e-5);
    }
}

TEST(KFCurveNodeQuaternionTest, ChannelValuesOnKeysAndOutsideTheKeys)
{
    auto node = MakeNode({{1, 10, 20, 30}, {2, 40, 50, 60}}, KFCurveKey::kInterpolationLinear);
    const Angles onKey = Evaluate(*node, 2.0);
    EXPECT_NEAR(40.0, onKey.v[0], 1e-6);
    EXPECT_NEAR(60.0, onKey.v[2], 1e-6);
    const Angles before = Evaluate(*node, 0.0);
    EXPECT_NEAR(10.0, before.v[0], 1e-6);
    EXPECT_NEAR(30.0, before.v[2], 1e-6);

    auto single = MakeNode({{1, 10, 20, 30}}, KFCurveKey::kInterpolationLinear);
    const Angles one = Evaluate(*single, 1.5);
    EXPECT_NEAR(20.0, one.v[1], 1e-6);

    // A rotation node missing a channel gives its channels, and 0 for the missing one.
    std::unique_ptr<KFCurveNode> partial(KFCurveNode::Create("R", nullptr, 2, 0));
    partial->FindOrCreate("X", true)->GetCurve()->AppendKeyFast(KTime(0), 7.0f);
    partial->FindOrCreate("Y", true)->GetCurve()->AppendKeyFast(KTime(0), 8.0f);
    const Angles two = Evaluate(*partial, 0.0);
    EXPECT_DOUBLE_EQ(7.0, two.v[0]);
    EXPECT_DOUBLE_EQ(8.0, two.v[1]);
    EXPECT_DOUBLE_EQ(0.0, two.v[2]);
}

TEST(KFCurveNodeQuaternionTest, LayeredEvaluationUsesTheInterpolationAndFillsTheChannelCaches)
{
    auto node = MakeNode({{0, 0, 0, 0}, {1, 0, 0, 350}}, KFCurveKey::kInterpolationLinear);
    double values[3];
    node->Evaluate(values, Sec(0.5));
    EXPECT_NEAR(-5.0, values[2], 1e-6);
    EXPECT_TRUE(node->Get(2)->IsCacheValid());
    double z = 0.0;
    node->Get(2)->Evaluate(&z, Sec(0.5));
    EXPECT_NEAR(-5.0, z, 1e-6);
}

}  // namespace
