// KFbxReaderFbx poses: bind and rest poses in both layouts, character poses as nested scenes, and the pose counts of the test files.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterPose.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxMatrix.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/TestPaths.h"

namespace {

// Scenes make character poses once the character layer, which installs itself, is linked:
// copying one of its links links it into this test, as the character reader does in programs.
const KFbxCharacterLink kCharacterLayer;
const KFbxCharacterLink kCharacterLayerLinked(kCharacterLayer);

const std::string kHeader5 = "; FBX 5.0.0 project file\n";
const std::string kHeader6 = "; FBX 6.1.0 project file\n";

// A "PoseNode" block naming `node`, with `fields` after the name (a "Matrix", "Local").
std::string PoseNode(const char* node, const std::string& fields) {
    return std::string("PoseNode: {\nNode: \"") + node + "\"\n" + fields + "}\n";
}

// A "Matrix" field: the identity moved by (x, 0, 0).
std::string Moved(int x) { return "Matrix: 1,0,0,0,0,1,0,0,0,0,1,0," + std::to_string(x) + ",0,0,1\n"; }

// "Pose::Name b|r: node x, ..." with each entry's x translation, local entries marked "*".
std::string Describe(const KFbxPose& pose) {
    std::string text = std::string(pose.GetName()) + (pose.IsBindPose() ? " b:" : " r:");
    for (int i = 0; i < pose.GetCount(); ++i) {
        char x[32];
        std::snprintf(x, sizeof x, "%g", pose.GetItemMatrix(i)[3][0]);
        text += std::string(" ") + pose.GetItemName(i) + (pose.IsLocalMatrix(i) ? "* " : " ") + x;
    }
    return text;
}

// Every pose of the scene described, one per line.
std::string Poses(const KFbxScene& scene) {
    std::string text;
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        text += Describe(*scene.GetPose(i)) + "\n";
    }
    return text;
}

class KFbxReaderFbxPosesTest : public ::testing::Test {
protected:
    ~KFbxReaderFbxPosesTest() override { m_reader.FileClose(); }

    // `text` read whole into a new scene of the manager, with the options the file gives and
    // then `adjust` makes of them.
    KFbxScene* Read(const std::string& text, const std::function<void(KStreamOptionsFbx&)>& adjust = {}) {
        const std::string path = m_folder.Path() + "/poses.fbx";
        std::ofstream(path, std::ios::binary) << text;
        return testsupport::ReadWithOptions(m_reader, *m_manager, path, adjust);
    }

    // A version-6 file whose "Objects" hold one pose object of `subtype` with `content`.
    KFbxScene* ReadPoseObject(const char* subtype, const std::string& content) {
        return Read(kHeader6 + "Objects: {\nPose: \"Pose::P\", \"" + subtype + "\" {\n" + content + "}\n}\n");
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxPosesTest, PoseObjectsKeepTheirEntriesAndOnlyRestPosesHaveLocalOnes) {
    KFbxScene* scene = Read(kHeader6 + "Objects: {\n"
                                       "Pose: \"Pose::Bind\", \"BindPose\" {\nType: \"BindPose\"\nNbPoseNodes: 2\n" +
                            PoseNode("Model::Hips", Moved(1) + "Local: 1\n") + PoseNode("Model::Arm", Moved(2)) +
                            "}\n"
                            "Pose: \"Rest\", \"RestPose\" {\nNbPoseNodes: 3\n" +
                            PoseNode("Model::Hips", Moved(3) + "Local: 1\n") + PoseNode("Model::Arm", "Local: 0\n") +
                            PoseNode("Model::Leg", Moved(-4)) + "}\n"
                            "Pose: \"Pose::Other\", \"SomePose\" {\nNbPoseNodes: 1\n" +
                            PoseNode("Model::Hips", Moved(5)) + "}\n}\n");
    // Without a "Matrix" the entry holds the identity; an unknown subtype is skipped.
    EXPECT_EQ("Pose::Bind b: Model::Hips 1 Model::Arm 2\n"
              "Pose::Rest r: Model::Hips* 3 Model::Arm 0 Model::Leg -4\n",
              Poses(*scene));
    EXPECT_TRUE(scene->GetPose(1)->GetItemMatrix(1) == KFbxMatrix());
    EXPECT_EQ(2, m_manager->GetPoseCount());
}

// A count above the entries the block holds reads those it holds, and is damage told at the
// count once the rest is read.
TEST_F(KFbxReaderFbxPosesTest, NoMoreEntriesAreReadThanTheCountSaysAndTheBlockHolds) {
    const struct {
        const char* m_count;  // "" for no "NbPoseNodes"
        int m_entries;
        bool m_damaged;
    } cases[] = {{"3", 2, true},   {"2", 2, false},         {"1", 1, false}, {"0", 0, false},
                 {"-5", 0, false}, {"2147483647", 2, true}, {"", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_count);
        const std::string count = *c.m_count ? std::string("NbPoseNodes: ") + c.m_count + "\n" : "";
        const std::string text = kHeader6 + "Objects: {\nPose: \"Pose::P\", \"BindPose\" {\n" + count +
                                 PoseNode("A", Moved(1)) + PoseNode("B", Moved(2)) + "}\n}\n";
        const std::string path = m_folder.Path() + "/counted.fbx";
        std::ofstream(path, std::ios::binary) << text;
        m_reader.FileClose();
        ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
        std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(m_reader.GetReadOptionsFromFile(nullptr, true));
        ASSERT_NE(nullptr, options);
        KFbxScene* scene = m_manager->CreateScene();
        EXPECT_EQ(!c.m_damaged, m_reader.Read(scene, options.get()));
        if (c.m_damaged) {
            EXPECT_EQ("File is corrupted (byte " + std::to_string(text.find(c.m_count)) + ", record \"NbPoseNodes\": it counts " +
                          c.m_count + " pose nodes; the block holds 2)",
                      std::string(m_reader.GetLastErrorString()));
        }
        ASSERT_EQ(1, scene->GetPoseCount());
        EXPECT_EQ(c.m_entries, scene->GetPose(0)->GetCount());
        m_manager->DestroyScene(scene);
    }
}

TEST_F(KFbxReaderFbxPosesTest, EntriesAreKeptAsWrittenSaveThoseWithoutAWholeMatrix) {
    // A node named twice is kept twice, whatever its matrices; a node the file does not hold is
    // recorded by name all the same. A matrix short of sixteen values, or a "PoseNode" without
    // a block, leaves its entry out (the latter still counts as one).
    KFbxScene* scene = ReadPoseObject(
        "BindPose", "NbPoseNodes: 7\n" + PoseNode("Model::A", Moved(1)) + PoseNode("Model::A", Moved(1)) +
                        PoseNode("Model::A", Moved(9)) + PoseNode("Model::Nowhere", Moved(2)) +
                        PoseNode("Model::Short", "Matrix: 1,0,0,0,0,1,0,0,0,0,1,0,7,0,0\n") +
                        "PoseNode: \"no block\"\n" + PoseNode("Model::B", Moved(3)));
    EXPECT_EQ("Pose::P b: Model::A 1 Model::A 1 Model::A 9 Model::Nowhere 2 Model::B 3\n", Poses(*scene));
}

TEST_F(KFbxReaderFbxPosesTest, BindPosesSharingANodeWithOtherMatricesKeepEveryEntry) {
    // Two skins bound at different times: each bind pose holds the shared joints with its own
    // matrices, and both are whole, in a scene read beside another that holds them otherwise.
    const std::string text = kHeader6 + "Objects: {\n"
                                        "Pose: \"First\", \"BindPose\" {\nNbPoseNodes: 3\n" +
                             PoseNode("Model::Hips", Moved(1)) + PoseNode("Model::Arm", Moved(2)) +
                             PoseNode("Model::Body", Moved(3)) +
                             "}\n"
                             "Pose: \"Second\", \"BindPose\" {\nNbPoseNodes: 3\n" +
                             PoseNode("Model::Hips", Moved(4)) + PoseNode("Model::Arm", Moved(5)) +
                             PoseNode("Model::Cape", Moved(6)) +
                             "}\n"
                             "Pose: \"Rest\", \"RestPose\" {\nNbPoseNodes: 1\n" +
                             PoseNode("Model::Hips", Moved(7)) + "}\n}\n";
    const char* const expected = "Pose::First b: Model::Hips 1 Model::Arm 2 Model::Body 3\n"
                                 "Pose::Second b: Model::Hips 4 Model::Arm 5 Model::Cape 6\n"
                                 "Pose::Rest r: Model::Hips 7\n";
    KFbxScene* scene = Read(text);
    EXPECT_EQ(expected, Poses(*scene));
    EXPECT_EQ(expected, Poses(*Read(text)));
    // A program's add still meets the rule: the second pose holds the hips otherwise.
    EXPECT_EQ(-1, scene->GetPose(0)->Add("Model::Hips", scene->GetPose(0)->GetItemMatrix(0)));
}

// "SceneGenericPersistence" with a bind pose, a rest pose, a character pose and a pose of an
// unknown type, in either layout.
// The character pose's scene is written in the file's layout.
std::string Persistence(const std::string& header) {
    const std::string model = header == kHeader5 ? "Model: \"Model::Hips\" {\n}\n"
                                                 : "Objects: {\nModel: \"Model::Hips\", \"Limb\" {\n}\n}\n"
                                                   "Connections: {\nConnect: \"OO\", \"Model::Hips\", \"Model::Scene\"\n}\n";
    return header +
           "SceneGenericPersistence: {\n"
           "Pose: \"BIND_POSES\" {\nType: \"BindPose\"\nNbPoseNodes: 1\n" +
           PoseNode("Bone", Moved(1)) +
           "}\n"
           "Pose: \"Posed\" {\nType: \"CharacterPose\"\nPoseScene: {\n" +
           model + "}\n}\n"
           "Pose: \"Odd\" {\nType: \"Unknown\"\nNbPoseNodes: 1\n" +
           PoseNode("Bone", Moved(2)) +
           "}\n"
           "Pose: \"REST\" {\nType: \"RestPose\"\nNbPoseNodes: 1\n" +
           PoseNode("Bone", Moved(3) + "Local: 1\n") + "}\n}\n";
}

TEST_F(KFbxReaderFbxPosesTest, PersistencePosesAreReadAndCharacterPosesOnlyWithCharacters) {
    for (const std::string& header : {kHeader5, kHeader6}) {
        for (bool characters : {true, false}) {
            SCOPED_TRACE(header + (characters ? "with characters" : "without characters"));
            KFbxScene* scene = Read(Persistence(header), [characters](KStreamOptionsFbx& options) {
                options.SetFlag(KStreamOptionsFbx::eCharacters, characters);
            });
            EXPECT_EQ("Pose::BIND_POSES b: Bone 1\nPose::REST r: Bone* 3\n", Poses(*scene));
            ASSERT_EQ(characters ? 1 : 0, scene->GetCharacterPoseCount());
            if (characters) {
                const auto* pose = static_cast<const KFbxCharacterPose*>(scene->GetCharacterPose(0));
                EXPECT_STREQ("Pose::Posed", pose->GetName());
                // The nested scene holds the model of the pose's own block, the outer one not.
                const KFbxNode* root = pose->GetCharacterPoseScene()->GetRootNode();
                ASSERT_EQ(1, root->GetChildCount());
                EXPECT_STREQ("Model::Hips", root->GetChild(0)->GetName());
                EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
            }
            m_manager->DestroyScene(scene);
        }
    }
}

TEST_F(KFbxReaderFbxPosesTest, ACharacterPoseObjectReadsItsBlockAsANestedSceneWithoutTakes) {
    KFbxScene* scene = Read(kHeader6 +
                            "Objects: {\n"
                            "Model: \"Model::Outer\", \"Null\" {\n}\n"
                            "Pose: \"Pose::Posed\", \"CharacterPose\" {\n"
                            "Objects: {\nModel: \"Model::Hips\", \"Limb\" {\n}\nModel: \"Model::Spine\", \"Limb\" {\n}\n}\n"
                            "Connections: {\nConnect: \"OO\", \"Model::Spine\", \"Model::Hips\"\n"
                            "Connect: \"OO\", \"Model::Hips\", \"Model::Scene\"\n}\n"
                            "Takes: {\nCurrent: \"T\"\nTake: \"T\" {\nFileName: \"T.tak\"\nLocalTime: 0,46186158000\n}\n}\n"
                            "}\n}\n"
                            "Connections: {\nConnect: \"OO\", \"Model::Outer\", \"Model::Scene\"\n}\n");
    ASSERT_EQ(1, scene->GetCharacterPoseCount());
    const KFbxScene* nested =
        static_cast<const KFbxCharacterPose*>(scene->GetCharacterPose(0))->GetCharacterPoseScene();
    const KFbxNode* root = nested->GetRootNode();
    ASSERT_EQ(1, root->GetChildCount());
    EXPECT_STREQ("Model::Hips", root->GetChild(0)->GetName());
    EXPECT_EQ(1, root->GetChild(0)->GetChildCount());
    EXPECT_EQ(0, nested->GetTakeInfoCount());
    // The outer read goes on with its own names: its model still reaches the outer root.
    ASSERT_EQ(1, scene->GetRootNode()->GetChildCount());
    EXPECT_STREQ("Model::Outer", scene->GetRootNode()->GetChild(0)->GetName());
    EXPECT_EQ(0, scene->GetPoseCount());
}

// The depth of the character poses nested in the scene: 0 without one.
int CharacterPoseDepth(const KFbxScene& scene) {
    int depth = 0;
    for (const KFbxScene* at = &scene; at && at->GetCharacterPoseCount() > 0; ++depth) {
        at = static_cast<const KFbxCharacterPose*>(at->GetCharacterPose(0))->GetCharacterPoseScene();
    }
    return depth;
}

TEST_F(KFbxReaderFbxPosesTest, CharacterPosesNestedPastTheBlockDepthLimitEndThere) {
    // Each pose nests its scene three blocks deeper; the file layer parses no block past its
    // depth limit, so the nesting ends there, without running out of stack.
    const int levels = 200;
    std::string text = kHeader5;
    for (int i = 0; i < levels; ++i) {
        text += "SceneGenericPersistence: {\nPose: \"P\" {\nType: \"CharacterPose\"\nPoseScene: {\n";
    }
    for (int i = 0; i < levels; ++i) {
        text += "}\n}\n}\n";
    }
    const std::string path = m_folder.Path() + "/poses.fbx";
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(m_reader.GetReadOptionsFromFile(nullptr, true));
    ASSERT_NE(nullptr, options);
    KFbxScene* scene = m_manager->CreateScene();
    // What lies above the limit is kept, and the read says that the rest was not read.
    EXPECT_FALSE(m_reader.Read(scene, options.get()));
    EXPECT_NE(std::string::npos, std::string(m_reader.GetLastErrorString()).find("nest deeper"))
        << m_reader.GetLastErrorString();
    const int depth = CharacterPoseDepth(*scene);
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, levels);
}

TEST_F(KFbxReaderFbxPosesTest, ThePosesOfEveryTestFileAgreeWithTheReference) {
    testsupport::ReferenceDifferences differences = testsupport::FilesThatDoNotOpen();
    // A version-5 file keeps its bind pose in "SceneGenericPersistence"; the reference reads
    // the poses of version-6 objects only.
    differences["max7_skin_5000_binary.fbx"] = {"1", "a version-5 bind pose the reference does not count"};
    EXPECT_EQ("", testsupport::CompareWithReference("poses", differences, [](const std::filesystem::path& path) {
                  std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
                  return testsupport::ReadTestFile(*manager, path, [](KFbxScene& scene) {
                      return std::to_string(scene.GetPoseCount());
                  });
              }));
}

}  // namespace
