// Tests of KFbxGenericNode: identity, its property set and channels, scene lists membership.
#include "scene/KFbxGenericNode.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"
#include "scene/KFbxSceneLists.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using GenericNodeTest = scenetest::NodeFixture;

TEST_F(GenericNodeTest, IdentityAndChannels) {
    KFbxGenericNode* generic = m_manager->CreateGenericNode("Model::Settings");
    ASSERT_NE(generic, nullptr);
    EXPECT_STREQ(generic->GetName(), "Model::Settings");
    EXPECT_EQ(generic->GetType(), KFbxObject::kTypeGeneric);
    EXPECT_STREQ(generic->GetTypeName().Buffer(), "GenericNode");
    KStringList flags = generic->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "GenericNode");
    ASSERT_NE(generic->GetPropertyHandler(), nullptr);
    EXPECT_EQ(generic->GetPropertyHandler()->GetOwner(), generic);
    EXPECT_TRUE(generic->GetPropertyHandler()->IsA(KClassIds::KFbxGenericNodeProperties));
    // Take 0 exists from creation, without a call to add it.
    EXPECT_STREQ(generic->GetTakeNodeName(0), "Default");
    // An animatable property gets channels in take nodes made afterwards.
    KProperty* property = generic->GetPropertyHandler()->CreateProperty(
        "Weight", KProperty::kTypeDouble, KDataType::DTReal(), true, false);
    ASSERT_NE(property, nullptr);
    // This take is a local that is not added to the node, so it has no channels until
    // CreateTakeNodeChannels fills it from the node's properties. FindIndex answers a negative
    // number for a missing channel.
    KFbxTakeNode take("Take 1");
    generic->CreateTakeNodeChannels(&take);
    EXPECT_GE(take.GetRootCurveNode()->FindIndex("Weight"), 0);
}

TEST_F(GenericNodeTest, SceneListsReferenceCount) {
    KFbxSceneLists lists(m_manager.get());
    KFbxGenericNode* generic = m_manager->CreateGenericNode("Settings");
    EXPECT_TRUE(generic->SetSceneLists(&lists));
    // Setting the same lists again succeeds but takes no second reference. If it did, the three
    // references taken here would outlast the two releases below, and the last count would be 1,
    // not 0.
    EXPECT_TRUE(generic->SetSceneLists(&lists));
    EXPECT_EQ(lists.GetGenericNodeCount(), 1);
    EXPECT_TRUE(lists.AddGenericNode(generic));
    EXPECT_TRUE(generic->SetSceneLists(nullptr));
    EXPECT_EQ(generic->GetSceneLists(), nullptr);
    // The node's own reference is gone, but the one from AddGenericNode still keeps it listed
    // until RemoveGenericNode.
    EXPECT_EQ(lists.GetGenericNodeCount(), 1);
    EXPECT_TRUE(lists.RemoveGenericNode(generic));
    EXPECT_EQ(lists.GetGenericNodeCount(), 0);
}

TEST_F(GenericNodeTest, ListsGoingFirstAreForgotten) {
    KFbxGenericNode* generic = m_manager->CreateGenericNode("Settings");
    {
        // The inner scope ends the lists' life before the node's. The node must have dropped its
        // pointer by then, or destroying it below would reach into lists that no longer exist.
        KFbxSceneLists lists(m_manager.get());
        generic->SetSceneLists(&lists);
    }
    EXPECT_EQ(generic->GetSceneLists(), nullptr);
    EXPECT_TRUE(m_manager->DestroyGenericNode(generic));
}

}  // namespace
