// Tests of a node's own user properties (one per property of its set), which are made when first
// asked for: every count, search and flag test of the node and of the manager answers as if they
// had been made with the node, through destruction by the manager, the node's end, a set that
// loses a property, and a manager that ends first.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
