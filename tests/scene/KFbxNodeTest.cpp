// Tests of KFbxNode: a new node, hierarchy and cycles, children by name, targets, attributes,
// visibility and local transform, animation interval, scene membership, deep hierarchies.
#include "scene/KFbxNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KClassId.h"
#include "foundation/KClassIdFilter.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxSceneWalker.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"
#include "tests/support/SmallStack.h"

namespace {

class KFbxNodeTest : public scenetest::NodeFixture {
protected:
    // A chain of `kDepth` nodes is built, searched, walked, refused as a cycle and destroyed.
    void BuildWalkAndDestroy(int depth) {
        // Made from the top down, linked from the bottom up: each link puts a parentless node
        // above the chain, and the leaf, made last, is the first to go.
        std::vector<KFbxNode*> nodes;
        nodes.reserve(depth);
        for (int i = 0; i < depth; ++i) {
            nodes.push_back(m_manager->CreateNode(i + 1 == depth ? "Leaf" : "Level"));
            ASSERT_NE(nodes.back(), nullptr);
        }
        for (int i = depth - 1; i > 0; --i) {
            ASSERT_TRUE(nodes[static_cast<size_t>(i - 1)]->AddChild(nodes[static_cast<size_t>(i)]));
        }
        KFbxNode* top = nodes.front();
        KFbxNode* leaf = nodes.back();
        EXPECT_EQ(top->GetChildCount(true), depth - 1);
        EXPECT_EQ(top->FindChild("Leaf", true), leaf);
        EXPECT_EQ(top->FindChild("Missing", true), nullptr);
        KTime start = KTime::PlusInfinity();
        KTime stop = KTime::MinusInfinity();
        EXPECT_FALSE(top->GetAnimationInterval(start, stop));

        KFbxSceneWalker walker(nullptr);
        walker.SetOption(KFbxSceneWalker::kCheckNodeNames, false);
        walker.Walk(top);
        EXPECT_EQ(walker.GetNodes().GetCount(), depth);

        // The leaf cannot take the top as its child: the ancestor walk is iterative too.
        EXPECT_FALSE(leaf->AddChild(top));

        EXPECT_TRUE(m_manager->DestroyNode(top, true));
        EXPECT_EQ(m_manager->GetNodeCount(), 0);
    }
};

TEST_F(KFbxNodeTest, ANewNodeHasItsDefaultsAndTypeName) {
    KFbxNode* node = Node("Foo");
    EXPECT_STREQ(node->GetName(), "Model::Foo");
    EXPECT_EQ(node->GetType(), 1);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(node->GetChildCount(), 0);
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_EQ(node->GetSceneLists(), nullptr);
    EXPECT_EQ(node->GetMultiTakeMode(), 1);
    EXPECT_FALSE(node->GetMultiLayer());
    EXPECT_EQ(node->GetShadingMode(), 3);
    EXPECT_EQ(node->GetCullingMode(), 0);
    EXPECT_TRUE(node->GetVisibility());
    EXPECT_STREQ(node->GetTypeName().Buffer(), "Null");
    KStringList flags = node->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Null");

    // One "Default" take, current, with the transform and visibility channels.
    ASSERT_EQ(node->GetTakeNodeCount(), 1);
    EXPECT_EQ(node->GetCurrentTakeNodeIndex(), 0);
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    EXPECT_STREQ(take->GetName(), "Default");
    ASSERT_NE(take->GetScaleY(), nullptr);
    EXPECT_EQ(take->GetScaleY()->GetValue(), 1.0);
    EXPECT_EQ(take->GetTranslationX()->GetValue(), 0.0);
    KFCurveNode* visibility = take->GetRootCurveNode()->Find("Visibility");
    ASSERT_TRUE(visibility && visibility->GetCurve());
    EXPECT_EQ(visibility->GetCurve()->GetValue(), 1.0f);
    EXPECT_EQ(node->GetProperties()->m_visibility->GetAsDouble(), 1.0);
    // A user property for each of the 54 properties, and 54 properties appended.
    EXPECT_EQ(node->GetUserPropertyCount(), 54);
    KArray<KProperty*> properties;
    node->AppendProperties(properties);
    EXPECT_EQ(properties.GetCount(), 54);
}

TEST_F(KFbxNodeTest, ChildrenAreAddedInOrderAndMovedBetweenParents) {
    KFbxNode* a = Node("A");
    KFbxNode* b = Node("B");
    KFbxNode* c = Node("C");
    KFbxNode* d = Node("D");
    EXPECT_FALSE(a->AddChild(nullptr));
    ASSERT_TRUE(a->AddChild(c));
    ASSERT_TRUE(a->AddChild(d));
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_EQ(a->GetChild(1), d);
    EXPECT_EQ(a->GetChild(-1), nullptr);
    EXPECT_EQ(a->GetChild(2), nullptr);
    EXPECT_EQ(c->GetParent(), a);

    // Re-adding a child moves it to the end.
    ASSERT_TRUE(a->AddChild(c));
    EXPECT_EQ(a->GetChild(0), d);
    EXPECT_EQ(a->GetChild(1), c);

    // Adding under another parent takes it from the first.
    ASSERT_TRUE(b->AddChild(c));
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(b->RemoveChild(c), c);
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(b->GetChildCount(), 0);
}

// Materials and textures a node uses are sources of its set beside its children; children are
// counted and found past them, in short lists and in long ones (whose positions are kept and
// must follow every change of the list).
TEST_F(KFbxNodeTest, ChildrenAreFoundPastTheObjectsANodeUses) {
    for (const int count : {4, 45}) {
        SCOPED_TRACE(count);
        KFbxNode* parent = Node("Parent");
        std::vector<KFbxNode*> expected;
        std::vector<KFbxMaterial*> materials;
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 0) {
                materials.push_back(m_manager->CreateMaterial("Used"));
                ASSERT_NE(materials.back(), nullptr);
                ASSERT_TRUE(parent->GetPropertyHandler()->ConnectSrc(materials.back()->GetPropertyHandler()));
            }
            expected.push_back(Node("Child"));
            ASSERT_TRUE(parent->AddChild(expected.back()));
        }
        const auto childrenAreExpected = [&] {
            ASSERT_EQ(parent->GetChildCount(), static_cast<int>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(parent->GetChild(static_cast<int>(i)), expected[i]) << i;
            }
            EXPECT_EQ(parent->GetChild(static_cast<int>(expected.size())), nullptr);
        };
        childrenAreExpected();

        // A child moved to the end (the list keeps its length), one taken out, a used object
        // let go, another destroyed.
        ASSERT_TRUE(parent->AddChild(expected[0]));
        expected.push_back(expected[0]);
        expected.erase(expected.begin());
        childrenAreExpected();
        EXPECT_EQ(parent->RemoveChild(expected[1]), expected[1]);
        expected.erase(expected.begin() + 1);
        EXPECT_TRUE(parent->GetPropertyHandler()->DisconnectSrc(materials[0]->GetPropertyHandler()));
        EXPECT_TRUE(m_manager->DestroyMaterial(materials.back()));
        childrenAreExpected();
        EXPECT_EQ(parent->GetChildCount(true), static_cast<int>(expected.size()));
    }
}

TEST_F(KFbxNodeTest, ANodeNeverBecomesItsOwnAncestor) {
    KFbxNode* top = Node("Top");
    KFbxNode* middle = Node("Middle");
    KFbxNode* leaf = Node("Leaf");
    ASSERT_TRUE(top->AddChild(middle));
    ASSERT_TRUE(middle->AddChild(leaf));

    EXPECT_FALSE(leaf->AddChild(top));
    EXPECT_EQ(leaf->GetError().GetErrorCode(), KFbxNode::kChildRefused);
    EXPECT_FALSE(leaf->AddChild(middle));
    EXPECT_FALSE(middle->AddChild(middle));
    EXPECT_EQ(middle->GetError().GetErrorCode(), KFbxNode::kChildRefused);
    // The refused children stay where they were.
    EXPECT_EQ(middle->GetParent(), top);
    EXPECT_EQ(leaf->GetParent(), middle);
    EXPECT_EQ(top->GetChildCount(true), 2);
}

// Parents are connections of the nodes' property sets: every way of connecting two sets keeps
// the hierarchy a tree (one parent, no cycle), so that every walk of it ends.
TEST_F(KFbxNodeTest, NoConnectionOfPropertySetsClosesACycleOrGivesASecondParent) {
    KFbxNode* top = Node("Top");
    KFbxNode* middle = Node("Middle");
    KFbxNode* leaf = Node("Leaf");
    KFbxNode* loner = Node("Loner");
    ASSERT_TRUE(top->AddChild(middle));
    ASSERT_TRUE(middle->AddChild(leaf));
    KPlug* topSet = top->GetPropertyHandler();
    KPlug* middleSet = middle->GetPropertyHandler();
    KPlug* leafSet = leaf->GetPropertyHandler();
    KPlug* lonerSet = loner->GetPropertyHandler();
    KPlug* leafNodes = leafSet->GetPlugOfType(KClassId::GetClassTypeObject(KClassIds::KFbxNodeProperties));
    ASSERT_NE(nullptr, leafNodes);

    const struct {
        const char* m_name;
        std::function<bool()> m_connect;
    } refused[] = {
        {"an ancestor as a source", [&] { return leafSet->ConnectSrc(topSet); }},
        {"an ancestor inserted first", [&] { return leafSet->ConnectSrcAt(0, middleSet); }},
        {"an ancestor as seen from its end", [&] { return topSet->ConnectDst(leafSet); }},
        {"an ancestor through the typed sub-plug", [&] { return leafNodes->ConnectSrc(topSet); }},
        {"an ancestor by the static call", [&] { return KPlug::Connect(topSet, nullptr, leafSet, nullptr, 0); }},
        {"an ancestor past the last source", [&] { return leafSet->SetSrcAt(leafSet->GetSrcCount(), topSet); }},
        {"itself", [&] { return leafSet->ConnectSrc(leafSet); }},
        {"a node with a parent", [&] { return lonerSet->ConnectSrc(leafSet); }},
        {"a child connected twice", [&] { return middleSet->ConnectSrc(leafSet); }},
        {"a one-way link", [&] { return leafSet->ConnectSrc(lonerSet, KPlug::kOneWayConnection); }},
        {"a link to a one-way destination",
         [&] {
             const uint32_t flags = leafSet->GetPlugFlags();
             leafSet->SetDirectionFlags(KPlug::kTakesSources | KPlug::kTakesDestinations | KPlug::kOneWayDestination);
             const bool connected = leafSet->ConnectSrc(lonerSet);
             leafSet->SetDirectionFlags(flags & (KPlug::kTakesSources | KPlug::kTakesDestinations));
             return connected;
         }},
    };
    for (const auto& attempt : refused) {
        SCOPED_TRACE(attempt.m_name);
        EXPECT_FALSE(attempt.m_connect());
        EXPECT_EQ(nullptr, top->GetParent());
        EXPECT_EQ(top, middle->GetParent());
        EXPECT_EQ(middle, leaf->GetParent());
        EXPECT_EQ(nullptr, loner->GetParent());
        EXPECT_EQ(1, top->GetChildCount());
        EXPECT_EQ(1, middle->GetChildCount());
        EXPECT_EQ(0, leaf->GetChildCount());
        EXPECT_EQ(0, loner->GetChildCount());
    }
    EXPECT_EQ(KFbxNode::kChildRefused, leaf->GetError().GetErrorCode());

    // Replacing a child by an ancestor drops the child and refuses the ancestor.
    EXPECT_FALSE(middleSet->MoveSrc(leafSet, topSet, -1));
    EXPECT_EQ(nullptr, top->GetParent());
    EXPECT_EQ(top, middle->GetParent());
    EXPECT_EQ(0, middle->GetChildCount());
    // A node without a parent is taken; a move takes a node from its parent.
    EXPECT_TRUE(lonerSet->ConnectSrc(leafSet));
    EXPECT_TRUE(top->AddChild(leaf));
    EXPECT_EQ(top, leaf->GetParent());
    EXPECT_EQ(0, loner->GetChildCount());
}

TEST_F(KFbxNodeTest, RecursiveCountsAndFindChildByFullAndShortNames) {
    KFbxNode* root = Node("Root");
    KFbxNode* first = Node("First");
    KFbxNode* second = Node("Second");
    KFbxNode* foo1 = Node("Foo");
    KFbxNode* foo2 = Node("Foo");
    root->AddChild(first);
    root->AddChild(second);
    first->AddChild(foo1);
    second->AddChild(foo2);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChildCount(true), 4);

    for (const char* name : {"Foo", "Model::Foo", "X::Foo"}) {
        EXPECT_EQ(root->FindChild(name, true), foo1) << name;
        EXPECT_EQ(root->FindChild(name, false), nullptr) << name;
    }
    EXPECT_EQ(root->FindChild("Second"), second);
    EXPECT_EQ(root->FindChild("foo", true), nullptr);
    // By initial name: the full name the node was created with.
    foo1->SetName("Bar");
    EXPECT_EQ(root->FindChild("Foo", true), foo2);
    EXPECT_EQ(root->FindChild("Foo", true, true), foo1);
}

TEST_F(KFbxNodeTest, TargetsAcceptAnyNodeOnce) {
    KFbxNode* node = Node("Camera");
    KFbxNode* target = Node("Interest");
    EXPECT_FALSE(node->SetTarget(nullptr));
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_TRUE(node->SetTarget(target));
    EXPECT_TRUE(node->SetTarget(target));
    EXPECT_EQ(node->GetTarget(), target);
    EXPECT_EQ(node->GetProperties()->TargetList(0, false)->GetCount(), 1);
    EXPECT_TRUE(node->SetTargetUp(node));
    EXPECT_EQ(node->GetTargetUp(), node);
    // Targets take no part in the hierarchy.
    EXPECT_EQ(target->GetParent(), nullptr);
    EXPECT_EQ(node->GetChildCount(), 0);
    // Only node sets go into the target lists.
    KObject plain;
    EXPECT_FALSE(node->GetProperties()->TargetList(0, false)->Add(&plain));
}

TEST_F(KFbxNodeTest, TargetListsAreMadeWhenATargetIsSet) {
    KFbxNode* node = Node("Camera");
    KFbxNode* target = Node("Interest");
    KFbxNodeProperties* set = node->GetProperties();
    const int lookAt = KFbxNodeProperties::kLookAtRow;
    // Asking for a target makes no list; the set still names and counts both.
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_EQ(node->GetTargetUp(), nullptr);
    EXPECT_EQ(set->GetPropertyIfMade(lookAt), nullptr);
    EXPECT_EQ(set->GetPropertyIfMade(lookAt + 1), nullptr);
    EXPECT_STREQ(set->GetPropertyName(lookAt), "LookAtProperty");
    EXPECT_STREQ(set->GetPropertyName(lookAt + 1), "UpVectorProperty");
    EXPECT_EQ(set->GetPropertyCount(), KFbxNodeProperties::kPropertyCount);
    // Setting one makes that list only, the property the set then always gives.
    ASSERT_TRUE(node->SetTarget(target));
    KProperty* made = set->GetPropertyIfMade(lookAt);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, set->GetProperty(lookAt));
    EXPECT_EQ(made, set->FindPropertyByName("LookAtProperty"));
    EXPECT_EQ(set->GetPropertyIfMade(lookAt + 1), nullptr);
    EXPECT_EQ(made->GetDataTypeCode(), KProperty::kTypeObject);
    EXPECT_TRUE(made->GetFlag(1));
    EXPECT_EQ(node->GetTarget(), target);
    // A list the set no longer holds takes no target, not even through a property given its name;
    // the other list, moved up a place, still does.
    ASSERT_EQ(set->RemovePropertyAt(lookAt), 0);
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_FALSE(node->SetTarget(target));
    ASSERT_NE(set->CreateProperty("LookAtProperty", KProperty::kTypeObject, nullptr, false, false), nullptr);
    EXPECT_FALSE(node->SetTarget(target));
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_TRUE(node->SetTargetUp(target));
    EXPECT_EQ(node->GetTargetUp(), target);
    EXPECT_STREQ(set->GetProperty(lookAt)->GetName(), "UpVectorProperty");
}

TEST_F(KFbxNodeTest, AttributesMoveBetweenNodesWithTheirChannels) {
    KFbxNode* a = Node("A");
    KFbxNode* b = Node("B");
    KFbxMarker* marker = m_manager->CreateMarker();
    ASSERT_NE(marker, nullptr);
    marker->SetType(KFbxMarker::kIKEffector);
    EXPECT_EQ(b->SetNodeAttribute(marker), nullptr);
    EXPECT_EQ(b->SetNodeAttribute(marker), nullptr);
    EXPECT_EQ(b->GetMarker(), marker);
    EXPECT_TRUE(b->GetMultiLayer());
    EXPECT_NE(b->GetDefaultTakeNode()->GetIKReachTranslation(), nullptr);
    EXPECT_STREQ(b->GetTypeName().Buffer(), "IKEffector");

    a->SetNodeAttribute(marker);
    EXPECT_EQ(b->GetNodeAttribute(), nullptr);
    EXPECT_EQ(marker->GetNode(), a);
    EXPECT_FALSE(b->GetMultiLayer());
    EXPECT_EQ(b->GetDefaultTakeNode()->GetIKReachTranslation(), nullptr);
    EXPECT_NE(a->GetDefaultTakeNode()->GetIKReachTranslation(), nullptr);

    KFbxMarker* optical = m_manager->CreateMarker();
    optical->SetType(KFbxMarker::kOptical);
    EXPECT_EQ(a->SetNodeAttribute(optical), marker);
    EXPECT_EQ(a->GetMultiTakeMode(), 0);
    EXPECT_EQ(marker->GetNode(), nullptr);
    EXPECT_EQ(a->GetMesh(), nullptr);

    // Deleting an attached attribute takes it and its channels off the node first.
    EXPECT_TRUE(m_manager->DestroyNodeAttribute(optical));
    EXPECT_EQ(a->GetNodeAttribute(), nullptr);
    EXPECT_EQ(a->GetDefaultTakeNode()->GetRootCurveNode()->Find("Occlusion"), nullptr);
    EXPECT_EQ(a->GetMultiTakeMode(), 1);
}

TEST_F(KFbxNodeTest, VisibilityAndLocalTransformGoThroughTheDefaultTake) {
    KFbxNode* node = Node("N");
    node->SetVisibility(false);
    EXPECT_FALSE(node->GetVisibility());
    double visibility = -1.0;
    node->GetProperties()->m_visibility->Get(visibility);
    EXPECT_EQ(visibility, 0.0);

    node->SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    EXPECT_EQ(take->GetTranslationY()->GetValue(), 2.0);
    EXPECT_EQ(node->GetLclTranslation()[2], 3.0);

    // A change of the curve's default comes back into the property.
    take->GetScaleX()->SetValue(4.0f);
    EXPECT_EQ(node->GetLclScaling()[0], 4.0);
    KFbxVector4 kept(9.0, 9.0, 9.0, 9.0);
    node->GetLclRotation(kept);
    EXPECT_EQ(kept[0], 0.0);

    // Other takes are copies, not bound.
    ASSERT_NE(node->AddTakeNode("Take 001"), nullptr);
    node->GetTakeNode(1)->GetTranslationX()->SetValue(7.0f);
    EXPECT_EQ(node->GetLclTranslation()[0], 1.0);
}

TEST_F(KFbxNodeTest, AnimationIntervalCoversTheSubtree) {
    KFbxNode* parent = Node("P");
    KFbxNode* child = Node("C");
    parent->AddChild(child);
    KTime start(5);
    KTime stop(6);
    EXPECT_FALSE(parent->GetAnimationInterval(start, stop));
    EXPECT_EQ(start.Get(), 5);
    EXPECT_EQ(stop.Get(), 6);
}

TEST_F(KFbxNodeTest, ChildNamesAndCharacterLinks) {
    KFbxNode* node = Node("N");
    EXPECT_EQ(node->AddChildName("Model::A"), 0);
    EXPECT_EQ(node->AddChildName("Model::B"), 1);
    EXPECT_EQ(node->GetChildNameCount(), 2);
    EXPECT_STREQ(node->GetChildName(1), "Model::B");
    EXPECT_EQ(node->GetChildName(2), nullptr);
    EXPECT_EQ(node->GetChildName(-1), nullptr);
    // Many names keep their order and indices (the list grows by half, not by a fixed step).
    for (int i = 2; i < 100; ++i) {
        EXPECT_EQ(node->AddChildName(i % 2 ? nullptr : "Model::C"), i);
    }
    EXPECT_STREQ(node->GetChildName(99), "");
    EXPECT_STREQ(node->GetChildName(98), "Model::C");

    int owner = 0;
    EXPECT_EQ(node->AddCharacterLink(&owner, 3, 4, 5), 0);
    EXPECT_EQ(node->FindCharacterLink(&owner, 3, 4, 5), 0);
    EXPECT_EQ(node->FindCharacterLink(nullptr, 3, 4, 5), -1);
    EXPECT_EQ(node->RemoveCharacterLink(&owner, 3, 4, 6), -1);
    EXPECT_EQ(node->RemoveCharacterLink(&owner, 3, 4, 5), 0);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

TEST_F(KFbxNodeTest, RarelyUsedFieldsReadAsDefaultsTillEachIsWritten) {
    KFbxNode* node = Node("N");
    int owner = 0;
    const auto all4 = [](const KFbxVector4& v) { return std::vector<double>{v[0], v[1], v[2], v[3]}; };
    const std::vector<double> zero{0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(node->GetChildNameCount(), 0);
    EXPECT_EQ(node->GetChildName(0), nullptr);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    EXPECT_EQ(node->FindCharacterLink(&owner, 1, 2, 3), -1);
    EXPECT_EQ(node->RemoveCharacterLink(&owner, 1, 2, 3), -1);
    EXPECT_EQ(all4(node->GetPostTargetRotation()), zero);
    EXPECT_EQ(all4(node->GetTargetUpVector()), zero);

    // One written leaves the others that share its keeping as they read.
    node->SetTargetUpVector(KFbxVector4(1.0, 2.0, 3.0, 4.0));
    EXPECT_EQ(all4(node->GetTargetUpVector()), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(all4(node->GetPostTargetRotation()), zero);
    EXPECT_EQ(node->GetChildNameCount(), 0);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    node->SetPostTargetRotation(KFbxVector4(5.0, 6.0, 7.0, 8.0));
    EXPECT_EQ(all4(node->GetPostTargetRotation()), (std::vector<double>{5.0, 6.0, 7.0, 8.0}));
    EXPECT_EQ(all4(node->GetTargetUpVector()), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(KFbxNodeTest, SceneMembershipFollowsTheHierarchy) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetSceneLists(), &lists);

    // A detached hierarchy joins whole under the root.
    KFbxNode* top = Node("Top");
    KFbxNode* child = Node("Child");
    top->AddChild(child);
    ASSERT_TRUE(root->AddChild(top));
    EXPECT_EQ(lists.GetNodeCount(), 3);
    EXPECT_EQ(child->GetSceneLists(), &lists);
    EXPECT_TRUE(child->SetSceneLists(&lists, false));

    // The root cannot go under one of its descendants.
    EXPECT_FALSE(child->AddChild(root));
    EXPECT_EQ(child->GetError().GetErrorCode(), KFbxNode::kChildRefused);

    // Moving within the scene keeps the membership; leaving takes the subtree out.
    KFbxNode* other = Node("Other");
    root->AddChild(other);
    ASSERT_TRUE(other->AddChild(top));
    EXPECT_EQ(lists.GetNodeCount(), 4);
    other->RemoveChild(top);
    EXPECT_EQ(top->GetSceneLists(), nullptr);
    EXPECT_EQ(child->GetSceneLists(), nullptr);
    EXPECT_EQ(lists.GetNodeCount(), 2);

    // A subtree with two nodes of one name joins whole.
    KFbxNode* twin = Node("Child");
    top->AddChild(twin);
    ASSERT_TRUE(root->AddChild(top));
    EXPECT_EQ(lists.GetNodeCount(), 5);
    EXPECT_EQ(twin->GetSceneLists(), &lists);

    // A destroyed node leaves the lists.
    EXPECT_TRUE(m_manager->DestroyNode(twin));
    EXPECT_EQ(lists.GetNodeCount(), 4);
}

TEST_F(KFbxNodeTest, ReplacingListsChecksNamesAgainstThem) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    KFbxNode* a = Node("A");
    root->AddChild(a);

    KFbxNode* newRoot = Node("NewRoot");
    KFbxNode* clash = Node("A");
    newRoot->AddChild(clash);
    EXPECT_FALSE(newRoot->SetSceneLists(&lists, true));
    EXPECT_EQ(newRoot->GetError().GetErrorCode(), KFbxNode::kNodeNameClash);
    EXPECT_STREQ(newRoot->GetError().GetMessage(), "Node name clash");
    EXPECT_EQ(lists.GetNodeCount(), 2);

    newRoot->RemoveChild(clash);
    ASSERT_TRUE(newRoot->SetSceneLists(&lists, true));
    EXPECT_EQ(lists.GetNodeCount(), 1);
    EXPECT_EQ(root->GetSceneLists(), nullptr);
    EXPECT_EQ(a->GetSceneLists(), nullptr);
}

TEST_F(KFbxNodeTest, EveryErrorCodeHasItsOwnText) {
    KFbxNode* node = Node("N");
    std::string seen[8];
    for (int code = 0; code < 8; ++code) {
        node->GetError().SetErrorCode(code);
        seen[code] = node->GetError().GetMessage();
        EXPECT_FALSE(seen[code].empty()) << code;
        for (int earlier = 0; earlier < code; ++earlier) {
            EXPECT_NE(seen[earlier], seen[code]) << code;
        }
    }
}

// The depth of the deep-hierarchy test. 10 000 levels run on a thread with a 512 KiB stack, which
// a recursive walk over them overflows (even without sanitizers a frame needs more than 52
// bytes), so the default run still catches a walk that recurses. Set VELMORA_DEEP_NODES=1 to
// build 100 000 levels instead (about a minute and 6 GB under the sanitizers; by hand only).
int DeepHierarchyDepth() {
    const char* deep = std::getenv("VELMORA_DEEP_NODES");
    return deep && std::strcmp(deep, "1") == 0 ? 100000 : 10000;
}

TEST_F(KFbxNodeTest, ADeepHierarchyIsBuiltWalkedAndDestroyedOnASmallStack) {
    const int kDepth = DeepHierarchyDepth();
    const std::size_t stackBytes = kDepth > 10000 ? std::size_t{8} << 20 : std::size_t{512} << 10;
    testsupport::RunOnSmallStack(stackBytes, [this, kDepth] { BuildWalkAndDestroy(kDepth); });
}

}  // namespace
