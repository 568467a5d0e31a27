// Tests of KFbxNurb and KFbxPatch: knot counts by form, multiplicities, refused counts, defaults.
#include "scene/KFbxNurb.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/scene/SceneNodeFixture.h"

namespace {

using NurbTest = scenetest::NodeFixture;

// Both directions use order 4. An open direction has points plus order knots: 6 + 4 = 10 in U and
// 5 + 4 = 9 in V. Periodic and closed directions need three more for the same six points, 13.
TEST_F(NurbTest, KnotCountsByForm) {
    struct Case {
        int form;
        int knots;
    };
    const Case cases[] = {{KFbxNurb::kOpen, 10}, {KFbxNurb::kPeriodic, 13}, {KFbxNurb::kClosed, 13}};
    for (const Case& c : cases) {
        KFbxNurb nurb(m_manager.get());
        nurb.SetOrder(4, 4);
        ASSERT_TRUE(nurb.InitControlPoints(6, c.form, 5, KFbxNurb::kOpen));
        EXPECT_EQ(nurb.GetUKnotCount(), c.knots) << c.form;
        EXPECT_EQ(nurb.GetVKnotCount(), 9);
        EXPECT_EQ(nurb.GetControlPointsCount(), 30);
        ASSERT_NE(nurb.GetUKnotVector(), nullptr);
        // The highest index is read to show that the vector spans the full count and starts out
        // zeroed.
        EXPECT_EQ(nurb.GetUKnotVector()[c.knots - 1], 0.0);
        // Multiplicities go by control point, not by knot, so the last indexes are 5 and 4, and
        // each starts at 1.
        EXPECT_EQ(nurb.GetUMultiplicityVector()[5], 1);
        EXPECT_EQ(nurb.GetVMultiplicityVector()[4], 1);
    }
}

TEST_F(NurbTest, RefusesCountsThatDoNotFit) {
    KFbxNurb nurb(m_manager.get());
    EXPECT_EQ(nurb.GetUKnotVector(), nullptr);
    EXPECT_FALSE(nurb.InitControlPoints(-1, KFbxNurb::kOpen, 3, KFbxNurb::kOpen));
    // INT_MAX times 3 points does not fit an int. The refused calls must leave the counts at 0.
    EXPECT_FALSE(nurb.InitControlPoints(INT_MAX, KFbxNurb::kOpen, 3, KFbxNurb::kOpen));
    EXPECT_EQ(nurb.GetUCount(), 0);
    // The sum of count and order would overflow, and the answer is 0 instead of a wrapped number.
    EXPECT_EQ(KFbxNurb::KnotCount(INT_MAX, INT_MAX, KFbxNurb::kPeriodic), 0);
    KFbxPatch patch(m_manager.get());
    // Each count fits alone, but 70000 * 70000 is 4,900,000,000, above INT_MAX. The same patch
    // then still accepts 4 by 3.
    EXPECT_FALSE(patch.InitControlPoints(70000, KFbxPatch::kBezier, 70000, KFbxPatch::kBezier));
    EXPECT_TRUE(patch.InitControlPoints(4, KFbxPatch::kBezier, 3, KFbxPatch::kCardinal));
    EXPECT_EQ(patch.GetControlPointsCount(), 12);
}

TEST_F(NurbTest, NewPatchDefaults) {
    KFbxPatch patch(m_manager.get());
    EXPECT_EQ(patch.GetPatchUType(), KFbxPatch::kLinear);
    EXPECT_EQ(patch.GetPatchVType(), KFbxPatch::kLinear);
    EXPECT_EQ(patch.GetSurfaceMode(), KFbxSurfaceMode::kHigh);
    // One check covers both flags: it fails if either is set.
    EXPECT_FALSE(patch.GetUClosed() || patch.GetVCappedBottom());
    EXPECT_STREQ(patch.GetTypeName().Buffer(), "Patch");
}

TEST_F(NurbTest, NodesAnswerTheirSurfaces) {
    KFbxNode* node = Node("Surface");
    KFbxNurb* nurb = m_manager->CreateNurb();
    ASSERT_TRUE(node && nurb);
    // One attribute answers both as a nurb and as a geometry, with the same pointer, while the
    // getters for other kinds give null.
    node->SetNodeAttribute(nurb);
    EXPECT_EQ(node->GetNurb(), nurb);
    EXPECT_EQ(node->GetGeometry(), nurb);
    EXPECT_EQ(node->GetPatch(), nullptr);
    EXPECT_EQ(node->GetMesh(), nullptr);
}

}  // namespace
