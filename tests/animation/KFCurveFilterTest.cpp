// Tests of the curve filter base: spans, Reset, key indexes of the span and the node walk.
#include "animation/KFCurveFilter.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterGimbleKiller.h"
#include "animation/KFCurveFilterKeyReducer.h"
#include "animation/KFCurveFilterKeySync.h"
#include "animation/KFCurveFilterUnroll.h"
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks what the filters share through their base class: the default span, Reset, the key indexes
// of a span and the order of the node walk. The concrete filters are handled through base
// pointers, while a small recording filter stands in where only the base's own behaviour matters.
// Its array and node overloads hand over to the base, which comes back to the single-curve Apply,
// so the recorded list shows the visiting order.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

// Records the curves it is applied to.
class RecordingFilter : public KFCurveFilter {
public:
    RecordingFilter() : KFCurveFilter("Recording", nullptr, 0) { Reset(); }
    bool Apply(KFCurve* curve) override
    {
        m_seen.push_back(curve);
        return true;
    }
    bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
    bool Apply(KFCurveNode* node, bool recursive) override { return ApplyToNode(node, recursive); }
    // Borrowed pointers in visiting order, valid only while the visited node tree lives.
    std::vector<KFCurve*> m_seen;
};

TEST(KFCurveFilterTest, NewFiltersCoverTheWholeTimeLineAndResetRestoresIt)
{
    std::vector<std::unique_ptr<KFCurveFilter>> filters;
    filters.emplace_back(new KFCurveFilterConstantKeyReducer());
    filters.emplace_back(new KFCurveFilterUnroll());
    filters.emplace_back(new KFCurveFilterGimbleKiller());
    filters.emplace_back(new KFCurveFilterKeyReducer());
    filters.emplace_back(new KFCurveFilterKeySync());
    // Paired with the filters by index, so both lists must keep the same order.
    const std::vector<std::string> names = {"Constant Key Reducer", "Unroll Filter", "Gimble Killer",
                                            "Bezier Fit/Key Reducer", "FCurve Key Synchronizer"};
    for (size_t i = 0; i < filters.size(); ++i) {
        KFCurveFilter& filter = *filters[i];
        EXPECT_EQ(names[i], filter.GetName());
        EXPECT_TRUE(filter.GetStartTime().IsMinusInfinity());
        EXPECT_TRUE(filter.GetStopTime().IsPlusInfinity());
        EXPECT_EQ(-1, filter.GetError().GetErrorCode());
        // The span is narrowed first; otherwise the checks after Reset would pass even if Reset
        // did nothing.
        filter.SetStartTime(Sec(1));
        filter.SetStopTime(Sec(2));
        filter.Reset();
        EXPECT_TRUE(filter.GetStartTime().IsMinusInfinity());
        EXPECT_TRUE(filter.GetStopTime().IsPlusInfinity());
    }
}

TEST(KFCurveFilterTest, SpanKeyIndexes)
{
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    RecordingFilter filter;
    // A curve without keys gives -1 for both ends.
    EXPECT_EQ(-1, filter.GetStartKeyIndex(*curve));
    EXPECT_EQ(-1, filter.GetStopKeyIndex(*curve));
    for (int i = 0; i < 4; ++i) {
        curve->AppendKeyFast(Sec(i), 0.0f);
    }
    struct Case {
        double start;
        double stop;
        int startIndex;
        int stopIndex;
    };
    // Keys 0 to 3 sit at 0 to 3 s. The start index is one below the last key at or before the
    // start, but not under 0: 1.5 s finds key 1 and gives 0, 2.0 s finds key 2 and gives 1. The
    // stop index is the first key after the stop, 2 for 1.5 s, or the key count 4 when the stop
    // lies past the last key.
    const Case cases[] = {{1.5, 1.5, 0, 2}, {2.0, 10.0, 1, 4}, {-5.0, 0.0, 0, 1}};
    for (const Case& c : cases) {
        filter.SetStartTime(Sec(c.start));
        filter.SetStopTime(Sec(c.stop));
        EXPECT_EQ(c.startIndex, filter.GetStartKeyIndex(*curve)) << c.start;
        EXPECT_EQ(c.stopIndex, filter.GetStopKeyIndex(*curve)) << c.stop;
    }
}

TEST(KFCurveFilterTest, NodeWalkVisitsChildrenBeforeTheNodeAndOnlyTheNodeWithoutRecursion)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("T", nullptr, 0, 0));
    // Called while T has no children, so T is itself the leaf that gets a curve; the walk can then
    // be seen to reach the parent too.
    node->CreateCurvesOnLeaves();
    KFCurveNode* x = node->FindOrCreate("X", true);
    KFCurveNode* deep = x->FindOrCreate("Deep", true);
    x->CreateCurvesOnLeaves();
    RecordingFilter filter;
    EXPECT_TRUE(filter.Apply(node.get(), false));
    // An ASSERT, since the next check reads element 0.
    ASSERT_EQ(1u, filter.m_seen.size());
    EXPECT_EQ(node->GetCurve(), filter.m_seen[0]);

    // Without this the curve of the first walk would head the second list.
    filter.m_seen.clear();
    EXPECT_TRUE(filter.Apply(node.get(), true));
    EXPECT_EQ((std::vector<KFCurve*>{deep->GetCurve(), x->GetCurve(), node->GetCurve()}), filter.m_seen);
}

}  // namespace
