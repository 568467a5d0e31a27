// The marker section: type, look, size, colour and IK pivot.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxNodeAttribute.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Compares the full text of the marker section for named and unnamed type and look values. One
// marker on one node serves the whole table: size, colour and pivot are set once, then each round
// changes type and look and renders into a new sink.
class DisplayMarkerTest : public testsupport::SceneListingTest {};

TEST_F(DisplayMarkerTest, MarkerListsItsTypeLookAndSettings) {
    // The last two rows step outside the named values at both ends, 4 above and -1 below, and both
    // must read N/A, so a lookup has to check the lower bound as well as the upper one.
    const struct {
        int type;
        int look;
        const char* lines;
    } cases[] = {
        {KFbxMarker::kStandard, 0, "  Marker Type: Standard\n  Marker Look: Cube\n"},
        {KFbxMarker::kOptical, 1, "  Marker Type: Optical\n  Marker Look: Hard Cross\n"},
        {KFbxMarker::kIKEffector, 2, "  Marker Type: IK Effector\n  Marker Look: Light Cross\n"},
        {KFbxMarker::kFKEffector, 3, "  Marker Type: FK Effector\n  Marker Look: Sphere\n"},
        {4, 4, "  Marker Type: N/A\n  Marker Look: N/A\n"},
        {-1, -1, "  Marker Type: N/A\n  Marker Look: N/A\n"},
    };
    KFbxNode* node = AddNode("M");
    KFbxMarker* marker = m_manager->CreateMarker();
    node->SetNodeAttribute(marker);
    marker->SetSize(2.5);
    marker->SetColor(KFbxColor(0.0, 0.5, 1.0, 1.0));
    // The fourth component is not listed: the pivot shows X, Y and Z, and the colour shows no
    // alpha.
    marker->SetIKPivot(KFbxVector4(1.0, -2.0, 3.0, 1.0));
    for (const auto& c : cases) {
        marker->SetType(c.type);
        marker->SetLook(c.look);
        viewer::TextLineSink sink;
        viewer::DisplayMarker(sink, sink.AddRoot("Marker: Model::M"), *node);
        EXPECT_EQ(std::string("Marker: Model::M\n") + c.lines +
                      "  Size: 2.500000\n  Color: R:0.000000 G:0.500000 B:1.000000\n"
                      "  IKPivot: X:1.000000 Y:-2.000000 Z:3.000000\n",
                  sink.Text());
    }
}

}  // namespace
