// Tests of a node's "Default" take, whose channels are made when first asked for: a node left so
// through a series of changes ends with the channels, curve defaults and bindings of a twin whose
// channels were made at once, and never makes them when nothing asks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxNodeDefaultTakeTest = scenetest::NodeFixture;

// The channel tree with names, data types, layer types, curve defaults and colours, one line a channel.
void DumpChannels(const KFCurveNode* node, const std::string& indent, std::string& out) {
    for (int i = 0; node && i < node->GetCount(); ++i) {
        const KFCurveNode* child = node->Get(i);
        out += indent + child->GetName() + " " + (child->GetDataType() ? child->GetDataType()->GetName() : "-") + " " +
               std::to_string(child->GetLayerType());
        if (const KFCurve* curve = child->GetCurve()) {
            out += " = " + std::to_string(curve->GetValue()) + " " + std::to_string(curve->GetColor()[0]) + " " +
                   std::to_string(curve->GetColor()[2]);
        }
        out += "\n";
        DumpChannels(child, indent + "  ", out);
    }
}

// Every take node's channels, then the bindings: property, component and the curve's value.
std::string DumpTakes(KFbxNode& node) {
    std::string out;
    for (int t = 0; t < node.GetTakeNodeCount(); ++t) {
        out += std::string("take ") + node.GetTakeNodeName(t) + "\n";
        DumpChannels(node.GetTakeNode(t)->GetRootCurveNode(), "  ", out);
    }
    for (int i = 0; i < node.GetChannelBindingCount(); ++i) {
        const KFbxChannelBinding* binding = node.GetChannelBinding(i);
        const KProperty* property = static_cast<const KProperty*>(binding->m_property.GetPlug());
        out += std::string("binding ") + (property ? property->GetName() : "(gone)") + " " +
               std::to_string(binding->m_component) + " " + std::to_string(binding->m_curve->GetValue()) + "\n";
    }
    return out;
}

TEST_F(KFbxNodeDefaultTakeTest, MadeLateAsIfMadeWithTheNode) {
    using Step = std::function<void(KFbxManager&, KFbxNode&)>;
    const Step visibility = [](KFbxManager&, KFbxNode& node) { node.SetVisibility(false); };
    const Step translation = [](KFbxManager&, KFbxNode& node) {
        node.SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    };
    // Written into the property alone: the curves keep their defaults until a push.
    const Step rotationUnpushed = [](KFbxManager&, KFbxNode& node) {
        node.GetPropertyHandler()->FindPropertyByName("Lcl Rotation")->Set(KFbxVector4(4.0, 5.0, 6.0, 1.0));
    };
    const Step scalingPushed = [](KFbxManager&, KFbxNode& node) {
        node.GetPropertyHandler()->FindPropertyByName("Lcl Scaling")->Set(KFbxVector4(0.5, 0.25, 2.0, 1.0));
        node.PushPropertiesToDefaultChannels();
    };
    // After a push: the curves keep what was pushed.
    const Step scalingUnpushed = [](KFbxManager&, KFbxNode& node) {
        node.GetPropertyHandler()->FindPropertyByName("Lcl Scaling")->Set(KFbxVector4(3.0, 4.0, 5.0, 1.0));
    };
    const Step translationRenamed = [](KFbxManager&, KFbxNode& node) {
        KProperty* property = node.GetPropertyHandler()->FindPropertyByName("Lcl Translation");
        ASSERT_TRUE(property->Rename("Moved", false));
        property->Set(KFbxVector4(7.0, 8.0, 9.0, 1.0));
        node.PushPropertiesToDefaultChannels();
    };
    auto userProperty = [](const char* name, const char* type) {
        return [name, type](KFbxManager& manager, KFbxNode& node) {
            KFbxUserProperty* user = manager.CreateUserProperty(name, type, "");
            ASSERT_NE(user, nullptr);
            user->SetFlag(KFbxUserProperty::kAnimatable | KFbxUserProperty::kUser, true);
            node.AddUserProperty(user);
            user->SetDefaultReal(0.75);
            user->SetDefaultVector(0.1, 0.2, 0.3);
        };
    };
    const Step removeBound = [](KFbxManager&, KFbxNode& node) {
        KFbxPropertyHandler* set = node.GetPropertyHandler();
        set->RemoveProperty(set->FindPropertyByName("Lcl Translation"));
    };
    // A property of another name that a search by its name finds among the first channels.
    auto pushedProperty = [](const char* name) {
        return [name](KFbxManager&, KFbxNode& node) {
            KProperty* property =
                node.GetPropertyHandler()->CreateProperty(name, KProperty::kTypeDouble, nullptr, false, false);
            ASSERT_NE(property, nullptr);
            property->Set(0.25);
            node.PushPropertiesToDefaultChannels();
        };
    };
    const Step secondTake = [](KFbxManager&, KFbxNode& node) { node.AddTakeNode("Walk"); };
    // A name a "Default" take answers to in other letters: a copy's curves still bind nothing.
    const Step smallDefault = [](KFbxManager&, KFbxNode& node) { node.AddTakeNode("default"); };
    const Step camera = [](KFbxManager& manager, KFbxNode& node) { node.SetNodeAttribute(manager.CreateCamera()); };
    const Step light = [](KFbxManager& manager, KFbxNode& node) { node.SetNodeAttribute(manager.CreateLight()); };
    // An animatable property of the set, its user property given as a reader gives them (the
    // node's group grown, its channels added without a user property made).
    auto referenced = [](const char* name, int code) {
        return [name, code](KFbxManager& manager, KFbxNode& node) {
            KProperty* property = node.GetPropertyHandler()->CreateProperty(name, code, nullptr, true, true);
            ASSERT_NE(property, nullptr);
            const double values[] = {0.5, 1.5, 2.5};
            property->SetFromValues(values, code == KProperty::kTypeVector3D ? 3 : 1);
            node.AddReferenceUserProperties(&manager);
        };
    };
    // Written, then pushed by the node or through the user property.
    auto written = [](const char* name, bool throughUser) {
        return [name, throughUser](KFbxManager&, KFbxNode& node) {
            KProperty* property = node.GetPropertyHandler()->FindPropertyByName(name);
            ASSERT_NE(property, nullptr);
            const double values[] = {-4.0, 8.0, 0.125};
            property->SetFromValues(values, property->GetDataTypeCode() == KProperty::kTypeVector3D ? 3 : 1);
            if (throughUser) {
                node.PushUserPropertyToChannels(node.FindUserPropertyByProperty(property));
            } else {
                node.PushPropertiesToDefaultChannels();
            }
        };
    };
    const Step renamed = [](KFbxManager&, KFbxNode& node) {
        ASSERT_TRUE(node.GetPropertyHandler()->FindPropertyByName("Weight")->Rename("Mass", false));
    };
    const Step removeWeight = [](KFbxManager&, KFbxNode& node) {
        KFbxPropertyHandler* set = node.GetPropertyHandler();
        set->RemoveProperty(set->FindPropertyByName("Weight"));
    };
    // Its property destroyed where it stands, its slot kept.
    auto endedInPlace = [](const char* name) {
        return [name](KFbxManager&, KFbxNode& node) {
            KProperty* property = node.GetPropertyHandler()->FindPropertyByName(name);
            ASSERT_NE(property, nullptr);
            property->Destroy();
        };
    };
    const struct {
        const char* m_what;
        std::vector<Step> m_steps;
    } cases[] = {
        {"nothing", {}},
        {"pushes", {visibility, translation, rotationUnpushed, scalingPushed}},
        {"an animatable real user property", {translation, userProperty("Weight", "Real")}},
        {"a user property named like a channel", {userProperty("x", "Real"), visibility}},
        {"a vector user property named like the visibility", {userProperty("visibility", "Vector")}},
        {"a real user property named like a channel without a curve", {userProperty("S", "Real")}},
        {"a property named like an axis, pushed", {rotationUnpushed, pushedProperty("y"), translation}},
        {"a property named like the visibility, pushed", {pushedProperty("VISIBILITY")}},
        {"written twice, then pushed through its user property", {rotationUnpushed, rotationUnpushed, translation}},
        {"a bound property removed", {visibility, removeBound, translation}},
        {"a second take", {translation, secondTake, visibility}},
        {"an attribute with channels", {camera, translation}},
        {"referenced real and vector", {referenced("Weight", KProperty::kTypeDouble), referenced("Tint", KProperty::kTypeVector3D)}},
        {"referenced, written and pushed",
         {referenced("Weight", KProperty::kTypeDouble), referenced("Tint", KProperty::kTypeVector3D), written("Tint", false),
          written("Weight", true), written("Tint", true)}},
        {"referenced, then renamed", {referenced("Weight", KProperty::kTypeDouble), renamed, translation}},
        {"referenced, then removed", {referenced("Weight", KProperty::kTypeDouble), removeWeight, visibility}},
        {"referenced, then ended in place", {referenced("Weight", KProperty::kTypeDouble), endedInPlace("Weight"), visibility}},
        {"a user property ended in place, then another",
         {userProperty("Tint", "Vector"), endedInPlace("Tint"), userProperty("Gloss", "Real")}},
        {"referenced, then a take", {referenced("Weight", KProperty::kTypeDouble), secondTake, written("Weight", true)}},
        {"referenced, then an attribute", {referenced("Weight", KProperty::kTypeDouble), camera, written("Weight", false)}},
        {"an attribute, then referenced", {light, referenced("Intensity2", KProperty::kTypeDouble), referenced("Weight", KProperty::kTypeDouble)}},
        {"a user property named like the light's channel", {light, userProperty("intensity", "Real")}},
        {"referenced, then one of its name in other letters", {referenced("Weight", KProperty::kTypeDouble), userProperty("WEIGHT", "Real")}},
        {"a vector user property, then a light", {userProperty("Tint", "Vector"), light}},
        // Added while the first channels are unmade, with kept values and owed channels.
        {"a take with what is kept and owed",
         {rotationUnpushed, light, referenced("Weight", KProperty::kTypeDouble), userProperty("Tint", "Vector"), secondTake,
          written("Weight", true), scalingPushed, userProperty("Gloss", "Real")}},
        {"a take named like the Default", {camera, referenced("Tint", KProperty::kTypeVector3D), smallDefault, translation}},
        {"pushed, then written without a push", {scalingPushed, scalingUnpushed, visibility}},
        {"kept, then pushed again", {scalingPushed, scalingUnpushed, scalingPushed}},
        {"kept, then a take", {scalingPushed, scalingUnpushed, secondTake, translation}},
        {"a pushed first channel's property ended in place", {translation, endedInPlace("Lcl Translation"), visibility}},
        {"a kept first channel's property ended in place", {scalingPushed, scalingUnpushed, endedInPlace("Lcl Scaling")}},
        {"a first channel's property renamed, written and pushed", {translation, translationRenamed, visibility}},
        {"kept with an attribute's owed channels", {scalingPushed, light, scalingUnpushed, visibility}},
        // Pushed values equal to those the node was made with but for their sign: the curves show them.
        {"minus zero pushed, then written without a push",
         {[](KFbxManager&, KFbxNode& node) { node.SetLclRotation(KFbxVector4(-0.0, 0.0, -0.0, 1.0)); }, rotationUnpushed}},
    };
    for (const auto& c : cases) {
        KFbxNode* early = Node("Early");
        KFbxNode* late = Node("Late");
        ASSERT_NE(early->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
        for (const Step& step : c.m_steps) {
            step(*m_manager, *early);
            step(*m_manager, *late);
        }
        EXPECT_EQ(DumpTakes(*late), DumpTakes(*early)) << c.m_what;
    }
}

// The attached properties' values, one line each.
std::string DumpAttached(KFbxNode& node) {
    KArray<KProperty*> properties;
    KFbxTakeNodeContainer::AppendPropertiesOf(node.GetAttachedProperties(), properties);
    std::string out;
    for (int i = 0; i < properties.GetCount(); ++i) {
        double values[4] = {};
        const int count = properties[i]->GetValues(values, 4);
        out += std::string(properties[i]->GetName());
        for (int k = 0; k < count; ++k) {
            out += " " + std::to_string(values[k]);
        }
        out += "\n";
    }
    return out;
}

// An attribute attached to a node whose "Default" take is not made yet owes it its channels: the
// late node ends as its twin made first, whatever happens between the attach and the make.
TEST_F(KFbxNodeDefaultTakeTest, AttributeChannelsOwedAsIfMadeAtTheAttach) {
    using Step = std::function<void(KFbxManager&, KFbxNode&, std::string&)>;
    using Make = std::function<KFbxNodeAttribute*(KFbxManager&)>;
    auto marker = [](int type) {
        return [type](KFbxManager& manager) -> KFbxNodeAttribute* {
            KFbxMarker* made = manager.CreateMarker();
            made->SetType(type);
            return made;
        };
    };
    const struct {
        const char* m_kind;
        Make m_make;
        const char* m_property;  // one bound to a channel; null: none
    } kinds[] = {
        {"camera", [](KFbxManager& manager) { return manager.CreateCamera(); }, "FieldOfView"},
        {"light", [](KFbxManager& manager) { return manager.CreateLight(); }, "Intensity"},
        {"switcher", [](KFbxManager& manager) { return manager.CreateCameraSwitcher(); }, nullptr},
        {"optical marker", marker(KFbxMarker::kOptical), nullptr},
        {"IK effector", marker(KFbxMarker::kIKEffector), nullptr},
    };
    for (const auto& kind : kinds) {
        const Step attach = [&kind](KFbxManager& manager, KFbxNode& node, std::string&) {
            node.SetNodeAttribute(kind.m_make(manager));
        };
        // Written into the property alone, then pushed with all the others.
        const Step write = [&kind](KFbxManager&, KFbxNode& node, std::string&) {
            KArray<KProperty*> properties;
            KFbxTakeNodeContainer::AppendPropertiesOf(node.GetAttachedProperties(), properties);
            for (int i = 0; kind.m_property && i < properties.GetCount(); ++i) {
                if (std::string(properties[i]->GetName()) == kind.m_property) {
                    properties[i]->Set(12.5);
                }
            }
        };
        const Step push = [](KFbxManager&, KFbxNode& node, std::string&) { node.PushPropertiesToDefaultChannels(); };
        // The defaults as the attribute reads and writes them.
        const Step defaults = [](KFbxManager&, KFbxNode& node, std::string& log) {
            if (KFbxCamera* camera = node.GetCamera()) {
                log += std::to_string(camera->GetDefaultFieldOfView()) + " ";
                camera->SetDefaultRoll(7.25);
                camera->SetDefaultBackgroundColor(KFbxColor(0.5, 0.25, 0.125, 1.0));
                log += std::to_string(camera->GetDefaultRoll()) + " " + std::to_string(camera->GetDefaultBackgroundColor().m_green);
            } else if (KFbxLight* light = node.GetLight()) {
                KFbxColor color;
                light->GetDefaultColor(color);
                light->SetDefaultFog(3.5);
                log += std::to_string(color.m_blue) + " " + std::to_string(light->GetDefaultFog());
            } else if (KFbxCameraSwitcher* switcher = node.GetCameraSwitcher()) {
                log += std::to_string(switcher->GetDefaultCameraIndex());
                switcher->SetDefaultCameraIndex(4);
                log += std::to_string(switcher->GetDefaultCameraIndex());
            } else if (KFbxMarker* marker = node.GetMarker()) {
                marker->SetDefaultIKReachRotation(0.5);
            }
        };
        const Step swap = [](KFbxManager& manager, KFbxNode& node, std::string&) {
            node.SetNodeAttribute(manager.CreateLight());
        };
        const Step destroy = [](KFbxManager& manager, KFbxNode& node, std::string&) {
            manager.DestroyNodeAttribute(node.GetNodeAttribute());
        };
        const Step userProperty = [](KFbxManager& manager, KFbxNode& node, std::string&) {
            KFbxUserProperty* user = manager.CreateUserProperty("Weight", "Real", "");
            ASSERT_NE(user, nullptr);
            user->SetFlag(KFbxUserProperty::kAnimatable | KFbxUserProperty::kUser, true);
            node.AddUserProperty(user);
        };
        const Step secondTake = [](KFbxManager&, KFbxNode& node, std::string&) { node.AddTakeNode("Walk"); };
        // The bound property ended where it stands in the attribute's set: nothing reads it after.
        const Step end = [&kind](KFbxManager&, KFbxNode& node, std::string&) {
            KObject* set = node.GetAttachedProperties();
            KProperty* property = kind.m_property && set ? set->FindPropertyByName(kind.m_property) : nullptr;
            if (property) {
                property->Destroy();
            }
        };
        const Step rename = [&kind](KFbxManager&, KFbxNode& node, std::string&) {
            KObject* set = node.GetAttachedProperties();
            if (KProperty* property = kind.m_property && set ? set->FindPropertyByName(kind.m_property) : nullptr) {
                ASSERT_TRUE(property->Rename("Renamed", false));
                property->Set(2.75);
            }
        };
        const struct {
            const char* m_what;
            std::vector<Step> m_steps;
            bool m_unmade;  // whether the late node's take is still not made after the steps
        } cases[] = {
            {"attached", {attach}, true},
            {"a bound property written", {attach, write}, true},
            {"a bound property written and pushed", {attach, write, push}, true},
            {"defaults read and written", {attach, defaults}, &kind != &kinds[4]},
            {"swapped", {attach, write, swap, push}, true},
            {"destroyed", {attach, destroy}, true},
            {"a user property added", {attach, write, userProperty, push}, false},
            {"a take added", {attach, secondTake, defaults}, &kind != &kinds[4]},
            {"a take added, then destroyed", {attach, write, secondTake, destroy}, true},
            {"a take added, then swapped", {attach, secondTake, write, swap, push}, true},
            {"a bound property ended in place", {attach, write, push, end, push}, true},
            {"a bound property ended in place, then a take", {attach, write, end, secondTake}, true},
            {"a bound property renamed, then pushed", {attach, rename, push}, true},
        };
        for (const auto& c : cases) {
            KFbxNode* early = Node("Early");
            KFbxNode* late = Node("Late");
            ASSERT_NE(early->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
            std::string earlyLog;
            std::string lateLog;
            for (const Step& step : c.m_steps) {
                step(*m_manager, *early, earlyLog);
                step(*m_manager, *late, lateLog);
            }
            EXPECT_EQ(late->GetDefaultTakeNode()->IsMade(), !c.m_unmade) << kind.m_kind << ", " << c.m_what;
            EXPECT_EQ(lateLog, earlyLog) << kind.m_kind << ", " << c.m_what;
            EXPECT_EQ(DumpAttached(*late), DumpAttached(*early)) << kind.m_kind << ", " << c.m_what;
            EXPECT_EQ(DumpTakes(*late), DumpTakes(*early)) << kind.m_kind << ", " << c.m_what;
        }
    }
}

// Attached at their defaults, an attribute's owed channels keep nothing in the node's record; made
// later, they hold what a twin made at the attach holds, and read the same before and after.
TEST_F(KFbxNodeDefaultTakeTest, AttributeAttachedAtItsDefaultsKeepsNothing) {
    const std::function<KFbxNodeAttribute*(KFbxManager&)> makers[] = {
        [](KFbxManager& manager) { return manager.CreateCamera(); },
        [](KFbxManager& manager) { return manager.CreateLight(); },
        [](KFbxManager& manager) { return manager.CreateCameraSwitcher(); },
    };
    for (const auto& make : makers) {
        KFbxNode* early = Node("Early");
        KFbxNode* late = Node("Late");
        ASSERT_NE(early->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
        early->SetNodeAttribute(make(*m_manager));
        late->SetNodeAttribute(make(*m_manager));
        EXPECT_FALSE(late->OwesChannels());
        EXPECT_TRUE(late->GetNodeAttribute()->OwesChannels());
        std::string before;
        if (KFbxCamera* camera = late->GetCamera()) {
            before = std::to_string(camera->GetDefaultFieldOfView()) + " " + std::to_string(camera->GetDefaultBackgroundColor().m_red);
        } else if (KFbxLight* light = late->GetLight()) {
            before = std::to_string(light->GetDefaultIntensity());
        } else {
            before = std::to_string(late->GetCameraSwitcher()->GetDefaultCameraIndex());
        }
        EXPECT_FALSE(late->GetDefaultTakeNode()->IsMade());
        EXPECT_EQ(DumpTakes(*late), DumpTakes(*early));
        EXPECT_FALSE(late->GetNodeAttribute()->OwesChannels());
        if (KFbxCamera* camera = late->GetCamera()) {
            EXPECT_EQ(before, std::to_string(camera->GetDefaultFieldOfView()) + " " +
                                  std::to_string(camera->GetDefaultBackgroundColor().m_red));
        } else if (KFbxLight* light = late->GetLight()) {
            EXPECT_EQ(before, std::to_string(light->GetDefaultIntensity()));
        } else {
            EXPECT_EQ(before, std::to_string(late->GetCameraSwitcher()->GetDefaultCameraIndex()));
        }
    }
}

TEST_F(KFbxNodeDefaultTakeTest, LeftUnmadeWhileNothingAsks) {
    KFbxNode* parent = Node("Parent");
    KFbxNode* child = Node("Child");
    ASSERT_TRUE(parent->AddChild(child));
    child->SetVisibility(false);
    child->SetLclScaling(KFbxVector4(2.0, 2.0, 2.0, 1.0));
    child->PushPropertiesToDefaultChannels();
    // An animatable property given its user property as a reader gives it owes its channel too.
    ASSERT_NE(child->GetPropertyHandler()->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, true, true), nullptr);
    child->AddReferenceUserProperties(m_manager.get());
    // A take added is made as a copy of the unmade tree would be, the tree left unmade.
    KFbxTakeNode* walk = child->AddTakeNode("Walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->GetScaleZ()->GetValue(), 2.0f);
    EXPECT_NE(walk->GetRootCurveNode()->Find("Weight"), nullptr);
    KTime start(5);
    KTime stop(6);
    EXPECT_FALSE(parent->GetAnimationInterval(start, stop));
    EXPECT_EQ(start.Get(), 5);
    EXPECT_FALSE(child->GetDefaultTakeNode()->IsMade());
    EXPECT_FALSE(parent->GetDefaultTakeNode()->IsMade());
    // Asked for, they come with what was pushed.
    EXPECT_EQ(child->GetDefaultTakeNode()->GetScaleZ()->GetValue(), 2.0f);
    EXPECT_EQ(child->GetDefaultTakeNode()->GetRootCurveNode()->Find("Visibility")->GetCurve()->GetValue(), 0.0f);
    EXPECT_TRUE(child->GetDefaultTakeNode()->IsMade());
    EXPECT_EQ(child->GetChannelBindingCount(), 11);
}

// A search finds an owed user channel by its path's whole first segment, ASCII case ignored: a
// name of another length, or the same length with other letters, is not it.
TEST_F(KFbxNodeDefaultTakeTest, OwedUserChannelsAnswerByTheWholeFirstSegment) {
    KFbxNode* node = Node("Node");
    for (const char* name : {"Weight", "Wt"}) {
        ASSERT_NE(node->GetPropertyHandler()->CreateProperty(name, KProperty::kTypeDouble, nullptr, true, true), nullptr);
    }
    node->AddReferenceUserProperties(m_manager.get());
    ASSERT_TRUE(node->OwesChannels());
    const std::pair<const char*, bool> cases[] = {
        {"Weight", true}, {"wEIGHT/X", true}, {"Wt", true},      {"wt/", true},    {"Weigh", false},
        {"Weights", false}, {"Weighx", false}, {"W/eight", false}, {"/Weight", false}, {"", false}};
    for (const auto& [path, found] : cases) {
        EXPECT_EQ(node->MayFindOwedChannel(path), found) << path;
    }
    EXPECT_FALSE(node->GetDefaultTakeNode()->IsMade());
    EXPECT_NE(node->GetDefaultTakeNode()->FindCurve(nullptr, nullptr, "wt"), nullptr);
}

TEST_F(KFbxNodeDefaultTakeTest, PushMakesARowAPropertyOnlyForAChannelOfItsName) {
    KFbxNode* node = Node("Node");
    KFCurveNode* channel = node->GetDefaultTakeNode()->GetRootCurveNode()->FindOrCreate("axislen", true);
    ASSERT_NE(channel, nullptr);
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    const int withChannel = set->FindPropertyIndex("AxisLen");
    const int without = set->FindPropertyIndex("RotationStiffnessX");
    const double length = 7.5;
    ASSERT_TRUE(set->SetPropertyValues(withChannel, &length, 1));
    ASSERT_TRUE(set->SetPropertyValues(without, &length, 1));
    node->PushPropertiesToDefaultChannels();
    EXPECT_EQ(channel->GetCurve()->GetValue(), 7.5f);
    EXPECT_NE(set->GetPropertyIfMade(withChannel), nullptr);
    // The tree's channels are searched for the others' names; none of them is made for that.
    EXPECT_EQ(set->GetPropertyIfMade(without), nullptr);
}

// A user property owed its channel while the "Default" take is unmade, whose property then ends in
// place: its channel is made as it would have been made with the property, and the take, made
// later, reads nothing of the property nor binds anything to it or to a property made after it.
TEST_F(KFbxNodeDefaultTakeTest, OwedChannelOfAPropertyEndedInPlace) {
    KFbxNode* early = Node("Early");
    KFbxNode* late = Node("Late");
    ASSERT_NE(early->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
    for (KFbxNode* node : {early, late}) {
        KFbxUserProperty* weight = m_manager->CreateUserProperty("Weight", "Real", "");
        ASSERT_NE(weight, nullptr);
        weight->SetFlag(KFbxUserProperty::kAnimatable, true);
        node->AddUserProperty(weight);
        ASSERT_NE(weight->GetProperty(), nullptr);
        ASSERT_EQ(node->OwesChannels(), node == late);
        weight->GetProperty()->Destroy();
        EXPECT_FALSE(node->OwesChannels());
        EXPECT_NE(node->GetDefaultTakeNode()->FindCurve(nullptr, nullptr, "Weight"), nullptr);
        // One made after it, which may take its block, lends it no name and takes no binding of it.
        KFbxUserProperty* stranger = m_manager->CreateUserProperty("Stranger", "Real", "");
        ASSERT_NE(stranger, nullptr);
        stranger->SetFlag(KFbxUserProperty::kAnimatable, true);
        node->AddUserProperty(stranger);
    }
    EXPECT_EQ(DumpTakes(*late), DumpTakes(*early));
    const std::string takes = DumpTakes(*late);
    // The one binding of each: Weight's answers no property, Stranger's its own.
    EXPECT_NE(takes.find("binding (gone) 0"), std::string::npos) << takes;
    EXPECT_EQ(takes.find("binding Stranger"), takes.rfind("binding Stranger")) << takes;
}

}  // namespace

namespace {

// An owed one-value user channel's default is read as the made curve holds it, without making the
// take; a vector's, or a name the first channels answer, is not told that way.
TEST_F(KFbxNodeDefaultTakeTest, OwedUserChannelValuesAreReadWithoutMakingTheTake) {
    KFbxNode* node = Node("Node");
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    const struct {
        const char* m_name;
        int m_code;
    } properties[] = {{"Weight", KProperty::kTypeDouble}, {"Count", KProperty::kTypeInt}, {"Aim", KProperty::kTypeVector3D}};
    for (const auto& property : properties) {
        KProperty* made = set->CreateProperty(property.m_name, property.m_code, nullptr, true, true);
        ASSERT_NE(made, nullptr);
        made->SetFromValues(std::vector<double>{0.1, 2.0, 3.0}.data(), 3);
        made->SetAsDouble(property.m_code == KProperty::kTypeInt ? 7.0 : 0.1);
    }
    node->AddReferenceUserProperties(m_manager.get());
    ASSERT_TRUE(node->OwesChannels());
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    float weight = 0.0f;
    float count = 0.0f;
    float unused = 0.0f;
    EXPECT_TRUE(take->ReadUnmadeValue(nullptr, nullptr, "WEIGHT", weight));
    EXPECT_TRUE(take->ReadUnmadeValue(nullptr, nullptr, "Count", count));
    EXPECT_FALSE(take->ReadUnmadeValue(nullptr, nullptr, "Aim", unused));
    EXPECT_FALSE(take->ReadUnmadeValue(nullptr, nullptr, "Missing", unused));
    EXPECT_FALSE(take->ReadUnmadeValue(nullptr, "Aim", "X", unused));
    EXPECT_FALSE(take->IsMade()) << "reading made nothing";
    EXPECT_EQ(weight, take->FindCurve(nullptr, nullptr, "Weight")->GetValue());
    EXPECT_EQ(count, take->FindCurve(nullptr, nullptr, "Count")->GetValue());
    EXPECT_EQ(7.0f, count);
}

}  // namespace
