// Imports of the generated files of deformers and poses that share one end: each many-to-one shape reads into the clusters and poses it writes, in its order, and leaves no deformer behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/KFbxImporter.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "tests/support/GeneratedDeformers.h"
#include "tests/support/GeneratedFbx.h"

namespace {

using testsupport::GeneratedDeformerName;
using testsupport::GeneratedDeformerOptions;

// More than a short list holds, so that the shared end's lists are long ones.
constexpr int kCount = 70;

class GeneratedDeformersTest : public ::testing::Test {
protected:
    KFbxScene* Import(GeneratedDeformerOptions::Shape shape) {
        GeneratedDeformerOptions options;
        options.m_shape = shape;
        options.m_count = kCount;
        m_file = std::make_unique<testsupport::GeneratedFbxFile>(testsupport::GeneratedDeformerText(options));
        KFbxScene* scene = m_manager->CreateScene();
        KFbxImporter* importer = m_manager->CreateImporter();
        EXPECT_TRUE(importer->Initialize(m_file->Path().c_str()));
        EXPECT_TRUE(importer->Import(scene));
        return scene;
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    std::unique_ptr<testsupport::GeneratedFbxFile> m_file;
};

TEST_F(GeneratedDeformersTest, EachShapeReadsIntoWhatItWrites) {
    for (const auto shape : {GeneratedDeformerOptions::kClustersOnOneBone, GeneratedDeformerOptions::kSkinsOnOneMesh}) {
        SCOPED_TRACE(shape);
        KFbxScene* scene = Import(shape);
        KFbxNode* mesh = scene->GetRootNode()->FindChild("Model::Mesh");
        KFbxNode* bone = scene->GetRootNode()->FindChild("Model::Bone");
        ASSERT_TRUE(mesh && bone && mesh->GetGeometry());
        // One cluster per cluster deformer, in the file's order, every one on the bone; the
        // deformers themselves are gone once read.
        KFbxGeometry* geometry = mesh->GetGeometry();
        ASSERT_EQ(kCount, geometry->GetClusterCount());
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(bone, geometry->GetCluster(i)->GetLink()) << i;
        }
        EXPECT_EQ(0, scene->GetSceneLists()->GetDeformerCount(0));
        const KFbxPropertyHandler* links = bone->GetPropertyHandler();
        for (int d = 0; d < links->GetDstCount(); ++d) {
            EXPECT_FALSE(KFbxDeformer::DeformerOfPlug(links->GetDst(d))) << d;
        }
        m_manager->DestroyScene(scene);
    }
}

TEST_F(GeneratedDeformersTest, BindPosesOfOneNodeKeepTheirOrder) {
    KFbxScene* scene = Import(GeneratedDeformerOptions::kBindPoses);
    ASSERT_EQ(kCount, scene->GetPoseCount());
    for (int i = 0; i < kCount; ++i) {
        const KFbxPose* pose = scene->GetPose(i);
        EXPECT_EQ(GeneratedDeformerName("Pose", 'p', i), pose->GetName());
        ASSERT_EQ(1, pose->GetCount());
        EXPECT_STREQ("Model::Bone", pose->GetItemName(0));
        EXPECT_EQ(i, pose->GetItemMatrix(0)[3][0]);
    }
}

}  // namespace
