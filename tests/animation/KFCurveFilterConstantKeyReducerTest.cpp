// Tests of KFCurveFilterConstantKeyReducer: flat runs removed, steps kept, tolerances by channel.
#include "animation/KFCurveFilterConstantKeyReducer.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <cmath>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Places one key per second from 0 s, so a key's index is also its time in seconds. Both slopes
// are 1, which counts only for user tangents: there the curve leaves the line between equal
// values.
void Fill(KFCurve& curve, const std::vector<double>& values, unsigned int interpolation, unsigned int tangent)
{
    for (size_t i = 0; i < values.size(); ++i) {
        KFCurveKey key;
        const KTime time(static_cast<int64_t>(i) * kSecond);
        key.Set(time, static_cast<float>(values[i]), interpolation, tangent, 1.0f, 1.0f);
        curve.AddKey(time, key);
    }
}

std::vector<float> Values(KFCurve& curve)
{
    std::vector<float> values;
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        values.push_back(curve.GetKey(i).GetValue());
    }
    return values;
}

TEST(KFCurveFilterConstantKeyReducerTest, RemovesFlatRunsAndKeepsTheKeysAroundSteps)
{
    KFCurveFilterConstantKeyReducer filter;
    std::unique_ptr<KFCurve> flat(KFCurve::Create());
    Fill(*flat, std::vector<double>(10, 3.0), KFCurveKey::kInterpolationLinear, 0);
    EXPECT_TRUE(filter.Apply(flat.get()));
    EXPECT_EQ(0, flat->GetKeyCount());
    // When the whole curve is flat no key is left, and the value lives on as the curve's own,
    // which it gives without keys.
    EXPECT_FLOAT_EQ(3.0f, flat->GetValue());

    std::unique_ptr<KFCurve> step(KFCurve::Create());
    Fill(*step, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_TRUE(filter.Apply(step.get()));
    // Two keys stay on each side of the step, so the flat stretches next to it remain flat; of the
    // zeros those at 3 s and 4 s are left.
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), Values(*step));
    EXPECT_EQ(3 * kSecond, step->GetKey(0).GetTime().Get());

    // Runs removed from the top down, each changing the neighbours of the keys below it.
    std::unique_ptr<KFCurve> stairs(KFCurve::Create());
    Fill(*stairs, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_TRUE(filter.Apply(stairs.get()));
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1, 1, 1, 2, 2}), Values(*stairs));
    std::vector<int64_t> times;
    for (int i = 0; i < stairs->GetKeyCount(); ++i) {
        times.push_back(stairs->GetKey(i).GetTime().Get() / kSecond);
    }
    // The middle level lies between two steps and keeps two keys for each, so of its keys at 5 to
    // 9 s only the one at 7 s goes. The curve must still give 1 there.
    EXPECT_EQ((std::vector<int64_t>{3, 4, 5, 6, 8, 9, 10, 11}), times);
    EXPECT_FLOAT_EQ(1.0f, stairs->Evaluate(KTime(7 * kSecond)));

    // Cubic keys with user tangents are not flat auto keys.
    std::unique_ptr<KFCurve> user(KFCurve::Create());
    Fill(*user, std::vector<double>(10, 3.0), KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser);
    EXPECT_TRUE(filter.Apply(user.get()));
    // All values are equal, but the slopes of 1 bend the curve between the keys, so removing any
    // would change its shape.
    EXPECT_EQ(10, user->GetKeyCount());

    // The band is closed; NaN lies outside it.
    const float edge = static_cast<float>(3.0 + KFCurveFilterConstantKeyReducer::kDefaultTolerance);
    std::unique_ptr<KFCurve> banded(KFCurve::Create());
    Fill(*banded, {3, 3, 3, edge, 3, 3, 3}, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_TRUE(filter.Apply(banded.get()));
    EXPECT_EQ(0, banded->GetKeyCount());
    std::unique_ptr<KFCurve> undefined(KFCurve::Create());
    Fill(*undefined, {3, 3, 3, NAN, 3, 3, 3}, KFCurveKey::kInterpolationLinear, 0);
    EXPECT_TRUE(filter.Apply(undefined.get()));
    // NaN at 3 s acts as a step: two keys stay on each side of it and the outermost two go, which
    // puts it at index 2.
    ASSERT_EQ(5, undefined->GetKeyCount());
    EXPECT_TRUE(std::isnan(undefined->GetKey(2).GetValue()));

    // Keys outside the span stay.
    std::unique_ptr<KFCurve> spanned(KFCurve::Create());
    Fill(*spanned, std::vector<double>(10, 3.0), KFCurveKey::kInterpolationLinear, 0);
    // The start time stays set on the filter, so this case has to come after those that need the
    // whole curve.
    filter.SetStartTime(KTime(6 * kSecond));
    EXPECT_TRUE(filter.Apply(spanned.get()));
    EXPECT_EQ(5, spanned->GetKeyCount());
    EXPECT_EQ(4 * kSecond, spanned->GetKey(4).GetTime().Get());
}

TEST(KFCurveFilterConstantKeyReducerTest, ACurveWithoutKeysFails)
{
    KFCurveFilterConstantKeyReducer filter;
    std::unique_ptr<KFCurve> empty(KFCurve::Create());
    EXPECT_FALSE(filter.Apply(empty.get()));
    // The code is 0 even though Apply failed, so failure must be read from the returned value, not
    // from the code.
    EXPECT_EQ(0, filter.GetError().GetErrorCode());
    EXPECT_STREQ("ConstantKeyReducer, No key to be filtered.", filter.GetError().GetMessage());
}

TEST(KFCurveFilterConstantKeyReducerTest, ToleranceFollowsTheChannelKind)
{
    struct Case {
        const char* name;
        bool scaling;
    };
    for (const Case& c : {Case{"Lcl Scaling", true}, Case{"Lcl Translation", false}, Case{"S", true}, Case{"R", false}}) {
        const char* name = c.name;
        std::unique_ptr<KFCurveNode> node(KFCurveNode::Create(name, nullptr, 0, 0));
        KFCurveNode* x = node->FindOrCreate("X", true);
        // The values swing by 0.005, which lies within the default tolerance but outside the one
        // used for scaling. Scaling channels thus keep all six keys and the others lose all six.
        Fill(*x->GetCurve(), {1.0, 1.005, 1.0, 1.005, 1.0, 1.005}, KFCurveKey::kInterpolationLinear, 0);
        KFCurveFilterConstantKeyReducer filter;
        // The keys sit in the child X, not in the node's own curve, so the filter has to descend
        // to reach them.
        EXPECT_TRUE(filter.Apply(node.get(), true));
        EXPECT_EQ(c.scaling ? 6 : 0, x->GetCurve()->GetKeyCount()) << name;
        // The tolerance chosen for a scaling channel must not stay behind in the filter, or it
        // would govern the next curve too.
        EXPECT_DOUBLE_EQ(KFCurveFilterConstantKeyReducer::kDefaultTolerance, filter.GetTolerance());
    }
}

}  // namespace
