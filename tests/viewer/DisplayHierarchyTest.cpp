// The hierarchy section: nesting, attribute kinds and the empty scene, on built scenes and real files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFileListing.h"

namespace {

class DisplayHierarchyTest : public ::testing::Test {
protected:
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    viewer::TextLineSink m_sink;
};

TEST_F(DisplayHierarchyTest, NodesNestLikeTheSceneWithTheirKind) {
    KFbxScene* scene = m_manager->CreateScene();
    const viewer::LineId top = m_sink.AddRoot("File");
    viewer::DisplayHierarchy(m_sink, top, *scene);
    EXPECT_EQ("File\n  Hierarchy: N/A\n", m_sink.Text());

    KFbxNode* arm = m_manager->CreateNode("Arm");
    arm->SetNodeAttribute(m_manager->CreateSkeleton());
    KFbxNode* hand = m_manager->CreateNode("Hand");
    hand->SetNodeAttribute(m_manager->CreateMesh());
    KFbxNode* lamp = m_manager->CreateNode("Lamp");
    lamp->SetNodeAttribute(m_manager->CreateLight());
    KFbxNode* group = m_manager->CreateNode("Group");
    group->SetNodeAttribute(m_manager->CreateNull());
    scene->GetRootNode()->AddChild(arm);
    arm->AddChild(hand);
    scene->GetRootNode()->AddChild(lamp);
    scene->GetRootNode()->AddChild(group);
    group->AddChild(m_manager->CreateNode("Bare"));

    viewer::TextLineSink sink;
    viewer::DisplayHierarchy(sink, sink.AddRoot("File"), *scene);
    EXPECT_EQ("File\n  Hierarchy\n    Model::Arm ( Skeleton )\n      Model::Hand ( Mesh )\n"
              "    Model::Lamp ( Light )\n    Model::Group ( NULL )\n      Model::Bare ( NULL )\n",
              sink.Text());
}

// Real files of each version and form, whole listing: the hierarchy after the takes.
TEST_F(DisplayHierarchyTest, RealFilesListTheirHierarchy) {
    struct Case {
        const char* file;
        const char* hierarchy;  // the listing from the "Hierarchy" line to its end
    };
    const Case cases[] = {
        // Version 6: kinds from the subtypes, unknown subtypes ("CameraStereo", "NurbsCurve") none.
        {"maya_node_attribute_zoo_6100_ascii.fbx",
         "    Hierarchy\n      Model::Null ( NULL )\n      Model::Mesh ( Mesh )\n      Model::Bone ( Skeleton )\n"
         "      Model::Camera ( Camera )\n      Model::Light ( Light )\n      Model::StereoCamera ( NULL )\n"
         "      Model::NurbsCurve ( NULL )\n      Model::NurbsSurface ( NULL )\n      Model::NurbsTrim ( NULL )\n"
         "      Model::LodGroup ( NULL )\n        Model::LOD_0 ( NULL )\n          Model::pSphere1 ( Mesh )\n"
         "        Model::LOD_1 ( NULL )\n          Model::pSphere1_ncl1_1 ( Mesh )\n"},
        // Version 5, binary: child names nest the bones.
        {"max7_skin_5000_binary.fbx",
         "    Hierarchy\n      Model::Fbx_Root ( NULL )\n        Model::Box01 ( Mesh )\n"
         "        Model::Bone01 ( Skeleton )\n          Model::Bone02 ( Skeleton )\n"
         "            Model::Bone03 ( Skeleton )\n              Model::Bone04 ( Skeleton )\n"},
        {"max2009_cube_anim_5800_ascii.fbx", "    Hierarchy\n      Model::Box01 ( Mesh )\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        viewer::TextLineSink sink;
        viewer::LineId root;
        viewer::ListFile(sink, root, (testsupport::TestDataDir() / "ufbx" / c.file).string().c_str());
        const std::string text = sink.Text();
        const size_t at = text.find("    Hierarchy\n");
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_EQ(c.hierarchy, text.substr(at));
    }
}

}  // namespace
