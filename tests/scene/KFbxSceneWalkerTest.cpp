// Tests of KFbxSceneWalker: collected nodes, clashes within a walk and with reference lists,
// the node-name option, accumulation across walks.
#include "scene/KFbxSceneWalker.h"

#include <gtest/gtest.h>

#include "scene/KFbxSceneLists.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxSceneWalkerTest = scenetest::NodeFixture;

TEST_F(KFbxSceneWalkerTest, DistinctNamesGiveNoClash) {
    KFbxNode* top = Node("Top");
    top->AddChild(Node("A"));
    top->AddChild(Node("B"));
    KFbxSceneWalker walker(nullptr);
    EXPECT_EQ(walker.Walk(top).GetCount(), 0);
    EXPECT_EQ(walker.GetRoot(), top);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 0);
    EXPECT_EQ(walker.GetMaterials().GetCount(), 0);
}

TEST_F(KFbxSceneWalkerTest, TheSecondOfTwoEqualNamesClashes) {
    KFbxNode* top = Node("Top");
    KFbxNode* first = Node("Same");
    KFbxNode* second = Node("Same");
    top->AddChild(first);
    first->AddChild(second);
    KFbxSceneWalker walker(nullptr);
    const KArray<KFbxNode*>& accepted = walker.Walk(top);
    ASSERT_EQ(walker.GetClashingNodes().GetCount(), 1);
    EXPECT_EQ(walker.GetClashingNodes()[0], second);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    ASSERT_EQ(accepted.GetCount(), 1);
    EXPECT_EQ(accepted[0], second);

    // A second walk adds to the first; Reset empties.
    walker.Walk(first);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 3);
    walker.Reset();
    EXPECT_EQ(walker.GetNodes().GetCount(), 0);
    EXPECT_EQ(walker.GetAccepted().GetCount(), 0);

    walker.SetOption(KFbxSceneWalker::kCheckNodeNames, false);
    walker.Walk(top);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 0);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
}

TEST_F(KFbxSceneWalkerTest, NamesInTheReferenceListsClash) {
    KFbxSceneLists lists(m_manager.get());
    lists.GetRootNode()->AddChild(Node("Taken"));
    KFbxNode* walked = Node("Taken");
    walked->AddChild(Node("Free"));
    KFbxSceneWalker walker(&lists);
    walker.Walk(walked);
    ASSERT_EQ(walker.GetClashingNodes().GetCount(), 1);
    EXPECT_EQ(walker.GetClashingNodes()[0], walked);
    EXPECT_TRUE(walker.GetOption(0));
    EXPECT_FALSE(walker.GetOption(1));
    EXPECT_FALSE(walker.GetOption(4));
}

}  // namespace
