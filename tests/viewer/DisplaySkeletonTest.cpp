// The skeleton section: type, the size or length of that type, colour.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxNodeAttribute.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Lists one new skeleton node per type and checks that only the size line belonging to that type
// appears, between the type and the colour. Every case carries the same sizes and colour, so the
// type alone decides the text.
class DisplaySkeletonTest : public testsupport::SceneListingTest {};

TEST_F(DisplaySkeletonTest, EachTypeListsItsOwnSizeLine) {
    const struct {
        int type;
        const char* lines;
    } cases[] = {
        {KFbxSkeleton::kRoot, "  Type: Root\n  Limb Root Size: 7.000000\n"},
        {KFbxSkeleton::kLimb, "  Type: Limb\n  Limb Length: 0.500000\n"},
        {KFbxSkeleton::kLimbNode, "  Type: Limb Node\n  Limb Node Size: 7.000000\n"},
        {KFbxSkeleton::kEffector, "  Type: Effector\n"},
        {9, "  Type: ?\n"},
    };
    for (const auto& c : cases) {
        KFbxNode* node = AddNode("S");
        KFbxSkeleton* skeleton = m_manager->CreateSkeleton();
        node->SetNodeAttribute(skeleton);
        // Length and size are set while the type is limb, and the case's type comes last; the
        // expected text relies on both values outliving that change. Root and limb node both show
        // the 7.0 set as node size, limb shows 0.5, and effector and the unknown 9 show neither.
        skeleton->SetSkeletonType(KFbxSkeleton::kLimb);
        skeleton->SetLimbLength(0.5);
        skeleton->SetLimbNodeSize(7.0);
        skeleton->SetLimbNodeColor(KFbxColor(0.1, 0.2, 0.3, 1.0));
        skeleton->SetSkeletonType(c.type);
        viewer::TextLineSink sink;
        viewer::DisplaySkeleton(sink, sink.AddRoot("Skeleton: Model::S"), *node);
        EXPECT_EQ(std::string("Skeleton: Model::S\n") + c.lines + "  Color: R:0.100000 G:0.200000 B:0.300000\n",
                  sink.Text())
            << c.type;
    }
}

}  // namespace
