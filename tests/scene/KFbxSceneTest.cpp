// Tests of KFbxScene: a new scene, its takes and take information, clearing, the character
// factory, and a manager deleted with everything a scene makes.
#include "scene/KFbxScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCharacterFactory.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxThumbnail.h"
#include "tests/scene/SceneNodeFixture.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

// Makes scenes through a manager and checks what they hold, how takes, cameras, poses and
// deformers behave in them, and what remains after a clear or a destruction. The fixture gives
// each of its tests a fresh scene owned by the manager, so tests compare the scene's own counts
// with the manager's to tell an object that was only let go from one that was destroyed. Tests
// about the end of a scene or manager make their own manager. The character factory is global, so
// the test that installs one puts the former back.
class SceneTest : public scenetest::NodeFixture {
protected:
    // The base class must run first, since it provides the manager that makes the scene. A fatal
    // failure here keeps the test body from running with a null scene.
    void SetUp() override {
        NodeFixture::SetUp();
        m_scene = m_manager->CreateScene();
        ASSERT_NE(m_scene, nullptr);
    }
    // Owned by the manager and never deleted by a test.
    KFbxScene* m_scene = nullptr;
};

TEST_F(SceneTest, NewSceneHasRootHiddenSwitcherAndDefaultTake) {
    KFbxNode* root = m_scene->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Model::RootNode");
    EXPECT_EQ(root->GetChildCount(), 0);
    KFbxNode* switcher = m_scene->GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_STREQ(switcher->GetName(), "Model::Camera Switcher");
    EXPECT_FALSE(switcher->GetVisibility());
    EXPECT_EQ(switcher->GetShadingMode(), 1);
    // The switcher stands outside the hierarchy, which is why the root of a new scene has no
    // children.
    EXPECT_EQ(switcher->GetParent(), nullptr);
    EXPECT_NE(switcher->GetCameraSwitcher(), nullptr);
    EXPECT_EQ(m_scene->GetPoseCount(), 0);
    EXPECT_EQ(m_scene->GetSceneInfo(), nullptr);
    // No take is current yet, although a take named Default exists already.
    EXPECT_STREQ(m_scene->GetCurrentTakeName(), "");
    KArray<KString*> names;
    m_scene->FillTakeNameArray(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_STREQ(names[0]->Buffer(), "Default");
    // The array holds pointers to strings made for the caller, who has to delete them. The count
    // was asserted above, so this one is all there is.
    delete names[0];
}

TEST_F(SceneTest, ProducerCamerasSitAtTheirViews) {
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    EXPECT_STREQ(settings.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(settings.GetDefaultViewingMode(), 0);
    // One row per view. The columns are compared with the camera in the order written here.
    struct Row {
        KFbxCamera* m_camera;
        double m_position[3];
        double m_up[3];
        int m_projection;
        double m_near;
        double m_far;
    };
    // The top and bottom cameras sit on the y axis, where an up vector of (0, 1, 0) would run
    // along the line to the origin, so theirs points along negative z. The perspective camera
    // alone has projection 0 and its own near and far planes.
    const Row rows[] = {
        {settings.GetCameraProducerPerspective(), {0, 71.3, 287.5}, {0, 1, 0}, 0, 10, 4000},
        {settings.GetCameraProducerTop(), {0, 4000, 0}, {0, 0, -1}, 1, 1, 30000},
        {settings.GetCameraProducerBottom(), {0, -4000, 0}, {0, 0, -1}, 1, 1, 30000},
        {settings.GetCameraProducerFront(), {0, 0, 4000}, {0, 1, 0}, 1, 1, 30000},
        {settings.GetCameraProducerBack(), {0, 0, -4000}, {0, 1, 0}, 1, 1, 30000},
        {settings.GetCameraProducerRight(), {4000, 0, 0}, {0, 1, 0}, 1, 1, 30000},
        {settings.GetCameraProducerLeft(), {-4000, 0, 0}, {0, 1, 0}, 1, 1, 30000},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.m_camera, nullptr);
        const KFbxVector4 position = row.m_camera->GetPosition();
        const KFbxVector4 up = row.m_camera->GetUpVector();
        // Only x, y and z are compared; the fourth component is not part of what the table states.
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(position[i], row.m_position[i]);
            EXPECT_DOUBLE_EQ(up[i], row.m_up[i]);
        }
        EXPECT_EQ(row.m_camera->GetProjectionType(), row.m_projection);
        EXPECT_DOUBLE_EQ(row.m_camera->GetNearPlane(), row.m_near);
        EXPECT_DOUBLE_EQ(row.m_camera->GetFarPlane(), row.m_far);
        EXPECT_DOUBLE_EQ(row.m_camera->GetFocalLength(), 21.354493494969105);
        // The channel got its value at attachment; the property was set afterwards.
        EXPECT_DOUBLE_EQ(row.m_camera->GetDefaultFieldOfView(), 25.114999771118164);
        double fieldOfView = 0.0;
        row.m_camera->GetProperties()->m_fieldOfView->Get(fieldOfView);
        EXPECT_DOUBLE_EQ(fieldOfView, 40.0);
        // Not part of the scene's hierarchy.
        EXPECT_EQ(row.m_camera->GetNode()->GetParent(), nullptr);
    }
}

// Every value a producer camera shows: its properties', the defaults of its channels and its
// node's place, as text (a NaN reads alike).
std::string ProducerState(KFbxCamera* camera) {
    std::string state;
    auto add = [&state](double value) {
        // Enough for the longest result: sign, 17 digits, point and an exponent such as e-308 take
        // 24 characters, then come the blank and the end mark. Seventeen digits tell any two
        // different doubles apart.
        char text[32];
        std::snprintf(text, sizeof text, "%.17g ", value);
        state += text;
    };
    KObject* set = camera->GetProperties();
    // A camera without a property set adds nothing here, but the values further down are still
    // written.
    for (int i = 0; set && i < set->GetPropertyCount(); ++i) {
        KProperty* property = set->GetProperty(i);
        double values[16] = {};
        const int count = property ? property->GetValues(values, 16) : 0;
        // The name and colon go before the values, so equal numbers under different properties do
        // not read as the same state. A missing property shows as a question mark without values.
        state += std::string(property ? property->GetName() : "?") + ":";
        std::for_each(values, values + count, add);
    }
    for (double value : {camera->GetDefaultFieldOfView(), camera->GetDefaultFieldOfViewX(),
                         camera->GetDefaultFieldOfViewY(), camera->GetDefaultOpticalCenterX(),
                         camera->GetDefaultOpticalCenterY(), camera->GetDefaultRoll(), camera->GetTurnTable()}) {
        add(value);
    }
    const KFbxColor background = camera->GetDefaultBackgroundColor();
    for (double value : {background.m_red, background.m_green, background.m_blue}) {
        add(value);
    }
    const KFbxVector4 position = camera->GetPosition();
    const KFbxVector4 up = camera->GetUpVector();
    for (int i = 0; i < 4; ++i) {
        add(position[i]);
        add(up[i]);
    }
    return state;
}

// A new scene sets only what its views change over a new camera's defaults: each camera holds
// what a restore of every setting gives it.
TEST_F(SceneTest, NewProducerCamerasHoldWhatARestoreGives) {
    KFbxScene* restored = m_manager->CreateScene();
    ASSERT_NE(restored, nullptr);
    restored->GetGlobalCameraSettings().RestoreDefaultSettings();
    for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
        KFbxNode* made = m_scene->GetGlobalCameraSettings().GetProducerNode(view);
        KFbxNode* again = restored->GetGlobalCameraSettings().GetProducerNode(view);
        ASSERT_TRUE(made && again && made->GetCamera() && again->GetCamera());
        // Both states are compared as whole texts, so a failure prints them and the differing
        // value can be found by its property name.
        EXPECT_EQ(ProducerState(made->GetCamera()), ProducerState(again->GetCamera())) << made->GetName();
    }
}

// The producer cameras are made when first reached, but the manager's lists answer as if they
// had been made with the scene: each in its place after the scene's root and switcher, found by
// name, and a restore reaches the made ones only, the others getting their defaults when made.
TEST_F(SceneTest, ProducerCamerasHoldTheirPlacesInTheManagersLists) {
    KFbxScene* second = m_manager->CreateScene();
    KFbxScene* third = m_manager->CreateScene();
    ASSERT_TRUE(second && third);
    // Each of the three scenes counts for 9 nodes, a root, a switcher and seven views, and for 8
    // attributes, although no camera has been reached yet.
    ASSERT_EQ(m_manager->GetNodeCount(), 27);
    ASSERT_EQ(m_manager->GetNodeAttributeCount(), 24);
    // A scene ends with its places unreached; a long list keeps where each object lies.
    ASSERT_TRUE(m_manager->DestroyScene(third, true));
    for (int i = 0; i < 100; ++i) {
        Node("Filler");
    }
    // 27 nodes less the 9 of the third scene plus 100 fillers make 118. The fillers have no
    // attributes, so those fall from 24 to 16.
    ASSERT_EQ(m_manager->GetNodeCount(), 118);
    ASSERT_EQ(m_manager->GetNodeAttributeCount(), 16);
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    KFbxCamera* top = settings.GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    // Top is the one camera made so far in this scene. The changed value shows that the clear
    // below restores a camera that exists.
    top->SetNearPlane(50.0);
    m_scene->Clear();
    EXPECT_DOUBLE_EQ(top->GetNearPlane(), 1.0);
    // Both scenes left have a view of this name, and the one earlier in the manager's list must be
    // found. The look-up comes before the test has reached that camera in any other way.
    EXPECT_EQ(m_manager->FindNode("Producer Left"), settings.GetProducerNode(KFbxGlobalCameraSettings::kLeft));
    const char* const names[] = {"Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
                                 "Producer Back",        "Producer Right", "Producer Left"};
    // Nodes: root, switcher, the seven views; attributes: the switcher's, the seven cameras.
    for (KFbxScene* scene : {m_scene, second}) {
        // The second scene follows the 9 nodes and 8 attributes of the first. Its view 2, for
        // example, is node 9 + 2 + 2 = 13 and attribute 8 + 1 + 2 = 11.
        const int firstNode = scene == m_scene ? 0 : 9;
        const int firstAttribute = scene == m_scene ? 0 : 8;
        EXPECT_EQ(m_manager->GetNode(firstNode), scene->GetRootNode());
        EXPECT_EQ(m_manager->GetNode(firstNode + 1), scene->GetCameraSwitcher());
        for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
            KFbxNode* node = m_manager->GetNode(firstNode + 2 + view);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->GetNameWithoutPrefix(), KString(names[view]));
            EXPECT_EQ(node, scene->GetGlobalCameraSettings().GetProducerNode(view));
            EXPECT_EQ(m_manager->GetNodeAttribute(firstAttribute + 1 + view), node->GetNodeAttribute());
        }
    }
    // This camera was first reached after the clear and must have the same default as a restored
    // one.
    EXPECT_DOUBLE_EQ(settings.GetCameraProducerBottom()->GetNearPlane(), 1.0);
    // Found where the places left them.
    KFbxNode* left = second->GetGlobalCameraSettings().GetProducerNode(KFbxGlobalCameraSettings::kLeft);
    EXPECT_TRUE(m_manager->DestroyScene(second, true));
    EXPECT_EQ(m_manager->GetNodeCount(), 109);
    // The destroyed node's address is only compared and never followed. All 109 remaining places
    // are visited, since a place kept by mistake could lie anywhere.
    for (int i = 0; i < m_manager->GetNodeCount(); ++i) {
        EXPECT_NE(m_manager->GetNode(i), left);
    }
}

TEST_F(SceneTest, DefaultCameraAcceptsProducersSwitcherAndNodesUnderRoot) {
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    EXPECT_FALSE(settings.SetDefaultCamera(nullptr));
    EXPECT_EQ(settings.GetError().GetErrorCode(), KFbxGlobalCameraSettings::kNullParameter);
    // Camera names are matched with their case. A refused name must leave the former default
    // camera in force, as the check two statements on shows.
    EXPECT_FALSE(settings.SetDefaultCamera("producer top"));
    EXPECT_EQ(settings.GetError().GetErrorCode(), KFbxGlobalCameraSettings::kUnknownCameraName);
    EXPECT_STREQ(settings.GetDefaultCamera(), "Producer Perspective");
    EXPECT_TRUE(settings.SetDefaultCamera("Camera Switcher"));
    KFbxNode* parent = Node("Rig");
    KFbxNode* child = Node("Shot");
    ASSERT_TRUE(m_scene->GetRootNode()->AddChild(parent));
    ASSERT_TRUE(parent->AddChild(child));
    // Shot is a grandchild of the root, so the search has to go below the root's own children. The
    // name is given without its prefix.
    EXPECT_TRUE(settings.SetDefaultCamera("Shot"));
    EXPECT_STREQ(settings.GetDefaultCamera(), "Shot");
}

TEST_F(SceneTest, CopyProducerCameraByName) {
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    KFbxCamera* source = m_manager->CreateCamera();
    ASSERT_NE(source, nullptr);
    source->SetFocalLength(80.0);
    // An empty name and an unknown one change nothing. There is no answer to test, so the focal
    // length of a camera is read instead.
    settings.CopyProducerCamera(KString(""), source);
    settings.CopyProducerCamera(KString("Producer Nowhere"), source);
    EXPECT_DOUBLE_EQ(settings.GetCameraProducerBottom()->GetFocalLength(), 21.354493494969105);
    settings.CopyProducerCamera(KString("Producer Bottom"), source);
    EXPECT_DOUBLE_EQ(settings.GetCameraProducerBottom()->GetFocalLength(), 80.0);
    // Only the named camera takes the values; its neighbours keep theirs.
    EXPECT_DOUBLE_EQ(settings.GetCameraProducerTop()->GetFocalLength(), 21.354493494969105);
}

TEST_F(SceneTest, SetCurrentTakeAcrossNodesWithAndWithoutTheTake) {
    KFbxNode* a = Node("A");
    KFbxNode* b = Node("B");
    ASSERT_TRUE(m_scene->GetRootNode()->AddChild(a));
    ASSERT_TRUE(m_scene->GetRootNode()->AddChild(b));
    // Node a and the switcher get the take, while b and the root stay without it, so the first
    // switch below can succeed only in part.
    ASSERT_NE(a->AddTakeNode("Walk"), nullptr);
    ASSERT_NE(m_scene->GetCameraSwitcher()->AddTakeNode("Walk"), nullptr);

    // False does not mean that the switch was undone: the scene's current name is Walk, the nodes
    // that have the take use it, and b stays on Default.
    EXPECT_FALSE(m_scene->SetCurrentTake("Walk"));
    EXPECT_STREQ(m_scene->GetCurrentTakeName(), "Walk");
    EXPECT_EQ(m_scene->GetError().GetErrorCode(), KFbxScene::kTakeError);
    EXPECT_STREQ(m_scene->GetError().GetMessage(), "Not all nodes have a take node called Walk");
    EXPECT_STREQ(a->GetCurrentTakeNode()->GetName(), "Walk");
    EXPECT_STREQ(b->GetCurrentTakeNode()->GetName(), "Default");
    // The switcher is not below the root, so a walk of the hierarchy alone would miss it.
    EXPECT_STREQ(m_scene->GetCameraSwitcher()->GetCurrentTakeNode()->GetName(), "Walk");

    ASSERT_NE(b->AddTakeNode("Walk"), nullptr);
    // Now b and the root have the take too, so no node of the scene is left without it and the
    // same call answers true.
    ASSERT_NE(m_scene->GetRootNode()->AddTakeNode("Walk"), nullptr);
    EXPECT_TRUE(m_scene->SetCurrentTake("Walk"));
    EXPECT_STREQ(b->GetCurrentTakeNode()->GetName(), "Walk");

    KArray<KString*> names;
    m_scene->FillTakeNameArray(names);
    // Several nodes have the same takes, yet each name is listed once.
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[0]->Buffer(), "Default");
    EXPECT_STREQ(names[1]->Buffer(), "Walk");
    // Filling again deletes what the array held.
    m_scene->FillTakeNameArray(names);
    EXPECT_EQ(names.GetCount(), 2);
    for (int i = 0; i < names.GetCount(); ++i) {
        // The fill made new strings in place of the old ones, and the last set is the caller's to
        // delete. An array passed to the fill must therefore hold nothing but strings that may be
        // deleted.
        delete names[i];
    }
}

TEST_F(SceneTest, TakeInformationIsSetOnlyForAnimatedTakes) {
    KFbxTakeInfo info;
    info.m_name = "Run";
    info.m_description = "first";
    // No object has a take named Run yet, so the information is refused and nothing is stored.
    EXPECT_FALSE(m_scene->SetTakeInfo(info));
    EXPECT_EQ(m_scene->GetTakeInfoCount(), 0);
    ASSERT_NE(m_scene->GetRootNode()->AddTakeNode("Run"), nullptr);
    EXPECT_TRUE(m_scene->SetTakeInfo(info));
    info.m_description = "second";
    // The same name again replaces the entry in place of adding one: the count stays 1 and the
    // description becomes the second.
    EXPECT_TRUE(m_scene->SetTakeInfo(info));
    ASSERT_EQ(m_scene->GetTakeInfoCount(), 1);
    EXPECT_STREQ(m_scene->GetTakeInfo("Run")->m_description.Buffer(), "second");
    EXPECT_EQ(m_scene->GetTakeInfo("Walk"), nullptr);
    EXPECT_EQ(m_scene->GetTakeInfo(nullptr), nullptr);
    // A reader appends what a file lists, whatever the objects animate.
    KFbxTakeInfo other;
    other.m_name = "Unanimated";
    KFbxThumbnail* thumbnail = m_manager->CreateThumbnail();
    other.SetThumbnail(thumbnail);
    EXPECT_TRUE(m_scene->AddTakeInfo(other));
    EXPECT_EQ(m_scene->GetTakeInfoCount(), 2);
    // Appended entries keep their order, so this one follows Run at index 1. It refers to the same
    // thumbnail and not to a copy.
    EXPECT_EQ(m_scene->GetTakeInfoByIndex(1)->GetThumbnail(), thumbnail);
}

TEST_F(SceneTest, CameraSwitcherCannotBeRemoved) {
    KFbxNode* old = m_scene->GetCameraSwitcher();
    EXPECT_FALSE(m_scene->SetCameraSwitcher(nullptr));
    EXPECT_EQ(m_scene->GetCameraSwitcher(), old);
    // Setting the switcher that is already there must succeed without destroying it, though
    // replacing a switcher destroys the former one.
    EXPECT_TRUE(m_scene->SetCameraSwitcher(old));
    // Counted before the replacement is made. Its creation adds one node and the former switcher's
    // destruction takes one away, so the count must come out the same; the old pointer may not be
    // used after that.
    const int nodes = m_manager->GetNodeCount();
    KFbxNode* replacement = Node("Switcher 2");
    EXPECT_TRUE(m_scene->SetCameraSwitcher(replacement));
    EXPECT_EQ(m_scene->GetCameraSwitcher(), replacement);
    // The old one went with its switcher.
    EXPECT_EQ(m_manager->GetNodeCount(), nodes);
}

TEST_F(SceneTest, GenericNodesJoinLeaveAndGoWithClear) {
    KFbxGenericNode* generic = m_manager->CreateGenericNode("Settings");
    ASSERT_NE(generic, nullptr);
    EXPECT_FALSE(m_scene->AddGenericNode(nullptr));
    EXPECT_FALSE(m_scene->RemoveGenericNode(nullptr));
    EXPECT_TRUE(m_scene->AddGenericNode(generic));
    EXPECT_EQ(m_scene->GetGenericNodeCount(), 1);
    EXPECT_EQ(m_scene->GetGenericNode(0), generic);
    EXPECT_EQ(m_scene->GetGenericNode(1), nullptr);
    EXPECT_TRUE(m_scene->RemoveGenericNode(generic));
    EXPECT_EQ(m_scene->GetGenericNodeCount(), 0);
    // Listed again, so that the clear below has a generic node to deal with. The statements that
    // follow change each setting that the clear must put back.
    EXPECT_TRUE(m_scene->AddGenericNode(generic));

    KFbxNode* child = Node("Child");
    ASSERT_TRUE(m_scene->GetRootNode()->AddChild(child));
    ASSERT_NE(m_scene->GetRootNode()->AddTakeNode("Extra"), nullptr);
    KFbxSceneInfo* info = m_manager->CreateSceneInfo();
    m_scene->SetSceneInfo(info);
    m_scene->GetGlobalLightSettings().SetFogEnable(true);
    m_scene->GetGlobalTimeSettings().SetTimeMode(3);
    // The call is made for its effect on the current take name. The child has no take named Extra,
    // so the answer may be false and is not tested.
    ASSERT_TRUE(m_scene->SetCurrentTake("Extra") || true);
    KFbxTakeInfo take;
    take.m_name = "Extra";
    ASSERT_TRUE(m_scene->SetTakeInfo(take));

    // The root stays but loses its children and every take except one. The generic node and the
    // scene information are destroyed in the manager as well, so the pointers held by this test
    // are dead from here on.
    m_scene->Clear();
    EXPECT_EQ(m_scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(m_scene->GetRootNode()->GetTakeNodeCount(), 1);
    EXPECT_EQ(m_scene->GetGenericNodeCount(), 0);
    EXPECT_EQ(m_manager->GetGenericNodeCount(), 0);
    EXPECT_EQ(m_scene->GetSceneInfo(), nullptr);
    EXPECT_EQ(m_manager->GetSceneInfoCount(), 0);
    EXPECT_FALSE(m_scene->GetGlobalLightSettings().GetFogEnable());
    // Back from 3, set above, to the value a cleared scene has.
    EXPECT_EQ(m_scene->GetGlobalTimeSettings().GetTimeMode(), 6);
    EXPECT_STREQ(m_scene->GetCurrentTakeName(), "");
    EXPECT_EQ(m_scene->GetTakeInfoCount(), 0);
    EXPECT_STREQ(m_scene->GetCameraSwitcher()->GetName(), "Model::Camera Switcher");
}

TEST_F(SceneTest, GenericNodeDestroyedInsideSceneLeavesItsLists) {
    KFbxGenericNode* generic = m_manager->CreateGenericNode("Settings");
    ASSERT_TRUE(m_scene->AddGenericNode(generic));
    // A second add of the same object, so the destruction below has to remove an entry that is in
    // use twice.
    ASSERT_TRUE(m_scene->AddGenericNode(generic));
    EXPECT_TRUE(m_manager->DestroyGenericNode(generic));
    EXPECT_EQ(m_scene->GetGenericNodeCount(), 0);
    // A call across the scene must still work once the node is gone.
    EXPECT_TRUE(m_scene->SetCurrentTake("Default"));
}

TEST_F(SceneTest, PosesAreHeldOnce) {
    KFbxPose* pose = m_manager->CreatePose("Bind", true);
    EXPECT_FALSE(m_scene->AddPose(nullptr));
    EXPECT_TRUE(m_scene->AddPose(pose));
    // Poses have no use count: a second add is refused, where a generic node would be accepted
    // again.
    EXPECT_FALSE(m_scene->AddPose(pose));
    EXPECT_EQ(m_scene->GetPoseCount(), 1);
    EXPECT_EQ(m_scene->GetPose(0), pose);
    EXPECT_EQ(m_scene->GetPose(1), nullptr);
}

TEST_F(SceneTest, ManyPosesKeepTheirOrderAsTheyComeAndGo) {
    // More than a short list holds: added twice, removed from the front, the middle and the
    // end, destroyed by the manager, added again, every index as a plain list gives it.
    std::vector<KFbxPose*> model;
    for (int i = 0; i < 100; ++i) {
        // Bind and rest poses alternate, so the order is tested across both kinds.
        model.push_back(m_manager->CreatePose(("p" + std::to_string(i)).c_str(), i % 2 == 0));
        ASSERT_TRUE(m_scene->AddPose(model.back()));
    }
    // The model is captured by reference, so each call compares the scene with the list as it
    // stands then. Both indexes just outside the range must give null. A fatal failure leaves only
    // this function, not the whole test.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(static_cast<int>(model.size()), m_scene->GetPoseCount());
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(model[i], m_scene->GetPose(static_cast<int>(i))) << i;
        }
        EXPECT_EQ(nullptr, m_scene->GetPose(static_cast<int>(model.size())));
        EXPECT_EQ(nullptr, m_scene->GetPose(-1));
    };
    EXPECT_FALSE(m_scene->AddPose(model[0]));
    EXPECT_FALSE(m_scene->AddPose(model[99]));
    check("added");
    // The pointers are taken before anything is removed, because the places in the model shift
    // with each removal.
    KFbxPose* first = model[0];
    KFbxPose* middle = model[50];
    KFbxPose* last = model[99];
    for (KFbxPose* pose : {first, middle, last}) {
        EXPECT_TRUE(m_scene->RemovePose(pose));
        EXPECT_FALSE(m_scene->RemovePose(pose));
        model.erase(std::find(model.begin(), model.end(), pose));
    }
    check("removed from the front, the middle and the end");
    ASSERT_TRUE(m_scene->AddPose(middle));
    model.push_back(middle);
    EXPECT_FALSE(m_scene->AddPose(middle));
    check("one added again, at the end");
    // With p0, p50 and p99 taken out and p50 put at the end, place 10 holds p11. The manager
    // destroys it, and the scene must let it go without being told.
    ASSERT_TRUE(m_manager->DestroyPose(model[10]));
    model.erase(model.begin() + 10);
    ASSERT_TRUE(m_manager->DestroyPose(model[0]));
    model.erase(model.begin());
    check("destroyed by the manager");
    // Clearing a scene lets its poses go without destroying them, so the manager's count must be
    // the same afterwards.
    const int held = m_manager->GetPoseCount();
    m_scene->Clear();
    model.clear();
    check("cleared");
    EXPECT_EQ(held, m_manager->GetPoseCount());
    // This pose was removed from the scene but never destroyed, so it can join again, now as the
    // only one.
    ASSERT_TRUE(m_scene->AddPose(first));
    model.push_back(first);
    check("added after the clear");
}

// Stand-ins for the character layer's classes, made through its factory.
class TestCharacter : public scenetest::TestContainer {
public:
    TestCharacter(KFbxManager* manager, const char* name) : TestContainer(manager, name, KFbxObject::kTypeCharacter) {}
};

// Serves two places of the factory, characters and control set plugs, so both kinds are made as
// the same class here. The object is new and the test never deletes it.
KFbxTakeNodeContainer* NewCharacter(KFbxManager* manager, const char* name) {
    return new TestCharacter(manager, name);
}

KFbxObject* NewCharacterPose(KFbxManager* manager, const char* name) {
    return new scenetest::TestObject(manager, name, KFbxObject::kTypeCharacterPose);
}

TEST_F(SceneTest, CharactersComeFromTheInstalledFactory) {
    // Without a factory nothing can be made, and -1 stands for that in place of an index.
    EXPECT_EQ(m_scene->CreateCharacter("Hero"), -1);
    EXPECT_EQ(m_scene->CreateControlSetPlug("Hero"), -1);
    EXPECT_EQ(m_scene->CreateCharacterPose("Hero"), -1);
    const detail::CharacterFactory factory{&NewCharacter, &NewCharacter, &NewCharacterPose};
    // The scene reaches the factory through this address, and the object lives on the stack. The
    // former factory is kept so that it can be put back before the object goes.
    const detail::CharacterFactory* previous = detail::SetCharacterFactory(&factory);
    EXPECT_EQ(m_scene->CreateCharacter("Hero"), 0);
    // The answer is the index of the new character. A prefix in the given name is replaced, so
    // Model::Villain becomes Constraint::Villain.
    EXPECT_EQ(m_scene->CreateCharacter("Model::Villain"), 1);
    EXPECT_EQ(m_scene->GetCharacterCount(), 2);
    EXPECT_STREQ(m_scene->GetCharacter(1)->GetName(), "Constraint::Villain");
    EXPECT_EQ(m_scene->GetCharacter(2), nullptr);
    // Control set plugs are numbered on their own, starting at 0 although two characters exist.
    EXPECT_EQ(m_scene->CreateControlSetPlug("Rig"), 0);
    EXPECT_STREQ(m_scene->GetControlSetPlug(0)->GetName(), "ControlSetPlug::Rig");
    EXPECT_EQ(m_scene->CreateCharacterPose("Stance"), 0);
    EXPECT_STREQ(m_scene->GetCharacterPose(0)->GetName(), "Pose::Stance");
    // An index out of range is ignored. Only the next call removes the single pose.
    m_scene->DestroyCharacterPose(3);
    m_scene->DestroyCharacterPose(0);
    EXPECT_EQ(m_scene->GetCharacterPoseCount(), 0);
    // The checks since the installation do not end the test when they fail, so this line is
    // reached and later tests do not find a factory that is gone.
    detail::SetCharacterFactory(previous);
}

TEST(SceneManagerTest, DestroySceneKeepsOrDestroysTheHierarchy) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* kept = manager->CreateScene();
    KFbxScene* gone = manager->CreateScene();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    KFbxNode* keptRoot = kept->GetRootNode();
    ASSERT_TRUE(gone->GetRootNode()->AddChild(manager->CreateNode("Child")));
    // 9 nodes for the first scene and 10 for the second, which has a child, make 19.
    const int nodes = manager->GetNodeCount();
    EXPECT_TRUE(manager->DestroyScene(kept, false));
    // The switcher node and the seven producer nodes went; the root stayed.
    EXPECT_EQ(manager->GetNodeCount(), nodes - 8);
    EXPECT_NE(manager->FindNode("RootNode"), nullptr);
    EXPECT_TRUE(manager->DestroyScene(gone, true));
    // The second scene takes its root, child, switcher and seven views along, so 11 becomes 1, the
    // root that was kept.
    EXPECT_EQ(manager->GetNodeCount(), nodes - 8 - 10);
    // The scene is gone already, so the manager must refuse the pointer by looking for its address
    // and not by following it.
    EXPECT_FALSE(manager->DestroyScene(gone, true));
    // A kept root no longer belongs to a scene but is still the manager's, so it can be destroyed
    // by itself.
    EXPECT_TRUE(manager->DestroyNode(keptRoot));
}

TEST(SceneManagerTest, ManagerDeletedWithEverythingAScenesMakes) {
    // A plain pointer, because the deletion at the end is the step being tested. Until then
    // objects are made both attached to the scene and loose, so that each way of being owned takes
    // part.
    KFbxManager* manager = KFbxManager::Create();
    ASSERT_NE(manager, nullptr);
    KFbxScene* scene = manager->CreateScene();
    ASSERT_NE(scene, nullptr);
    KFbxNode* cameraNode = manager->CreateNode("Camera");
    KFbxNode* lightNode = manager->CreateNode("Light");
    cameraNode->SetNodeAttribute(manager->CreateCamera());
    lightNode->SetNodeAttribute(manager->CreateLight());
    ASSERT_TRUE(scene->GetRootNode()->AddChild(cameraNode));
    ASSERT_TRUE(scene->GetRootNode()->AddChild(lightNode));
    manager->CreateCamera();
    manager->CreateLight();
    manager->CreateCameraSwitcher();
    KFbxGenericNode* generic = manager->CreateGenericNode("Generic");
    // Now the scene lists an object that the manager holds too, and the deletion must destroy it
    // once.
    scene->AddGenericNode(generic);
    manager->CreateGenericNode("Loose");
    KFbxSceneInfo* info = manager->CreateSceneInfo();
    KFbxThumbnail* thumbnail = manager->CreateThumbnail();
    thumbnail->SetSize(KFbxThumbnail::k64x64);
    // The thumbnail is reached through the scene information and through the manager, which is
    // again two ways to one object.
    info->SetSceneThumbnail(thumbnail);
    scene->SetSceneInfo(info);
    manager->CreateSceneInfo();
    manager->CreateThumbnail();
    scene->GetGlobalTimeSettings().AddTimeMarker(KFbxTimeMarker());
    scene->GetGlobalLightSettings().AddShadowPlane(KFbxShadowPlane());
    manager->CreateScene();
    // Leaks or dangling pointers show under the sanitizers.
    delete manager;
}

TEST(SceneManagerTest, FindGenericNodeByFullName) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxGenericNode* generic = manager->CreateGenericNode("Settings");
    ASSERT_NE(generic, nullptr);
    // A generic node cannot be made without a name, so no object results.
    EXPECT_EQ(manager->CreateGenericNode(nullptr), nullptr);
    EXPECT_EQ(manager->FindGenericNode("Settings"), generic);
    EXPECT_EQ(manager->FindGenericNode("settings"), nullptr);
    EXPECT_EQ(manager->GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
    EXPECT_TRUE(manager->DestroyGenericNode(generic));
    // The second call passes a pointer whose object is gone and must answer false from the
    // manager's list alone.
    EXPECT_FALSE(manager->DestroyGenericNode(generic));
}

}  // namespace

namespace {

// A skin of two cluster deformers over two mesh nodes (and a camera node, which gets nothing),
// as a read file connects them: the skin's set feeds the nodes' sets, the cluster deformers'
// sets feed the skin's, each bone's set feeds its cluster deformer's.
TEST_F(SceneTest, ASkinOverTwoMeshesGivesEachMeshItsClusters) {
    KFbxNode* bodies[] = {Node("Body"), Node("Head"), Node("Eye")};
    KFbxMesh* meshes[] = {m_manager->CreateMesh(), m_manager->CreateMesh()};
    ASSERT_TRUE(meshes[0] && meshes[1]);
    bodies[0]->SetNodeAttribute(meshes[0]);
    bodies[1]->SetNodeAttribute(meshes[1]);
    bodies[2]->SetNodeAttribute(m_manager->CreateCamera());
    KFbxDeformer* skin = m_manager->CreateDeformer("Skin", "Skin");
    KFbxDeformer* arm = m_manager->CreateDeformer("Arm", "Cluster");
    // The type name is given in small letters and must still make a cluster deformer.
    KFbxDeformer* leg = m_manager->CreateDeformer("Leg", "cluster");
    KFbxDeformer* stray = m_manager->CreateDeformer("Stray", "Cluster");  // on no skin
    KFbxNode* armBone = Node("ArmBone");
    KFbxNode* legBone = Node("LegBone");
    KFbxNode* reference = Node("Reference");
    ASSERT_TRUE(skin && arm && leg && stray);
    for (KFbxNode* body : bodies) {
        // The body is the receiving end and the skin the source. One skin feeds all three bodies,
        // so the conversion has to go from the skin to every node it feeds.
        ASSERT_TRUE(body->GetPropertyHandler()->ConnectSrc(skin->GetPropertyHandler()));
    }
    for (KFbxDeformer* cluster : {arm, leg}) {
        ASSERT_TRUE(skin->GetPropertyHandler()->ConnectSrc(cluster->GetPropertyHandler()));
        // The clusters are listed before their skin, so the conversion may not rely on meeting the
        // skin first.
        ASSERT_TRUE(m_scene->AddDeformer(cluster));
    }
    ASSERT_TRUE(arm->GetPropertyHandler()->ConnectSrc(armBone->GetPropertyHandler()));
    ASSERT_TRUE(leg->GetPropertyHandler()->ConnectSrc(legBone->GetPropertyHandler()));
    // Only leg gets a reference model. That is why the associated model is null for the first
    // cluster and set for the second.
    ASSERT_TRUE(static_cast<KFbxClusterProperties*>(leg->GetProperties())
                    ->m_srcModelReference.Add(reference->GetPropertyHandler()));
    ASSERT_TRUE(leg->AddControlPointIndex(3, 0.5));
    leg->SetLinkMode(KFbxCluster::kNormalize);
    ASSERT_TRUE(m_scene->AddDeformer(skin));
    // A second use of the same skin. It must not make the meshes receive their clusters twice.
    ASSERT_TRUE(m_scene->AddDeformer(skin));
    ASSERT_TRUE(m_scene->AddDeformer(stray));

    EXPECT_EQ(m_scene->ConvertDeformersToClusters(), 1);
    // Two meshes times two cluster deformers make 4. The camera node and the stray deformer add
    // none.
    EXPECT_EQ(m_manager->GetClusterCount(), 4);
    for (KFbxMesh* mesh : meshes) {
        ASSERT_EQ(mesh->GetClusterCount(), 2);
        // The clusters stand in the order in which their deformers were connected to the skin:
        // arm, then leg.
        KFbxCluster* first = mesh->GetCluster(0);
        KFbxCluster* second = mesh->GetCluster(1);
        EXPECT_EQ(first->GetLink(), armBone);
        EXPECT_EQ(first->GetAssociateModel(), nullptr);
        EXPECT_EQ(second->GetLink(), legBone);
        EXPECT_EQ(second->GetAssociateModel(), reference);
        EXPECT_EQ(second->GetLinkMode(), KFbxCluster::kNormalize);
        ASSERT_EQ(second->GetControlPointIndicesCount(), 1);
        EXPECT_EQ(second->GetControlPointIndices()[0], 3);
        EXPECT_EQ(first->GetGeometry(), mesh);
    }
    // Each mesh has clusters of its own. A shared one could not name its mesh as its geometry, nor
    // go with one mesh while the other lives.
    EXPECT_NE(meshes[0]->GetCluster(0), meshes[1]->GetCluster(0));

    m_scene->DestroyAllDeformers();
    EXPECT_EQ(m_scene->GetSceneLists()->GetDeformerCount(0), 0);
    // The stray deformer goes as well, since being listed in the scene is enough and no skin is
    // needed.
    EXPECT_EQ(m_manager->GetDeformerCount(), 0);
    // The clusters hold what they need without the deformers.
    EXPECT_EQ(meshes[1]->GetCluster(1)->GetLink(), legBone);

    // A destroyed mesh takes its clusters with it.
    ASSERT_TRUE(m_manager->DestroyNode(bodies[0], true));
    EXPECT_EQ(m_manager->GetClusterCount(), 2);
}

// Clusters and skins in turns, one listed twice and one of another manager's: every cluster goes
// first, then the rest, each once; the other manager's leaves the lists and lives on with its
// manager.
TEST_F(SceneTest, DestroyAllDeformersDestroysEveryListedOneOnce) {
    std::unique_ptr<KFbxManager> other(KFbxManager::Create());
    KFbxDeformer* foreign = other->CreateDeformer("Foreign", "Cluster");
    ASSERT_NE(nullptr, foreign);
    std::vector<KFbxDeformer*> deformers;
    for (int i = 0; i < 300; ++i) {
        // Even numbers are clusters and odd ones skins, 150 of each, so destroying the clusters
        // first means taking entries from all over the list.
        deformers.push_back(m_manager->CreateDeformer(("D" + std::to_string(i)).c_str(), i % 2 ? "Skin" : "Cluster"));
        ASSERT_TRUE(m_scene->AddDeformer(deformers.back()));
        // Number 150 is a cluster. It is listed twice, with the foreign deformer between number
        // 150's first and second add, in the middle of the list.
        if (i == 150) {
            ASSERT_TRUE(m_scene->AddDeformer(foreign));
            ASSERT_TRUE(m_scene->AddDeformer(deformers.back()));
        }
    }
    // Known to the manager but not listed in the scene, so it must be the one deformer left
    // afterwards.
    KFbxDeformer* unlisted = m_manager->CreateDeformer("Unlisted", "Skin");
    // 150 clusters of this manager and the foreign one. The second add of number 150 raises a use
    // count and not this number.
    ASSERT_EQ(m_scene->GetSceneLists()->GetDeformerCount(2), 151);

    m_scene->DestroyAllDeformers();
    EXPECT_EQ(m_scene->GetSceneLists()->GetDeformerCount(0), 0);
    ASSERT_EQ(m_manager->GetDeformerCount(), 1);
    EXPECT_EQ(m_manager->GetDeformer(0), unlisted);
    // The foreign deformer is still listed by its own manager, which alone may destroy it.
    ASSERT_EQ(other->GetDeformerCount(), 1);
    EXPECT_EQ(other->GetDeformer(0), foreign);
}

}  // namespace
