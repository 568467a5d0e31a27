// A small hierarchy in scene lists, with an attribute, a target and a second take, built and
// torn down while each allocation fails in turn: every run ends in a reported failure or in
// success, never a crash or a leak, and no node is kept half-built.
#include "scene/KFbxNode.h"

#include <gtest/gtest.h>

#include <memory>

#include "animation/KFCurve.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/support/FailingAllocation.h"

namespace {

TEST(KFbxNodeAllocation, SmallHierarchyInSceneLists) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        if (!manager) {
            return;
        }
        std::unique_ptr<KFbxSceneLists> lists(new (std::nothrow) KFbxSceneLists(manager.get()));
        KFbxNode* root = lists ? lists->GetRootNode() : nullptr;
        KFbxNode* arm = manager->CreateNode("Arm");
        KFbxNode* hand = manager->CreateNode("Hand");
        for (int i = 0; i < manager->GetNodeCount(); ++i) {
            ASSERT_TRUE(manager->GetNode(i)->IsComplete());
            ASSERT_EQ(manager->GetNode(i)->GetPropertyHandler()->GetPropertyCount(), 54);
        }
        if (arm && hand) {
            // Linking takes a connection block, which memory may refuse.
            const bool linked = arm->AddChild(hand);
            if (linked) {
                EXPECT_EQ(hand->GetParent(), arm);
            }
            if (KFbxMarker* marker = manager->CreateMarker()) {
                marker->SetType(KFbxMarker::kIKEffector);
                hand->SetNodeAttribute(marker);
            }
            arm->SetTarget(hand);
            hand->AddTakeNode("Walk");
            if (root && root->AddChild(arm) && linked) {
                EXPECT_EQ(hand->GetSceneLists() != nullptr, arm->GetSceneLists() != nullptr);
            }
            manager->DestroyNode(arm, true);
        }
        lists.reset();
        // Deleted with whatever is still listed.
    });
    // The sweep reaches into every part: nodes, a marker, links, targets and takes (whose curves
    // and channel nodes come by slab chunks; default take nodes and short walks need no block).
    EXPECT_GT(allocations, 14u);
}

}  // namespace

namespace {

// Runs `body` on a new node of a new manager while each allocation fails in turn; the count of
// allocations of a run without failure.
template <typename Body>
std::size_t ForEachFailureOnANode(Body body) {
    return testsupport::ForEachAllocationFailure([&body] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        if (KFbxNode* node = manager ? manager->CreateNode("Node") : nullptr) {
            body(*manager, node);
        }
    });
}

// A node's rarely used fields are kept apart, made when first written: each write lands or
// leaves its field at its default, never another one.
TEST(KFbxNodeAllocation, RarelyUsedFieldsWrittenOrLeftAtTheirDefaults) {
    const std::size_t allocations = ForEachFailureOnANode([](KFbxManager&, KFbxNode* node) {
        int owner = 0;
        node->SetPostTargetRotation(KFbxVector4(1.0, 2.0, 3.0, 4.0));
        const bool named = node->AddChildName("Model::A") == 0;
        const bool linked = node->AddCharacterLink(&owner, 1, 2, 3) == 0;
        const KFbxVector4 rotation = node->GetPostTargetRotation();
        EXPECT_TRUE(rotation[0] == 0.0 || (rotation[0] == 1.0 && rotation[3] == 4.0));
        EXPECT_EQ(node->GetChildNameCount(), named ? 1 : 0);
        EXPECT_EQ(node->FindCharacterLink(&owner, 1, 2, 3), linked ? 0 : -1);
        // The names and links end with the manager's nodes.
    });
    EXPECT_GE(allocations, 4u);  // the manager and the three fields at least
}

// A node's user properties are made when first asked for: asked for while each allocation fails
// in turn, each answers null or the user property of its own property, never another one.
TEST(KFbxNodeAllocation, UserPropertiesMadeWhenAskedFor) {
    const std::size_t allocations = ForEachFailureOnANode([](KFbxManager& manager, KFbxNode* node) {
        KFbxPropertyHandler* set = node->GetPropertyHandler();
        ASSERT_EQ(node->GetUserPropertyCount(), set->GetPropertyCount());
        for (int i = 0; i < node->GetUserPropertyCount(); i += 5) {
            if (KFbxUserProperty* user = node->GetUserProperty(i)) {
                EXPECT_EQ(user->GetProperty(), set->GetProperty(i));
            }
        }
        if (KFbxUserProperty* user = node->FindUserProperty("Visibility")) {
            EXPECT_EQ(user->GetProperty(), set->FindPropertyByName("Visibility"));
        }
        if (KFbxUserProperty* user = manager.GetUserProperty(3)) {
            EXPECT_EQ(user->GetProperty(), set->GetProperty(3));
        }
        // Removing a property makes them all first; those that cannot be had answer null.
        set->RemoveProperty(set->GetProperty(1));
        if (KFbxUserProperty* user = node->GetUserProperty(2)) {
            EXPECT_STREQ(user->GetName().Buffer(), "RotationPivot");
        }
        manager.DestroyNode(node);
    });
    EXPECT_GT(allocations, 10u);
}

}  // namespace

// A user property that memory refused is not made yet: the next request makes it, and it is
// the same one from then on, also once its node has ended (as those of the node's end are).
TEST(KFbxNodeAllocation, AUserPropertyRefusedIsMadeOnTheNextRequest) {
    const std::size_t allocations = ForEachFailureOnANode([](KFbxManager& manager, KFbxNode* node) {
        KProperty* property = node->GetPropertyHandler()->GetProperty(7);
        KFbxUserProperty* first = node->GetUserProperty(7);
        KFbxUserProperty* again = node->GetUserProperty(7);
        // Only one allocation fails in a run: a second request never meets it.
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(first == nullptr || first == again);
        EXPECT_EQ(again->GetProperty(), property ? property : node->GetPropertyHandler()->GetProperty(7));
        EXPECT_EQ(manager.GetUserProperty(7), again);
        manager.DestroyNode(node);
        ASSERT_EQ(manager.GetUserPropertyCount(), 54);
        KFbxUserProperty* ended = manager.GetUserProperty(3);
        KFbxUserProperty* endedAgain = manager.GetUserProperty(3);
        ASSERT_NE(endedAgain, nullptr);
        EXPECT_TRUE(ended == nullptr || ended == endedAgain);
        EXPECT_EQ(endedAgain->GetProperty(), nullptr);
        EXPECT_EQ(manager.GetUserProperty(7), again);
    });
    EXPECT_GT(allocations, 3u);
}

namespace {

// The "Default" take's channels are made when first asked for: made while each allocation
// fails in turn, the take node answers null or channels with what was pushed before, and a
// later question tries again.
TEST(KFbxNodeAllocation, DefaultTakeChannelsMadeWhenAskedFor) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxNode* node = manager ? manager->CreateNode("Node") : nullptr;
        if (!node) {
            return;
        }
        node->SetVisibility(false);
        node->SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
        KFbxTakeNode* take = node->GetDefaultTakeNode();
        ASSERT_NE(take, nullptr);
        // The write reached the property (2) or, without memory for the user property it goes
        // through, nothing (0); the curve has what the property has.
        KFbxVector4 translation;
        ASSERT_TRUE(node->GetPropertyHandler()->FindPropertyByName("Lcl Translation")->Get(translation));
        if (KFCurve* curve = take->GetTranslationY()) {
            EXPECT_EQ(curve->GetValue(), static_cast<float>(translation[1]));
        }
        if (take->GetRootCurveNode()) {
            EXPECT_TRUE(take->IsMade());
        }
        if (KFbxTakeNode* walk = node->AddTakeNode("Walk")) {
            EXPECT_NE(walk->GetRootCurveNode(), nullptr);
        }
        manager->DestroyNode(node);
    });
    EXPECT_GT(allocations, 6u);  // the default take node lives in its node
}

}  // namespace
