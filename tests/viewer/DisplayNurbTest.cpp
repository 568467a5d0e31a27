// The NURBS section: its display mode and control-point count.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Feeds one NURBS surface through a table of surface modes and compares the whole text listed for
// its node. The surface is built once and only its mode changes between cases, so the point count
// must read the same each time.
class DisplayNurbTest : public testsupport::SceneListingTest {};

TEST_F(DisplayNurbTest, NurbListsItsModeAndControlPointCount) {
    const struct {
        int mode;
        const char* text;
    } cases[] = {{KFbxSurfaceMode::kRaw, "Raw"}, {KFbxSurfaceMode::kHigh, "High"}, {5, "?"}, {-1, "?"}};
    KFbxNode* node = AddNode("S");
    KFbxNurb* nurb = m_manager->CreateNurb();
    nurb->SetOrder(4, 4);
    // 4 points in U times 5 in V give the 20 in the expected text.
    ASSERT_TRUE(nurb->InitControlPoints(4, KFbxNurb::kOpen, 5, KFbxNurb::kOpen));
    node->SetNodeAttribute(nurb);
    for (const auto& c : cases) {
        // 5 and -1 match no named mode, and both must list as "?".
        nurb->SetSurfaceMode(c.mode);
        viewer::TextLineSink sink;
        viewer::DisplayNurb(sink, sink.AddRoot("S"), *node);
        EXPECT_EQ(std::string("S\n  Surface Mode: ") + c.text + "\n  Number of Control Points: 20\n", sink.Text());
    }
}

}  // namespace
