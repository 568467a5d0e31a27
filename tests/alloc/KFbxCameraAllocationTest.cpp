// A camera, a light and a camera switcher made and attached to one node with a second take
// while each allocation fails in turn: every run ends in a reported failure or in success,
// never a crash or a leak, and no attribute is handed out half-built. A scene's producer
// cameras: made when first reached, and under failing allocations too.
#include "scene/KFbxCamera.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/FailingAllocation.h"

namespace {

TEST(KFbxCameraAllocation, AttributesOnANodeWithTwoTakes) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        if (!manager) {
            return;
        }
        KFbxNode* node = manager->CreateNode("Camera");
        KFbxCamera* camera = manager->CreateCamera();
        KFbxLight* light = manager->CreateLight();
        KFbxCameraSwitcher* switcher = manager->CreateCameraSwitcher();
        if (camera) {
            ASSERT_EQ(camera->GetProperties()->GetPropertyCount(), KFbxCameraProperties::kPropertyCount);
        }
        if (light) {
            ASSERT_EQ(light->GetProperties()->GetPropertyCount(), KFbxLightProperties::kPropertyCount);
        }
        if (!node) {
            return;
        }
        node->AddTakeNode("Walk");
        node->SetNodeAttribute(camera);
        if (camera) {
            camera->SetDefaultFieldOfView(30.0);
            camera->SetFormat(5);
        }
        node->SetNodeAttribute(light);
        if (light) {
            light->SetDefaultIntensity(10.0);
        }
        node->SetNodeAttribute(switcher);
        if (switcher) {
            switcher->SetDefaultCameraIndex(2);
            switcher->AddCameraName("Camera");
        }
        // Deleted with whatever is still listed.
    });
    EXPECT_GT(allocations, 20u);  // curves and channel nodes come by slab chunks
}

TEST(KFbxCameraAllocation, ProducerCamerasAreMadeWithTheSceneAndReadingThemAllocatesNothing) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    ASSERT_NE(scene, nullptr);
    // The root, the camera switcher and the seven producers, with their attributes.
    EXPECT_EQ(manager->GetNodeCount(), 9);
    EXPECT_EQ(manager->GetNodeAttributeCount(), 8);
    KFbxGlobalCameraSettings& settings = scene->GetGlobalCameraSettings();
    const std::size_t at = testsupport::AllocationCount();
    KFbxCamera* top = settings.GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
        ASSERT_NE(settings.GetProducerNode(view), nullptr);
        EXPECT_EQ(settings.GetProducerNode(view)->GetCamera(), settings.GetProducerToRead(view));
    }
    for (int i = 0; i < manager->GetNodeCount(); ++i) {
        ASSERT_NE(manager->GetNode(i), nullptr);
    }
    for (int i = 0; i < manager->GetNodeAttributeCount(); ++i) {
        ASSERT_NE(manager->GetNodeAttribute(i), nullptr);
    }
    EXPECT_EQ(settings.GetCameraProducerTop(), top);
    EXPECT_EQ(testsupport::AllocationCount(), at);
    // A restore writes each producer's placed position without a push: its node's record of what
    // the unmade take owes is made the first time (the camera at its defaults kept nothing), and
    // kept, so that restoring again allocates nothing.
    settings.RestoreDefaultSettings();
    const std::size_t restored = testsupport::AllocationCount();
    EXPECT_LE(restored - at, static_cast<std::size_t>(KFbxGlobalCameraSettings::kViewCount));
    settings.RestoreDefaultSettings();
    EXPECT_EQ(testsupport::AllocationCount(), restored);
    EXPECT_EQ(manager->GetNodeCount(), 9);
    EXPECT_EQ(manager->GetNodeAttributeCount(), 8);
}

TEST(KFbxCameraAllocation, ProducerCamerasReachedThroughTheManager) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxScene* scene = manager ? manager->CreateScene() : nullptr;
        if (!scene) {
            return;
        }
        // A producer that memory did not let be made is not there: its index answers the next
        // object (none past the end).
        for (int i = 0; i < manager->GetNodeCount(); ++i) {
            ASSERT_TRUE(manager->GetNode(i) || i >= manager->GetNodeCount());
        }
        for (int i = 0; i < manager->GetNodeAttributeCount(); ++i) {
            ASSERT_TRUE(manager->GetNodeAttribute(i) || i >= manager->GetNodeAttributeCount());
        }
        KFbxGlobalCameraSettings& settings = scene->GetGlobalCameraSettings();
        for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
            KFbxNode* node = settings.GetProducerNode(view);
            if (node && node->GetNodeAttribute()) {
                EXPECT_EQ(node->GetCamera()->GetProperties()->GetPropertyCount(), KFbxCameraProperties::kPropertyCount);
            }
        }
        scene->Clear();
    });
    // A scene, its switcher and seven producers on their nodes.
    EXPECT_GT(allocations, 20u);
}

}  // namespace
