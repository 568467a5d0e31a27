// A camera, a light and a camera switcher made and attached to one node with a second take
// while each allocation fails in turn: every run ends in a reported failure or in success,
// never a crash or a leak, and no attribute is handed out half-built.
#include "scene/KFbxCamera.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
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
    EXPECT_GT(allocations, 80u);
}

}  // namespace
