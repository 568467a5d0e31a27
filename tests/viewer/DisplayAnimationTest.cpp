// The animation section: takes, the flat list of animated nodes, the channel walk's lines.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KFCurveNode.h"
#include "foundation/KTime.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Checks the text viewer::DisplayAnimation writes for scenes built in memory. The tests give nodes
// their take nodes, and some add keys or user properties, before comparing the listing with the
// expected lines in whole or in part. Key times are given as frame numbers, which this constant
// turns into KTime ticks at 30 frames per second, and the listing is expected to show the same
// frame numbers again. The scene must be complete before Animation() is called, since the returned
// text does not follow later changes, and the listing also moves the scene's current take.
constexpr int64_t kTicksPerFrame = KTime::kTicksPerSecond / 30;

class DisplayAnimationTest : public testsupport::SceneListingTest {
protected:
    // The node's take node of that name, made when missing.
    static KFbxTakeNode* Take(KFbxNode& node, const char* name) {
        // Searching by name first means a second request for the same take gets the existing take
        // node, not a second one of that name. The first match wins.
        for (int i = 0; i < node.GetTakeNodeCount(); ++i) {
            if (std::string(node.GetTakeNodeName(i)) == name) {
                return node.GetTakeNode(i);
            }
        }
        return node.AddTakeNode(name);
    }
    static void AddLinearKey(KFCurve& curve, int frame, float value) {
        KFCurveKey key;
        key.SetValue(value);
        key.SetInterpolation(KFCurveKey::kInterpolationLinear);
        // The 64-bit tick constant makes the product 64-bit too, so the int frame cannot overflow
        // it. Frame 10 becomes a third of a second and lists as "Key Time: 10".
        curve.AddKey(KTime(frame * kTicksPerFrame), key);
    }
    std::string Animation() { return Listing(viewer::DisplayAnimation); }
};

TEST_F(DisplayAnimationTest, OnlyTheDefaultTakeListsTheHeadingAlone) {
    AddNode("A");
    EXPECT_EQ("File\n  Animation\n", Animation());
}

TEST_F(DisplayAnimationTest, EachTakeListsItsAnimatedNodesFlatInDepthFirstOrder) {
    KFbxNode* a = AddNode("A");
    KFbxNode* b = AddNode("B", a);
    KFbxNode* c = AddNode("C", b);
    KFbxNode* d = AddNode("D");
    ASSERT_NE(nullptr, Take(*a, "Walk"));
    ASSERT_NE(nullptr, Take(*c, "Walk"));
    ASSERT_NE(nullptr, Take(*d, "Run"));
    // The root gets its take last, yet "Run" is expected ahead of "Walk": the order comes from
    // walking the scene's objects, not from the order in which takes were added.
    ASSERT_NE(nullptr, Take(*m_scene->GetRootNode(), "Run"));
    (void)b;  // no take: left out, its child still listed

    // Takes in the order the scene's objects name them (the root first). The root is listed
    // when it has the take; the hierarchy sections never list it.
    const std::string root = m_scene->GetRootNode()->GetName();
    // Levels count from "File" as 0, so 3 is the node name level, and the channel lines below it
    // stay out of the comparison. C has the same indentation as A although it is A's grandchild.
    EXPECT_EQ("File\n  Animation\n    Take Name: Run\n      Node Name: " + root + "\n      Node Name: Model::D\n"
              "    Take Name: Walk\n      Node Name: Model::A\n      Node Name: Model::C\n",
              testsupport::Outline(Animation(), 3));
    // Listing has a side effect: a caller that needs its own current take must set it again
    // afterwards.
    EXPECT_STREQ("Walk", m_scene->GetCurrentTakeName()) << "the last take listed stays current";
}

TEST_F(DisplayAnimationTest, ChannelsListTransformsAlwaysAndOtherCurvesWhenPresent) {
    KFbxNode* lamp = AddNode("Lamp");
    lamp->SetNodeAttribute(m_manager->CreateLight());
    KFbxTakeNode* take = Take(*lamp, "Walk");
    ASSERT_NE(nullptr, take);
    AddLinearKey(*take->GetTranslationX(), 0, 1.0f);
    AddLinearKey(*take->GetTranslationX(), 10, 2.5f);
    AddLinearKey(*take->GetIntensity(), 5, 50.0f);
    // A transform curve taken away still gets its channel line.
    take->GetRootCurveNode()->Find("Transform/S/Z")->SetCurve(nullptr, true);

    const std::string text = Animation();
    // The text is cut at the first property line, so this expectation covers only the fixed
    // channels. Red, Green, Blue, Cone Angle and Fog appear without any key lines because nothing
    // was added to them.
    EXPECT_EQ("File\n  Animation\n    Take Name: Walk\n      Node Name: Model::Lamp\n"
              "        Translation X\n"
              "          Key Time: 0.... Key Value: 1.000000 [ linear ]\n"
              "          Key Time: 10.... Key Value: 2.500000 [ linear ]\n"
              "        Translation Y\n        Translation Z\n        Euler Rotation X\n        Euler Rotation Y\n"
              "        Euler Rotation Z\n        Scale X\n        Scale Y\n        Scale Z\n"
              "        Red\n        Green\n        Blue\n"
              "        Intensity\n          Key Time: 5.... Key Value: 50.000000 [ linear ]\n"
              "        Cone Angle\n        Fog\n",
              text.substr(0, text.find("        Property ")));
    EXPECT_EQ(std::string::npos, text.find("Field of View")) << "a light has no camera channels";
}

TEST_F(DisplayAnimationTest, TheCameraSwitcherListsNoTransformChannels) {
    KFbxNode* switcher = m_scene->GetCameraSwitcher();
    ASSERT_NE(nullptr, switcher);
    ASSERT_NE(nullptr, Take(*switcher, "Walk"));
    const std::string text = Animation();
    const std::string heading = "    Take Name: Walk\n      Node Name: " + std::string(switcher->GetName()) + "\n";
    // Finding the heading at position 0 makes this a prefix check: the switcher must be the first
    // node of the first take listed.
    ASSERT_EQ(0u, text.find("File\n  Animation\n" + heading)) << text;
    EXPECT_EQ(std::string::npos, text.find("Translation X")) << text;
}

TEST_F(DisplayAnimationTest, UserPropertiesListTheirCurvesByType) {
    KFbxNode* node = AddNode("N");
    const struct {
        const char* name;
        const char* type;
        const char* label;
        bool animatable;
    } added[] = {
        {"Tint", "Color", "", true},
        {"Speed", "Real", "How fast", true},
        {"Still", "Integer", "", false},  // no channel: left out
    };
    for (const auto& p : added) {
        KFbxUserProperty* property = m_manager->CreateUserProperty(p.name, p.type, p.label);
        ASSERT_NE(nullptr, property);
        // Only the flag decides whether a property counts as animatable here; "Still" has it
        // cleared and is expected to be missing. The empty label of "Tint" lists as the property's
        // name.
        property->SetFlag(KFbxUserProperty::kAnimatable, p.animatable);
        node->AddUserProperty(property);
    }
    KFbxTakeNode* take = Take(*node, "Walk");
    ASSERT_NE(nullptr, take);
    // The lookup result is used without a null check, so the properties have to be on the node,
    // and the take node made, before this line. The Y channel of the color lists as "Component Y".
    AddLinearKey(*take->GetRootCurveNode()->Find("Tint/Y")->GetCurve(), 3, 0.5f);

    const std::string text = Animation();
    EXPECT_NE(std::string::npos,
              text.find("        Property Tint (Label: Tint)\n          Component X\n          Component Y\n"
                        "            Key Time: 3.... Key Value: 0.500000 [ linear ]\n          Component Z\n"
                        "        Property Speed (Label: How fast)\n"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("Still"));
}

}  // namespace
