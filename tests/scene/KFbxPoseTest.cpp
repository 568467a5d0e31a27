// Tests of KFbxPose: the add rules within a pose and across the bind poses of a manager's
// scenes, out-of-range answers, names and types.
#include "scene/KFbxPose.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/KFbxScene.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using PoseTest = scenetest::NodeFixture;

KFbxMatrix Moved(double x) {
    KFbxMatrix m;
    m.SetRow(3, KFbxVector4(x, 0.0, 0.0, 1.0));
    return m;
}

TEST_F(PoseTest, ANodeIsRecordedOnceWithinTheTolerance) {
    KFbxPose* pose = m_manager->CreatePose("Bind", true);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->Add("Model::Arm", Moved(1.0), false), 0);
    EXPECT_EQ(pose->Add("Model::Arm", Moved(1.0), true), 0);
    EXPECT_FALSE(pose->IsLocalMatrix(0));
    EXPECT_EQ(pose->Add("Model::Arm", Moved(1.0 + 2e-6)), -1);
    EXPECT_EQ(pose->Add("Model::Arm", Moved(1.0 + 5e-7)), 0);
    // Names are compared byte for byte.
    EXPECT_EQ(pose->Add("Model::ARM", Moved(3.0), true), 1);
    EXPECT_EQ(pose->Add(nullptr, Moved(3.0)), -1);
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_STREQ(pose->GetItemName(1), "Model::ARM");
    EXPECT_TRUE(pose->IsLocalMatrix(1));
    EXPECT_TRUE(pose->GetItemMatrix(1) == Moved(3.0));
}

TEST_F(PoseTest, BindPosesOfEveryScenesOfTheManagerAgree) {
    KFbxScene* first = m_manager->CreateScene();
    KFbxScene* second = m_manager->CreateScene();
    KFbxPose* held = m_manager->CreatePose("Held", true);
    ASSERT_TRUE(first && second && held);
    ASSERT_TRUE(first->AddPose(held));
    ASSERT_EQ(held->Add("Model::Arm", Moved(1.0)), 0);

    std::unique_ptr<KFbxManager> otherManager(KFbxManager::Create());
    KFbxScene* otherScene = otherManager->CreateScene();
    KFbxPose* stranger = otherManager->CreatePose("Stranger", true);
    ASSERT_TRUE(otherScene->AddPose(stranger));
    ASSERT_EQ(stranger->Add("Model::Arm", Moved(2.0)), 0);

    struct Case {
        const char* m_name;
        KFbxPose* m_pose;
        KFbxScene* m_scene;  // where the pose is held, null for none
        int m_expected;
    };
    const Case cases[] = {
        {"bind pose of the same scene", m_manager->CreatePose("A", true), first, -1},
        {"bind pose of another scene", m_manager->CreatePose("B", true), second, -1},
        {"bind pose of no scene", m_manager->CreatePose("C", true), nullptr, -1},
        {"rest pose of the same scene", m_manager->CreatePose("D", false), first, 0},
        {"bind pose of another manager", otherManager->CreatePose("E", true), otherScene, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        ASSERT_NE(c.m_pose, nullptr);
        if (c.m_scene) {
            ASSERT_TRUE(c.m_scene->AddPose(c.m_pose));
        }
        EXPECT_EQ(c.m_pose->Add("Model::Arm", Moved(2.0)), c.m_expected);
        // Within 1e-6 of the held matrix is the held matrix; those that took 2.0 refuse it.
        EXPECT_EQ(c.m_pose->Add("Model::Arm", Moved(1.0 + 5e-7)), c.m_expected == -1 ? 0 : -1);
    }
    // A destroyed pose leaves its scene and is consulted no more; A, B and C now agree on 1.0
    // among themselves.
    ASSERT_TRUE(m_manager->DestroyPose(held));
    EXPECT_EQ(first->GetPoseCount(), 2);
    EXPECT_EQ(m_manager->CreatePose("F", true)->Add("Model::Arm", Moved(3.0)), -1);
    EXPECT_EQ(cases[0].m_pose->Add("Model::Arm", Moved(1.0)), 0);
}

TEST_F(PoseTest, EntriesAddedAsReadSkipTheRuleWhichStillGuardsProgramAdds) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxPose* first = m_manager->CreatePose("First", true);
    KFbxPose* second = m_manager->CreatePose("Second", true);
    ASSERT_TRUE(scene && first && second && scene->AddPose(first) && scene->AddPose(second));
    ASSERT_EQ(first->Add("Model::Arm", Moved(1.0)), 0);

    // What Add refuses, a file's entries keep: a node another bind pose holds otherwise, the
    // same node twice in one pose (with its own matrix and flag each time).
    EXPECT_EQ(second->AddAsRead("Model::Arm", Moved(2.0), false), 0);
    EXPECT_EQ(second->AddAsRead("Model::Arm", Moved(3.0), true), 1);
    EXPECT_EQ(second->AddAsRead("Model::Arm", Moved(2.0), false), 2);
    EXPECT_EQ(second->AddAsRead(nullptr, Moved(2.0), false), -1);
    ASSERT_EQ(second->GetCount(), 3);
    EXPECT_TRUE(second->GetItemMatrix(1) == Moved(3.0));
    EXPECT_TRUE(second->IsLocalMatrix(1));
    EXPECT_FALSE(second->IsLocalMatrix(2));

    // A program's Add still answers to every bind pose, those entries included.
    EXPECT_EQ(first->Add("Model::Arm", Moved(1.0)), -1);
    EXPECT_EQ(second->Add("Model::Arm", Moved(2.0)), -1);
    EXPECT_EQ(m_manager->CreatePose("Third", true)->Add("Model::Arm", Moved(2.0)), -1);
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(second->GetCount(), 3);
}

TEST_F(PoseTest, OutOfRangeAnswersAndNames) {
    KFbxPose* rest = m_manager->CreatePose("Pose::Rest", false);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest->GetName(), "Pose::Rest");
    EXPECT_STREQ(rest->GetTypeName().Buffer(), "RestPose");
    EXPECT_TRUE(rest->IsRestPose());
    EXPECT_FALSE(rest->IsBindPose());
    EXPECT_EQ(rest->GetType(), KFbxObject::kTypePose);
    EXPECT_EQ(rest->GetTypeFlags().GetCount(), 0);
    EXPECT_EQ(rest->GetTakeNodeCount(), 0);
    EXPECT_STREQ(m_manager->CreatePose("Bind", true)->GetTypeName().Buffer(), "BindPose");

    ASSERT_EQ(rest->Add("Model::Arm", Moved(4.0)), 0);
    for (int index : {-1, 1}) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(rest->GetItemName(index), "");
        EXPECT_FALSE(rest->IsLocalMatrix(index));
        // The identity by value: what one caller does with it reaches no other.
        KFbxMatrix matrix = rest->GetItemMatrix(index);
        EXPECT_TRUE(matrix == KFbxMatrix());
        matrix[0][0] = 9.0;
        EXPECT_TRUE(rest->GetItemMatrix(index) == KFbxMatrix());
    }

    EXPECT_EQ(m_manager->FindPose("Pose::Rest"), rest);
    EXPECT_EQ(m_manager->FindPose("Rest"), nullptr);
    EXPECT_EQ(m_manager->GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
    EXPECT_EQ(m_manager->CreatePose(nullptr, true)->GetName(), std::string("Pose::Name"));
}

}  // namespace
