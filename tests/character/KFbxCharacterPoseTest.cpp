// Tests of the character pose and its private scene.
#include "character/KFbxCharacterPose.h"

#include <gtest/gtest.h>

#include <memory>

#include "character/KFbxCharacter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"

namespace {

TEST(KFbxCharacterPoseTest, PrivateSceneHoldsOnePoseCharacter) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    const int index = scene->CreateCharacterPose("Stance");
    ASSERT_GE(index, 0);
    KFbxCharacterPose* pose = static_cast<KFbxCharacterPose*>(scene->GetCharacterPose(index));
    EXPECT_STREQ(pose->GetName(), "Pose::Stance");
    EXPECT_EQ(pose->GetType(), KFbxObject::kTypeCharacterPose);
    EXPECT_EQ(pose->GetPropertyHandler(), nullptr);
    // The pose's private scene is registered with the same manager, so one pose raises the count
    // from 1 to 2.
    EXPECT_EQ(manager->GetSceneCount(), 2);
    KFbxScene* poseScene = pose->GetCharacterPoseScene();
    ASSERT_NE(poseScene, nullptr);
    EXPECT_NE(poseScene, scene);

    // The second pass looks at the scene after Init has run again. It must find one character with
    // no links, so Init has to start the scene afresh and not add a second character.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(poseScene->GetCharacterCount(), 1);
        KFbxCharacter* character = static_cast<KFbxCharacter*>(poseScene->GetCharacter(0));
        EXPECT_STREQ(character->GetName(), "Constraint::PoseCharacter");
        EXPECT_EQ(character->GetInputType(), KFbxCharacter::kInputNone);
        for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
            EXPECT_EQ(character->GetCharacterLinkNode(id), nullptr);
        }
        EXPECT_TRUE(pose->Init());
    }
}

TEST(KFbxCharacterPoseTest, DestroyingThePoseReturnsItsSceneOnce) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    ASSERT_GE(scene->CreateCharacterPose("A"), 0);
    ASSERT_GE(scene->CreateCharacterPose("B"), 0);
    EXPECT_EQ(manager->GetSceneCount(), 3);
    // The count drops from 3 to 2 because pose A takes its private scene with it. Pose B moves up
    // to index 0, and its scene goes with Clear below, leaving just the outer scene.
    scene->DestroyCharacterPose(0);
    EXPECT_EQ(manager->GetSceneCount(), 2);
    EXPECT_EQ(scene->GetCharacterPoseCount(), 1);
    // A scene cleared or destroyed takes its poses' scenes with it.
    scene->Clear();
    EXPECT_EQ(manager->GetSceneCount(), 1);
    ASSERT_GE(scene->CreateCharacterPose("C"), 0);
    ASSERT_TRUE(manager->DestroyScene(scene, true));
    EXPECT_EQ(manager->GetSceneCount(), 0);
}

TEST(KFbxCharacterPoseTest, AManagerDeletedWithPosesFreesEveryScene) {
    // A raw pointer is used because the delete is itself the step under test. The pose scenes are
    // nested: the manager has the outer scene, the scene of A, and the scene of Inner, which lives
    // inside A's. Nothing can be checked afterwards, so the test is that teardown frees each of
    // them once and returns.
    KFbxManager* manager = KFbxManager::Create();
    KFbxScene* scene = manager->CreateScene();
    ASSERT_GE(scene->CreateCharacterPose("A"), 0);
    // A pose inside a pose's scene.
    KFbxCharacterPose* pose = static_cast<KFbxCharacterPose*>(scene->GetCharacterPose(0));
    ASSERT_GE(pose->GetCharacterPoseScene()->CreateCharacterPose("Inner"), 0);
    EXPECT_EQ(manager->GetSceneCount(), 3);
    delete manager;
}

}  // namespace
