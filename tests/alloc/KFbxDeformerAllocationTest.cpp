// Skin and cluster deformers turned into the clusters of two meshes, with bind and rest poses,
// built and torn down while each allocation fails in turn: every run ends in a reported failure
// or in success, never a crash or a leak, and no cluster, geometry or pose list refers to an
// object that went away.
#include "scene/KFbxDeformer.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "scene/KFbxCluster.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "tests/support/FailingAllocation.h"

namespace {

KFbxMatrix Moved(double x) {
    KFbxMatrix m;
    m.SetRow(3, KFbxVector4(x, 0.0, 0.0, 1.0));
    return m;
}

TEST(KFbxDeformerAllocation, SkinnedMeshesWithPosesInAScene) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        if (!manager) {
            return;
        }
        KFbxScene* scene = manager->CreateScene();
        KFbxNode* bodies[] = {manager->CreateNode("Body"), manager->CreateNode("Head")};
        KFbxMesh* meshes[] = {manager->CreateMesh(), manager->CreateMesh()};
        KFbxNode* bone = manager->CreateNode("Bone");
        KFbxDeformer* skin = manager->CreateDeformer("Skin", "Skin");
        KFbxDeformer* arm = manager->CreateDeformer("Arm", "Cluster");
        KFbxPose* bind = manager->CreatePose("Bind", true);
        KFbxPose* rest = manager->CreatePose("Rest", false);
        if (!scene || !bodies[0] || !bodies[1] || !meshes[0] || !meshes[1] || !bone || !skin || !arm || !bind ||
            !rest) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            bodies[i]->SetNodeAttribute(meshes[i]);
            scene->GetRootNode()->AddChild(bodies[i]);
            bodies[i]->GetPropertyHandler()->ConnectSrc(skin->GetPropertyHandler());
        }
        skin->GetPropertyHandler()->ConnectSrc(arm->GetPropertyHandler());
        arm->GetPropertyHandler()->ConnectSrc(bone->GetPropertyHandler());
        static_cast<KFbxClusterProperties*>(arm->GetProperties())->m_srcModelReference.Add(
            bodies[0]->GetPropertyHandler());
        arm->SetControlPointIndicesCount(300);
        arm->AddControlPointIndex(1, 0.5);
        EXPECT_EQ(arm->GetControlPointIndicesCount() == 301, arm->GetControlPointWeights() != nullptr);
        scene->AddDeformer(skin);
        scene->AddDeformer(arm);
        scene->AddPose(bind);
        scene->AddPose(rest);
        bind->Add("Model::Bone", Moved(1.0));
        rest->Add("Model::Body", Moved(2.0));

        const int skins = scene->ConvertDeformersToClusters();
        EXPECT_TRUE(skins == -1 || skins == scene->GetSceneLists()->GetDeformerCount(KFbxDeformer::kSkin));
        for (KFbxMesh* mesh : meshes) {
            for (int c = 0; c < mesh->GetClusterCount(); ++c) {
                const KFbxCluster* cluster = mesh->GetCluster(c);
                EXPECT_EQ(cluster->GetGeometry(), mesh);
                EXPECT_TRUE(cluster->GetControlPointIndicesCount() == 0 ||
                            cluster->GetControlPointIndicesCount() == arm->GetControlPointIndicesCount());
            }
        }
        scene->DestroyAllDeformers();
        EXPECT_EQ(scene->GetSceneLists()->GetDeformerCount(0), 0);

        // A pose and a bone that go first leave nothing behind them.
        manager->DestroyPose(bind);
        EXPECT_LE(scene->GetPoseCount(), 1);
        manager->DestroyNode(bone);
        if (meshes[1]->GetClusterCount() > 0) {
            EXPECT_EQ(meshes[1]->GetCluster(0)->GetLink(), nullptr);
        }
        // Deleted with whatever is still listed.
    });
    // Curves and channel nodes come by slab chunks; default take nodes live in their objects.
    EXPECT_GT(allocations, 35u);
}

}  // namespace
