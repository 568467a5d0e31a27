// The hierarchy section: nesting, attribute kinds and the empty scene, on built scenes and real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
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

// A name holding control characters lists on one line, each of them shown as an escape; the
// scene keeps the name as it is.
TEST_F(DisplayHierarchyTest, ControlCharactersOfANameListAsEscapesOnItsOneLine) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"a\x01" "b", "Model::a\\x01b ( NULL )"},
        {"two\nlines\r\n", "Model::two\\nlines\\r\\n ( NULL )"},
        {"\tTabbed\x1B[0m\x7F", "Model::\\tTabbed\\x1b[0m\\x7f ( NULL )"},
        {"日本\x1F語", "Model::日本\\x1f語 ( NULL )"},
        {"plain ~", "Model::plain ~ ( NULL )"},
    };
    KFbxScene* scene = m_manager->CreateScene();
    std::string expected = "File\n  Hierarchy\n";
    for (const auto& c : cases) {
        KFbxNode* node = m_manager->CreateNode(c.name);
        node->SetNodeAttribute(m_manager->CreateNull());
        scene->GetRootNode()->AddChild(node);
        expected += std::string("    ") + c.line + "\n";
    }
    viewer::DisplayHierarchy(m_sink, m_sink.AddRoot("File"), *scene);
    EXPECT_EQ(expected, m_sink.Text());
    for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i) {
        EXPECT_EQ(std::string("Model::") + cases[i].name, scene->GetRootNode()->GetChild(i)->GetName());
    }
}

// The listing of a real file from its first scene section ("Meta-Data") to its end.
std::string ListingOfScene(const char* file) {
    viewer::TextLineSink sink;
    viewer::LineId root;
    viewer::ListFile(sink, root, (testsupport::TestDataDir() / "ufbx" / file).string().c_str());
    const std::string text = sink.Text();
    const size_t at = text.find("\n    Meta-Data");
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The first line where two listings differ, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream left(expected);
    std::istringstream right(actual);
    std::string a;
    std::string b;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(left, a));
        const bool moreActual = static_cast<bool>(std::getline(right, b));
        if (!more && !moreActual) {
            return "";
        }
        if (!more || !moreActual || a != b) {
            return "line " + std::to_string(line) + ": expected \"" + (more ? a : "<end>") + "\", got \"" +
                   (moreActual ? b : "<end>") + "\"";
        }
    }
}

// Real files of each version and form, whole listing of the scene, against the golden
// texts in golden/ beside this file (see tests/viewer/README.md). On a difference the listing
// is written into a private temporary folder, whose path the failure gives: check the changed
// lines by hand, then copy the file over the golden text.
TEST_F(DisplayHierarchyTest, RealFilesListAsTheirGoldenTexts) {
    const char* const files[] = {
        // Version 6, ASCII: kinds from the subtypes, unknown subtypes ("CameraStereo",
        // "NurbsCurve") none; a level-of-detail group nesting meshes.
        "maya_node_attribute_zoo_6100_ascii.fbx",
        // Version 5, binary: child names nest the bones.
        "max7_skin_5000_binary.fbx",
        // One animated box, version 5 and version 6, ASCII.
        "max2009_cube_anim_5800_ascii.fbx",
        "max2009_cube_anim_6100_ascii.fbx",
        // Version 6, ASCII: a mesh skinned to three joints, with its bind pose.
        "maya_transformed_skin_6100_ascii.fbx",
        // Version 6, ASCII: a cube with user properties of every kind the file's models give.
        "maya_user_props_6100_ascii.fbx",
    };
    const std::filesystem::path golden = testsupport::SourceDir() / "tests/viewer/golden";
    std::string written;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(golden / (std::string(file) + ".txt"), std::ios::binary);
        ASSERT_TRUE(in) << "no golden text for " << file;
        const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string actual = ListingOfScene(file);
        const std::string difference = FirstDifference(expected, actual);
        if (!difference.empty()) {
            if (written.empty()) {
                written = testsupport::MakeTempFolder("velmora-golden-");
            }
            std::ofstream(written + "/" + file + ".txt", std::ios::binary) << actual;
            ADD_FAILURE() << difference << "\nthe listing is in " << written << "/" << file << ".txt";
        }
    }
}

}  // namespace
