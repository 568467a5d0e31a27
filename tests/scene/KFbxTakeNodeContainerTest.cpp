// Tests of KFbxTakeNodeContainer: take nodes added, found, removed and switched; channels of
// properties and user properties; bindings between curve defaults and properties.
#include "scene/KFbxTakeNodeContainer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

using scenetest::TestContainer;

class KFbxTakeNodeContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        ASSERT_NE(nullptr, m_manager);
        m_object = std::make_unique<TestContainer>(m_manager.get());
    }
    void TearDown() override {
        m_object.reset();
        m_manager.reset();
    }
    std::string ErrorText() const { return m_object->m_error.GetMessage(); }

    std::unique_ptr<KFbxManager> m_manager;
    std::unique_ptr<TestContainer> m_object;
};

TEST_F(KFbxTakeNodeContainerTest, StartsWithTheDefaultTakeCurrent) {
    EXPECT_EQ(0, m_object->GetTakeNodeCount());
    EXPECT_EQ(-1, m_object->GetCurrentTakeNodeIndex());
    EXPECT_EQ(nullptr, m_object->GetDefaultTakeNode());
    EXPECT_EQ(nullptr, m_object->GetCurrentTakeNode());
    EXPECT_EQ("Take node does not exist", ErrorText());

    m_object->Finish();
    ASSERT_EQ(1, m_object->GetTakeNodeCount());
    EXPECT_EQ(0, m_object->GetCurrentTakeNodeIndex());
    EXPECT_STREQ("Default", m_object->GetTakeNodeName(0));
    EXPECT_EQ(m_object->GetDefaultTakeNode(), m_object->GetCurrentTakeNode());
    EXPECT_STREQ("Defaults", m_object->GetDefaultTakeNode()->GetRootCurveNode()->GetName());
}

TEST_F(KFbxTakeNodeContainerTest, AddedTakesCopyTheDefaultTakeNotTheCurrentOne) {
    m_object->AddAnimatable("Weight", KProperty::kTypeDouble);
    m_object->Finish();
    KFbxTakeNode* walk = m_object->AddTakeNode("Walk");
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ(0, m_object->GetCurrentTakeNodeIndex()) << "adding does not select";
    EXPECT_EQ(nullptr, m_object->AddTakeNode("Walk"));
    EXPECT_EQ(0, m_object->m_error.GetErrorCode());
    EXPECT_EQ("Take node already exists", ErrorText());

    // A channel of Walk only, while Walk is current, does not reach the next take.
    ASSERT_TRUE(m_object->SetCurrentTakeNode("Walk"));
    walk->GetRootCurveNode()->FindOrCreate("WalkOnly", true);
    m_object->Curve("Weight", 1)->SetValue(5.0f);
    KFbxTakeNode* run = m_object->AddTakeNode("Run");
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(nullptr, run->GetRootCurveNode()->Find("WalkOnly"));
    KFCurve* runWeight = m_object->Curve("Weight", 2);
    ASSERT_NE(nullptr, runWeight);
    EXPECT_NE(m_object->Curve("Weight", 0), runWeight) << "copies, not shared curves";
    EXPECT_EQ(0.0f, runWeight->GetValue());
    // Names are compared exactly.
    EXPECT_NE(nullptr, m_object->AddTakeNode("run"));
}

TEST_F(KFbxTakeNodeContainerTest, SwitchingTakes) {
    m_object->Finish();
    m_object->AddTakeNode("A");
    m_object->AddTakeNode("B");
    EXPECT_TRUE(m_object->SetCurrentTakeNode("B"));
    EXPECT_EQ(2, m_object->GetCurrentTakeNodeIndex());

    EXPECT_FALSE(m_object->SetCurrentTakeNode("b"));
    EXPECT_EQ(0, m_object->GetCurrentTakeNodeIndex());
    EXPECT_EQ(0, m_object->m_error.GetErrorCode());
    EXPECT_EQ("Unknown take node name", ErrorText());
    EXPECT_FALSE(m_object->SetCurrentTakeNode(nullptr));

    EXPECT_TRUE(m_object->SetCurrentTakeNodeByIndex(1));
    EXPECT_STREQ("A", m_object->GetCurrentTakeNode()->GetName());
    for (int index : {-1, 3}) {
        EXPECT_TRUE(m_object->SetCurrentTakeNodeByIndex(1));
        EXPECT_FALSE(m_object->SetCurrentTakeNodeByIndex(index));
        EXPECT_EQ(0, m_object->GetCurrentTakeNodeIndex());
        EXPECT_EQ("Index out of range", ErrorText());
    }
    EXPECT_EQ(nullptr, m_object->GetTakeNode(3));
    EXPECT_EQ(nullptr, m_object->GetTakeNodeName(-1));
    EXPECT_EQ("Take node does not exist", ErrorText());
}

TEST_F(KFbxTakeNodeContainerTest, RemovingTakesKeepsTheCurrentTake) {
    m_object->Finish();
    for (const char* name : {"A", "B", "C"}) {
        m_object->AddTakeNode(name);
    }
    EXPECT_FALSE(m_object->RemoveTakeNode(0));
    EXPECT_EQ("Cannot remove default take node", ErrorText());
    EXPECT_FALSE(m_object->RemoveTakeNode(4));
    EXPECT_FALSE(m_object->RemoveTakeNode(-1));
    EXPECT_EQ("Index out of range", ErrorText());

    // A take before the current one goes: the same take stays current.
    ASSERT_TRUE(m_object->SetCurrentTakeNode("C"));
    EXPECT_TRUE(m_object->RemoveTakeNode(1));
    EXPECT_STREQ("C", m_object->GetCurrentTakeNode()->GetName());
    // A take after it goes: nothing moves.
    ASSERT_TRUE(m_object->SetCurrentTakeNode("B"));
    EXPECT_TRUE(m_object->RemoveTakeNode(2));
    EXPECT_STREQ("B", m_object->GetCurrentTakeNode()->GetName());
    // The current take goes: the one before it is current.
    EXPECT_TRUE(m_object->RemoveTakeNode(1));
    EXPECT_EQ(0, m_object->GetCurrentTakeNodeIndex());
    EXPECT_EQ(1, m_object->GetTakeNodeCount());
}

TEST_F(KFbxTakeNodeContainerTest, AnimationIntervalOfTheCurrentTake) {
    m_object->AddAnimatable("Weight", KProperty::kTypeDouble);
    m_object->Finish();
    KTime start(100), stop(200);
    EXPECT_FALSE(m_object->GetAnimationInterval(start, stop)) << "no keys";
    EXPECT_EQ(100, start.Get());
    EXPECT_EQ(200, stop.Get());

    m_object->AddTakeNode("Keys");
    KFCurve* curve = m_object->Curve("Weight", 1);
    curve->AppendKeyFast(KTime(50), 1.0f);
    curve->AppendKeyFast(KTime(150), 2.0f);
    EXPECT_FALSE(m_object->GetAnimationInterval(start, stop)) << "the current take has none";
    ASSERT_TRUE(m_object->SetCurrentTakeNode("Keys"));
    EXPECT_TRUE(m_object->GetAnimationInterval(start, stop));
    EXPECT_EQ(50, start.Get());
    EXPECT_EQ(200, stop.Get()) << "only widened";
}

TEST_F(KFbxTakeNodeContainerTest, ChannelsOfProperties) {
    KProperty* flag = m_object->AddAnimatable("Visible", KProperty::kTypeBool);
    KProperty* colour = m_object->AddAnimatable("Tint", KProperty::kTypeColorRGBA);
    KProperty* plain = m_object->AddPlain("Plain", KProperty::kTypeDouble);
    ASSERT_TRUE(flag && colour && plain);
    ASSERT_TRUE(colour->Set(KFbxVector4(0.25, 0.5, 0.75, 1.0)));
    m_object->Finish();

    KFCurveNode* visible = m_object->Channel("Visible");
    ASSERT_NE(nullptr, visible);
    EXPECT_EQ(0, visible->GetCount());
    EXPECT_NE(nullptr, visible->GetCurve());

    KFCurveNode* tint = m_object->Channel("Tint");
    ASSERT_NE(nullptr, tint);
    EXPECT_EQ(nullptr, tint->GetCurve());
    ASSERT_EQ(4, tint->GetCount());
    const char* names[] = {"X", "Y", "Z", "toto"};
    const float values[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(names[i], tint->Get(i)->GetName());
        ASSERT_NE(nullptr, tint->Get(i)->GetCurve());
        EXPECT_EQ(values[i], tint->Get(i)->GetCurve()->GetValue());
    }
    EXPECT_EQ(nullptr, m_object->Channel("Plain"));
    EXPECT_EQ(5, m_object->GetChannelBindingCount()) << "one per curve of the Default take";

    // An added take has the channels, unbound.
    m_object->AddTakeNode("Other");
    EXPECT_NE(nullptr, m_object->Channel("Tint/toto", 1));
    EXPECT_EQ(5, m_object->GetChannelBindingCount());
}

TEST_F(KFbxTakeNodeContainerTest, AFreshTakeOfManyPropertiesMakesWhatTheSearchMisses) {
    // Past 32 channels the tree is searched through its index: a property whose name a search
    // already finds (the case aside, a vector's component, a path into one) gets no channel.
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(nullptr, m_object->AddAnimatable(("P" + std::to_string(i)).c_str(), KProperty::kTypeDouble));
    }
    const char* found[] = {"p3", "x", "Tint/toto"};
    KProperty* tint = m_object->AddAnimatable("Tint", KProperty::kTypeColorRGBA);
    KProperty* late = m_object->AddAnimatable("Late", KProperty::kTypeDouble);
    ASSERT_TRUE(tint && late);
    for (const char* name : found) {
        ASSERT_NE(nullptr, m_object->AddAnimatable(name, KProperty::kTypeDouble)) << name;
    }
    ASSERT_TRUE(late->SetAsDouble(2.5));
    m_object->Finish();

    KFCurveNode* root = m_object->GetDefaultTakeNode()->GetRootCurveNode();
    ASSERT_EQ(42, root->GetCount());
    EXPECT_STREQ("Tint", root->Get(40)->GetName());
    EXPECT_EQ(4, root->Get(40)->GetCount());
    EXPECT_STREQ("Late", root->Get(41)->GetName());
    EXPECT_EQ(2.5f, root->Get(41)->GetCurve()->GetValue());
    EXPECT_EQ(40 + 4 + 1, m_object->GetChannelBindingCount()) << "none for the names found";
}

TEST_F(KFbxTakeNodeContainerTest, CurveDefaultsReachThePropertyByItsTypeCode) {
    KProperty* count = m_object->AddAnimatable("Count", KProperty::kTypeInt);
    KProperty* on = m_object->AddAnimatable("On", KProperty::kTypeBool);
    KProperty* mode = m_object->AddAnimatable("Mode", KProperty::kTypeEnum);
    KProperty* weight = m_object->AddAnimatable("Weight", KProperty::kTypeDouble);
    KProperty* position = m_object->AddAnimatable("Position", KProperty::kTypeVector3D);
    m_object->Finish();

    m_object->Curve("Count")->SetValue(2.75f);
    EXPECT_EQ(2, count->GetAsInt());
    m_object->Curve("Count")->SetValue(-2.75f);
    EXPECT_EQ(-2, count->GetAsInt()) << "toward zero";
    m_object->Curve("Count")->SetValue(1e30f);
    EXPECT_EQ(std::numeric_limits<int>::max(), count->GetAsInt()) << "clamped";
    m_object->Curve("Mode")->SetValue(3.9f);
    EXPECT_EQ(3, mode->GetAsInt());
    m_object->Curve("On")->SetValue(0.5f);
    EXPECT_EQ(0, on->GetAsInt());
    m_object->Curve("On")->SetValue(1.0f);
    EXPECT_EQ(1, on->GetAsInt());
    m_object->Curve("Weight")->SetValue(0.5f);
    EXPECT_EQ(0.5, weight->GetAsDouble());
    m_object->Curve("Position/Y")->SetValue(7.0f);
    KFbxVector4 value;
    ASSERT_TRUE(position->Get(value));
    EXPECT_EQ(0.0, value[0]);
    EXPECT_EQ(7.0, value[1]);
    EXPECT_EQ(0.0, value[2]);

    // A curve of another take is not bound.
    m_object->AddTakeNode("Other");
    m_object->Curve("Weight", 1)->SetValue(9.0f);
    EXPECT_EQ(0.5, weight->GetAsDouble());
}

TEST_F(KFbxTakeNodeContainerTest, BindingsOfComponentsBeyondTheValueAreRefused) {
    KProperty* position = m_object->AddAnimatable("Position", KProperty::kTypeVector3D);
    m_object->Finish();
    const int bindings = m_object->GetChannelBindingCount();
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    m_object->AddChannelBinding(position, 4, curve.get());
    m_object->AddChannelBinding(position, -1, curve.get());
    m_object->AddChannelBinding(nullptr, 0, curve.get());
    m_object->AddChannelBinding(position, 0, nullptr);
    EXPECT_EQ(bindings, m_object->GetChannelBindingCount());
    EXPECT_EQ(0, curve->GetCallbackCount());

    // The fourth component of a three-component value: bound, but the write does nothing.
    m_object->AddChannelBinding(position, 3, curve.get());
    EXPECT_EQ(bindings + 1, m_object->GetChannelBindingCount());
    curve->SetValue(5.0f);
    KFbxVector4 value;
    ASSERT_TRUE(position->Get(value));
    EXPECT_EQ(1.0, value[3]);
    curve.reset();
    EXPECT_EQ(bindings, m_object->GetChannelBindingCount()) << "the curve's end takes its binding";
}

TEST_F(KFbxTakeNodeContainerTest, BindingsGoWhenTheirCurveOrPropertyDies) {
    KProperty* weight = m_object->AddAnimatable("Weight", KProperty::kTypeDouble);
    KProperty* position = m_object->AddAnimatable("Position", KProperty::kTypeVector3D);
    m_object->Finish();
    ASSERT_EQ(4, m_object->GetChannelBindingCount());

    // A channel deleted: its curves' bindings go.
    KFCurveNode* channel = m_object->Channel("Position");
    channel->GetParent()->DeleteChild(channel);
    EXPECT_EQ(1, m_object->GetChannelBindingCount());

    // The property destroyed: the binding goes at its curve's next change, touching nothing.
    KFCurve* curve = m_object->Curve("Weight");
    EXPECT_EQ(0, m_object->GetPropertyHandler()->RemoveProperty(weight));
    curve->SetValue(3.0f);
    EXPECT_EQ(0, m_object->GetChannelBindingCount());
    EXPECT_EQ(0, curve->GetCallbackCount());
    (void)position;
}

TEST_F(KFbxTakeNodeContainerTest, DefaultsAndPropertiesStayInStepWithoutFeedback) {
    KProperty* weight = m_object->AddAnimatable("Weight", KProperty::kTypeDouble);
    m_object->Finish();
    m_object->AddTakeNode("Walk");
    ASSERT_TRUE(m_object->SetCurrentTakeNode("Walk"));
    m_object->CreateUserProperties();
    KFbxUserProperty* user = m_object->FindUserPropertyByProperty(weight);
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(m_object->GetPropertyHandler(), user->GetOwner());
    EXPECT_TRUE(user->GetFlag(KFbxUserProperty::kAnimatable));

    // Property side to curves: the current and the default take.
    user->SetDefaultReal(0.1);
    EXPECT_EQ(0.1f, m_object->Curve("Weight", 0)->GetValue());
    EXPECT_EQ(0.1f, m_object->Curve("Weight", 1)->GetValue());
    // Had the write come back through the binding, the property would hold 0.1 as a float.
    EXPECT_EQ(0.1, weight->GetAsDouble());

    // Curve side to property.
    m_object->Curve("Weight", 0)->SetValue(0.5f);
    EXPECT_EQ(0.5, weight->GetAsDouble());
    EXPECT_EQ(0.1f, m_object->Curve("Weight", 1)->GetValue()) << "other takes keep their defaults";

    // The reader's push: property values into the default take.
    weight->SetAsDouble(2.0);
    m_object->PushPropertiesToDefaultChannels();
    EXPECT_EQ(2.0f, m_object->Curve("Weight", 0)->GetValue());
}

// The push reaches each property's channel as a search by name does: whatever the case,
// at any depth, a transform channel by its letter; properties without a channel change nothing,
// also among more channels than a node's name bits can tell apart.
TEST_F(KFbxTakeNodeContainerTest, ThePushFindsChannelsAsTheSearchDoes) {
    struct Case {
        const char* m_property;
        const char* m_path;  // where its channel is made below the root; null: none
    };
    const Case cases[] = {
        {"Weight", "Weight"}, {"Gain", "GAIN"},         {"Deep", "Group/Inner/deep"},
        {"Alone", nullptr},   {"Lcl Translation", "T"}, {"X", "Group/X"},
        {"Nest/LEAF", "Outer/nest/Leaf"},
    };
    m_object->Finish();
    KFCurveNode* root = m_object->GetDefaultTakeNode()->GetRootCurveNode();
    for (int i = 0; i < 300; ++i) {
        root->FindOrCreate(("Filler" + std::to_string(i)).c_str(), true);
    }
    for (const Case& c : cases) {
        KProperty* property = m_object->AddPlain(c.m_property, KProperty::kTypeDouble);
        ASSERT_NE(nullptr, property) << c.m_property;
        property->SetAsDouble(3.0);
        KFCurveNode* parent = root;
        std::string path = c.m_path ? c.m_path : "";
        for (size_t at = 0; c.m_path && parent;) {
            const size_t slash = path.find('/', at);
            parent = parent->FindOrCreate(path.substr(at, slash - at).c_str(), slash == std::string::npos);
            at = slash == std::string::npos ? path.size() : slash + 1;
            if (at >= path.size()) {
                break;
            }
        }
    }
    m_object->PushPropertiesToDefaultChannels();
    for (const Case& c : cases) {
        if (c.m_path) {
            KFCurveNode* channel = root->Find(c.m_path);
            ASSERT_NE(nullptr, channel) << c.m_path;
            ASSERT_NE(nullptr, channel->GetCurve()) << c.m_path;
            EXPECT_EQ(3.0f, channel->GetCurve()->GetValue()) << c.m_property;
        }
    }
    EXPECT_EQ(0.0f, root->Find("Filler7")->GetCurve()->GetValue()) << "no property of that name";
}

TEST_F(KFbxTakeNodeContainerTest, UserPropertiesGetChannelsInEveryTake) {
    m_object->Finish();
    m_object->AddTakeNode("Walk");
    KFbxUserProperty* speed = m_manager->CreateUserProperty("Speed", "Real", "How fast");
    KFbxUserProperty* tint = m_manager->CreateUserProperty("Tint", "Color", "");
    KFbxUserProperty* still = m_manager->CreateUserProperty("Still", "Integer", "");
    ASSERT_TRUE(speed && tint && still);
    speed->SetFlag(KFbxUserProperty::kAnimatable | KFbxUserProperty::kUser, true);
    tint->SetFlag(KFbxUserProperty::kAnimatable, true);
    m_object->AddUserProperty(speed);
    m_object->AddUserProperty(tint);
    m_object->AddUserProperty(still);
    EXPECT_EQ(3, m_object->GetUserPropertyCount());
    EXPECT_EQ(2, m_object->GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable));
    EXPECT_EQ(1, m_object->GetUserPropertyCountWithFlag(KFbxUserProperty::kUser));

    // Each has its property now, made by the property set.
    ASSERT_NE(nullptr, speed->GetProperty());
    EXPECT_TRUE(speed->GetProperty()->GetFlag(KProperty::kFlagMarked));
    EXPECT_STREQ("How fast", speed->GetProperty()->GetLabel());
    ASSERT_NE(nullptr, still->GetProperty());
    EXPECT_EQ(nullptr, m_object->Channel("Still")) << "not animatable";

    for (int take = 0; take < 2; ++take) {
        EXPECT_NE(nullptr, m_object->Curve("Speed", take));
        KFCurveNode* channel = m_object->Channel("Tint", take);
        ASSERT_NE(nullptr, channel);
        EXPECT_EQ(3, channel->GetCount());
    }
    EXPECT_EQ(4, m_object->GetChannelBindingCount()) << "bound in the default take only";

    tint->SetDefaultColor(KFbxColor(0.25, 0.5, 1.0));
    EXPECT_EQ(0.5f, m_object->Curve("Tint/Y", 0)->GetValue());
    m_object->Curve("Speed", 0)->SetValue(3.0f);
    double speedValue = 0.0;
    speed->GetDefaultReal(speedValue);
    EXPECT_EQ(3.0, speedValue);

    // Removed: channels deleted, bindings gone with their curves, property removed.
    m_object->OnUserPropertyRemoved(tint);
    EXPECT_EQ(nullptr, m_object->Channel("Tint", 0));
    EXPECT_EQ(nullptr, m_object->Channel("Tint", 1));
    EXPECT_EQ(nullptr, tint->GetProperty());
    EXPECT_EQ(1, m_object->GetChannelBindingCount());
}

// Past the room an object's owed user channels start with, each owed name is still found in any
// case, a name of none is not, and the channels, once made, come in the order of their properties.
TEST_F(KFbxTakeNodeContainerTest, ManyOwedUserChannelsAreFoundAndMadeInOrder) {
    KFbxNode* node = m_manager->CreateNode("Node");
    ASSERT_NE(nullptr, node);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("Owed" + std::to_string(i));
        ASSERT_NE(nullptr, node->GetPropertyHandler()->CreateProperty(names.back().c_str(), KProperty::kTypeDouble, nullptr, true, true));
    }
    node->AddReferenceUserProperties(m_manager.get());
    ASSERT_TRUE(node->OwesChannels());
    for (std::string name : names) {
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(node->MayFindOwedChannel((name + "/X").c_str())) << name;
    }
    for (const char* none : {"Owed40", "Owed", "Owed1 ", "wed1"}) {
        EXPECT_FALSE(node->MayFindOwedChannel(none)) << none;
    }
    ASSERT_NE(nullptr, node->GetDefaultTakeNode()->FindCurve(nullptr, nullptr, "owed39"));
    EXPECT_FALSE(node->OwesChannels());
    const KFCurveNode* root = node->GetDefaultTakeNode()->GetRootCurveNode();
    std::vector<std::string> made;
    for (int i = 0; i < root->GetCount(); ++i) {
        const std::string name = root->Get(i)->GetName();
        if (name.rfind("Owed", 0) == 0) {
            made.push_back(name);
        }
    }
    EXPECT_EQ(names, made);
}

// Whatever makes an object's first channels late, a user channel owed to its "Default" take is
// found by a search in any case, made after the first channels (bound there), and a take added
// while it is unmade gets it too, the "Default" take staying unmade.
TEST_F(KFbxTakeNodeContainerTest, OwedUserChannelsFollowEveryLateMaker) {
    KFbxManager* manager = m_manager.get();
    const std::function<KFbxTakeNodeContainer*()> makers[] = {
        [=] { return manager->CreateNode("Node"); }, [=] { return manager->CreateMaterial("Material"); },
        [=] { return manager->CreateTexture("Texture"); }};
    auto owing = [&](const std::function<KFbxTakeNodeContainer*()>& make) {
        KFbxTakeNodeContainer* object = make();
        EXPECT_NE(nullptr, object->GetPropertyHandler()->CreateProperty("Owed Weight", KProperty::kTypeDouble, nullptr, true, true));
        object->AddReferenceUserProperties(manager);
        EXPECT_TRUE(object->OwesChannels());
        EXPECT_FALSE(object->GetDefaultTakeNode()->IsMade());
        return object;
    };
    for (const auto& make : makers) {
        KFbxTakeNodeContainer* object = owing(make);
        SCOPED_TRACE(object->GetName());
        KFbxTakeNode* defaultTake = object->GetDefaultTakeNode();
        EXPECT_FALSE(defaultTake->MissesUnmade("OWED WEIGHT/x"));
        EXPECT_TRUE(defaultTake->MissesUnmade("Owed Weigh"));
        EXPECT_FALSE(defaultTake->IsMade()) << "asking made nothing";
        const int bindings = object->GetChannelBindingCount();
        const KFCurveNode* root = defaultTake->GetRootCurveNode();
        ASSERT_GT(root->GetCount(), 1);
        EXPECT_STREQ("Owed Weight", root->Get(root->GetCount() - 1)->GetName()) << "after the first channels";
        EXPECT_FALSE(object->OwesChannels());
        EXPECT_GT(bindings, 0);

        KFbxTakeNodeContainer* copied = owing(make);
        KFbxTakeNode* added = copied->AddTakeNode("Take 001");
        ASSERT_NE(nullptr, added);
        EXPECT_FALSE(copied->GetDefaultTakeNode()->IsMade());
        EXPECT_TRUE(copied->OwesChannels()) << "still owed to the default take";
        EXPECT_NE(nullptr, added->GetRootCurveNode()->Find("owed weight"));
        EXPECT_NE(nullptr, copied->GetDefaultTakeNode()->GetRootCurveNode()->Find("Owed Weight"));
    }
}

// A tree as text: each channel's name, its curve's default and its children, in order.
std::string TreeText(const KFCurveNode* node) {
    std::string text = node->GetName();
    if (const KFCurve* curve = node->GetCurve()) {
        text += "=" + std::to_string(curve->GetValue());
    }
    if (node->GetCount() > 0) {
        text += "{";
        for (int i = 0; i < node->GetCount(); ++i) {
            text += (i ? "," : "") + TreeText(node->Get(i));
        }
        text += "}";
    }
    return text;
}

// Among enough channels for the container to look them up by name, user properties reach the
// channels a search of the tree finds and make those it would make: the trees end as copies of
// them do when the same searches are run on the copies afterwards, with names clashing by case,
// naming channels below others or paths, and the trees changed by others between two arrivals.
TEST_F(KFbxTakeNodeContainerTest, UserPropertiesAmongManyChannelsGoWhereTheSearchGoes) {
    m_object->Finish();
    KFCurveNode* defaults = m_object->GetDefaultTakeNode()->GetRootCurveNode();
    for (int i = 0; i < 40; ++i) {
        defaults->FindOrCreate(("Filler" + std::to_string(i)).c_str(), true);
    }
    KFCurveNode* group = defaults->FindOrCreate("Group", false);
    for (const char* component : {"X", "Y", "Z"}) {
        group->FindOrCreate(component, true);
    }
    group->FindOrCreate("Inner", false)->FindOrCreate("deep", true);
    group->FindOrCreate("Deep/Path", true);
    m_object->AddTakeNode("Walk");
    KFCurveNode* roots[2] = {defaults, m_object->GetTakeNode(1)->GetRootCurveNode()};
    std::unique_ptr<KFCurveNode> copies[2] = {std::unique_ptr<KFCurveNode>(roots[0]->Clone(false)),
                                               std::unique_ptr<KFCurveNode>(roots[1]->Clone(false))};
    ASSERT_TRUE(copies[0] && copies[1]);
    int bindings = m_object->GetChannelBindingCount();

    // The searches on the copies, as a user property's arrival makes them. (Run after the
    // container's own: any change to a tree has the container look its trees over again.)
    auto copyAdds = [&](KFbxUserProperty* user) {
        const std::string name = user->GetName().Buffer();
        const bool vector = user->GetType() == KFbxUserProperty::kVector || user->GetType() == KFbxUserProperty::kColor;
        for (int take = 0; take < 2; ++take) {
            KFCurveNode* root = copies[take].get();
            KFCurveNode* channel = root->Find(name.c_str());
            if (!channel) {
                channel = root->FindOrCreate(name.c_str(), !vector);
                if (take == 0 && vector) {
                    for (int j = 0; j < 3; ++j) {
                        KFCurveNode* child = channel->Get(j) ? channel->Get(j) : channel->FindOrCreate(j == 0 ? "X" : j == 1 ? "Y" : "Z", true);
                        if (!child->GetCurve()) {
                            child->SetCurve(KFCurve::Create(), false);
                        }
                        ++bindings;
                    }
                } else if (take == 0) {
                    bindings += channel->GetCurve() ? 1 : 0;
                }
            }
            KFbxTakeNodeContainer::SetChannelDefaultsFromUserProperty(channel, user);
        }
    };
    // Others change the trees between two arrivals.
    auto changeByOthers = [](KFCurveNode* root) {
        root->FindOrCreate("Late", true);
        root->DeleteChild(root->Find("Filler5"));
    };
    struct Step {
        const char* m_name;
        int m_code;
    };
    const int real = KProperty::kTypeDouble;
    const int vector = KProperty::kTypeVector3D;
    const Step steps[] = {
        {"Speed", real},      {"Tint", KProperty::kTypeColorRGB}, {"SPEED", vector},   {"speed", real},
        {"x", real},          {"X", vector},                      {"y", real},         {"Y", vector},
        {"deep", KProperty::kTypeInt}, {"Inner", vector},         {"t", KProperty::kTypeBool}, {"T", real},
        {"Filler3/X", real},  {"filler3/x", vector},              {"Group/Z", real},   {"Offset", vector},
        {"offset", real},     {"", real},                         {"toto", real},      {"Filler39", vector},
        {"Late", real},       {"LATE", vector},                   {"z", real},         {"deep/path", real},
        {"Fresh/Vector", vector},
    };
    constexpr size_t kChangedBefore = 8;
    std::vector<KFbxUserProperty*> users;
    for (size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
        SCOPED_TRACE(steps[k].m_name);
        if (k == kChangedBefore) {
            changeByOthers(roots[0]);
            changeByOthers(roots[1]);
        }
        // A property of a value of its own, which its arrival writes into its channels.
        KProperty* property = m_object->AddAnimatable(steps[k].m_name, steps[k].m_code);
        ASSERT_NE(nullptr, property);
        const double value = (k + 1) / 64.0;
        const double values[3] = {value, value / 2, value / 4};
        ASSERT_TRUE(property->SetFromValues(values, 3));
        KFbxUserProperty* user = m_manager->CreateUserPropertyFromProperty(property);
        ASSERT_NE(nullptr, user);
        m_object->AddUserProperty(user);
        users.push_back(user);
    }
    for (size_t k = 0; k < users.size(); ++k) {
        if (k == kChangedBefore) {
            changeByOthers(copies[0].get());
            changeByOthers(copies[1].get());
        }
        copyAdds(users[k]);
    }
    EXPECT_EQ(TreeText(copies[0].get()), TreeText(roots[0]));
    EXPECT_EQ(TreeText(copies[1].get()), TreeText(roots[1]));
    EXPECT_EQ(bindings, m_object->GetChannelBindingCount());

    // A value written reaches the channel the search finds, in the current take (through the
    // property set, told of the change).
    users[2]->SetOwner(m_object->GetPropertyHandler());
    users[4]->SetOwner(m_object->GetPropertyHandler());
    users[2]->SetDefaultVector(0.5, 0.25, 2.0);
    users[4]->SetDefaultReal(7.0);
    KFbxTakeNodeContainer::SetChannelDefaultsFromUserProperty(copies[0]->Find("SPEED"), users[2]);
    KFbxTakeNodeContainer::SetChannelDefaultsFromUserProperty(copies[0]->Find("x"), users[4]);
    EXPECT_EQ(TreeText(copies[0].get()), TreeText(roots[0]));

    // Removed, then added again under the same name: its channel goes, and comes back.
    ASSERT_STREQ("Offset", users[15]->GetName().Buffer());
    m_object->OnUserPropertyRemoved(users[15]);
    for (auto& copy : copies) {
        copy->DeleteChild(copy->Find("Offset"));
    }
    bindings -= 3;
    EXPECT_EQ(TreeText(copies[0].get()), TreeText(roots[0]));
    EXPECT_EQ(bindings, m_object->GetChannelBindingCount());
    KFbxUserProperty* again = m_manager->CreateUserPropertyFromProperty(m_object->AddAnimatable("Offset", vector));
    ASSERT_NE(nullptr, again);
    ASSERT_STREQ("Offset", again->GetName().Buffer());
    m_object->AddUserProperty(again);
    copyAdds(again);
    EXPECT_EQ(TreeText(copies[0].get()), TreeText(roots[0]));
    EXPECT_EQ(TreeText(copies[1].get()), TreeText(roots[1]));
    EXPECT_EQ(bindings, m_object->GetChannelBindingCount());
}

TEST_F(KFbxTakeNodeContainerTest, LocalTransformUserPropertiesOnlySetTheTransformChannels) {
    m_object->Finish();
    KFCurveNode* root = m_object->GetDefaultTakeNode()->GetRootCurveNode();
    KFCurveNode* translation = root->FindOrCreate("Transform", false)->FindOrCreate("T", false);
    ASSERT_NE(nullptr, translation);
    KFbxUserProperty* user = m_manager->CreateUserProperty("Lcl Translation", "Vector", "");
    user->SetFlag(KFbxUserProperty::kAnimatable, true);
    m_object->AddUserProperty(user);
    user->SetDefaultVector(1.0, 2.0, 3.0);
    ASSERT_EQ(3, translation->GetCount());
    EXPECT_EQ(3.0f, translation->Get(2)->GetCurve()->GetValue());
    EXPECT_EQ(nullptr, root->Find("Lcl Translation"));
    EXPECT_EQ(0, m_object->GetChannelBindingCount());
    EXPECT_STREQ("S", KFbxTakeNodeContainer::ChannelNameOfProperty("Lcl Scaling").Buffer());
    EXPECT_STREQ("lcl scaling", KFbxTakeNodeContainer::ChannelNameOfProperty("lcl scaling").Buffer());
}

}  // namespace

namespace {

// The path of the channel below `node` whose curve is `curve`; empty when none.
std::string CurvePath(const KFCurveNode* node, const KFCurve* curve) {
    if (node->GetCurve() == curve) {
        return node->GetName();
    }
    for (int i = 0; i < node->GetCount(); ++i) {
        const std::string below = CurvePath(node->Get(i), curve);
        if (!below.empty()) {
            return std::string(node->GetName()) + "/" + below;
        }
    }
    return "";
}

// The object's bindings as text: property name, component and the bound curve's path.
std::string BindingsText(TestContainer& object) {
    std::string text;
    for (int i = 0; i < object.GetChannelBindingCount(); ++i) {
        const KFbxChannelBinding* binding = object.GetChannelBinding(i);
        const auto* property = static_cast<const KProperty*>(binding->m_property.GetPlug());
        text += std::string(property ? property->GetName() : "?") + "." + std::to_string(binding->m_component) + "->" +
                CurvePath(object.GetDefaultTakeNode()->GetRootCurveNode(), binding->m_curve) + ";";
    }
    return text;
}

}  // namespace

// First channels made late hold what channels made with the object would hold when they are made:
// the values the properties had then, or had when pushed, whatever was written since; the same
// bindings; and a copy made into another take while they are unmade is what a copy of them is.
TEST_F(KFbxTakeNodeContainerTest, FirstChannelsMadeLateHoldWhatEagerOnesHold) {
    TestContainer late(m_manager.get(), "Late");
    TestContainer& eager = *m_object;
    for (TestContainer* object : {&eager, &late}) {
        ASSERT_NE(nullptr, object->AddAnimatable("Weight", KProperty::kTypeDouble));
        ASSERT_NE(nullptr, object->AddPlain("Plain", KProperty::kTypeDouble));
        ASSERT_NE(nullptr, object->AddAnimatable("Offset", KProperty::kTypeVector3D));
        ASSERT_NE(nullptr, object->AddAnimatable("Tint", KProperty::kTypeColorRGB));
        ASSERT_NE(nullptr, object->AddAnimatable("Count", KProperty::kTypeInt));
        ASSERT_NE(nullptr, object->AddAnimatable("On", KProperty::kTypeBool));
        // Named as a component of an earlier vector: a search finds that one, so it gets none.
        ASSERT_NE(nullptr, object->AddAnimatable("y", KProperty::kTypeDouble));
        object->GetPropertyHandler()->FindPropertyByName("Weight")->Set(3.0);
        object->GetPropertyHandler()->FindPropertyByName("y")->Set(-1.0);
        object->GetPropertyHandler()->FindPropertyByName("Offset")->Set(KFbxVector4(1, 2, 3, 1));
    }
    eager.Finish();
    late.FinishLate();
    ASSERT_FALSE(late.GetDefaultTakeNode()->IsMade());
    auto both = [&](auto&& step) {
        step(eager);
        step(late);
    };
    both([](TestContainer& object) {
        object.GetPropertyHandler()->FindPropertyByName("Weight")->Set(5.0);
        object.PushPropertyToDefaultChannel("Weight", object.GetPropertyHandler()->FindPropertyByName("Weight"));
        object.GetPropertyHandler()->FindPropertyByName("Weight")->Set(6.0);  // not pushed
        object.GetPropertyHandler()->FindPropertyByName("Offset")->Set(KFbxVector4(4, 5, 6, 1));
        object.PushPropertyToDefaultChannel("Offset", object.GetPropertyHandler()->FindPropertyByName("Offset"));
        object.GetPropertyHandler()->FindPropertyByName("Offset")->Set(KFbxVector4(7, 8, 9, 1));
        object.GetPropertyHandler()->FindPropertyByName("Tint")->Set(KFbxVector4(0.5, 0.25, 0.125, 1));
        object.GetPropertyHandler()->FindPropertyByName("Count")->Set(4);
        object.GetPropertyHandler()->FindPropertyByName("Plain")->Set(9.0);
    });
    // Neither a push into its own channel, nor a search of a name no channel has, makes them.
    EXPECT_EQ(nullptr, late.FindChannel(late.GetDefaultTakeNode(), "Nothing/X"));
    ASSERT_NE(nullptr, eager.AddTakeNode("Copy"));
    ASSERT_NE(nullptr, late.AddTakeNode("Copy"));
    EXPECT_FALSE(late.GetDefaultTakeNode()->IsMade());
    EXPECT_EQ(TreeText(eager.GetTakeNode(1)->GetRootCurveNode()), TreeText(late.GetTakeNode(1)->GetRootCurveNode()));

    EXPECT_EQ(TreeText(eager.GetDefaultTakeNode()->GetRootCurveNode()), TreeText(late.GetDefaultTakeNode()->GetRootCurveNode()));
    EXPECT_EQ(BindingsText(eager), BindingsText(late));
    EXPECT_EQ(9, late.GetChannelBindingCount());  // "y" has none
    EXPECT_EQ(5.0f, late.Curve("Weight")->GetValue());
    EXPECT_EQ(0.0f, late.Curve("Tint/X")->GetValue());  // set after the object was made, never pushed
    // Bound from then on: a curve's default reaches its property.
    late.Curve("Offset/Y")->SetValue(12.0f);
    KFbxVector4 offset;
    ASSERT_TRUE(late.GetPropertyHandler()->FindPropertyByName("Offset")->Get(offset));
    EXPECT_EQ(12.0, offset[1]);
    EXPECT_EQ(7.0, offset[0]);
}

// What could find a first channel makes them: a search of its name in any letter case, of a
// vector's component, or a push into it of another property.
TEST_F(KFbxTakeNodeContainerTest, FirstChannelsMadeLateAreMadeByWhatCouldFindThem) {
    const struct {
        const char* m_case;
        void (*m_step)(TestContainer&);
    } cases[] = {
        {"a name in another case", [](TestContainer& object) { object.FindChannel(object.GetDefaultTakeNode(), "weight"); }},
        {"a component", [](TestContainer& object) { object.FindChannel(object.GetDefaultTakeNode(), "z"); }},
        {"a path below", [](TestContainer& object) { object.FindChannel(object.GetDefaultTakeNode(), "Offset/X"); }},
        {"another property's push",
         [](TestContainer& object) { object.PushPropertyToDefaultChannel("Weight", object.GetPropertyHandler()->FindPropertyByName("Other")); }},
        {"a binding asked for", [](TestContainer& object) { object.GetChannelBindingCount(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_case);
        TestContainer object(m_manager.get());
        object.AddAnimatable("Weight", KProperty::kTypeDouble);
        object.AddAnimatable("Offset", KProperty::kTypeVector3D);
        object.AddPlain("Other", KProperty::kTypeDouble);
        object.FinishLate();
        object.FindChannel(object.GetDefaultTakeNode(), "Missing");
        ASSERT_FALSE(object.GetDefaultTakeNode()->IsMade());
        c.m_step(object);
        EXPECT_TRUE(object.GetDefaultTakeNode()->IsMade());
    }
}

// A long record of first channels, whose names are hashed only when first searched: the searches
// land as on a short one (any letter case, the first of a name), a push into an owed channel is
// kept, and the channels made are the eager object's.
TEST_F(KFbxTakeNodeContainerTest, ALongRecordOfFirstChannelsIsSearchedByItsNames) {
    TestContainer eager(m_manager.get(), "Eager");
    TestContainer late(m_manager.get(), "Late");
    for (TestContainer* object : {&eager, &late}) {
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(nullptr, object->AddAnimatable(("P" + std::to_string(i)).c_str(), KProperty::kTypeDouble));
        }
        ASSERT_NE(nullptr, object->AddAnimatable("Offset", KProperty::kTypeVector3D));
        ASSERT_NE(nullptr, object->AddAnimatable("p7", KProperty::kTypeDouble));  // "P7"'s channel answers for it
        object->GetPropertyHandler()->FindPropertyByName("P39")->Set(1.5);
    }
    eager.Finish();
    late.FinishLate();
    KFbxTakeNode* defaultTake = late.GetDefaultTakeNode();
    EXPECT_FALSE(defaultTake->MissesUnmade("p0"));
    EXPECT_FALSE(defaultTake->MissesUnmade("P39"));
    EXPECT_FALSE(defaultTake->MissesUnmade("OFFSET/y"));
    EXPECT_TRUE(defaultTake->MissesUnmade("P40"));
    EXPECT_TRUE(defaultTake->MissesUnmade("Nothing/X"));
    ASSERT_FALSE(defaultTake->IsMade()) << "asking made nothing";
    for (TestContainer* object : {&eager, &late}) {
        KProperty* p20 = object->GetPropertyHandler()->FindPropertyByName("P20");
        p20->Set(2.5);
        object->PushPropertyToDefaultChannel("P20", p20);
        p20->Set(3.5);  // not pushed
    }
    EXPECT_FALSE(defaultTake->IsMade()) << "a push into its own channel";
    EXPECT_EQ(TreeText(eager.GetDefaultTakeNode()->GetRootCurveNode()), TreeText(defaultTake->GetRootCurveNode()));
    EXPECT_EQ(BindingsText(eager), BindingsText(late));
    EXPECT_EQ(2.5f, late.Curve("P20")->GetValue());
    EXPECT_EQ(1.5f, late.Curve("P39")->GetValue());
}

// An owed first channel's property that ends in place, is renamed or leaves its slot while the
// take is unmade: the take is made first, so it ends as channels made with the object end, and
// nothing read before that made anything.
TEST_F(KFbxTakeNodeContainerTest, OwedFirstChannelsHearTheirPropertyChange) {
    const struct {
        const char* m_case;
        void (*m_step)(TestContainer&, KProperty*);
    } cases[] = {
        {"ends in place", [](TestContainer&, KProperty* weight) { weight->Destroy(); }},
        {"renamed", [](TestContainer&, KProperty* weight) { weight->Rename("Mass", false); }},
        {"leaves its slot",
         [](TestContainer& object, KProperty* weight) {
             object.GetPropertyHandler()->RemovePropertyAt(object.GetPropertyHandler()->GetPropertyIndex(weight));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_case);
        TestContainer eager(m_manager.get(), "Eager");
        TestContainer late(m_manager.get(), "Late");
        for (TestContainer* object : {&eager, &late}) {
            ASSERT_NE(nullptr, object->AddAnimatable("Weight", KProperty::kTypeDouble));
            ASSERT_NE(nullptr, object->AddAnimatable("Offset", KProperty::kTypeVector3D));
            object->GetPropertyHandler()->FindPropertyByName("Weight")->Set(2.5);
        }
        eager.Finish();
        late.FinishLate();
        KFbxTakeNode* defaultTake = late.GetDefaultTakeNode();
        EXPECT_TRUE(defaultTake->MissesUnmade("Mass"));
        EXPECT_FALSE(defaultTake->MissesUnmade("WEIGHT"));
        EXPECT_FALSE(defaultTake->MissesUnmade("offset/x"));
        ASSERT_FALSE(defaultTake->IsMade()) << "asking made nothing";
        for (TestContainer* object : {&eager, &late}) {
            object->GetPropertyHandler()->FindPropertyByName("Weight")->Set(4.0);  // not pushed
            c.m_step(*object, object->GetPropertyHandler()->FindPropertyByName("Weight"));
        }
        EXPECT_FALSE(late.OwesChannels());
        EXPECT_EQ(TreeText(eager.GetDefaultTakeNode()->GetRootCurveNode()), TreeText(defaultTake->GetRootCurveNode()));
        EXPECT_EQ(BindingsText(eager), BindingsText(late));
        EXPECT_EQ(2.5f, late.Curve("Weight")->GetValue());
    }
}

namespace {

// A node's attribute's channels owed to the unmade "Default" take hold what they are made with:
// the node's one record keeps an entry only for a value that differs, and it leaves with the
// attribute; a search finds them by their names in any case (a component below a group too). A
// node's own pushed values are kept there only while its first channels do not follow their
// properties.
TEST_F(KFbxTakeNodeContainerTest, AttributeChannelsAndKeptValuesLiveInTheNodesRecord) {
    KFbxNode* node = m_manager->CreateNode("Node");
    ASSERT_NE(nullptr, node);
    KFbxCamera* camera = m_manager->CreateCamera();
    node->SetNodeAttribute(camera);
    KFbxTakeNode* defaultTake = node->GetDefaultTakeNode();
    EXPECT_FALSE(node->OwesChannels()) << "at its defaults, nothing kept";
    for (const char* path : {"FieldOfView", "fieldofview", "BACKGROUNDCOLOR/y", "Roll"}) {
        EXPECT_FALSE(defaultTake->MissesUnmade(path)) << path;
    }
    for (const char* path : {"Roll2", "FieldOf", "Background"}) {
        EXPECT_TRUE(defaultTake->MissesUnmade(path)) << path;
    }
    camera->SetDefaultRoll(7.25);
    camera->SetDefaultBackgroundColor(KFbxColor(0.0, 0.5, 0.0, 1.0));
    EXPECT_TRUE(node->OwesChannels());
    EXPECT_EQ(7.25, camera->GetDefaultRoll());
    camera->SetDefaultRoll(0.0);
    camera->SetDefaultBackgroundColor(KFbxColor(0.0, 0.0, 0.0, 1.0));
    EXPECT_FALSE(node->OwesChannels()) << "back at what they are made with";
    camera->SetDefaultFieldOfView(12.5);
    EXPECT_TRUE(node->OwesChannels());
    node->SetNodeAttribute(nullptr);
    EXPECT_FALSE(node->OwesChannels());
    EXPECT_FALSE(defaultTake->IsMade());

    // A push at the defaults keeps nothing and makes no row a property.
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    node->PushPropertiesToDefaultChannels();
    EXPECT_FALSE(node->OwesChannels());
    EXPECT_EQ(nullptr, set->GetPropertyIfMade(set->FindPropertyIndex("RotationOffset")));
    // Written after a push of the values it was made with: it holds them, nothing to keep. Written
    // after a push of values of its own: those are kept, and read as the curve's.
    KProperty* scaling = set->FindPropertyByName("Lcl Scaling");
    scaling->Set(KFbxVector4(2.0, 3.0, 4.0, 1.0));
    EXPECT_FALSE(node->OwesChannels());
    node->PushPropertiesToDefaultChannels();
    EXPECT_FALSE(node->OwesChannels());
    scaling->Set(KFbxVector4(5.0, 6.0, 7.0, 1.0));
    EXPECT_TRUE(node->OwesChannels());
    float value = 0.0f;
    ASSERT_TRUE(node->GetDefaultTakeNode()->ReadUnmadeValue("Transform", "S", "Y", value));
    EXPECT_EQ(3.0f, value);
    EXPECT_FALSE(node->GetDefaultTakeNode()->IsMade());
    EXPECT_EQ(3.0f, node->GetDefaultTakeNode()->GetScaleY()->GetValue());
    EXPECT_FALSE(node->OwesChannels());
}

}  // namespace
