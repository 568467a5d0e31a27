// KFbxReaderFbx: read options from a summary or a content pass, take files, layouts, the password refusal and the read frame.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "character/KFbxCharacter.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNodeProperties.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxUserProperty.h"
#include "scene/KFbxThumbnail.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/TestPaths.h"

namespace {

// Writes small FBX files into a temporary folder, runs the reader over them and checks the options
// or the scene that come back. A test opens a file, then either asks for read options, which come
// from the file's summary or from a pass over its content, or reads it into a scene made by the
// manager; ReadText makes the whole trip for tests that care about the scene alone. Some tests go
// around the file and call one step of the reader, such as ResolveClusterLinks or ReadTransform,
// on objects built by hand. The last test compares node counts over the test files with a
// reference. Times are in ticks, and this constant is one second of them.
constexpr int64_t kSecond = 46186158000LL;
// Linking the character layer installs its factory, through which scenes make control-set plugs.
[[maybe_unused]] const int kCharacterGroups = GetCharacterGroupCount(0);
using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Opened in binary so that two reads of an untouched file compare equal byte for byte. The
// default-made iterator marks the end of the stream, and a file that does not open gives an empty
// string, not an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A "Thumbnail" block of a 64 x 64 RGB image whose byte i is i mod 251.
std::string ThumbnailBlock() {
    // The list has 64 * 64 * 3 = 12288 values, with a comma before every one but the first. The
    // values run from 0 to 250 and start again, so they fit a byte and position shows in them:
    // byte 250 holds 250 and byte 251 holds 0, the two places the content pass test looks at.
    std::string data;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        data += (i ? "," : "") + std::to_string(i % 251);
    }
    return "Thumbnail: {\nVersion: 100\nFormat: 0\nSize: 64\nImageEncoding: 0\nImageData: " + data + "\n}\n";
}

// A main section without a summary: what the content pass counts and reads.
std::string ContentFile() {
    // The counts expected of this text are 2, 1, 2, 1, 3, 1, in the order its blocks stand. Both
    // spellings, "CHARACTER" and "Character", count as characters. The constraints are counted
    // through their two groups, two in G1 and one in G2, and of the two videos the clip counts
    // while the still does not. A change to a block here must be matched in the array of the
    // content pass test.
    return "; FBX 5.0.0 project file\n"
           "Model: \"Model::Cube\" {\n}\n"
           "Model: \"Model::Sphere\" {\n}\n"
           "Device: \"Device::One\" {\n}\n"
           "CHARACTER: \"Character::A\" {\n}\n"
           "Character: \"Character::B\" {\n}\n"
           "ACTOR: \"Actor::A\" {\n}\n"
           "Constraints: {\n"
           "    Group: \"G1\" {\n        Constraint: \"C1\" {\n        }\n        Constraint: \"C2\" {\n        }\n    }\n"
           "    Group: \"G2\" {\n        Constraint: \"C3\" {\n        }\n    }\n"
           "}\n"
           "Media: {\n    Video: {\n"
           "        Video: \"Video::clip\" {\n            Type: \"Clip\"\n        }\n"
           "        Video: \"Video::still\" {\n            Type: \"Still\"\n        }\n"
           "    }\n}\n"
           "Takes: {\n    Current: \"Missing\"\n"
           "    Take: \"Walk\" {\n        Comments: \"slow\"\n        LocalTime: 0,46186158000\n"
           "        ReferenceTime: 0,92372316000\n" + ThumbnailBlock() +
           "    }\n"
           "    Take: \"Run\" {\n    }\n"
           "}\n"
           "SceneGenericPersistence: {\n"
           "    SceneInfo: \"SceneInfo::GlobalInfo\" {\n        Type: \"UserData\"\n        Version: 100\n" +
           ThumbnailBlock() +
           "        MetaData: {\n            Version: 100\n            Title: \"Title\"\n            Author: \"Me\"\n"
           "        }\n    }\n"
           "}\n";
}

// Googletest builds a new fixture for every test, so the manager, the folder and the reader's last
// error start fresh in each. Within one test they are shared, and loops there reuse the same
// reader file after file.
class KFbxReaderFbxTest : public ::testing::Test {
protected:
    // Reads `text` as a file into a fresh scene; fails the test when the read fails.
    KFbxScene* ReadText(const char* name, const std::string& text) {
        // A failed open or read is recorded without stopping the test, so the caller gets its
        // scene either way and has to check for null before using the nodes it expects.
        const std::string path = Write(name, text);
        EXPECT_TRUE(m_reader.FileOpen(path.c_str()));
        KFbxScene* scene = m_manager->CreateScene();
        // These options are created without looking into the file, so neither a summary nor a
        // content pass has filled in its take list. Tests that need the takes of a file ask the
        // reader for the options instead.
        Options options(KStreamOptionsFbx::Create());
        EXPECT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        // Closing here lets the next call write and open a file of the same name, as the tests
        // that loop over layouts do. The scene belongs to the manager, not to the open file, and
        // is examined after the close.
        m_reader.FileClose();
        return scene;
    }

    // Gives the full path of a file in the temporary folder holding exactly `text`. An older file
    // of that name is overwritten, and a name with a folder in it needs that folder to exist
    // already. The stream is a temporary, so it is flushed and closed at the end of its statement
    // and the file is complete before the path is returned.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Members are destroyed in reverse order: the reader goes first, then the folder its files lie
    // in, then the manager the reader points to. Moving the reader above the manager would also
    // hand it a pointer not yet set.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxTest, TheContentPassCountsReadsTakesAndSceneInfoAndLeavesTheFileAlone) {
    const std::string path = Write("content.fbx", ContentFile());
    const std::string before = Slurp(path);
    ASSERT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
    EXPECT_EQ(nullptr, m_reader.GetReadOptions(false));  // no summary, no pass asked
    // The pass is made twice on the same open file. The second must give the same counts, takes
    // and scene information, which shows that the first left the reader able to start again from
    // the beginning.
    for (int pass = 0; pass < 2; ++pass) {
        Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(true)));
        ASSERT_NE(nullptr, options);
        const int counts[] = {2, 1, 2, 1, 3, 1};
        // The index is the option's own number for a count, so the order of the array above is
        // part of what is checked. A failure prints the index that differs.
        for (int i = 0; i < KStreamOptionsFbx::kCountCount; ++i) {
            EXPECT_EQ(counts[i], options->GetInt(i)) << i;
        }
        EXPECT_FALSE(options->m_template);
        EXPECT_FALSE(options->m_passwordProtected);
        ASSERT_EQ(2, options->GetTakeCount());
        EXPECT_STREQ("Walk", options->m_currentTakeName.Buffer());  // "Missing" names no take
        const KFbxTakeInfo* walk = options->GetTakeInfo(0);
        EXPECT_STREQ("Walk", walk->m_importName.Buffer());
        EXPECT_STREQ("slow", walk->m_description.Buffer());
        // The spans are stored as start and stop in ticks: 46186158000 is one second and
        // 92372316000 is two, so the local span ends at kSecond and the reference span at twice
        // that.
        EXPECT_EQ(kSecond, walk->m_localTimeSpanStop.Get());
        EXPECT_EQ(2 * kSecond, walk->m_referenceTimeSpanStop.Get());
        ASSERT_NE(nullptr, walk->GetThumbnail());
        // Byte 250 is the last value before the pattern starts again and byte 251 the first after
        // it, so a picture shifted by a single byte would fail here.
        EXPECT_EQ(250, walk->GetThumbnail()->GetThumbnailImage()[250]);
        EXPECT_EQ(0, walk->GetThumbnail()->GetThumbnailImage()[251]);
        EXPECT_EQ(nullptr, options->GetTakeInfo(1)->GetThumbnail());
        ASSERT_NE(nullptr, options->m_sceneInfo);
        EXPECT_STREQ("Title", options->m_sceneInfo->m_title.Buffer());
        EXPECT_STREQ("Me", options->m_sceneInfo->m_author.Buffer());
        EXPECT_NE(nullptr, options->m_sceneInfo->GetSceneThumbnail());
    }
    m_reader.FileClose();
    // Compares the whole file with its bytes from before it was opened: asking for options must
    // not write to it, even with two passes made.
    EXPECT_EQ(before, Slurp(path));
}

TEST_F(KFbxReaderFbxTest, AnExportTemplateModelMarksTheFile) {
    // The mark is a model of this one name. The file has no "Takes" block either, so the pass must
    // end with an empty take list and no current take rather than with a made-up one.
    const std::string path = Write("template.fbx", "; FBX 5.0.0 project file\nModel: \"Model::~fbxexport~\" {\n}\n");
    ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
    Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(true)));
    ASSERT_NE(nullptr, options);
    EXPECT_TRUE(options->m_template);
    EXPECT_EQ(0, options->GetTakeCount());
    EXPECT_TRUE(options->m_currentTakeName.IsEmpty());
}

// A binary file whose extension section holds a summary of `version`.
std::string WriteSummaryFile(const std::string& path, int version) {
    {
        // The first file object is confined to this block, so it is closed and gone before a
        // second one opens the same path for update. The main section it writes holds a take named
        // "InMain" and no model, which lets the test tell an answer taken from the summary from
        // one taken by a content pass.
        KFbxFile file;
        if (!file.Create(path.c_str(), true)) {
            return "create";
        }
        // Calls nest strictly: a field is begun, its values are written, then its block if it has
        // one, and both are ended in reverse order. Leaving out one end call would put the fields
        // that follow inside the wrong block.
        file.FieldWriteBegin("Takes");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Take");
        file.FieldWriteS("InMain");
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.Close();
    }
    // The summary goes into an extension section added to the finished file. From here on a
    // failure is returned as text, and the empty string means success, so the caller's comparison
    // with "" prints the step that went wrong.
    KFbxFile file;
    if (!file.OpenForUpdate(path.c_str()) || !file.CreateExtensionSection(false)) {
        return "extension";
    }
    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Version");
    file.FieldWriteI(version);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Template");
    file.FieldWriteI(1);
    file.FieldWriteEnd();
    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteStringField("Version", "100");
    file.FieldWriteBegin("Model");
    // No model is written to the main section, so a count of 7 can come from nowhere but this
    // summary.
    file.FieldWriteI(7);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("SceneInfo");
    file.FieldWriteS("SceneInfo::GlobalInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteStringField("Type", "UserData");
    file.FieldWriteBegin("MetaData");
    file.FieldWriteBlockBegin();
    file.FieldWriteStringField("Title", "From summary");
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteStringField("Current", "Second");
    // Each take carries its own name as its comment, so the test can check that a description
    // belongs to the right entry of the list: entry 0 must say "First". "Second" is the current
    // take, so falling back on the first entry would show.
    for (const char* take : {"First", "Second"}) {
        file.FieldWriteBegin("Take");
        file.FieldWriteS(take);
        file.FieldWriteBlockBegin();
        file.FieldWriteStringField("Comments", take);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // The section is finished before the file is closed. The single write calls above are not
    // checked one by one; the error state read after the close stands for them, with -1 meaning
    // that there is no error.
    file.FinishSection();
    file.Close();
    return file.GetLastErrorID() == -1 ? "" : file.GetLastErrorString();
}

TEST_F(KFbxReaderFbxTest, ASummaryAnswersWithoutAPassAndItsVersionDecidesTheSceneInfo) {
    // The two versions stand on either side of the limit: a summary of version 100 gives no scene
    // information even though its block is there, and one of version 101 does. The rest of the
    // answer is the same for both.
    for (int version : {100, 101}) {
        SCOPED_TRACE(version);
        const std::string path = m_folder.Path() + "/summary" + std::to_string(version) + ".fbx";
        ASSERT_EQ("", WriteSummaryFile(path, version));
        ASSERT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        // False asks for no content pass, so a result other than null has to come from the
        // summary. The content pass test makes the same call on a file without a summary and gets
        // null.
        Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(false)));
        ASSERT_NE(nullptr, options);
        EXPECT_TRUE(options->m_template);
        EXPECT_EQ(7, options->GetInt(KStreamOptionsFbx::eModels));
        ASSERT_EQ(2, options->GetTakeCount());  // the summary's, not the main section's
        EXPECT_STREQ("Second", options->m_currentTakeName.Buffer());
        EXPECT_STREQ("First", options->GetTakeInfo(0)->m_description.Buffer());
        EXPECT_EQ(version > 100, options->m_sceneInfo != nullptr);
        if (options->m_sceneInfo) {
            EXPECT_STREQ("From summary", options->m_sceneInfo->m_title.Buffer());
        }
        // Reading the summary selects a section for a time; -1 shows that none is left selected,
        // so a later read can select the main section itself.
        EXPECT_EQ(-1, m_reader.GetSceneFile()->GetSelectedSection());
        m_reader.FileClose();
    }
}

TEST_F(KFbxReaderFbxTest, TakeFilesAreReadOnlyFromInsideTheFilesFolder) {
    // The main file lies in "scene" and the take file it names in "takes" beside it. That take
    // file exists and is well formed, so if its comment fails to appear, the reason is where it
    // lies and not that it is missing or damaged.
    std::filesystem::create_directory(m_folder.Path() + "/takes");
    Write("takes/walk.tak", "; FBX 6.1.0 project file\nComments: \"from the take file\"\nLocalTime: 0,46186158000\n");
    Write("outside.tak", "; FBX 6.1.0 project file\nComments: \"outside\"\n");
    std::filesystem::create_directory(m_folder.Path() + "/scene");
    const std::string path = Write("scene/takes.fbx",
                                   "; FBX 6.1.0 project file\nTakes: {\n"
                                   "    Take: \"Walk\" {\n        FileName: \"../takes/walk.tak\"\n        Comments: \"block\"\n    }\n"
                                   "}\n");
    Write("scene/inside.tak", "; FBX 6.1.0 project file\nComments: \"from inside\"\nLocalTime: 0,46186158000\n");
    const std::string text = Slurp(path);
    std::string inside = text;
    // 17 is the length of "../takes/walk.tak", so exactly the old name is replaced. The two main
    // files then differ in nothing but the take file they name.
    inside.replace(inside.find("../takes/walk.tak"), 17, "inside.tak");
    std::ofstream(m_folder.Path() + "/scene/inside.fbx", std::ios::binary) << inside;

    const struct {
        const char* m_file;
        const char* m_comments;
    } cases[] = {
        {"/scene/inside.fbx", "from inside"},
        {"/scene/takes.fbx", "block"},  // outside the folder: the block's own values
    };
    // Both files need the content pass, having no summary. The take is listed in either case: with
    // a take file inside the folder its comment replaces the block's, and with one outside it the
    // block's "block" stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_file);
        ASSERT_TRUE(m_reader.FileOpen((m_folder.Path() + c.m_file).c_str()));
        Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(true)));
        ASSERT_NE(nullptr, options);
        ASSERT_EQ(1, options->GetTakeCount());
        EXPECT_STREQ(c.m_comments, options->GetTakeInfo(0)->m_description.Buffer());
        m_reader.FileClose();
    }
}

TEST_F(KFbxReaderFbxTest, TheVersionDecidesTheLayoutAndDefinitionsDecide580) {
    // Below 5.8.0 the layout is the version 5 one even when "Definitions" is present, and above it
    // the newer one even when it is absent. At 5.8.0 itself the presence of "Definitions" decides,
    // which is why that version appears twice.
    const struct {
        const char* m_text;
        bool m_layout5;
    } cases[] = {
        {"; FBX 5.0.0 project file\nDefinitions: {\n}\n", true},
        {"; FBX 5.8.0 project file\nModel: \"Model::A\" {\n}\n", true},
        {"; FBX 5.8.0 project file\nDefinitions: {\n}\n", false},
        {"; FBX 5.8.1 project file\nCreator: \"test\"\n", false},
        {"; FBX 6.1.0 project file\nCreator: \"test\"\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_text);
        ASSERT_TRUE(m_reader.FileOpen(Write("layout.fbx", c.m_text).c_str()));
        for (bool byRead : {true, false}) {
            // The flag is first set to the opposite of what is expected, so a step that leaves it
            // alone fails instead of passing on a value from the round before.
            m_reader.GetSceneFile()->SetLayout5(!c.m_layout5);
            if (byRead) {
                Options options(KStreamOptionsFbx::Create());
                ASSERT_TRUE(m_reader.Read(m_manager->CreateScene(), options.get()));
            } else {
                // DetectLayout looks at the section that is selected, so the main section is
                // selected by hand here; in the other round Read does this itself. Both ways must
                // come to the same layout.
                ASSERT_TRUE(m_reader.GetSceneFile()->SelectMainSection());
                m_reader.DetectLayout(false);
            }
            EXPECT_EQ(c.m_layout5, m_reader.GetSceneFile()->IsLayout5());
            m_reader.GetSceneFile()->CloseSection();
        }
        m_reader.FileClose();
    }
}

TEST_F(KFbxReaderFbxTest, AReadEmptiesTheSceneAndRegistersItsRootEachTime) {
    // One record: a file of none is damaged.
    const std::string path = Write("read.fbx", "; FBX 6.1.0 project file\nCreator: \"test\"\n");
    ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
    KFbxScene* scene = m_manager->CreateScene();
    Options options(KStreamOptionsFbx::Create());
    // The second read uses the same scene and the same open file. It shows that the node added in
    // between is removed again and that the root can be registered under "Model::Scene" although
    // an earlier read already did so.
    for (int read = 0; read < 2; ++read) {
        scene->GetRootNode()->AddChild(m_manager->CreateNode("Left over"));
        ASSERT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
        // The registry holds the property sets of objects and not the nodes, so the root's set is
        // compared with what the name finds.
        EXPECT_EQ(scene->GetRootNode()->GetProperties(), m_reader.GetSceneFile()->FindObject("Model::Scene"));
    }

    // Options of another class: nothing is read, the scene is still emptied.
    scene->GetRootNode()->AddChild(m_manager->CreateNode("Left over"));
    // The plain base class has none of the FBX settings. The reader must recognise this and report
    // it, and the check below shows that the scene loses its old child even so.
    std::unique_ptr<KStreamOptions, detail::OptionsDestroyer> plain(new KStreamOptions());
    EXPECT_FALSE(m_reader.Read(scene, plain.get()));
    EXPECT_EQ(KFbxReader::eStreamOptionsNotSet, m_reader.GetLastErrorID());
    EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());

    // With the file closed, a read and a second close both fail and leave an error behind, rather
    // than acting on the file that was open before.
    m_reader.FileClose();
    EXPECT_FALSE(m_reader.Read(scene, options.get()));
    EXPECT_EQ(KFbxReader::eFileNotOpened, m_reader.GetLastErrorID());
    EXPECT_FALSE(m_reader.FileClose());
    EXPECT_STREQ("File not opened", m_reader.GetLastErrorString());
}

TEST_F(KFbxReaderFbxTest, AnExternalFileIsReadWhereItStandsAndKeepsItsRegistry) {
    const std::string path = Write("external.fbx", "; FBX 6.1.0 project file\nTakes: {\n    Take: \"T\" {\n    }\n}\n");
    KFbxSceneFile external;
    ASSERT_TRUE(external.Open(path.c_str()));
    ASSERT_TRUE(external.SelectMainSection());
    KFbxScene* scene = m_manager->CreateScene();
    // The entry is made before the read so that its survival can be checked. Read puts the root in
    // the registry of its own file; ReadFromFile must leave a caller's registry as it was, with
    // this one entry and no "Model::Scene".
    ASSERT_TRUE(external.RegisterObject("Model::Kept", scene->GetRootNode()->GetProperties()));
    // The reader has no file of its own open here. It works on the caller's, which has to be open
    // with its main section selected before the call.
    Options options(m_reader.GetReadOptionsFromFile(&external, true));
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(1, options->GetTakeCount());
    ASSERT_TRUE(m_reader.ReadFromFile(scene, options.get(), &external)) << m_reader.GetLastErrorString();
    EXPECT_EQ(1, external.GetRegistryCount());
    EXPECT_NE(nullptr, external.FindObject("Model::Kept"));
    EXPECT_EQ(nullptr, external.FindObject("Model::Scene"));
}

// A binary file carrying a stored document password.
std::string WriteProtected(const std::string& path) {
    KFbxFile file;
    file.Create(path.c_str(), true);
    // The password is stored in its scrambled form as a string field of the main section. The test
    // then gives the plain text in the options.
    file.FieldWriteStringField("Param2a", KFbxFile::ScramblePassword("secret").Buffer());
    file.Close();
    return path;
}

TEST_F(KFbxReaderFbxTest, AProtectedFileIsReadOnlyWithItsPasswordElseTheSceneIsEmpty) {
    const std::string path = WriteProtected(m_folder.Path() + "/protected.fbx");
    struct Case {
        const char* password;
        bool reads;
    };
    // Initialize and GetReadOptions succeed whatever the password is, and the options say that the
    // file is protected. The password is judged in Import, so that is where the empty and the
    // wrong one must fail.
    for (const Case& c : {Case{"", false}, Case{"wrong", false}, Case{"secret", true}}) {
        SCOPED_TRACE(c.password);
        KFbxImporter* importer = m_manager->CreateImporter();
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        Options options(importer->GetReadOptions(false));
        ASSERT_NE(nullptr, options);
        EXPECT_TRUE(options->m_passwordProtected);
        options->m_password = c.password;
        KFbxScene* scene = m_manager->CreateScene();
        // The node is there to be removed: the scene must be empty after a refused import as well
        // as after a successful one, so a caller never mistakes the old content for that of the
        // file.
        scene->GetRootNode()->AddChild(m_manager->CreateNode("Before"));
        EXPECT_EQ(c.reads, importer->Import(scene, options.get()));
        if (!c.reads) {
            EXPECT_EQ(KFbxIO::ePasswordError, importer->GetLastErrorID());
            EXPECT_STREQ("File is password protected and the provided password is wrong.",
                         importer->GetLastErrorString());
        }
        EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
        m_manager->DestroyImporter(importer);
    }
}

TEST_F(KFbxReaderFbxTest, DuplicateNodeNamesAreListedOnceEach) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxNode* root = scene->GetRootNode();
    KString text;
    // A root without children has no clash, so the result is true. False means that at least one
    // name was met again, and the text then lists such names.
    EXPECT_TRUE(m_reader.CheckDuplicateNames(root, text));
    for (const char* name : {"Arm", "Leg", "Arm", "Arm"}) {
        root->AddChild(m_manager->CreateNode(name));
    }
    // "Arm" is held by three nodes and so clashes twice, yet it is listed once. "Leg" is held by
    // one and is left out.
    EXPECT_FALSE(m_reader.CheckDuplicateNames(root, text));
    EXPECT_STREQ("\n    Model::Arm", text.Buffer());

    // In the order the clashes are met, depth first, not the order the names first appear;
    // appended to what the text holds.
    KFbxScene* other = m_manager->CreateScene();
    KFbxNode* top = other->GetRootNode();
    KFbxNode* inner = nullptr;
    // The first node, A, becomes the parent of the others. The walk meets A, B, C, then B again, A
    // again and C again, so they are listed as B, A, C. The third A adds nothing. The D under A is
    // the first of its name, and the D added to the top afterwards is met last and closes the
    // list.
    for (const char* name : {"A", "B", "C", "B", "A", "C", "A", "D"}) {
        KFbxNode* node = m_manager->CreateNode(name);
        (inner ? inner : top)->AddChild(node);
        inner = inner ? inner : node;
    }
    top->AddChild(m_manager->CreateNode("D"));
    text = "Before";
    EXPECT_FALSE(m_reader.CheckDuplicateNames(top, text));
    EXPECT_STREQ("Before\n    Model::B\n    Model::A\n    Model::C\n    Model::D", text.Buffer());

    // Hundreds of names, each held twice.
    testsupport::GeneratedFbxOptions options;
    // 600 models with every name used twice make 300 names. The expected list takes the name of
    // every second model, one for each pair, and relies on the two holders of a name having
    // neighbouring numbers.
    options.m_models = 600;
    options.m_nameRepeat = 2;
    KFbxScene* generated = ReadText("pairs.fbx", testsupport::GeneratedFbxText(options));
    std::string expected;
    for (int i = 0; i < options.m_models; i += 2) {
        expected += "\n    " + testsupport::GeneratedModelName(options, i);
    }
    text = "";
    EXPECT_FALSE(m_reader.CheckDuplicateNames(generated->GetRootNode(), text));
    EXPECT_EQ(expected, text.Buffer());
}

// The node of `scene` named `name` below its root; null when none.
KFbxNode* FindNode(KFbxScene* scene, const char* name) {
    // Node names are stored with the "Model::" prefix, so it is put in front here and callers pass
    // the bare name. The search goes through all levels, which is why nodes parented under other
    // nodes are found too.
    return scene->GetRootNode()->FindChild((std::string("Model::") + name).c_str(), true);
}

// Gives -1 both for a null node and for a node without an attribute, so the result of FindNode can
// be passed straight in.
int AttributeType(KFbxNode* node) {
    return node && node->GetNodeAttribute() ? node->GetNodeAttribute()->GetAttributeType() : -1;
}

TEST_F(KFbxReaderFbxTest, AModelsKindComesFromItsTypeOrItsVersion6Subtype) {
    struct Case {
        const char* layout;  // "5" or "6"
        const char* subtype;
        const char* typeField;  // null: no "Type"
        int attribute;          // -1: none
    };
    // In the version 6 layout the subtype picks the attribute, but a "Type" field wins over it:
    // "Mesh" with "Null" gives a null. With neither, the model is a mesh in both layouts. Values
    // that match no kind give no attribute, as "LodGroup" does and as "null" does, since case
    // counts.
    const Case cases[] = {
        {"6", "Camera", nullptr, KFbxNodeAttribute::kCamera},
        {"6", "Light", nullptr, KFbxNodeAttribute::kLight},
        {"6", "Null", nullptr, KFbxNodeAttribute::kNull},
        {"6", "LimbNode", nullptr, KFbxNodeAttribute::kSkeleton},
        {"6", "FKEffector", nullptr, KFbxNodeAttribute::kMarker},
        {"6", "CameraSwitcher", nullptr, KFbxNodeAttribute::kCameraSwitcher},
        {"6", "Mesh", nullptr, KFbxNodeAttribute::kMesh},
        {"6", "LodGroup", nullptr, -1},
        {"6", "", nullptr, KFbxNodeAttribute::kMesh},
        {"6", "Mesh", "Null", KFbxNodeAttribute::kNull},
        {"5", "", nullptr, KFbxNodeAttribute::kMesh},
        {"5", "", "Light", KFbxNodeAttribute::kLight},
        {"5", "", "null", -1},
        {"5", "", "Limb", KFbxNodeAttribute::kSkeleton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.subtype + " " + (c.typeField ? c.typeField : "-"));
        const std::string type = c.typeField ? std::string("    Type: \"") + c.typeField + "\"\n" : "";
        std::string text;
        // In the version 6 layout a model gets its place from "Connections", and without the link
        // to the scene FindNode would not see it. The version 5 layout has no such block, and its
        // model lands under the root by itself.
        if (std::string(c.layout) == "6") {
            text = "; FBX 6.1.0 project file\nObjects: {\n  Model: \"Model::M\", \"" + std::string(c.subtype) +
                   "\" {\n" + type + "  }\n}\nConnections: {\n  Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n}\n";
        } else {
            text = "; FBX 5.0.0 project file\nModel: \"Model::M\" {\n" + type + "}\n";
        }
        KFbxScene* scene = ReadText("kind.fbx", text);
        EXPECT_EQ(c.attribute, AttributeType(FindNode(scene, "M")));
    }
}

TEST_F(KFbxReaderFbxTest, Version6ModelEntriesNeitherTheNodeNorItsAttributeKnowsBecomeTheNodesOwn) {
    // An entry gives a name, a type, flags and then values. "Lcl Translation" belongs to the node
    // and "Roll" to its camera; the other three belong to neither and must become user properties.
    // The three numbers of "Weight" are its value, its lower limit and its upper limit.
    KFbxScene* scene = ReadText("user.fbx",
                                "; FBX 6.1.0 project file\nObjects: {\n"
                                "  Model: \"Model::M\", \"Camera\" {\n    Properties60: {\n"
                                "      Property: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,2,3\n"
                                "      Property: \"Roll\", \"Roll\", \"A+\",5\n"
                                "      Property: \"Weight\", \"Number\", \"A+U\",0.5,0,2\n"
                                "      Property: \"notes\", \"KString\", \"U\", \"hello\"\n"
                                "      Property: \"MaxHandle\", \"int\", \"\",7\n"
                                "    }\n  }\n}\n"
                                "Connections: {\n  Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n}\n");
    KFbxNode* node = FindNode(scene, "M");
    ASSERT_NE(nullptr, node);
    ASSERT_NE(nullptr, node->GetCamera());
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    // Known entries reach the node's and the attribute's properties as before.
    EXPECT_DOUBLE_EQ(2.0, node->GetLclTranslation()[1]);
    EXPECT_DOUBLE_EQ(5.0, node->GetCamera()->GetRoll());
    // An entry that the camera has taken must not also appear on the node, or one setting would be
    // held in two places.
    EXPECT_EQ(nullptr, set->FindPropertyByName("Roll"));

    // "A" with "U": an animatable user property; "U": a user property; no flags: one the file
    // made that the user did not (temporary).
    struct Expected {
        const char* m_name;
        bool m_animatable;
        bool m_user;
        bool m_temporary;
    };
    const Expected expected[] = {{"Weight", true, true, false}, {"notes", false, true, false},
                                 {"MaxHandle", false, false, true}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.m_name);
        KFbxUserProperty* user = node->FindUserProperty(e.m_name);
        ASSERT_NE(nullptr, user);
        // The user property does not hold a second copy: it wraps the very property that the
        // node's set finds under the same name.
        EXPECT_EQ(set->FindPropertyByName(e.m_name), user->GetProperty());
        EXPECT_EQ(e.m_animatable, user->GetFlag(KFbxUserProperty::kAnimatable));
        EXPECT_EQ(e.m_user, user->GetFlag(KFbxUserProperty::kUser));
        EXPECT_EQ(e.m_temporary, user->GetFlag(KFbxUserProperty::kTemporary));
    }
    // "Weight" and "notes" carry the user flag. "MaxHandle" is kept as well, but as a temporary
    // property, so it is not in this count.
    EXPECT_EQ(2, node->GetUserPropertyCountWithFlag(KFbxUserProperty::kUser));
    double weight = 0.0;
    node->FindUserProperty("Weight")->GetDefaultReal(weight);
    EXPECT_DOUBLE_EQ(0.5, weight);
    EXPECT_DOUBLE_EQ(0.0, node->FindUserProperty("Weight")->GetMinLimit());
    EXPECT_DOUBLE_EQ(2.0, node->FindUserProperty("Weight")->GetMaxLimit());
    KString notes;
    set->FindPropertyByName("notes")->Get(notes);
    EXPECT_STREQ("hello", notes.Buffer());
    EXPECT_EQ(7, set->FindPropertyByName("MaxHandle")->GetAsInt());
}

TEST_F(KFbxReaderFbxTest, AsciiTextsAreReadWithTheirEscapesDecodedEverywhere) {
    // Names, links by name, property values and paths: a quote, line feed and carriage return
    // are written as escapes; an '&' that begins none is itself.
    KFbxScene* scene = ReadText("escapes.fbx",
                                "; FBX 6.1.0 project file\nObjects: {\n"
                                "  Model: \"Model::say &quot;hi&quot;\", \"Null\" {\n    Properties60: {\n"
                                "      Property: \"notes\", \"KString\", \"U\", \"one&lf;two&cr;&lf;R & D &amp; &quo\"\n"
                                "    }\n  }\n"
                                "  Model: \"Model::&&quot;\", \"Null\" {\n  }\n"
                                "  Texture: \"Texture::T&quot;\", \"TextureVideoClip\" {\n"
                                "    FileName: \"dir/&quot;q&quot; & r.png\"\n  }\n}\n"
                                "Connections: {\n"
                                "  Connect: \"OO\", \"Model::say &quot;hi&quot;\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::&&quot;\", \"Model::say &quot;hi&quot;\"\n"
                                "  Connect: \"OO\", \"Texture::T&quot;\", \"Model::&&quot;\"\n"
                                "}\n");
    KFbxNode* root = scene->GetRootNode();
    // The child count shows that the links found their ends: names are decoded both where objects
    // are defined and where links name them, so the two still match.
    ASSERT_EQ(1, root->GetChildCount());
    KFbxNode* node = root->GetChild(0);
    EXPECT_STREQ("Model::say \"hi\"", node->GetName());
    ASSERT_EQ(1, node->GetChildCount());
    KFbxNode* child = node->GetChild(0);
    // In "&&quot;" the first '&' begins no escape and stands for itself, and the text after it is
    // decoded to a quote. Reading must therefore go on at the very next character after an '&'
    // that is kept.
    EXPECT_STREQ("Model::&\"", child->GetName());
    KString notes;
    ASSERT_NE(nullptr, node->GetPropertyHandler()->FindPropertyByName("notes"));
    node->GetPropertyHandler()->FindPropertyByName("notes")->Get(notes);
    // "&lf;" becomes a line feed, and "&cr;&lf;" a carriage return followed by a line feed.
    // "&amp;" is not one of the escapes and stays as written, and so does "&quo", which ends
    // before it is complete.
    EXPECT_STREQ("one\ntwo\r\nR & D &amp; &quo", notes.Buffer());
    ASSERT_EQ(1, m_manager->GetTextureCount());
    KFbxTexture* texture = m_manager->GetTexture(0);
    EXPECT_STREQ("Texture::T\"", texture->GetName());
    EXPECT_STREQ("dir/\"q\" & r.png", texture->GetFileName());
    EXPECT_TRUE(child->GetPropertyHandler()->IsConnectedSrc(texture->GetPropertyHandler()));
}

TEST_F(KFbxReaderFbxTest, AVersion60CameraSwitcherWithoutSubtypeIsTheScenesSwitcher) {
    // Version 6.0 writers leave the switcher's subtype empty; another model so stays a mesh.
    KFbxScene* scene = ReadText("switcher.fbx", "; FBX 6.0.0 project file\nObjects: {\n"
                                                "  Model: \"Model::Camera Switcher\", \"\" {\n    Version: 232\n  }\n"
                                                "  Model: \"Model::M\", \"\" {\n  }\n}\n"
                                                "Connections: {\n  Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n}\n");
    // The file links no switcher to the scene, so it is looked up through the scene and not below
    // the root. It is recognised by its name: the model "M" has an empty subtype too and must stay
    // a mesh.
    KFbxNode* switcher = scene->GetCameraSwitcher();
    ASSERT_NE(nullptr, switcher);
    EXPECT_STREQ("Camera Switcher", switcher->GetNameWithoutPrefix().Buffer());
    EXPECT_EQ(KFbxNodeAttribute::kCameraSwitcher, AttributeType(switcher));
    EXPECT_TRUE(switcher->GetVisibility());  // the file's switcher: the scene's own is hidden
    EXPECT_EQ(KFbxNodeAttribute::kMesh, AttributeType(FindNode(scene, "M")));
}

TEST_F(KFbxReaderFbxTest, AModelBlockSetsVisibilityShadingCullingChildNamesTargetsAndLimits) {
    KFbxScene* scene = ReadText("model.fbx",
                                "; FBX 5.0.0 project file\n"
                                "Model: \"Model::A\" {\n  Hidden: \"TRUE\"\n  Shading: Y\n  Culling: \"CullingOnCW\"\n"
                                "  Children: \"B\", \"\", \"C\"\n  Type: \"LimbNode\"\n  Size: 0.5\n"
                                "  Limits: {\n    RAuto: 0\n  }\n  LookAtModel: \"C\"\n  UpVectorModel: \"Nobody\"\n}\n"
                                "Model: \"Model::B\" {\n  Hidden: \"Yes\"\n  UpVectorModel: \"Model::A\"\n  Type: \"LimbNode\"\n"
                                "  Properties: {\n    Size: 0.5\n  }\n}\n"
                                "Model: \"Model::C\" {\n}\n");
    KFbxNode* a = FindNode(scene, "A");
    KFbxNode* b = FindNode(scene, "B");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // "TRUE" hides A, while "Yes" is not taken as true and leaves B visible.
    EXPECT_FALSE(a->GetVisibility());
    EXPECT_TRUE(b->GetVisibility());
    EXPECT_EQ(3, a->GetShadingMode());
    EXPECT_EQ(0, b->GetShadingMode());
    EXPECT_EQ(2, a->GetCullingMode());
    // The list is "B", an empty name, "C". One name is kept, so the empty name ends the list, and
    // C stays under the root as the parent check below shows.
    ASSERT_EQ(1, a->GetChildNameCount());
    EXPECT_STREQ("B", a->GetChildName(0));
    EXPECT_EQ(a, b->GetParent());
    EXPECT_EQ(scene->GetRootNode(), FindNode(scene, "C")->GetParent());
    // Targets are found with the prefix or without it: A names "C" and B names "Model::A". A name
    // that no model has, like "Nobody", leaves the target null.
    EXPECT_EQ(FindNode(scene, "C"), a->GetTarget());
    EXPECT_EQ(nullptr, a->GetTargetUp());
    EXPECT_EQ(a, b->GetTargetUp());
    // A size written directly in the model's block is multiplied by 100, so 0.5 gives 50. The same
    // 0.5 inside B's "Properties" block is taken as it stands.
    EXPECT_DOUBLE_EQ(50.0, static_cast<KFbxSkeleton*>(a->GetNodeAttribute())->GetLimbNodeSize());
    EXPECT_DOUBLE_EQ(0.5, static_cast<KFbxSkeleton*>(b->GetNodeAttribute())->GetLimbNodeSize());
    // "RAuto" works the other way round from the flag it sets: 0 means that the rotation limit is
    // active.
    EXPECT_TRUE(a->GetLimits().GetRotationLimitActive());
    EXPECT_TRUE(a->GetMultiLayer());
    EXPECT_EQ(0, a->GetMultiTakeMode());
}

TEST_F(KFbxReaderFbxTest, PivotsAreReadIntoBothSetsInTheVersion5LayoutOnly) {
    // "Package" goes to pivot set 0 and "File" to set 1. Each part names a different value, so one
    // landing in the wrong set is noticed.
    const std::string pivots = "  Pivots: {\n    Version: 1\n    Package: {\n      PivotEnabled: 1\n"
                               "      RotationPivot: 1,2,3\n    }\n    File: {\n      PreRotation: 4,5,6\n    }\n  }\n";
    for (const char* layout : {"5", "6"}) {
        SCOPED_TRACE(layout);
        const bool five = std::string(layout) == "5";
        KFbxScene* scene =
            ReadText("pivots.fbx", five ? "; FBX 5.0.0 project file\nModel: \"Model::P\" {\n" + pivots + "}\n"
                                        : "; FBX 6.1.0 project file\nObjects: {\n  Model: \"Model::P\", \"Null\" {\n" +
                                              pivots + "  }\n}\nConnections: {\n  Connect: \"OO\", \"Model::P\", "
                                                       "\"Model::Scene\"\n}\n");
        KFbxNode* node = FindNode(scene, "P");
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(five ? 0 : 1, node->GetPivotState(0));  // a new node's set is a reference
        // In the version 5 layout the Y of the pivot 1,2,3 must be 2 in set 0, and the Z of the
        // pre-rotation 4,5,6 must be 6 in set 1. In the version 6 layout the same block is passed
        // over, so both stay 0.
        EXPECT_EQ(five ? 2.0 : 0.0, node->GetRotationPivot(0)[1]);
        EXPECT_EQ(five ? 6.0 : 0.0, node->GetPreRotation(1)[2]);
        EXPECT_EQ(0.0, node->GetPreRotation(0)[2]);
    }
}

TEST_F(KFbxReaderFbxTest, ChildNamesThatWouldMakeACycleAreRefused) {
    // A names B, itself and an unknown model. B is taken, the other two are dropped. B then names
    // A, which is already above it, so that is dropped as well. Taking either would make a loop
    // that a walk through the hierarchy never leaves.
    KFbxScene* scene = ReadText("cycle.fbx",
                                "; FBX 5.0.0 project file\n"
                                "Model: \"Model::A\" {\n  Children: \"B\", \"A\", \"Nobody\"\n}\n"
                                "Model: \"Model::B\" {\n  Children: \"A\"\n}\n");
    KFbxNode* a = FindNode(scene, "A");
    KFbxNode* b = FindNode(scene, "B");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(scene->GetRootNode(), a->GetParent());
    EXPECT_EQ(a, b->GetParent());
    EXPECT_EQ(0, b->GetChildCount());
    // The count with true covers all levels below the root: A and B, each once.
    EXPECT_EQ(2, scene->GetRootNode()->GetChildCount(true));
}

TEST_F(KFbxReaderFbxTest, ObjectsTheDefinitionsLeaveOutAreReadAndConnectionsSkipUnknownSelfAndCyclicLinks) {
    // In a link the first name is the child and the second its parent. After the first two links
    // the hierarchy is complete: B under A under the root. The repeat, the self link, the link
    // back from A to B and the one with an unknown name must change nothing and must not make the
    // read fail. "Definitions" names materials alone, yet the models are read.
    KFbxScene* scene = ReadText("connect.fbx",
                                "; FBX 6.1.0 project file\n"
                                "Definitions: {\n  ObjectType: \"Material\" {\n  }\n}\n"
                                "Objects: {\n  Model: \"Model::A\", \"Null\" {\n  }\n"
                                "  Model: \"Model::B\", \"Null\" {\n  }\n}\n"
                                "Connections: {\n"
                                "  Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::B\", \"Model::A\"\n"
                                "  Connect: \"OO\", \"Model::B\", \"Model::A\"\n"
                                "  Connect: \"OO\", \"Model::A\", \"Model::A\"\n"
                                "  Connect: \"OO\", \"Model::A\", \"Model::B\"\n"
                                "  Connect: \"OO\", \"Model::Ghost\", \"Model::A\"\n"
                                "  Connect: \"PO\", \"Model::A\", \"Model::B\"\n"
                                "}\n");
    KFbxNode* a = FindNode(scene, "A");
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(1, a->GetChildCount());
    EXPECT_STREQ("Model::B", a->GetChild(0)->GetName());
    // B without children shows that the links from A to B were dropped; taking them would have put
    // A below its own child.
    EXPECT_EQ(0, a->GetChild(0)->GetChildCount());
    EXPECT_EQ(1, scene->GetRootNode()->GetChildCount());
}

TEST_F(KFbxReaderFbxTest, GenericNodesAndControlSetPlugsKeepEveryPropertyOfTheirBlock) {
    KFbxScene* scene = ReadText("generic.fbx",
                                "; FBX 6.1.0 project file\n"
                                "Objects: {\n"
                                "  Model: \"Model::M\", \"Null\" {\n  }\n"
                                "  GenericNode: \"Gen\", \"\" {\n    Version: 100\n    Properties60: {\n"
                                "      Property: \"Weight\", \"double\", \"A\",0.5\n    }\n  }\n"
                                "  ControlSetPlug: \"ControlSetPlug::Plug\", \"ControlSetPlug\" {\n    Properties60: {\n"
                                "      Property: \"Reach\", \"int\", \"\",3\n    }\n  }\n"
                                "  ControlSetPlug: \"ControlSetPlug::Other\", \"Rig\" {\n  }\n"
                                "}\n"
                                "Connections: {\n"
                                "  Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n"
                                "  Connect: \"OP\", \"Model::M\", \"Gen\", \"Weight\"\n"
                                "  Connect: \"OO\", \"Model::M\", \"ControlSetPlug::Plug\"\n"
                                "}\n");
    ASSERT_EQ(1, scene->GetGenericNodeCount());
    KFbxGenericNode* generic = scene->GetGenericNode(0);
    EXPECT_STREQ("Gen", generic->GetName());
    KProperty* weight = generic->GetPropertyHandler()->FindPropertyByName("Weight");
    ASSERT_NE(nullptr, weight);
    EXPECT_DOUBLE_EQ(0.5, weight->GetAsDouble());
    EXPECT_EQ(1, generic->GetUserPropertyCount());
    KPlug* model = FindNode(scene, "M")->GetPropertyHandler();
    // An "OP" link ends at a property and not at an object, so M's set is looked for among the
    // sources of "Weight". The "OO" link to the plug ends at the plug's whole set, as the last
    // check shows.
    EXPECT_TRUE(weight->IsConnectedSrc(model));

    // A plug of another subtype is not made.
    ASSERT_EQ(1, scene->GetControlSetPlugCount());
    KFbxTakeNodeContainer* plug = scene->GetControlSetPlug(0);
    KProperty* reach = plug->GetPropertyHandler()->FindPropertyByName("Reach");
    ASSERT_NE(nullptr, reach);
    EXPECT_EQ(3, reach->GetAsInt());
    EXPECT_TRUE(plug->GetPropertyHandler()->IsConnectedSrc(model));
}

TEST_F(KFbxReaderFbxTest, TheGenericPersistenceBlockGivesTheSceneItsInformationOrNone) {
    const std::string info = "  SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n    Type: \"UserData\"\n"
                             "    MetaData: {\n      Title: \"Kept\"\n    }\n  }\n";
    struct Case {
        std::string text;
        const char* title;  // null: no scene information
    };
    // The block decides when it is there: with a "SceneInfo" inside, the scene has its title, and
    // without one it has no scene information in either layout. Without the block, what "Objects"
    // holds is kept.
    const Case cases[] = {
        {"; FBX 5.0.0 project file\nSceneGenericPersistence: {\n" + info + "}\n", "Kept"},
        {"; FBX 5.0.0 project file\nSceneGenericPersistence: {\n}\n", nullptr},
        // The block replaces what "Objects" gave.
        {"; FBX 6.1.0 project file\nObjects: {\n" + info + "}\nSceneGenericPersistence: {\n}\n", nullptr},
        {"; FBX 6.1.0 project file\nObjects: {\n" + info + "}\n", "Kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KFbxScene* scene = ReadText("persistence.fbx", c.text);
        KFbxSceneInfo* sceneInfo = scene->GetSceneInfo();
        if (!c.title) {
            EXPECT_EQ(nullptr, sceneInfo);
        } else {
            ASSERT_NE(nullptr, sceneInfo);
            EXPECT_STREQ(c.title, sceneInfo->m_title.Buffer());
        }
    }
}

TEST_F(KFbxReaderFbxTest, ModelsSharingANameAreAllKeptAndEachRepeatedLinkReachesTheNextOne) {
    // Each repeated link takes an object that the same pair of names has not joined yet: the
    // second link from "Twin" to the scene brings in a second twin, and the second "Kid" goes to
    // the other twin. There is a single "One", so its second link finds nothing left to join.
    KFbxScene* scene = ReadText("shared.fbx",
                                "; FBX 6.1.0 project file\n"
                                "Objects: {\n"
                                "  Model: \"Model::Twin\", \"Null\" {\n  }\n"
                                "  Model: \"Model::Twin\", \"Null\" {\n  }\n"
                                "  Model: \"Model::Twin\", \"Null\" {\n  }\n"
                                "  Model: \"Model::Kid\", \"Null\" {\n  }\n"
                                "  Model: \"Model::Kid\", \"Null\" {\n  }\n"
                                "  Model: \"Model::One\", \"Null\" {\n  }\n"
                                "}\n"
                                "Connections: {\n"
                                "  Connect: \"OO\", \"Model::Twin\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::Twin\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::Kid\", \"Model::Twin\"\n"
                                "  Connect: \"OO\", \"Model::Kid\", \"Model::Twin\"\n"
                                "  Connect: \"OO\", \"Model::One\", \"Model::Scene\"\n"
                                "  Connect: \"OO\", \"Model::One\", \"Model::Scene\"\n"
                                "}\n");
    KFbxNode* root = scene->GetRootNode();
    // Two of the three twins are linked; each takes one kid; "One" is linked once.
    ASSERT_EQ(3, root->GetChildCount());
    EXPECT_STREQ("Model::Twin", root->GetChild(0)->GetName());
    EXPECT_STREQ("Model::Twin", root->GetChild(1)->GetName());
    EXPECT_NE(root->GetChild(0), root->GetChild(1));
    EXPECT_STREQ("Model::One", root->GetChild(2)->GetName());
    EXPECT_EQ(1, root->GetChild(0)->GetChildCount());
    EXPECT_EQ(1, root->GetChild(1)->GetChildCount());
    EXPECT_NE(root->GetChild(0)->GetChild(0), root->GetChild(1)->GetChild(0));
    // Two twins, two kids and "One" make 5. The third twin is read but has no link, so it is not
    // below the root.
    EXPECT_EQ(5, root->GetChildCount(true));
}

TEST_F(KFbxReaderFbxTest, ClusterLinkNamesBecomeTheirNodes) {
    KFbxScene* scene = ReadText("bones.fbx", "; FBX 5.0.0 project file\n"
                                             "Model: \"Model::Skin\" {\n  Children: \"Bone\"\n}\n"
                                             "Model: \"Model::Bone\" {\n  Type: \"Limb\"\n}\n");
    KFbxNode* skin = FindNode(scene, "Skin");
    KFbxNode* bone = FindNode(scene, "Bone");
    ASSERT_NE(nullptr, bone);
    ASSERT_NE(nullptr, skin->GetGeometry());
    // The deformer reader records names only; nodes of those names that no longer exist stand in.
    KFbxNode* gone = m_manager->CreateNode("Bone");
    KFbxNode* goneHand = m_manager->CreateNode("Hand");
    KFbxCluster* linked = m_manager->CreateCluster();
    KFbxCluster* lost = m_manager->CreateCluster();
    // The links are set while the nodes still exist, and the nodes are destroyed after that. Each
    // cluster is then left with a name and no node, the state in which the resolving step has to
    // find it, so the order must stay.
    linked->SetLink(gone);
    linked->SetAssociateModel(gone);
    lost->SetLink(goneHand);
    m_manager->DestroyNode(gone);
    m_manager->DestroyNode(goneHand);
    skin->GetGeometry()->AddCluster(linked);
    skin->GetGeometry()->AddCluster(lost);

    // A new reader without an open file is enough, since the step works on the node tree alone. It
    // looks the names up below one root and goes through the clusters below the other; here both
    // are the same.
    KFbxReaderFbx reader(m_manager.get(), nullptr);
    EXPECT_TRUE(reader.ResolveClusterLinks(*scene->GetRootNode(), *scene->GetRootNode()));
    EXPECT_EQ(bone, linked->GetLink());
    EXPECT_EQ(bone, linked->GetAssociateModel());
    // A name without a node is no failure: the call still returns true, the link stays null and
    // the name is kept, so it can still be seen which bone was meant.
    EXPECT_EQ(nullptr, lost->GetLink());
    EXPECT_STREQ("Model::Hand", lost->GetLinkName().Buffer());
}

TEST_F(KFbxReaderFbxTest, ACameraBackgroundNameReachesEveryTextureOfThatName) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxNode* node = m_manager->CreateNode("Cam");
    KFbxCamera* camera = m_manager->CreateCamera();
    node->SetNodeAttribute(camera);
    scene->GetRootNode()->AddChild(node);
    KFbxTexture* first = m_manager->CreateTexture("Sky");
    KFbxTexture* second = m_manager->CreateTexture("Sky");
    KFbxTexture* other = m_manager->CreateTexture("Ground");
    // The lookup goes through the scene's lists, so textures that only the manager knows would not
    // be found.
    for (KFbxTexture* texture : {first, second, other}) {
        scene->GetSceneLists()->AddTexture(texture);
    }
    // These calls just note a name and a camera; the connecting happens in
    // ConnectCameraBackgrounds, once the scene has its textures. A name that no texture has, like
    // the second, does not make that call fail.
    m_reader.AddCameraBackground("Texture::Sky", camera);
    m_reader.AddCameraBackground("Texture::Nowhere", camera);
    EXPECT_TRUE(m_reader.ConnectCameraBackgrounds(*scene));
    // The textures are connected to the property set of the node that carries the camera, which is
    // why the camera was given a node in the scene first.
    KFbxPropertyHandler* set = node->GetPropertyHandler();
    EXPECT_TRUE(set->IsConnectedSrc(first->GetPropertyHandler()));
    EXPECT_TRUE(set->IsConnectedSrc(second->GetPropertyHandler()));
    EXPECT_FALSE(set->IsConnectedSrc(other->GetPropertyHandler()));
}

TEST_F(KFbxReaderFbxTest, Version5ModelsAreReportedAsTheyAreRead) {
    // The callback is a plain function pointer and its lambda cannot capture, so the list has to
    // be static. It then outlives the test and is cleared first, in case the test is run again in
    // the same process.
    static std::vector<std::string> reports;
    reports.clear();
    const std::string path = Write("reports.fbx", "; FBX 5.0.0 project file\nModel: \"Model::A\" {\n}\n"
                                                  "Model: \"Model::B\" {\n}\n");
    KFbxImporter* importer = m_manager->CreateImporter();  // the manager destroys it
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    Options options(KStreamOptionsFbx::Create());
    options->m_statusCallback = [](int step, const char* text, float percent) {
        reports.push_back(std::to_string(step) + " '" + text + "' " + std::to_string(static_cast<int>(percent)));
    };
    ASSERT_TRUE(importer->Import(m_manager->CreateScene(), options.get()));
    // One report announces the step, and one follows for each model as it is begun. The percentage
    // is the share of models already done: 0 of 2 gives 0 and 1 of 2 gives 50, so 100 is not
    // reported.
    EXPECT_EQ((std::vector<std::string>{"0 'Retrieving models' 0", "0 '' 0", "0 '' 50"}), reports);
}

TEST_F(KFbxReaderFbxTest, UserPropertiesTakeTheirDefaultsFromTheDefaultChannels) {
    KFbxNode* node = m_manager->CreateNode("N");
    // The property's name is also the name of its channel. Below, a channel is created as "Reach
    // (Real)", and the two must agree in full, with the part in brackets.
    KFbxUserProperty* reach = m_manager->CreateUserProperty("Reach (Real)", "Real", "");
    KFbxUserProperty* aim = m_manager->CreateUserProperty("Aim", "Vector", "");
    for (KFbxUserProperty* user : {reach, aim}) {
        ASSERT_NE(nullptr, user);
        node->AddUserProperty(user);
    }
    KFCurveNode* root = node->GetDefaultTakeNode()->GetRootCurveNode();
    ASSERT_NE(nullptr, root);
    // Channel values differ from the properties' defaults; a child without a curve gives its
    // fallback (0, and 1 for scaling).
    auto set = [](KFCurveNode* channel, float value) {
        // The assertions leave the lambda alone and not the test: a missing channel is reported
        // and its value is not set, and the test runs on.
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(nullptr, channel->GetCurve());
        channel->GetCurve()->SetValue(value);
    };
    set(root->FindOrCreate("Reach (Real)", true), 4.0f);
    // Three children make a vector: X, Y without a curve, Z.
    auto vector = [](KFCurveNode* channel) {
        // The second argument decides whether the new child gets a curve. The order X, Y, Z
        // matters, because the values are later set through the child's index, 0 for X and 2 for
        // Z.
        channel->FindOrCreate("X", true);
        channel->FindOrCreate("Y", false);
        channel->FindOrCreate("Z", true);
        return channel;
    };
    KFCurveNode* aimChannel = vector(root->FindOrCreate("Aim", false));
    set(aimChannel->Get(0), 1.0f);
    set(aimChannel->Get(2), 3.0f);
    KFCurveNode* s = vector(root->FindOrCreate("Transform", false)->FindOrCreate("S", false));
    set(s->Get(0), 2.0f);

    // Copies the channel values of the default take into the defaults of the matching user
    // properties, so the channels must be filled before the call.
    m_reader.ReadTransform(*node);
    double value = 0.0;
    reach->GetDefaultReal(value);
    EXPECT_DOUBLE_EQ(4.0, value);
    double x = 0.0, y = 0.0, z = 0.0;
    aim->GetDefaultVector(x, y, z);
    // X and Z come from their curves. Y has no curve and takes 0, the fallback for anything but
    // scaling.
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 3.0}), (std::vector<double>{x, y, z}));
    // The node's own user property of its local scaling.
    KFbxUserProperty* scaling = node->FindUserProperty("Lcl Scaling");
    ASSERT_NE(nullptr, scaling);
    scaling->GetDefaultVector(x, y, z);
    // The channel "S" under "Transform" feeds this property. X has the 2 of its curve, and Y has
    // none, so it takes 1; a fallback of 0 would flatten the node.
    EXPECT_DOUBLE_EQ(2.0, x);
    EXPECT_DOUBLE_EQ(1.0, y);
}

// A "Transform" channel whose T X curve has default 5 and two keys.
const char* const kTransformChannel =
    "  Channel: \"Transform\" {\n    Channel: \"T\" {\n      Channel: \"X\" {\n        Default: 5\n"
    "        KeyVer: 4005\n        KeyCount: 2\n        Key: 0,1,L,46186158000,2,L\n      }\n"
    "      LayerType: 1\n    }\n  }\n";

// Follows "Transform/T" from the given node and takes the first child as X, without checking its
// name. Gives null when the root, the channel or the child is missing.
const KFCurve* TranslationXCurve(const KFCurveNode* root) {
    const KFCurveNode* t = root ? root->Find("Transform/T") : nullptr;
    return t && t->GetCount() > 0 ? t->Get(0)->GetCurve() : nullptr;
}

TEST_F(KFbxReaderFbxTest, AModelsChannelsGiveItsDefaultsAndTheTakeReaderGetsTheKeys) {
    for (const char* layout : {"5", "6"}) {
        SCOPED_TRACE(layout);
        const bool five = std::string(layout) == "5";
        const std::string model = "  Model: \"Model::C\", \"Null\" {\n" + std::string(kTransformChannel) + "  }\n";
        KFbxScene* scene =
            ReadText("channels.fbx", five ? "; FBX 5.0.0 project file\nModel: \"Model::C\" {\n  Type: \"Null\"\n" +
                                                std::string(kTransformChannel) + "}\n"
                                          : "; FBX 6.1.0 project file\nObjects: {\n" + model +
                                                "}\nConnections: {\n  Connect: \"OO\", \"Model::C\", \"Model::Scene\"\n}\n");
        KFbxNode* node = FindNode(scene, "C");
        ASSERT_NE(nullptr, node);
        const KFCurve* x = TranslationXCurve(node->GetDefaultTakeNode()->GetRootCurveNode());
        ASSERT_NE(nullptr, x);
        EXPECT_FLOAT_EQ(5.0f, x->GetValue());
        // The channel in the file has two keys and a default of 5. Reading the model takes the
        // default and leaves the keys; they are for the take reader, which the second half of the
        // test calls by itself.
        EXPECT_EQ(0, x->GetKeyCount());  // defaults only
        if (five) {
            // The version-5 node's own user property follows its channels.
            double tx = 0.0, ty = 1.0, tz = 1.0;
            // The outputs start at values other than the expected 5, so the check cannot pass on a
            // call that writes nothing.
            ASSERT_NE(nullptr, node->FindUserProperty("Lcl Translation"));
            node->FindUserProperty("Lcl Translation")->GetDefaultVector(tx, ty, tz);
            EXPECT_DOUBLE_EQ(5.0, tx);
        }
    }

    // A take's block of the same channels, read into a fresh node's channels, keys included.
    const std::string path = Write("take.fbx", std::string("; FBX 5.0.0 project file\nModel: \"Model::C\" {\n") +
                                                   kTransformChannel + "}\n");
    ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
    KFbxSceneFile& file = *m_reader.GetSceneFile();
    // ReadTakeChannels reads from the block the file stands in and does not look for it, so the
    // section, the field and its block are entered by hand. They are left in reverse order
    // afterwards.
    ASSERT_TRUE(file.SelectMainSection());
    ASSERT_TRUE(file.FieldReadBegin("Model"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    KFbxNode* fresh = m_manager->CreateNode("Fresh");
    KFCurveNode* root = fresh->GetDefaultTakeNode()->GetRootCurveNode();
    m_reader.ReadTakeChannels(root);
    m_reader.ReadTakeChannels(nullptr);  // nothing to read into: nothing read
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    const KFCurve* x = TranslationXCurve(root);
    ASSERT_NE(nullptr, x);
    // The same text that gave a model no keys gives two here, so the difference lies in the method
    // called and not in the file.
    EXPECT_EQ(2, x->GetKeyCount());
    m_reader.FileClose();
}

TEST_F(KFbxReaderFbxTest, EveryTestFileReadsWithTheNodeCountOfAnIndependentReader) {
    // Where this reader and the independent one differ: what this reader gives, and why.
    const char* const kProducers =
        "Blender and version 6.0 writers leave the seven producer cameras and the camera switcher unconnected: they feed the scene's producer cameras and switcher, not the hierarchy";
    // Each entry gives a file's path, the answer expected in place of the reference's and the
    // reason for it. A file not named here has to agree with the reference.
    const testsupport::ReferenceDifferences differences = {
        {"others/monogame_graphics3d_spaceship_6000_binary.fbx", {"2", kProducers}},
        {"others/unity_std_assets_palm_6000_binary_big_endian.fbx", {"1", kProducers}},
        {"blender_279_bone_radius_6100_ascii.fbx", {"5", kProducers}},
        {"blender_279_color_sets_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_default_6100_ascii.fbx", {"3", kProducers}},
        {"blender_279_edge_circle_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_edge_vertex_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_empty_cube_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_sausage_6100_ascii.fbx", {"5", kProducers}},
        {"blender_279_shape_weights_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_unicode_6100_ascii.fbx", {"1", kProducers}},
        {"blender_279_uv_sets_6100_ascii.fbx", {"1", kProducers}},
        {"maya_node_attribute_zoo_6100_ascii.fbx", {"14", "the model curve1 hangs under a NURBS surface kept in a separate Geometry object, not read"}},
        {"maya_node_attribute_zoo_6100_binary.fbx", {"14", "the model curve1 hangs under a NURBS surface kept in a separate Geometry object, not read"}},
        {"maya_cube_7400_binary.fbx", {"open: error", "version 7 files are refused"}},
        {"maya_cube_7500_ascii.fbx", {"open: error", "version 7 files are refused"}},
        {"synthetic_blender_old_exporter_6100_ascii.fbx", {"open: error", "its header lacks what the file layer requires: corrupted"}},
        {"synthetic_missing_exporter_6100_ascii.fbx", {"open: error", "its header lacks what the file layer requires: corrupted"}},
        {"synthetic_missing_version_6100_ascii.fbx", {"open: error", "its header lacks what the file layer requires: corrupted"}},
    };
    // The reference leaves the root out.
    EXPECT_EQ("", testsupport::CompareWithReference("nodes", differences, [this](const std::filesystem::path& path) {
                  // The answer for a file is a string, so a node count and a text such as "open:
                  // error" are compared in the same way. The comparison gives back an empty string
                  // when nothing differs, and otherwise its text appears in the failure message.
                  return testsupport::ReadTestFile(*m_manager, path, [](KFbxScene& scene) {
                      return std::to_string(scene.GetRootNode()->GetChildCount(true));
                  });
              }));
}

}  // namespace
