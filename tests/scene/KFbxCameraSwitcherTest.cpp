// Tests of KFbxCameraSwitcher: the "Camera Index" channel and the camera names.
#include "scene/KFbxCameraSwitcher.h"

#include <gtest/gtest.h>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using CameraSwitcherTest = scenetest::NodeFixture;

// The second take is added before the switcher is attached, so attaching must give the channel to
// takes that already exist: "Default" at index 0 and "Take 1" at index 1.
TEST_F(CameraSwitcherTest, CameraIndexChannelInEveryTakeNode) {
    KFbxCameraSwitcher* switcher = m_manager->CreateCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    // No node: nothing to set, nothing read.
    switcher->SetDefaultCameraIndex(4);
    // The 4 is dropped and not kept for a later node: once attached, the channels start at 1.
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 0);
    KFbxNode* node = Node("Camera Switcher");
    ASSERT_NE(node->AddTakeNode("Take 1"), nullptr);
    node->SetNodeAttribute(switcher);
    EXPECT_EQ(node->GetCameraSwitcher(), switcher);
    EXPECT_EQ(node->GetCamera(), nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(node->GetTakeNode(i)->GetCameraIndex(), nullptr);
        EXPECT_FLOAT_EQ(node->GetTakeNode(i)->GetCameraIndex()->GetValue(), 1.0f);
    }
    // Only the curve in "Default" takes the 3; "Take 1" stays at 1.
    switcher->SetDefaultCameraIndex(3);
    EXPECT_FLOAT_EQ(node->GetDefaultTakeNode()->GetCameraIndex()->GetValue(), 3.0f);
    EXPECT_FLOAT_EQ(node->GetTakeNode(1)->GetCameraIndex()->GetValue(), 1.0f);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 3);
    // Without the channel, nothing happens.
    KFCurveNode* root = node->GetDefaultTakeNode()->GetRootCurveNode();
    // With its curve deleted, the 5 has nowhere to go and the getter falls back to 0, not to the
    // earlier 3.
    root->Delete(root->FindIndex("Camera Index"));
    switcher->SetDefaultCameraIndex(5);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 0);
    node->SetNodeAttribute(nullptr);
    // Checked on "Take 1", since the channel in "Default" was already deleted by hand. A negative
    // index means not found.
    EXPECT_LT(node->GetTakeNode(1)->GetRootCurveNode()->FindIndex("Camera Index"), 0);
}

TEST_F(CameraSwitcherTest, CameraNames) {
    KFbxCameraSwitcher* switcher = m_manager->CreateCameraSwitcher();
    EXPECT_STREQ(switcher->GetTypeName().Buffer(), "");
    EXPECT_EQ(switcher->AddCameraName("A"), 0);
    EXPECT_EQ(switcher->AddCameraName("B"), 1);
    // A null name still takes a slot, as an empty text. Index 2 therefore gives "", while 3 and -1
    // are out of range and give null.
    EXPECT_EQ(switcher->AddCameraName(nullptr), 2);
    EXPECT_STREQ(switcher->GetCameraName(1), "B");
    EXPECT_STREQ(switcher->GetCameraName(2), "");
    EXPECT_EQ(switcher->GetCameraName(3), nullptr);
    EXPECT_EQ(switcher->GetCameraName(-1), nullptr);
    // Clearing starts the list afresh: two names remain afterwards, not five.
    switcher->ClearCameraNames();
    switcher->AddCameraName("C");
    switcher->AddCameraName("D");
    EXPECT_EQ(switcher->GetCameraNameCount(), 2);
}

}  // namespace
