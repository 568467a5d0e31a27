// Tests of the links a file makes between its objects: refused cycles and second parents on every road, names shared by many objects, objects with an empty name.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "foundation/KProperty.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/TestPaths.h"

namespace {

class KFbxReaderFbxConnectionsTest : public ::testing::Test {
protected:
    KFbxScene* ReadFile(const std::string& path) {
        return testsupport::ReadWithOptions(m_reader, *m_manager, path, nullptr);
    }

    KFbxScene* ReadText(const std::string& text) {
        const std::string path = m_folder.Path() + "/links.fbx";
        std::ofstream(path, std::ios::binary) << text;
        return ReadFile(path);
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

// A node's subtree as text: "name(child child)", names without their prefix.
std::string Tree(const KFbxNode* node) {
    std::string text = std::string(node->GetName()).substr(sizeof "Model::" - 1);
    if (node->GetChildCount() > 0) {
        text += "(";
        for (int i = 0; i < node->GetChildCount(); ++i) {
            text += (i ? " " : "") + Tree(node->GetChild(i));
        }
        text += ")";
    }
    return text;
}

std::string RootTree(KFbxScene* scene) {
    std::string text;
    const KFbxNode* root = scene->GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i) {
        text += (i ? " " : "") + Tree(root->GetChild(i));
    }
    return text;
}

TEST_F(KFbxReaderFbxConnectionsTest, ACycleWrittenInEitherFormIsNotClosed) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        // Models G and H linked G -> Scene, G -> H, H -> G, through the field file's writer.
        const std::string path = m_folder.Path() + (binary ? "/cycle_binary.fbx" : "/cycle_ascii.fbx");
        testsupport::GeneratedFbxOptions options;
        options.m_cycle = true;
        ASSERT_TRUE(testsupport::WriteGeneratedFbx(options, path, binary));
        KFbxScene* scene = ReadFile(path);
        // G keeps its first parent, the root; H, linked under G, may not become G's parent.
        EXPECT_EQ("G(H)", RootTree(scene));
        EXPECT_EQ(2, scene->GetRootNode()->GetChildCount(true));
    }
}

TEST_F(KFbxReaderFbxConnectionsTest, NoRoadOfAFileGivesANodeASecondParentOrClosesACycle) {
    const std::string models6 = "Objects: {\n  Model: \"Model::A\", \"Null\" {\n  }\n  Model: \"Model::B\", \"Null\" {\n  }\n"
                                "  Model: \"Model::C\", \"Null\" {\n  }\n}\n";
    struct Case {
        const char* m_name;
        std::string m_text;
        const char* m_tree;
    };
    const Case cases[] = {
        // The link back to A comes while A has no parent yet: only the cycle rule stops it.
        {"version-6 cycle of three", "; FBX 6.1.0 project file\n" + models6 +
             "Connections: {\n  Connect: \"OO\", \"Model::B\", \"Model::A\"\n  Connect: \"OO\", \"Model::C\", \"Model::B\"\n"
             "  Connect: \"OO\", \"Model::A\", \"Model::C\"\n  Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n}\n",
         "A(B(C))"},
        {"version-6 link to itself, second parents", "; FBX 6.1.0 project file\n" + models6 +
             "Connections: {\n  Connect: \"OO\", \"Model::A\", \"Model::A\"\n  Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n"
             "  Connect: \"OO\", \"Model::B\", \"Model::A\"\n  Connect: \"OO\", \"Model::B\", \"Model::Scene\"\n"
             "  Connect: \"OO\", \"Model::C\", \"Model::B\"\n  Connect: \"OO\", \"Model::C\", \"Model::A\"\n}\n",
         "A(B(C))"},
        // Version 5 names children: a later name takes a node from its parent, but never
        // under itself or its own descendant.
        {"version-5 children", "; FBX 5.0.0 project file\n"
                               "Model: \"Model::G\" {\n  Children: \"H\"\n}\n"
                               "Model: \"Model::H\" {\n  Children: \"Model::G\", \"H\"\n}\n"
                               "Model: \"Model::K\" {\n  Children: \"K\"\n}\n",
         "G(H) K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        KFbxScene* scene = ReadText(c.m_text);
        EXPECT_EQ(c.m_tree, RootTree(scene));
    }
}

// The flood's size: VELMORA_FLOOD_MODELS when set (make test keeps it small; the benchmark
// times the large ones).
int FloodSize() {
    const char* given = std::getenv("VELMORA_FLOOD_MODELS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : 300;
}

// Each repetition of a link between shared names takes the next object not yet linked, on
// both sides, for object and property links.
TEST_F(KFbxReaderFbxConnectionsTest, EachRepeatedLinkOfAFloodOfOneNamePairsTheNextFreeObjects) {
    const int count = FloodSize();
    std::string objects;
    std::string links;
    for (int i = 0; i < count; ++i) {
        objects += "  Model: \"Model::dup\", \"Null\" {\n  }\n  Model: \"Model::kid\", \"Null\" {\n  }\n"
                   "  GenericNode: \"gen\", \"\" {\n    Properties60: {\n      Property: \"Weight\", \"double\", \"A\",0\n"
                   "    }\n  }\n";
        links += "  Connect: \"OO\", \"Model::dup\", \"Model::Scene\"\n  Connect: \"OO\", \"Model::kid\", \"Model::dup\"\n"
                 "  Connect: \"OP\", \"Model::kid\", \"gen\", \"Weight\"\n";
    }
    KFbxScene* scene = ReadText("; FBX 6.1.0 project file\nObjects: {\n" + objects + "}\nConnections: {\n" + links + "}\n");
    const KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(count, root->GetChildCount());
    std::set<const KFbxNode*> kids;
    for (int i = 0; i < count; ++i) {
        const KFbxNode* dup = root->GetChild(i);
        ASSERT_EQ(1, dup->GetChildCount()) << i;
        EXPECT_STREQ("Model::kid", dup->GetChild(0)->GetName());
        kids.insert(dup->GetChild(0));
    }
    EXPECT_EQ(static_cast<size_t>(count), kids.size());
    // Each generic node's property takes one kid, the kids in file order.
    ASSERT_EQ(count, scene->GetGenericNodeCount());
    std::set<const KPlug*> sources;
    for (int i = 0; i < count; ++i) {
        KProperty* weight = scene->GetGenericNode(i)->GetPropertyHandler()->FindPropertyByName("Weight");
        ASSERT_NE(nullptr, weight);
        ASSERT_EQ(1, weight->GetSrcCount()) << i;
        sources.insert(weight->GetSrc(0));
    }
    EXPECT_EQ(static_cast<size_t>(count), sources.size());
}

// The manager names an object with an empty name "Name" ("Texture::Name"); the file's links
// still name it as the file wrote it, so the texture and its video stay in the scene. The name
// the manager made up is no name of the file: a link to it reaches the texture of that name.
TEST_F(KFbxReaderFbxConnectionsTest, ObjectsWithAnEmptyNameAreLinkedByTheNameTheFileWrote) {
    KFbxScene* scene = ReadText("; FBX 6.1.0 project file\nObjects: {\n"
                                "  Model: \"Model::\", \"Null\" {\n  }\n"
                                "  Model: \"Model::Other\", \"Null\" {\n  }\n"
                                "  Texture: \"Texture::\", \"TextureVideoClip\" {\n    FileName: \"a.png\"\n  }\n"
                                "  Texture: \"Texture::Name\", \"TextureVideoClip\" {\n    FileName: \"b.png\"\n  }\n"
                                "  Video: \"Video::\", \"Clip\" {\n    Filename: \"a.png\"\n  }\n"
                                "}\nConnections: {\n"
                                "  Connect: \"OO\", \"Model::\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::Other\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Texture::\", \"Model::\"\n"
                                "  Connect: \"OO\", \"Texture::Name\", \"Model::Other\"\n"
                                "  Connect: \"OO\", \"Video::\", \"Texture::\"\n"
                                "}\n");
    KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(2, root->GetChildCount());
    KFbxNode* model = root->GetChild(0);
    EXPECT_STREQ("Model::Name", model->GetName());
    ASSERT_EQ(2, m_manager->GetTextureCount());
    KFbxTexture* unnamed = m_manager->GetTexture(0);
    KFbxTexture* named = m_manager->GetTexture(1);
    EXPECT_STREQ("Texture::Name", unnamed->GetName());
    EXPECT_STREQ("b.png", named->GetFileName());
    EXPECT_TRUE(model->GetPropertyHandler()->IsConnectedSrc(unnamed->GetPropertyHandler()));
    EXPECT_TRUE(root->GetChild(1)->GetPropertyHandler()->IsConnectedSrc(named->GetPropertyHandler()));
    EXPECT_FALSE(model->GetPropertyHandler()->IsConnectedSrc(named->GetPropertyHandler()));
    KFbxSceneLists* lists = scene->GetSceneLists();
    bool listed = false;
    for (int i = 0; i < lists->GetTextureCount(); ++i) {
        listed = listed || lists->GetTexture(i) == unnamed;
    }
    EXPECT_TRUE(listed);
    ASSERT_NE(nullptr, unnamed->GetVideo());
    EXPECT_STREQ("Video::Name", unnamed->GetVideo()->GetName());
    EXPECT_EQ(nullptr, named->GetVideo());
}

}  // namespace
