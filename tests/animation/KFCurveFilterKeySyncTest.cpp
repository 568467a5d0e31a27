// Tests of the key synchroniser: merged key times with the former values, span, refusals and errors.
#include "animation/KFCurveFilterKeySync.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds small linear curves, runs the key synchroniser on them and compares the resulting keys as
// text, key counts and error codes. The filter edits the curves in place, so a question about the
// unsynchronised state has to be asked before Apply runs. Curves reach it in an array with a count
// or as the children of a node. One filter object serves the whole error test, so each error code
// is read right after the call it belongs to.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

// The cast drops any fraction of a tick toward zero.
KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

// A linear curve through (seconds, value) pairs.
std::unique_ptr<KFCurve> Linear(std::initializer_list<std::pair<double, float>> keys)
{
    // The unique_ptr takes over the raw pointer Create returns, so the curve is freed even if a
    // test stops early.
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    for (const auto& [seconds, value] : keys) {
        KFCurveKey key;
        key.Set(Sec(seconds), value, KFCurveKey::kInterpolationLinear);
        curve->AddKey(Sec(seconds), key);
    }
    return curve;
}

// Gives text such as "0.00=0.00 0.50=1.00", which checks times, values and order in one
// comparison.
std::string Keys(KFCurve& curve)
{
    std::string out;
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        const KFCurveKey& key = curve.GetKey(i);
        // Four characters of the six-decimal text are kept, so digits are cut, not rounded: 0.5
        // becomes "0.500000", then "0.50".
        out += (i > 0 ? " " : "") + std::to_string(static_cast<double>(key.GetTime().Get()) / kSecond).substr(0, 4) +
               "=" + std::to_string(key.GetValue()).substr(0, 4);
    }
    return out;
}

TEST(KFCurveFilterKeySyncTest, EveryCurveGetsEveryKeyTimeWithItsFormerValue)
{
    struct Case {
        double m_start;
        double m_stop;
        const char* m_x;
        const char* m_y;
    };
    // With the whole span, x gains a key at 0.5 s with 1, halfway from 0 to 2, and y holds its
    // single value 5 at 0 and 1 s. In the second row only y's key at 0.5 s lies in the span, so x
    // still gains it while y gets nothing from x's keys at 0 and 1 s.
    const Case cases[] = {
        {-1e9, 1e9, "0.00=0.00 0.50=1.00 1.00=2.00", "0.00=5.00 0.50=5.00 1.00=5.00"},
        {0.25, 0.75, "0.00=0.00 0.50=1.00 1.00=2.00", "0.50=5.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_start);
        std::unique_ptr<KFCurve> x = Linear({{0, 0.0f}, {1, 2.0f}});
        std::unique_ptr<KFCurve> y = Linear({{0.5, 5.0f}});
        KFCurve* curves[] = {x.get(), y.get()};
        KFCurveFilterKeySync filter;
        // A start of -1e9 is a marker for the default span; it is not converted to ticks.
        if (c.m_start > -1e9) {
            filter.SetStartTime(Sec(c.m_start));
            filter.SetStopTime(Sec(c.m_stop));
        }
        EXPECT_TRUE(filter.IsApplicable(curves, 2));
        EXPECT_TRUE(filter.Apply(curves, 2));
        EXPECT_EQ(c.m_x, Keys(*x));
        EXPECT_EQ(c.m_y, Keys(*y));
    }
}

TEST(KFCurveFilterKeySyncTest, AKeyOneTickAfterAnotherIsSynchronisedToo)
{
    std::unique_ptr<KFCurve> x = Linear({{0, 0.0f}, {1, 1.0f}});
    std::unique_ptr<KFCurve> y = Linear({{0, 0.0f}});
    KFCurveKey key;
    // One tick is given directly, because going through seconds could truncate it to 0.
    key.Set(KTime(1), 3.0f, KFCurveKey::kInterpolationLinear);
    y->AddKey(KTime(1), key);
    KFCurve* curves[] = {x.get(), y.get()};
    KFCurveFilterKeySync filter;
    EXPECT_TRUE(filter.Apply(curves, 2));
    // Both curves now have keys at 0, one tick and 1 s, so there is nothing left to synchronise.
    EXPECT_FALSE(filter.IsApplicable(curves, 2));
    EXPECT_EQ(3, x->GetKeyCount());
    EXPECT_EQ(KTime(1), x->GetKey(1).GetTime());
}

TEST(KFCurveFilterKeySyncTest, AnswersAndErrors)
{
    std::unique_ptr<KFCurve> a = Linear({{0, 0.0f}, {1, 1.0f}});
    std::unique_ptr<KFCurve> b = Linear({{0, 3.0f}, {1, 4.0f}});
    std::unique_ptr<KFCurve> c = Linear({{0, 3.0f}, {2, 4.0f}});
    std::unique_ptr<KFCurve> d = Linear({{0, 3.0f}, {1, 4.0f}, {2, 5.0f}});
    KFCurveFilterKeySync filter;
    KFCurve* synced[] = {a.get(), b.get()};
    // The values differ by 3 but the times agree, and only the times matter here; -1 is the code
    // when there is nothing to report.
    EXPECT_FALSE(filter.IsApplicable(synced, 2));
    EXPECT_EQ(-1, filter.GetError().GetErrorCode());
    // Two keys against three. The answer is true and the error code tells why the curves need the
    // filter.
    KFCurve* counts[] = {a.get(), d.get()};
    EXPECT_TRUE(filter.IsApplicable(counts, 2));
    EXPECT_EQ(KFCurveFilterKeySync::kErrorKeyCount, filter.GetError().GetErrorCode());
    // Equal counts, but the second keys are at 1 s and 2 s, so the times themselves must be
    // compared.
    KFCurve* times[] = {a.get(), c.get()};
    EXPECT_TRUE(filter.IsApplicable(times, 2));
    EXPECT_EQ(KFCurveFilterKeySync::kErrorUnsynchronized, filter.GetError().GetErrorCode());

    // A single curve is refused, as one curve or as a set of one.
    EXPECT_FALSE(filter.IsApplicable(a.get()));
    EXPECT_FALSE(filter.Apply(a.get()));
    EXPECT_FALSE(filter.Apply(synced, 1));
    EXPECT_EQ(KFCurveFilterKeySync::kErrorLeftUnchanged, filter.GetError().GetErrorCode());
    EXPECT_STREQ("KeySyncFilter, No key were changed by filter.", filter.GetError().GetMessage());

    // Nodes: the children's curves; 20 children or more are too many to answer for.
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", nullptr, 0, 0));
    // Without release() the temporary unique_ptr would delete the curve at the end of the
    // statement and leave the node a dangling pointer.
    node->FindOrCreate("X", true)->ReplaceCurve(Linear({{0, 0.0f}, {1, 1.0f}}).release());
    node->FindOrCreate("Y", true)->ReplaceCurve(Linear({{0.5, 0.0f}}).release());
    EXPECT_TRUE(filter.IsApplicable(node.get(), false));
    EXPECT_TRUE(filter.Apply(node.get(), false));
    // Y had one key at 0.5 s and gains X's times 0 and 1 s.
    EXPECT_EQ(3, node->Get(1)->GetCurve()->GetKeyCount());
    // Adds 18 children to X and Y, reaching exactly the limit of 20.
    for (int i = 2; i < 20; ++i) {
        node->FindOrCreate(std::to_string(i).c_str(), true);
    }
    EXPECT_FALSE(filter.IsApplicable(node.get(), false));
    EXPECT_EQ(KFCurveFilterKeySync::kErrorTooManyCurves, filter.GetError().GetErrorCode());
}

}  // namespace
