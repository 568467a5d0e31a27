// KFbxReaderFbx: read options from a summary or a content pass, take files, layouts, the password refusal and the read frame.
#include "fbx/reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fbx/reader/KFbxImporter.h"
#include "fbx/reader/KFbxSceneFile.h"
#include "fbx/reader/KStreamOptions.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeProperties.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxThumbnail.h"
#include "tests/support/TestPaths.h"

namespace {

// ContentFile gives this value as the LocalTime stop of "Walk" and twice as much, 92372316000, as
// its ReferenceTime stop, so mixing up the two spans would show.
constexpr int64_t kSecond = 46186158000LL;
using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Reads raw bytes, so comparing a file before and after covers line ends too.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A "Thumbnail" block of a 64 x 64 RGB image whose byte i is i mod 251.
std::string ThumbnailBlock() {
    std::string data;
    // 64 * 64 * 3 gives 12288 values, with a comma before each but the first. Wrapping at 251
    // keeps them within a byte and puts 250 at index 250 and 0 at index 251, the pair checked
    // later.
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        data += (i ? "," : "") + std::to_string(i % 251);
    }
    return "Thumbnail: {\nVersion: 100\nFormat: 0\nSize: 64\nImageEncoding: 0\nImageData: " + data + "\n}\n";
}

// A main section without a summary: what the content pass counts and reads.
std::string ContentFile() {
    // The blocks are chosen to catch wrong counting: characters come in two spellings, constraints
    // are spread over two groups, and a clip stands beside a still. "Walk" is filled in while
    // "Run" is empty, which covers a take without a thumbnail.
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

class KFbxReaderFbxTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of its statement, so a reader can open the file at
    // once. Writing the same name again replaces the file.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Declared first because m_reader is built from its pointer. Members are destroyed in reverse
    // order, so the reader goes before the folder and the manager.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxTest, TheContentPassCountsReadsTakesAndSceneInfoAndLeavesTheFileAlone) {
    const std::string path = Write("content.fbx", ContentFile());
    const std::string before = Slurp(path);
    ASSERT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
    EXPECT_EQ(nullptr, m_reader.GetReadOptions(false));  // no summary, no pass asked
    // The second pass over the same open file must give the same answers, so the first may leave
    // nothing behind that changes them.
    for (int pass = 0; pass < 2; ++pass) {
        // Options takes ownership and destroys the object at the end of each pass. The static_cast
        // is unchecked and relies on this reader making KStreamOptionsFbx objects.
        Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(true)));
        ASSERT_NE(nullptr, options);
        // These follow the blocks of ContentFile in order: two models, one device, two characters,
        // one actor, three constraints over both groups, and one medium although two videos are
        // listed.
        const int counts[] = {2, 1, 2, 1, 3, 1};
        for (int i = 0; i < KStreamOptionsFbx::kCountCount; ++i) {
            EXPECT_EQ(counts[i], options->GetInt(i)) << i;
        }
        EXPECT_FALSE(options->m_template);
        EXPECT_FALSE(options->m_passwordProtected);
        // An ASSERT, because takes 0 and 1 are dereferenced below.
        ASSERT_EQ(2, options->GetTakeCount());
        EXPECT_STREQ("Walk", options->m_currentTakeName.Buffer());  // "Missing" names no take
        const KFbxTakeInfo* walk = options->GetTakeInfo(0);
        EXPECT_STREQ("Walk", walk->m_importName.Buffer());
        EXPECT_STREQ("slow", walk->m_description.Buffer());
        EXPECT_EQ(kSecond, walk->m_localTimeSpanStop.Get());
        EXPECT_EQ(2 * kSecond, walk->m_referenceTimeSpanStop.Get());
        ASSERT_NE(nullptr, walk->GetThumbnail());
        EXPECT_EQ(250, walk->GetThumbnail()->GetThumbnailImage()[250]);
        EXPECT_EQ(0, walk->GetThumbnail()->GetThumbnailImage()[251]);
        // The empty "Run" block gives a null thumbnail, not an empty image.
        EXPECT_EQ(nullptr, options->GetTakeInfo(1)->GetThumbnail());
        ASSERT_NE(nullptr, options->m_sceneInfo);
        EXPECT_STREQ("Title", options->m_sceneInfo->m_title.Buffer());
        EXPECT_STREQ("Me", options->m_sceneInfo->m_author.Buffer());
        EXPECT_NE(nullptr, options->m_sceneInfo->GetSceneThumbnail());
    }
    m_reader.FileClose();
    // Compared after FileClose, so a change made while closing would be seen as well.
    EXPECT_EQ(before, Slurp(path));
}

// The model's name is what marks the file as a template. Without a Takes block there are no takes,
// and the current take name stays empty.
TEST_F(KFbxReaderFbxTest, AnExportTemplateModelMarksTheFile) {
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
        // The main section gets a single take, "InMain", as a decoy: the reader must not report it
        // when a summary is there. This object is closed and gone before the second one opens the
        // same path.
        KFbxFile file;
        // The result is empty on success and otherwise a word or an error text, so the caller's
        // ASSERT_EQ prints what failed.
        if (!file.Create(path.c_str(), true)) {
            return "create";
        }
        file.FieldWriteBegin("Takes");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Take");
        file.FieldWriteS("InMain");
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.Close();
    }
    KFbxFile file;
    // The extension section is added to a file that is already complete. If opening fails, ||
    // skips the attempt to create the section.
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
    // The main section holds no model at all, so a count of 7 can only come from the summary.
    file.FieldWriteI(7);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Written for both versions, so it is the reader that has to leave it out for version 100.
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
    // Names the second take, so falling back to the first one would be noticed.
    file.FieldWriteStringField("Current", "Second");
    for (const char* take : {"First", "Second"}) {
        // A field's own value goes between its FieldWriteBegin and the start of its block. Block
        // and field are then closed in reverse order, before the enclosing "Takes" block ends.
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
    file.FinishSection();
    file.Close();
    // Asked for after Close, so an error set while closing is reported too; -1 stands for no
    // error.
    return file.GetLastErrorID() == -1 ? "" : file.GetLastErrorString();
}

TEST_F(KFbxReaderFbxTest, ASummaryAnswersWithoutAPassAndItsVersionDecidesTheSceneInfo) {
    // The two versions lie on either side of the limit: 100 gives no scene info, 101 does.
    for (int version : {100, 101}) {
        SCOPED_TRACE(version);
        const std::string path = m_folder.Path() + "/summary" + std::to_string(version) + ".fbx";
        ASSERT_EQ("", WriteSummaryFile(path, version));
        ASSERT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        // With false no content pass is asked for, so a result other than null must come from the
        // summary.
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
        // Answering must not leave a section selected; -1 means that none is.
        EXPECT_EQ(-1, m_reader.GetSceneFile()->GetSelectedSection());
        m_reader.FileClose();
    }
}

TEST_F(KFbxReaderFbxTest, TakeFilesAreReadOnlyFromInsideTheFilesFolder) {
    // This folder stands beside "scene", so "../takes/walk.tak" exists but lies outside the folder
    // of the file that names it.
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
    // 17 is the length of "../takes/walk.tak". The two scene files then differ only in the take
    // file they name.
    inside.replace(inside.find("../takes/walk.tak"), 17, "inside.tak");
    std::ofstream(m_folder.Path() + "/scene/inside.fbx", std::ios::binary) << inside;

    const struct {
        const char* m_file;
        const char* m_comments;
    } cases[] = {
        {"/scene/inside.fbx", "from inside"},
        {"/scene/takes.fbx", "block"},  // outside the folder: the block's own values
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_file);
        ASSERT_TRUE(m_reader.FileOpen((m_folder.Path() + c.m_file).c_str()));
        Options options(static_cast<KStreamOptionsFbx*>(m_reader.GetReadOptions(true)));
        ASSERT_NE(nullptr, options);
        ASSERT_EQ(1, options->GetTakeCount());
        // Inside the folder, the take file's comment replaces the block's own "block". Outside it,
        // the take is still listed, hence the count of 1 in both cases, but with the block's
        // values.
        EXPECT_STREQ(c.m_comments, options->GetTakeInfo(0)->m_description.Buffer());
        m_reader.FileClose();
    }
}

TEST_F(KFbxReaderFbxTest, TheVersionDecidesTheLayoutAndDefinitionsDecide580) {
    const struct {
        const char* m_text;
        // 5.0.0 keeps layout 5 even with a Definitions block. At 5.8.0 that block decides: without
        // it layout 5, with it not. 5.8.1 and 6.1.0 are not layout 5 although they have no such
        // block.
        bool m_layout5;
    } cases[] = {
        {"; FBX 5.0.0 project file\nDefinitions: {\n}\n", true},
        {"; FBX 5.8.0 project file\nModel: \"Model::A\" {\n}\n", true},
        {"; FBX 5.8.0 project file\nDefinitions: {\n}\n", false},
        {"; FBX 5.8.1 project file\n", false},
        {"; FBX 6.1.0 project file\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_text);
        // Each case rewrites the same file, so the reader closes it at the end of the round.
        ASSERT_TRUE(m_reader.FileOpen(Write("layout.fbx", c.m_text).c_str()));
        // Read has to find the layout by itself; the second round calls DetectLayout directly and
        // must first select the main section.
        for (bool byRead : {true, false}) {
            // The flag starts at the wrong value, so a detection that changes nothing cannot pass.
            m_reader.GetSceneFile()->SetLayout5(!c.m_layout5);
            if (byRead) {
                Options options(KStreamOptionsFbx::Create());
                ASSERT_TRUE(m_reader.Read(m_manager->CreateScene(), options.get()));
            } else {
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
    const std::string path = Write("read.fbx", "; FBX 6.1.0 project file\n");
    ASSERT_TRUE(m_reader.FileOpen(path.c_str()));
    KFbxScene* scene = m_manager->CreateScene();
    Options options(KStreamOptionsFbx::Create());
    // The second read reuses file, scene and options: it must work from the start again, and the
    // root must be found in the registry once more.
    for (int read = 0; read < 2; ++read) {
        // The file holds no models, so a child count of 0 after the read shows that this node was
        // removed.
        scene->GetRootNode()->AddChild(m_manager->CreateNode("Left over"));
        ASSERT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
        // The registry gives back the root's own property object, compared here by pointer.
        EXPECT_EQ(scene->GetRootNode()->GetProperties(), m_reader.GetSceneFile()->FindObject("Model::Scene"));
    }

    // Options of another class: nothing is read, the scene is still emptied.
    scene->GetRootNode()->AddChild(m_manager->CreateNode("Left over"));
    // Options holds KStreamOptionsFbx objects, so this base class object needs a pointer type of
    // its own.
    std::unique_ptr<KStreamOptions, detail::OptionsDestroyer> plain(new KStreamOptions());
    EXPECT_FALSE(m_reader.Read(scene, plain.get()));
    EXPECT_EQ(KFbxReader::eStreamOptionsNotSet, m_reader.GetLastErrorID());
    EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());

    m_reader.FileClose();
    // The options are the right class again, so the error must now change to the one for a file
    // that is not open.
    EXPECT_FALSE(m_reader.Read(scene, options.get()));
    EXPECT_EQ(KFbxReader::eFileNotOpened, m_reader.GetLastErrorID());
    // Closing a second time fails and sets the error text instead of passing quietly.
    EXPECT_FALSE(m_reader.FileClose());
    EXPECT_STREQ("File not opened", m_reader.GetLastErrorString());
}

TEST_F(KFbxReaderFbxTest, AnExternalFileIsReadWhereItStandsAndKeepsItsRegistry) {
    const std::string path = Write("external.fbx", "; FBX 6.1.0 project file\nTakes: {\n    Take: \"T\" {\n    }\n}\n");
    KFbxSceneFile external;
    ASSERT_TRUE(external.Open(path.c_str()));
    // The caller opens the file and selects the section; the reader is then handed the file in
    // that state.
    ASSERT_TRUE(external.SelectMainSection());
    KFbxScene* scene = m_manager->CreateScene();
    // A marker in the caller's registry: if the read cleared the registry or added to it, the
    // count below would not be 1.
    ASSERT_TRUE(external.RegisterObject("Model::Kept", scene->GetRootNode()->GetProperties()));
    Options options(m_reader.GetReadOptionsFromFile(&external, true));
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(1, options->GetTakeCount());
    ASSERT_TRUE(m_reader.ReadFromFile(scene, options.get(), &external)) << m_reader.GetLastErrorString();
    EXPECT_EQ(1, external.GetRegistryCount());
    EXPECT_NE(nullptr, external.FindObject("Model::Kept"));
    // Unlike a read from the reader's own file, this one does not register the scene's root.
    EXPECT_EQ(nullptr, external.FindObject("Model::Scene"));
}

// A binary file carrying a stored document password.
std::string WriteProtected(const std::string& path) {
    KFbxFile file;
    file.Create(path.c_str(), true);
    // The field holds the scrambled form of the password, not its plain text.
    file.FieldWriteStringField("Param2a", KFbxFile::ScramblePassword("secret").Buffer());
    file.Close();
    return path;
}

TEST_F(KFbxReaderFbxTest, AProtectedFileIsRefusedWhateverThePasswordAndTheSceneIsEmpty) {
    const std::string path = WriteProtected(m_folder.Path() + "/protected.fbx");
    // An empty password, a wrong one and the very one that was stored must all end in the same
    // error.
    for (const char* password : {"", "wrong", "secret"}) {
        SCOPED_TRACE(password);
        // A new importer for each password, so an error left by the round before cannot satisfy
        // the checks.
        KFbxImporter* importer = m_manager->CreateImporter();
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        // The options can be had without a password; their flag tells the caller that the file is
        // protected.
        Options options(importer->GetReadOptions(false));
        ASSERT_NE(nullptr, options);
        EXPECT_TRUE(options->m_passwordProtected);
        options->m_password = password;
        KFbxScene* scene = m_manager->CreateScene();
        // Gives the scene something to lose: it must end up empty even though the import is
        // refused.
        scene->GetRootNode()->AddChild(m_manager->CreateNode("Before"));
        EXPECT_FALSE(importer->Import(scene, options.get()));
        EXPECT_EQ(KFbxIO::ePasswordError, importer->GetLastErrorID());
        EXPECT_STREQ("File is password protected and the provided password is wrong.", importer->GetLastErrorString());
        EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
        m_manager->DestroyImporter(importer);
    }
}

TEST_F(KFbxReaderFbxTest, DuplicateNodeNamesAreListedOnceEach) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxNode* root = scene->GetRootNode();
    KString text;
    // A root without children has no duplicates, which is reported as true.
    EXPECT_TRUE(m_reader.CheckDuplicateNames(root, text));
    for (const char* name : {"Arm", "Leg", "Arm", "Arm"}) {
        root->AddChild(m_manager->CreateNode(name));
    }
    // "Arm" occurs three times but is listed once, and the single "Leg" is not listed. An entry is
    // a line feed, four spaces and the name with "Model::" in front, although the nodes were
    // created without that prefix.
    EXPECT_FALSE(m_reader.CheckDuplicateNames(root, text));
    EXPECT_STREQ("\n    Model::Arm", text.Buffer());
}

}  // namespace
