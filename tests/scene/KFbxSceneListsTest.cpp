// Tests of KFbxSceneLists: the root, nodes, reference-counted objects, videos' name rule,
// deformer kinds, and node arrays by attribute type.
#include "scene/KFbxSceneLists.h"

#include <gtest/gtest.h>

#include "scene/KFbxDeformer.h"
#include "scene/KFbxNodeAttribute.h"
#include "tests/scene/SceneNodeFixture.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

using KFbxSceneListsTest = scenetest::NodeFixture;

TEST_F(KFbxSceneListsTest, NewListsHoldTheRootAlone) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Model::RootNode");
    EXPECT_EQ(lists.GetNodeCount(), 1);
    EXPECT_EQ(lists.GetMaterialCount(), 0);
    EXPECT_FALSE(lists.AddNode(root));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kNodeAlreadyListed);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Node is already owned by the entity.");
    EXPECT_FALSE(lists.RemoveNode(nullptr));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Node is null.");
    EXPECT_FALSE(lists.RemoveNode(Node("Stranger")));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kNodeNotListed);
    EXPECT_TRUE(lists.RemoveNode(root));
    EXPECT_EQ(lists.GetRootNode(), nullptr);
    // The node no longer points at lists that may go before it.
    EXPECT_EQ(root->GetSceneLists(), nullptr);
    EXPECT_FALSE(lists.RemoveNode(root));
    // A node that left may come back, once; after the lists are cleared, again.
    EXPECT_TRUE(lists.AddNode(root));
    EXPECT_FALSE(lists.AddNode(root));
    lists.Clear();
    EXPECT_EQ(lists.GetNodeCount(), 0);
    EXPECT_TRUE(lists.AddNode(root));
    EXPECT_EQ(lists.GetNode(0), root);
    EXPECT_TRUE(lists.RemoveNode(root));
}

// A node alone moves between lists without the subtree walk; it must land as a walked one does.
TEST_F(KFbxSceneListsTest, ANodeAloneAndASubtreeMoveBetweenLists) {
    KFbxSceneLists first(m_manager.get());
    KFbxSceneLists second(m_manager.get());
    KFbxNode* alone = Node("Alone");
    KFbxNode* parent = Node("Parent");
    KFbxNode* child = Node("Child");
    ASSERT_TRUE(parent->AddChild(child));
    for (KFbxNode* moved : {alone, parent}) {
        const int extra = moved == parent ? 1 : 0;
        ASSERT_TRUE(first.GetRootNode()->AddChild(moved));
        EXPECT_EQ(first.GetNodeCount(), 2 + extra);
        EXPECT_EQ(first.GetNode(1), moved);
        EXPECT_EQ(moved->GetSceneLists(), &first);
        ASSERT_TRUE(second.GetRootNode()->AddChild(moved));
        EXPECT_EQ(first.GetNodeCount(), 1);
        EXPECT_EQ(second.GetNodeCount(), 2 + extra);
        EXPECT_EQ(second.GetNode(1), moved);
        EXPECT_EQ(moved->GetSceneLists(), &second);
        EXPECT_EQ(child->GetSceneLists(), moved == parent ? &second : nullptr);
        EXPECT_FALSE(second.AddNode(moved));
        ASSERT_EQ(second.GetRootNode()->RemoveChild(moved), moved);
        EXPECT_EQ(second.GetNodeCount(), 1);
        EXPECT_EQ(moved->GetSceneLists(), nullptr);
        EXPECT_EQ(child->GetSceneLists(), nullptr);
        // Out of every list, it may join one again.
        EXPECT_TRUE(first.AddNode(moved));
        EXPECT_TRUE(first.RemoveNode(moved));
    }
}

TEST_F(KFbxSceneListsTest, SharedObjectsAreCountedByTheirUsers) {
    KFbxSceneLists lists(m_manager.get());
    scenetest::TestObject material(m_manager.get(), "Material::Wood", KFbxObject::kTypeMaterial);
    EXPECT_TRUE(lists.AddMaterial(&material));
    EXPECT_TRUE(lists.AddMaterial(&material));
    EXPECT_EQ(lists.GetMaterialCount(), 1);
    EXPECT_EQ(lists.FindMaterial("Material::Wood"), &material);
    EXPECT_EQ(lists.FindMaterial("material::wood"), nullptr);
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kMaterialNotFound);
    EXPECT_EQ(lists.GetMaterial(1), nullptr);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Parameter is out of range.");
    EXPECT_FALSE(lists.RemoveMaterial(&material));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Material still in use.");
    EXPECT_TRUE(lists.RemoveMaterial(&material));
    EXPECT_FALSE(lists.RemoveMaterial(&material));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Material not found.");

    scenetest::TestObject generic(m_manager.get(), "Thing", KFbxObject::kTypeGeneric);
    EXPECT_FALSE(lists.RemoveGenericNode(&generic));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kGenericNodeNotFound);
    EXPECT_STREQ(lists.GetError().GetMessage(), "");
    EXPECT_TRUE(lists.AddGenericNode(&generic));
    EXPECT_EQ(lists.FindGenericNode("Thing"), &generic);
    EXPECT_EQ(lists.FindGenericNode("Other"), nullptr);
}

TEST_F(KFbxSceneListsTest, AVideoIsListedOnlyUnderANameNoOtherHas) {
    KFbxSceneLists lists(m_manager.get());
    scenetest::TestObject first(m_manager.get(), "Video::Clip", KFbxObject::kTypeVideo);
    scenetest::TestObject second(m_manager.get(), "Video::Clip", KFbxObject::kTypeVideo);
    EXPECT_TRUE(lists.AddVideo(&first));
    EXPECT_FALSE(lists.AddVideo(&second));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kVideoNameClash);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Video name clash.");
    EXPECT_EQ(lists.GetVideoCount(), 1);
    EXPECT_TRUE(lists.AddVideo(&first));
    EXPECT_FALSE(lists.RemoveVideo(&first));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kVideoInUse);
}

TEST_F(KFbxSceneListsTest, DeformersByKind) {
    KFbxSceneLists lists(m_manager.get());
    KFbxDeformer* skin = m_manager->CreateDeformer("Skin", "Skin");
    KFbxDeformer* cluster = m_manager->CreateDeformer("Cluster", "Cluster");
    EXPECT_FALSE(lists.AddDeformer(nullptr));
    lists.AddDeformer(skin);
    lists.AddDeformer(cluster);
    EXPECT_EQ(lists.GetDeformerCount(0), 2);
    EXPECT_EQ(lists.GetDeformerCount(2), 1);
    EXPECT_EQ(lists.GetDeformer(0, 2), cluster);
    EXPECT_EQ(lists.GetDeformer(0, 1), skin);
    EXPECT_EQ(lists.GetDeformerCount(3), 0);
    EXPECT_EQ(lists.GetDeformer(0, 3), nullptr);
    EXPECT_EQ(lists.GetDeformerCount(-1), 0);
    EXPECT_TRUE(lists.RemoveDeformer(skin));
    EXPECT_FALSE(lists.RemoveDeformer(skin));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kDeformerNotFound);
}

TEST_F(KFbxSceneListsTest, NodesByAttributeTypeInTreeOrListOrder) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    KFbxNode* a = Node("A");
    KFbxNode* b = Node("B");
    KFbxNode* c = Node("C");
    // Joined in the order c, a (with b below a): the list order differs from the tree's.
    root->AddChild(c);
    a->AddChild(b);
    root->AddChild(a);
    root->RemoveChild(c);
    root->AddChild(c);
    a->SetNodeAttribute(m_manager->CreateNull());
    b->SetNodeAttribute(m_manager->CreateMarker());
    c->SetNodeAttribute(m_manager->CreateNull());

    KArray<KFbxNode*> nodes;
    nodes.Add(root);
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kNull, true);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], a);
    EXPECT_EQ(nodes[1], c);
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kNull, false);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], a);
    EXPECT_EQ(nodes[1], c);
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kMesh, true);
    EXPECT_EQ(nodes.GetCount(), 0);

    lists.Clear();
    EXPECT_EQ(lists.GetNodeCount(), 0);
    EXPECT_EQ(a->GetSceneLists(), nullptr);
}

}  // namespace
