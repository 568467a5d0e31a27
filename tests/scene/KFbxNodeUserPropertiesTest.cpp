// Tests of a node's own user properties (one per property of its set), which are made when first
// asked for: every count, search and flag test of the node and of the manager answers as if they
// had been made with the node, through destruction by the manager, the node's end, a set that
// loses a property, and a manager that ends first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxNodeUserPropertiesTest = scenetest::NodeFixture;

constexpr int kSetSize = KFbxNodeProperties::kPropertyCount;

TEST_F(KFbxNodeUserPropertiesTest, AnswerAsIfMadeWithTheNode) {
    KFbxNode* first = Node("First");
    KFbxUserProperty* between = m_manager->CreateUserProperty("Speed", "Real", "Speed label");
    KFbxNode* second = Node("Second");
    ASSERT_NE(between, nullptr);

    // The manager lists them in the order they would have been made.
    ASSERT_EQ(m_manager->GetUserPropertyCount(), 2 * kSetSize + 1);
    EXPECT_EQ(m_manager->GetUserProperty(kSetSize), between);
    EXPECT_EQ(m_manager->GetUserProperty(kSetSize + 1)->GetProperty(), second->GetPropertyHandler()->GetProperty(0));
    EXPECT_EQ(m_manager->GetUserProperty(0), first->GetUserProperty(0));
    EXPECT_EQ(m_manager->GetUserProperty(2 * kSetSize), second->GetUserProperty(kSetSize - 1));
    EXPECT_EQ(m_manager->GetUserProperty(2 * kSetSize + 1), nullptr);
    EXPECT_EQ(m_manager->FindUserProperty("Lcl Scaling"), first->FindUserProperty("Lcl Scaling"));
    EXPECT_EQ(m_manager->FindUserProperty("Speed"), between);

    KFbxPropertyHandler* set = first->GetPropertyHandler();
    ASSERT_EQ(first->GetUserPropertyCount(), kSetSize);
    // The flags are counted before any is made: the four animatable ones.
    EXPECT_EQ(second->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable), 4);
    EXPECT_EQ(second->GetUserPropertyCountWithFlag(KFbxUserProperty::kUser), 0);
    for (int i = 0; i < kSetSize; ++i) {
        KProperty* property = set->GetProperty(i);
        KFbxUserProperty* user = first->GetUserProperty(i);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user, first->GetUserProperty(i)) << "made once";
        EXPECT_EQ(user->GetProperty(), property);
        EXPECT_EQ(user->GetOwner(), set);
        EXPECT_EQ(user->GetManager(), m_manager.get());
        EXPECT_STREQ(user->GetName().Buffer(), property->GetName());
        EXPECT_EQ(first->FindUserPropertyByProperty(property), user);
        EXPECT_EQ(second->FindUserPropertyByProperty(property), nullptr);
        EXPECT_EQ(first->FindUserProperty(property->GetName()), user);
    }
    EXPECT_EQ(first->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable), 4);
    EXPECT_EQ(first->GetUserProperty(kSetSize), nullptr);
    EXPECT_EQ(first->GetUserProperty(-1), nullptr);

    // Adding one of them again changes nothing; another joins after them.
    first->AddUserProperty(first->GetUserProperty(7));
    EXPECT_EQ(first->GetUserPropertyCount(), kSetSize);
    first->AddUserProperty(between);
    ASSERT_EQ(first->GetUserPropertyCount(), kSetSize + 1);
    EXPECT_EQ(first->GetUserProperty(kSetSize), between);
    EXPECT_EQ(first->FindUserProperty("Speed"), between);

    // A value written through one reaches the "Default" take as it did.
    second->FindUserProperty("Lcl Translation")->SetDefaultVector(1.0, 2.0, 3.0);
    EXPECT_EQ(second->GetDefaultTakeNode()->GetTranslationY()->GetValue(), 2.0f);
}

// The reader's pass over a node's references gives the properties a file added user properties:
// the node's group stands for them when it is the manager's last entry, otherwise they are made
// on their own. Both answer alike: properties, names, flags, no owner told of changes, and the
// animatable one marked and given its channel.
TEST_F(KFbxNodeUserPropertiesTest, TheReferencePassAnswersAlikeGroupedOrMade) {
    auto addLate = [](KFbxNode* node) {
        KFbxPropertyHandler* set = node->GetPropertyHandler();
        ASSERT_NE(set->CreateProperty("Late", KProperty::kTypeDouble, nullptr, false, true), nullptr);
        KProperty* spin = set->CreateProperty("Spin", KProperty::kTypeDouble, nullptr, true, false);
        ASSERT_NE(spin, nullptr);
        spin->SetAsDouble(2.5);
    };
    KFbxNode* made = Node("Made");
    addLate(made);
    KFbxNode* grouped = Node("Grouped");
    addLate(grouped);
    grouped->AddReferenceUserProperties(m_manager.get());
    made->AddReferenceUserProperties(m_manager.get());
    grouped->AddReferenceUserProperties(m_manager.get());  // nothing left to add

    ASSERT_EQ(m_manager->GetUserPropertyCount(), 2 * (kSetSize + 2));
    EXPECT_EQ(m_manager->GetUserProperty(2 * kSetSize + 1), grouped->GetUserProperty(kSetSize + 1));
    EXPECT_EQ(m_manager->GetUserProperty(2 * kSetSize + 2), made->GetUserProperty(kSetSize));
    for (KFbxNode* node : {made, grouped}) {
        SCOPED_TRACE(node->GetName());
        KFbxPropertyHandler* set = node->GetPropertyHandler();
        ASSERT_EQ(node->GetUserPropertyCount(), kSetSize + 2);
        EXPECT_EQ(node->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable), 5);
        EXPECT_EQ(node->GetUserPropertyCountWithFlag(KFbxUserProperty::kUser), 1);
        for (int i = kSetSize; i < kSetSize + 2; ++i) {
            KFbxUserProperty* user = node->GetUserProperty(i);
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->GetProperty(), set->GetProperty(i));
            EXPECT_EQ(user->GetOwner(), nullptr);
            EXPECT_EQ(node->FindUserPropertyByProperty(set->GetProperty(i)), user);
        }
        EXPECT_EQ(node->GetUserProperty(0)->GetOwner(), set);
        EXPECT_TRUE(set->FindPropertyByName("Spin")->GetFlag(KProperty::kFlagMarked));
        EXPECT_FALSE(set->FindPropertyByName("Late")->GetFlag(KProperty::kFlagMarked));
        const KFCurveNode* spin = node->GetDefaultTakeNode()->GetRootCurveNode()->Find("Spin");
        ASSERT_NE(spin, nullptr);
        EXPECT_FLOAT_EQ(spin->GetCurve()->GetValue(), 2.5f);
    }

    // Destroyed by the manager: one position of the grown group.
    EXPECT_TRUE(m_manager->DestroyUserProperty(grouped->GetUserProperty(kSetSize)));
    EXPECT_EQ(grouped->GetUserProperty(kSetSize), nullptr);
    EXPECT_EQ(m_manager->GetUserPropertyCount(), 2 * (kSetSize + 2) - 1);
    EXPECT_EQ(m_manager->FindUserProperty("Spin"), grouped->GetUserProperty(kSetSize + 1));
}

TEST_F(KFbxNodeUserPropertiesTest, DestroyedByTheManagerAndAfterTheNodeEnds) {
    KFbxNode* node = Node("Node");
    KFbxUserProperty* third = node->GetUserProperty(3);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(m_manager->DestroyUserProperty(third));
    EXPECT_EQ(m_manager->GetUserPropertyCount(), kSetSize - 1);
    EXPECT_FALSE(m_manager->DestroyUserProperty(third));
    EXPECT_EQ(m_manager->GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
    // The node still counts the position; it holds no user property any more.
    EXPECT_EQ(node->GetUserPropertyCount(), kSetSize);
    EXPECT_EQ(node->GetUserProperty(3), nullptr);
    EXPECT_EQ(m_manager->GetUserProperty(3)->GetProperty(), node->GetPropertyHandler()->GetProperty(4));

    KFbxUserProperty* made = node->GetUserProperty(5);
    ASSERT_TRUE(m_manager->DestroyNode(node));
    // The manager keeps them: their property has died, made before the node's end or not.
    ASSERT_EQ(m_manager->GetUserPropertyCount(), kSetSize - 1);
    EXPECT_EQ(m_manager->GetUserProperty(4), made);
    for (int i = 0; i < m_manager->GetUserPropertyCount(); ++i) {
        KFbxUserProperty* user = m_manager->GetUserProperty(i);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->GetProperty(), nullptr);
        EXPECT_STREQ(user->GetName().Buffer(), "");
        EXPECT_EQ(user->GetType(), KFbxUserProperty::kUnidentified);
        EXPECT_FALSE(user->GetFlag(KFbxUserProperty::kAnimatable));
    }
    EXPECT_EQ(m_manager->FindUserProperty(""), m_manager->GetUserProperty(0));
}

TEST_F(KFbxNodeUserPropertiesTest, ASetThatLosesAPropertyKeepsThemByTheirProperties) {
    KFbxNode* node = Node("Node");
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    KProperty* pivot = set->GetProperty(2);
    KProperty* translation = set->FindPropertyByName("Lcl Translation");
    const int translationIndex = set->GetPropertyIndex(translation);
    // A member property leaves the list but lives; a created one is destroyed.
    ASSERT_EQ(set->RemoveProperty(pivot), 0);
    ASSERT_EQ(set->RemoveProperty(translation), 0);
    ASSERT_EQ(set->GetPropertyCount(), kSetSize - 2);
    ASSERT_EQ(node->GetUserPropertyCount(), kSetSize);
    EXPECT_EQ(node->GetUserProperty(2)->GetProperty(), pivot);
    EXPECT_STREQ(node->GetUserProperty(2)->GetName().Buffer(), "RotationPivot");
    EXPECT_STREQ(node->GetUserProperty(3)->GetName().Buffer(), "RotationPivotUpdateOffset");
    EXPECT_EQ(node->GetUserProperty(translationIndex)->GetProperty(), nullptr);
    EXPECT_EQ(node->FindUserPropertyByProperty(set->GetProperty(2)), node->GetUserProperty(3));
    EXPECT_EQ(node->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable), 3);
}

std::string Text(const KString& text) { return text.Buffer(); }
std::string Text(const char* text) { return text; }

// Everything a user property answers, through a view or the user property itself.
template <typename Source>
std::string AnswersOf(const Source& source) {
    bool flag = true;
    int integer = -7;
    double real = -7.0;
    KFbxColor colour(-1.0, -1.0, -1.0, 0.5);
    double x = -7.0;
    double y = -7.0;
    double z = -7.0;
    source.GetDefaultBool(flag);
    source.GetDefaultInteger(integer);
    source.GetDefaultReal(real);
    source.GetDefaultColor(colour);
    source.GetDefaultVector(x, y, z);
    std::string answers = Text(source.GetName()) + "|" + Text(source.GetLabel(false)) + "|" + Text(source.GetLabel(true));
    for (double value : {double(source.GetType()), double(source.GetFlag(KFbxUserProperty::kAnimatable)),
                         double(source.GetFlag(KFbxUserProperty::kUser)), double(source.GetFlag(KFbxUserProperty::kTemporary)),
                         source.GetMinLimit(), source.GetMaxLimit(), double(flag), double(integer), real, colour.m_red,
                         colour.m_green, colour.m_blue, colour.m_alpha, x, y, z}) {
        answers += "|" + std::to_string(value);
    }
    return answers;
}

// A view answers as the user property would, read before it is made or after, for the node's
// own (rows of every kind read in place before their properties are made), those a file added,
// one of a definition listed after them, and none for one destroyed.
TEST_F(KFbxNodeUserPropertiesTest, AViewAnswersAsTheUserProperty) {
    KFbxNode* node = Node("Node");
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    KFbxNodeProperties* rows = node->GetProperties();
    rows->m_rotationActive.SetCachedValue(true);
    rows->m_rotationOrder.SetCachedValue(3);
    rows->m_axisLen.SetCachedValue(2.5);
    rows->m_preRotation.SetCachedValue(KFbxVector4(4.0, -5.0, 6.5, 1.0));
    const double values[] = {-1.5, 2.0, 7.25};
    ASSERT_TRUE(set->SetPropertyValues(set->FindPropertyIndex("PostRotation"), values, 3));
    ASSERT_TRUE(set->SetPropertyValues(set->FindPropertyIndex("InheritType"), values + 1, 1));
    KProperty* late = set->CreateProperty("Late", KProperty::kTypeDouble, nullptr, false, true);
    ASSERT_NE(late, nullptr);
    late->SetAsDouble(1.5);
    late->SetLabel("Late label");
    ASSERT_NE(set->CreateProperty("Tint", KProperty::kTypeColorRGB, nullptr, true, false), nullptr);
    node->AddReferenceUserProperties(m_manager.get());
    KFbxUserProperty* speed = m_manager->CreateUserProperty("Speed", "Real", "");
    ASSERT_NE(speed, nullptr);
    speed->SetFlag(KFbxUserProperty::kUser | KFbxUserProperty::kTemporary, true);
    speed->SetMinLimit(-2.0);
    node->AddUserProperty(speed);
    ASSERT_TRUE(m_manager->DestroyUserProperty(node->GetUserProperty(3)));
    ASSERT_NE(node->GetUserProperty(5), nullptr);

    ASSERT_EQ(node->GetUserPropertyCount(), kSetSize + 3);
    for (int i = -1; i <= node->GetUserPropertyCount(); ++i) {
        SCOPED_TRACE(i);
        const KFbxUserPropertyView view = node->ViewUserProperty(i);
        const bool listed = view.IsListed();
        const std::string answers = AnswersOf(view);
        const KFbxUserProperty* user = node->GetUserProperty(i);
        ASSERT_EQ(listed, user != nullptr);
        if (user) {
            EXPECT_EQ(answers, AnswersOf(*user));
        }
    }
    const KFbxUserPropertyView view = node->ViewUserProperty(kSetSize);
    double real = 0.0;
    view.GetDefaultReal(real);
    EXPECT_STREQ(view.GetName(), "Late");
    EXPECT_STREQ(view.GetLabel(true), "Late label");
    EXPECT_EQ(real, 1.5);
    EXPECT_STREQ(node->ViewUserProperty(kSetSize + 2).GetLabel(true), "Speed");
    EXPECT_FALSE(node->ViewUserProperty(3).IsListed());
}

// A search by name finds what a walk over the views finds, through renames, a user property of
// the same name listed later, destroyed ones, a property that dies in its slot, a set that loses
// one, and the local transform written and read through its user properties.
TEST_F(KFbxNodeUserPropertiesTest, ASearchByNameFindsWhatAWalkFinds) {
    KFbxNode* node = Node("Node");
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    auto walk = [&](const char* name) -> KFbxUserProperty* {
        for (int i = 0; i < node->GetUserPropertyCount(); ++i) {
            const KFbxUserPropertyView view = node->ViewUserProperty(i);
            if (view.IsListed() && std::string(view.GetName()) == name) {
                return node->GetUserProperty(i);
            }
        }
        return nullptr;
    };
    auto expectAlike = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Visibility", "Speed",
                                 "RotationPivot", "Missing", ""}) {
            SCOPED_TRACE(name);
            KFbxUserProperty* found = node->FindUserProperty(name);
            EXPECT_EQ(found, walk(name));
        }
    };
    expectAlike("new");
    node->SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_EQ(node->GetLclTranslation()[1], 2.0);
    EXPECT_EQ(node->GetLclScaling()[2], 1.0);
    KFbxUserProperty* later = m_manager->CreateUserProperty("Lcl Rotation", "Vector", "");
    ASSERT_NE(later, nullptr);
    node->AddUserProperty(later);
    expectAlike("one of a taken name listed later");
    ASSERT_TRUE(set->FindPropertyByName("RotationPivot")->Rename("Speed", false));
    expectAlike("renamed");
    ASSERT_TRUE(m_manager->DestroyUserProperty(node->FindUserProperty("Visibility")));
    expectAlike("destroyed");
    set->FindPropertyByName("Lcl Scaling")->Destroy();
    expectAlike("died in its slot");
    EXPECT_EQ(node->GetLclScaling()[2], 1.0);
    ASSERT_EQ(set->RemoveProperty(set->GetProperty(0)), 0);
    expectAlike("the set lost one");
    node->SetLclRotation(KFbxVector4(4.0, 5.0, 6.0, 1.0));
    EXPECT_EQ(node->GetLclRotation()[0], 4.0);
}

TEST(KFbxNodeUserPropertiesEnd, AManagerThatEndsBeforeAnUnlistedNode) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    ASSERT_NE(manager, nullptr);
    // New only builds: the manager lists the node's user properties, not the node.
    std::unique_ptr<KFbxNode> node(manager->NewNode("Model::Loose"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetUserProperty(0), nullptr);
    EXPECT_EQ(manager->GetUserPropertyCount(), kSetSize);
    manager.reset();
    // The node keeps their places, which hold nothing any more.
    EXPECT_EQ(node->GetUserPropertyCount(), kSetSize);
    EXPECT_EQ(node->GetUserProperty(0), nullptr);
    EXPECT_EQ(node->FindUserProperty("Visibility"), nullptr);
    node->Destroy();
    node.reset();
}

// Every road to one of a node's first user properties hands out the same one, whichever asks
// first, and keeps handing it out as other ones are made, destroyed and listed around it.
TEST_F(KFbxNodeUserPropertiesTest, EveryRoadHandsOutTheSameUserProperty) {
    KFbxNode* node = Node("Node");
    KFbxNode* other = Node("Other");
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    const int translation = set->FindPropertyIndex("Lcl Translation");
    const int positions[] = {0, 7, translation, kSetSize - 1};
    // Each asked first through another road.
    std::vector<KFbxUserProperty*> handed = {
        m_manager->GetUserProperty(0),
        node->FindUserPropertyByProperty(set->GetProperty(7)),
        node->FindUserProperty("Lcl Translation"),
        node->GetUserProperty(kSetSize - 1),
    };
    bool destroyed = false;
    auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int k = 0; k < 4; ++k) {
            const int i = positions[k];
            ASSERT_NE(handed[k], nullptr) << i;
            EXPECT_EQ(node->GetUserProperty(i), handed[k]) << i;
            // Positions 1 and 5, once destroyed, leave the manager's list.
            const int listedAt = i - (destroyed && i > 1 ? 1 : 0) - (destroyed && i > 5 ? 1 : 0);
            EXPECT_EQ(m_manager->GetUserProperty(listedAt), handed[k]) << i;
            EXPECT_EQ(node->FindUserPropertyByProperty(set->GetProperty(i)), handed[k]) << i;
            EXPECT_EQ(node->FindUserProperty(set->GetProperty(i)->GetName()), handed[k]) << i;
            EXPECT_EQ(handed[k]->GetProperty(), set->GetProperty(i)) << i;
        }
        EXPECT_EQ(m_manager->FindUserProperty("Lcl Translation"), handed[2]);
    };
    expectSame("asked once");
    for (int i = 0; i < kSetSize; i += 3) {
        ASSERT_NE(node->GetUserProperty(i), nullptr);
    }
    expectSame("others made");
    ASSERT_TRUE(m_manager->DestroyUserProperty(node->GetUserProperty(5)));
    ASSERT_TRUE(m_manager->DestroyUserProperty(node->GetUserProperty(1)));
    destroyed = true;
    expectSame("others destroyed");
    ASSERT_NE(other->GetPropertyHandler()->CreateProperty("Late", KProperty::kTypeDouble, nullptr, false, true), nullptr);
    other->AddReferenceUserProperties(m_manager.get());
    ASSERT_EQ(other->GetUserPropertyCount(), kSetSize + 1);
    expectSame("another object's listed after");
}

// The manager's list keeps the order in which the user properties would have been made, made
// or not: two nodes' first ones, user properties of their own between and after them, one
// node's late ones listed after those, some destroyed, then one node ending.
TEST_F(KFbxNodeUserPropertiesTest, TheManagersListKeepsItsOrderMadeOrNot) {
    KFbxNode* first = Node("First");
    KFbxUserProperty* between = m_manager->CreateUserProperty("Between", "Real", "");
    KFbxNode* second = Node("Second");
    KFbxPropertyHandler* set = first->GetPropertyHandler();
    ASSERT_NE(set->CreateProperty("LateA", KProperty::kTypeDouble, nullptr, false, true), nullptr);
    ASSERT_NE(set->CreateProperty("LateB", KProperty::kTypeInt, nullptr, false, true), nullptr);
    ASSERT_NE(first->GetUserProperty(3), nullptr);  // made before its late ones are listed
    first->AddReferenceUserProperties(m_manager.get());
    KFbxUserProperty* after = m_manager->CreateUserProperty("After", "Bool", "");
    ASSERT_NE(between, nullptr);
    ASSERT_NE(after, nullptr);

    // Made now: a few of each; the expected order is read from the objects, each asked once.
    ASSERT_NE(second->GetUserProperty(10), nullptr);
    ASSERT_NE(first->GetUserProperty(kSetSize + 1), nullptr);
    auto expected = [&](bool withFirst) {
        std::vector<std::pair<KFbxObject*, int>> order;
        for (int i = 0; withFirst && i < kSetSize; ++i) {
            order.emplace_back(first, i);
        }
        order.emplace_back(nullptr, 0);
        for (int i = 0; i < kSetSize; ++i) {
            order.emplace_back(second, i);
        }
        for (int i = kSetSize; withFirst && i < kSetSize + 2; ++i) {
            order.emplace_back(first, i);
        }
        order.emplace_back(nullptr, 1);
        return order;
    };
    auto expectOrder = [&](const std::vector<std::pair<KFbxObject*, int>>& order, const char* step) {
        SCOPED_TRACE(step);
        std::vector<KFbxUserProperty*> want;
        for (const auto& [object, i] : order) {
            KFbxUserProperty* user = object ? object->GetUserProperty(i) : i == 0 ? between : after;
            if (user) {  // a destroyed one leaves the list
                want.push_back(user);
            }
        }
        ASSERT_EQ(m_manager->GetUserPropertyCount(), static_cast<int>(want.size()));
        // Walked backwards first, so no walk leans on the last index asked.
        for (int i = static_cast<int>(want.size()) - 1; i >= 0; --i) {
            EXPECT_EQ(m_manager->GetUserProperty(i), want[static_cast<size_t>(i)]) << i;
        }
        for (int i = 0; i < static_cast<int>(want.size()); ++i) {
            EXPECT_EQ(m_manager->GetUserProperty(i), want[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(m_manager->GetUserProperty(static_cast<int>(want.size())), nullptr);
    };
    ASSERT_EQ(m_manager->GetUserPropertyCount(), 2 * kSetSize + 4);
    expectOrder(expected(true), "some made");
    EXPECT_EQ(m_manager->FindUserProperty("LateB"), first->GetUserProperty(kSetSize + 1));

    // Destroyed: one made long before, one in the middle of a run, the first and last of runs.
    for (auto [object, i] : {std::pair<KFbxObject*, int>{second, 10}, {first, 20}, {first, 0}, {second, kSetSize - 1},
                             {first, kSetSize}}) {
        ASSERT_TRUE(m_manager->DestroyUserProperty(object->GetUserProperty(i))) << i;
        EXPECT_EQ(object->GetUserProperty(i), nullptr) << i;
    }
    EXPECT_EQ(m_manager->GetUserPropertyCount(), 2 * kSetSize - 1);
    EXPECT_EQ(first->GetUserPropertyCount(), kSetSize + 2);
    expectOrder(expected(true), "some destroyed");

    // The first node ends: its places stay, each answering as a user property whose property
    // died, the made ones the very same as before.
    std::vector<KFbxUserProperty*> listed;
    for (int i = 0; i < m_manager->GetUserPropertyCount(); ++i) {
        listed.push_back(i % 2 == 0 ? m_manager->GetUserProperty(i) : nullptr);  // half made before
    }
    ASSERT_TRUE(m_manager->DestroyNode(first));
    ASSERT_EQ(m_manager->GetUserPropertyCount(), static_cast<int>(listed.size()));
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
            KFbxUserProperty* user = m_manager->GetUserProperty(i);
            ASSERT_NE(user, nullptr) << i;
            if (listed[static_cast<size_t>(i)]) {
                EXPECT_EQ(user, listed[static_cast<size_t>(i)]) << i;
            }
            listed[static_cast<size_t>(i)] = user;
        }
    }
    EXPECT_EQ(m_manager->GetUserProperty(kSetSize - 2), between);  // after the first's 52 left
    EXPECT_EQ(m_manager->GetUserProperty(kSetSize - 1)->GetProperty(), second->GetPropertyHandler()->GetProperty(0));
    EXPECT_EQ(m_manager->GetUserProperty(0)->GetProperty(), nullptr);
    EXPECT_STREQ(m_manager->GetUserProperty(0)->GetName().Buffer(), "");
    EXPECT_EQ(m_manager->FindUserProperty("LateB"), nullptr);
    EXPECT_EQ(m_manager->FindUserProperty(""), m_manager->GetUserProperty(0));
    EXPECT_TRUE(m_manager->DestroyUserProperty(m_manager->GetUserProperty(3)));
    EXPECT_EQ(m_manager->GetUserPropertyCount(), static_cast<int>(listed.size()) - 1);
    EXPECT_EQ(m_manager->GetUserProperty(3), listed[4]);
}

// What a property's end or move does to its user property, made before or not: one that dies in
// its slot answers as a user property whose property has died; one that leaves its slot keeps
// its property, and the ones after it theirs; the object's end leaves them all listed, answering
// as ones whose property has died. The views answer as the user properties they stand for.
TEST_F(KFbxNodeUserPropertiesTest, APropertysEndOrMoveMadeOrNot) {
    enum Event { kDies, kLeaves, kObjectEnds };
    for (Event event : {kDies, kLeaves, kObjectEnds}) {
        for (bool made : {false, true}) {
            SCOPED_TRACE(std::to_string(event) + (made ? " made" : " not made"));
            KFbxNode* node = Node("Node");
            const int base = m_manager->GetUserPropertyCount() - kSetSize;
            KFbxPropertyHandler* set = node->GetPropertyHandler();
            // A created property dies in its slot; a member one leaves its slot and lives on.
            const int k = event == kLeaves ? 2 : set->FindPropertyIndex("Lcl Scaling");
            KProperty* property = set->GetProperty(k);
            const std::string name = property->GetName();
            KProperty* next = set->GetProperty(k + 1);
            KFbxUserProperty* before = made ? node->GetUserProperty(k) : nullptr;
            if (event == kDies) {
                property->Destroy();
            } else if (event == kLeaves) {
                ASSERT_EQ(set->RemoveProperty(property), 0);
            } else {
                ASSERT_TRUE(m_manager->DestroyNode(node));
            }
            ASSERT_EQ(m_manager->GetUserPropertyCount(), base + kSetSize);
            KFbxUserProperty* user = m_manager->GetUserProperty(base + k);
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(m_manager->GetUserProperty(base + k), user) << "the same every time";
            if (made) {
                EXPECT_EQ(user, before);
            }
            if (event == kObjectEnds) {
                EXPECT_EQ(user->GetProperty(), nullptr);
                EXPECT_EQ(m_manager->GetUserProperty(base + k + 1)->GetProperty(), nullptr);
                continue;
            }
            EXPECT_EQ(node->GetUserProperty(k), user);
            EXPECT_EQ(user->GetProperty(), event == kLeaves ? property : nullptr);
            EXPECT_EQ(Text(user->GetName()), event == kLeaves ? name : "");
            EXPECT_EQ(node->GetUserProperty(k + 1)->GetProperty(), next);
            EXPECT_EQ(node->FindUserProperty(name.c_str()), event == kLeaves ? user : nullptr);
            EXPECT_EQ(node->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable), event == kLeaves ? 4 : 3);
            for (int i = 0; i < kSetSize; ++i) {
                EXPECT_EQ(AnswersOf(node->ViewUserProperty(i)), AnswersOf(*node->GetUserProperty(i))) << i;
            }
        }
    }
}

}  // namespace
