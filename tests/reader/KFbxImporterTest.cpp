// KFbxImporter: errors of the open, version and take list of every test file, imports into a scene, input files untouched.
#include "reader/KFbxImporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fbx/KFbxFile.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTakeInfo.h"
#include "tests/support/SceneDump.h"
#include "tests/support/TestPaths.h"

namespace {

// The extension test is case-sensitive, so a file ending in ".FBX" is passed over. Subfolders are
// searched too.
std::vector<std::string> EveryTestFile() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::TestDataDir())) {
        if (entry.is_regular_file() && entry.path().extension() == ".fbx") {
            paths.push_back(entry.path().string());
        }
    }
    // The directory iterator gives entries in an unspecified order; sorting makes runs and their
    // failure traces repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Order-sensitive 64-bit hash: xor in one byte, then multiply, with unsigned overflow wrapping by
// design. A file that cannot be opened yields no bytes and returns the starting value, the same as
// an empty file.
uint64_t HashFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = 1469598103934665603ULL;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        // The cast keeps a byte of 0x80 or above from being sign-extended, which would flip the
        // upper 56 bits of the hash as well.
        hash = (hash ^ static_cast<unsigned char>(*it)) * 1099511628211ULL;
    }
    return hash;
}

// The version a test file's name gives ("_6100_" is 6.1.0).
int VersionInName(const std::string& path) {
    // Only the file name is searched, so digits in folder names do not count.
    const std::string name = std::filesystem::path(path).filename().string();
    // Tries each underscore in turn as the start of "_dddd_". In "maya_cube_6100_binary.fbx" the
    // underscore at 4 has another at 9, but "cube" is not digits; the one at 9 has another at 14
    // around "6100", which is returned. A three-digit part such as "_279_" does not match.
    for (size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1)) {
        // The length test comes first: it keeps both the index at + 5 and the four-character range
        // inside the name.
        if (at + 5 < name.size() && name[at + 5] == '_' &&
            std::all_of(name.begin() + static_cast<long>(at) + 1, name.begin() + static_cast<long>(at) + 5, ::isdigit)) {
            return std::stoi(name.substr(at + 1, 4));
        }
    }
    // No version in the name; the caller then skips its version check.
    return -1;
}

// "Take" records of the "Takes" block of the current scope.
int TakesOfScope(KFbxFile& file) {
    // The calls run left to right and stop at the first that fails, giving 0 for a scope without a
    // "Takes" block. The field and block are left open, so the file is positioned inside "Takes"
    // afterwards; TakesInFile returns straight after the call.
    return file.FieldReadBegin("Takes") && file.FieldReadBlockBegin() ? file.FieldGetInstanceCount("Take") : 0;
}

// The takes of a file counted straight from its records: those its summary lists when it has
// one, else those of its main section.
int TakesInFile(const std::string& path) {
    // A file object of its own, so the count is independent of the importer it is compared with.
    // The result is -1 where the file does not open or its main section cannot be selected, which
    // keeps failure apart from a count of 0.
    KFbxFile file;
    if (!file.Open(path.c_str())) {
        return -1;
    }
    // Runs from the last extension section to the first, so where several hold a "Summary" the
    // last one in the file decides.
    for (int s = file.GetExtensionSectionCount() - 1; s >= 0; --s) {
        if (file.SelectExtensionSection(s) && file.FieldReadBegin("Summary") && file.FieldReadBlockBegin()) {
            // A summary settles the count even when it lists no takes: the result is then 0 and
            // the main section is not consulted.
            return TakesOfScope(file);
        }
        file.CloseSection();
    }
    return file.SelectMainSection() ? TakesOfScope(file) : -1;
}

// Gives each test a new manager and one importer made by it. Tests delete neither: TearDown
// deletes the manager, also after a failed assertion in SetUp, where a null pointer is harmless to
// delete. Tests that need several importers or scenes ask the same manager for more.
class KFbxImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager = KFbxManager::Create();
        ASSERT_NE(nullptr, m_manager);
        m_importer = m_manager->CreateImporter();
        ASSERT_NE(nullptr, m_importer);
    }
    void TearDown() override { delete m_manager; }

    KFbxManager* m_manager = nullptr;
    KFbxImporter* m_importer = nullptr;
};

TEST_F(KFbxImporterTest, AnEmptyPathIsRefusedBeforeAnythingOpens) {
    // Asked before any Initialize: the count is 0 and the question itself sets the error, so the
    // check on the next line does not depend on the empty path.
    EXPECT_EQ(0, m_importer->GetTakeCount());
    EXPECT_EQ(KFbxIO::eUninitializedFilename, m_importer->GetLastErrorID());
    EXPECT_FALSE(m_importer->Initialize(""));
    EXPECT_EQ(KFbxIO::eUninitializedFilename, m_importer->GetLastErrorID());
    EXPECT_STREQ("Uninitialized filename, use method Initialize(kCharPtr pFilename) first",
                 m_importer->GetLastErrorString());
    // With no file there are no takes, so even index 0 gives null.
    EXPECT_EQ(nullptr, m_importer->GetTakeInfo(0));
}

TEST_F(KFbxImporterTest, AMissingFileIsNotOpenedAndTheErrorStays) {
    // A new folder guarantees that "absent.fbx" does not exist in it.
    testsupport::TempFolder folder;
    EXPECT_FALSE(m_importer->Initialize((folder.Path() + "/absent.fbx").c_str()));
    EXPECT_EQ(KFbxIO::eFileNotOpened, m_importer->GetLastErrorID());
    // Importing after the failed open must fail too and leave the open's error in place, so a
    // caller that checks only at the end still learns the cause.
    EXPECT_FALSE(m_importer->Import(m_manager->CreateScene()));
    EXPECT_EQ(KFbxIO::eFileNotOpened, m_importer->GetLastErrorID());
}

TEST_F(KFbxImporterTest, FlagsAreAllOnAfterInitializeAndFeedTheReadOptions) {
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "blender_279_default_6100_ascii.fbx").string();
    // Turned off before Initialize on purpose: the loop below then proves that Initialize switches
    // the flags back on.
    m_importer->SetImportOption(3, false);
    ASSERT_TRUE(m_importer->Initialize(path.c_str())) << m_importer->GetLastErrorString();
    EXPECT_EQ(KFbxImporter::kFormatFbxAscii, m_importer->GetFileFormat());
    for (int flag = 0; flag < KFbxImporter::kImportFlagCount; ++flag) {
        EXPECT_TRUE(m_importer->GetImportOption(flag)) << flag;
    }
    m_importer->SetImportOption(11, false);  // outside the flags: ignored
    m_importer->SetImportOption(-1, false);
    EXPECT_FALSE(m_importer->GetImportOption(11));
    EXPECT_EQ(1, m_importer->GetTakeCount());
    // With one take the only valid index is 0; -1 and 1 are the nearest indices on either side.
    EXPECT_EQ(nullptr, m_importer->GetTakeInfo(-1));
    EXPECT_EQ(nullptr, m_importer->GetTakeInfo(1));
    // Read options came from the file's defaults: option 11 (take post-processing) is off.
    EXPECT_FALSE(m_importer->GetImportOption(10));
    EXPECT_TRUE(m_importer->Import(m_manager->CreateScene()));
}

TEST_F(KFbxImporterTest, VersionsAreReportedAsTheFileGivesThemAndSevenIsRefused) {
    const struct {
        const char* m_file;
        bool m_opens;
        int m_format;
        int m_version;
    } cases[] = {
        {"max6_teapot_3000_binary.fbx", true, KFbxImporter::kFormatFbxBinary, 5000},  // below 5: 5.0.0
        {"max2009_blob_5800_ascii.fbx", true, KFbxImporter::kFormatFbxAscii, 5800},
        {"maya_cube_7400_binary.fbx", false, KFbxImporter::kFormatFbxBinary, 7400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_file);
        // Set before each row so that no format carries over from the row before. For the ASCII
        // row it is deliberately wrong: Initialize has to replace it with what the file is.
        m_importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
        const std::string path = (testsupport::TestDataDir() / "ufbx" / c.m_file).string();
        EXPECT_EQ(c.m_opens, m_importer->Initialize(path.c_str()));
        if (!c.m_opens) {
            EXPECT_EQ(KFbxIO::eFileVersionNotSupportedYet, m_importer->GetLastErrorID());
        }
        // Checked for the refused file as well: its format and version stay readable after the
        // failure, so a caller can say which version was turned down.
        EXPECT_EQ(c.m_format, m_importer->GetFileFormat());
        int major = 0, minor = 0, revision = 0;
        m_importer->GetFileVersion(major, minor, revision);
        // Puts the three parts back into one number: 5, 8, 0 gives 5 * 1000 + 8 * 100 + 0 = 5800.
        EXPECT_EQ(c.m_version, major * 1000 + minor * 100 + revision);
    }
}

TEST_F(KFbxImporterTest, AnEncryptedFileTurnsTheFormatToTwoAndImports) {
    testsupport::TempFolder folder;
    const std::string path = folder.Path() + "/secret.fbx";
    // Used only to create the file. The importer below is given just the path, yet must list the
    // take.
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    {
        // The file object lives in its own block and is closed, with the result checked, before
        // the importer opens the same path.
        KFbxFile file;
        ASSERT_TRUE(file.Create(path.c_str(), true, 6100, false, key));
        file.FieldWriteBegin("Takes");
        file.FieldWriteBlockBegin();
        file.FieldWriteStringField("Take", "Hidden");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        ASSERT_TRUE(file.Close());
    }
    ASSERT_TRUE(m_importer->Initialize(path.c_str())) << m_importer->GetLastErrorString();
    EXPECT_EQ(KFbxImporter::kFormatFbxEncrypted, m_importer->GetFileFormat());
    ASSERT_EQ(1, m_importer->GetTakeCount());
    EXPECT_STREQ("Hidden", m_importer->GetTakeInfo(0)->m_name.Buffer());
    // The test writes no record that names a current take, so the answer here is the one take in
    // the list.
    EXPECT_STREQ("Hidden", m_importer->GetCurrentTakeName().Buffer());
    EXPECT_TRUE(m_importer->Import(m_manager->CreateScene()));
}

// Every file of the test data: the version its name gives, the takes its "Takes" block lists,
// and an import without error; files the file object refuses fail to open with its error.
TEST_F(KFbxImporterTest, EveryTestFileGivesItsVersionAndTakesAndImports) {
    const std::vector<std::string> paths = EveryTestFile();
    // Guards against a wrong or half-empty data folder, with which the loops below would pass
    // without checking much.
    ASSERT_GT(paths.size(), 100u);
    std::map<std::string, uint64_t> before;
    for (const std::string& path : paths) {
        // Every hash is taken before the first import, so the comparison at the end also catches
        // an import that changes some other file of the set.
        before[path] = HashFile(path);
    }
    int imported = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        KFbxImporter* importer = m_manager->CreateImporter();
        KFbxScene* scene = m_manager->CreateScene();
        const int version = VersionInName(path);
        KFbxFile probe;
        // The file layer decides which outcome is expected: what it refuses, the importer must
        // refuse with the same error code, and what it opens, the importer must open.
        if (!probe.Open(path.c_str())) {
            EXPECT_FALSE(importer->Initialize(path.c_str()));
            EXPECT_EQ(probe.GetLastErrorID(), importer->GetLastErrorID());
            EXPECT_STRNE("", importer->GetLastErrorString());
        } else {
            ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
            int major = 0, minor = 0, revision = 0;
            importer->GetFileVersion(major, minor, revision);
            // Versions below 5000 are reported as 5.0.0, so a name with 3000 expects 5000. A name
            // without a version (-1) would also give 5000 here, but the test below leaves it out.
            const int expected = version < 5000 ? 5000 : version;
            if (version > 0) {
                EXPECT_EQ(expected, major * 1000 + minor * 100 + revision);
            }
            const int takes = importer->GetTakeCount();
            EXPECT_EQ(TakesInFile(path), takes);
            if (takes > 0) {
                const KString current = importer->GetCurrentTakeName();
                // The current take must be one of the listed names; which one is left open.
                bool listed = false;
                for (int t = 0; t < takes; ++t) {
                    listed = listed || importer->GetTakeInfo(t)->m_name == current;
                }
                EXPECT_TRUE(listed) << current.Buffer();
            }
            EXPECT_TRUE(importer->Import(scene)) << importer->GetLastErrorString();
            EXPECT_NE(nullptr, scene->GetRootNode());
            ++imported;
        }
        // Both are destroyed per file, so that scenes do not pile up in the shared manager over
        // the whole set.
        m_manager->DestroyImporter(importer);
        m_manager->DestroyScene(scene, true);
    }
    // A lower bound on files really imported: without it, a file layer that refused everything
    // would still pass the loop.
    EXPECT_GT(imported, 190);
    for (const std::string& path : paths) {
        EXPECT_EQ(before[path], HashFile(path)) << path << " changed";
    }
}

// A real file with one byte changed inside a node's property block: the block no longer parses.
TEST_F(KFbxImporterTest, ADamagedBlockIsSteppedOverAndTheImportSaysWhereWhileKeepingTheRest) {
    const std::filesystem::path source = testsupport::TestDataDir() / "ufbx" / "maya_cube_6100_binary.fbx";
    std::ifstream in(source, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    // The code byte of the text "Lcl Translation": 'S', then its 32-bit length, then the text.
    const size_t text = bytes.find("Lcl Translation");
    ASSERT_NE(std::string::npos, text);
    ASSERT_EQ('S', bytes[text - 5]);
    // The length and text stay as they were and the file keeps its size, so the offsets stored
    // elsewhere remain right and this one value is the only damage.
    bytes[text - 5] = 'Z';
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path() + "/damaged.fbx";
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before Initialize reads them.
    std::ofstream(path, std::ios::binary) << bytes;

    KFbxScene* scene = m_manager->CreateScene();
    ASSERT_TRUE(m_importer->Initialize(path.c_str())) << m_importer->GetLastErrorString();
    EXPECT_FALSE(m_importer->Import(scene));
    EXPECT_EQ(KFbxIO::eFileCorrupted, m_importer->GetLastErrorID());
    const std::string message = m_importer->GetLastErrorString();
    // A find result of 0 means that the message starts with this text; the offset after it is not
    // pinned down here.
    EXPECT_EQ(0u, message.find("File is corrupted (byte ")) << message;
    EXPECT_NE(std::string::npos, message.find("unknown type code")) << message;
    // The node whose properties were damaged, and everything else, is still read.
    KFbxScene* whole = m_manager->CreateScene();
    // The undamaged source goes through a second importer, because m_importer must keep the
    // damaged file open for the repeated import below.
    KFbxImporter* importer = m_manager->CreateImporter();
    ASSERT_TRUE(importer->Initialize(source.string().c_str()));
    ASSERT_TRUE(importer->Import(whole));
    // Without this the equality below would also hold for two empty scenes.
    EXPECT_GT(whole->GetRootNode()->GetChildCount(true), 0);
    EXPECT_EQ(whole->GetRootNode()->GetChildCount(true), scene->GetRootNode()->GetChildCount(true));
    // A second import of the same open file says the same.
    EXPECT_FALSE(m_importer->Import(scene));
    EXPECT_EQ(message, m_importer->GetLastErrorString());
}

// A real file whose first "Vertices" record has its end offset set to 0: the record is no null
// record closing its geometry's list but a record whose end was lost. The import reads the
// geometry whole (the record ends with its values) and the rest of the file, and fails naming
// the record and where it begins.
TEST_F(KFbxImporterTest, ARecordWhoseEndOffsetIsZeroIsReadAndTheImportSaysWhere) {
    const std::filesystem::path source = testsupport::TestDataDir() / "ufbx" / "max_instanced_material_6100_binary.fbx";
    std::ifstream in(source, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The name is preceded by its length byte (8) and, before that, three 32-bit words, the first
    // being the record's end offset; 12 bytes back is the record's start. If the name is not
    // found, the subtraction leaves a huge value, which the next assertion rejects.
    const size_t record = bytes.find("\x08Vertices") - 12;
    ASSERT_LT(record, bytes.size());
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    std::map<std::string, uint64_t> digests;
    // The order matters: the bytes are damaged in place, so the whole copy has to be written and
    // read first.
    for (const char* name : {"whole", "damaged"}) {
        if (std::string(name) == "damaged") {
            bytes.replace(record, 4, std::string(4, '\0'));
        }
        // Both copies are called "scene.fbx", each in its own folder, so the file name makes no
        // difference between the two dumps.
        const std::string dir = folder.Path() + "/" + name;
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/scene.fbx";
        std::ofstream(path, std::ios::binary) << bytes;
        // A manager for each copy, because the dump takes the whole manager and must not meet
        // objects of the other import.
        KFbxManager* manager = KFbxManager::Create();
        KFbxImporter* importer = manager->CreateImporter();
        KFbxScene* scene = manager->CreateScene();
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        const bool imported = importer->Import(scene);
        // One check for both rounds: the whole copy must import and the damaged one must not.
        EXPECT_EQ(std::string(name) == "whole", imported) << importer->GetLastErrorString();
        if (!imported) {
            EXPECT_EQ(KFbxIO::eFileCorrupted, importer->GetLastErrorID());
            std::string offset = std::to_string(record);
            // Signed on purpose: for a short number the index drops below 0 and ends the loop,
            // where an unsigned one would wrap. For "1234567" commas go in at 4 and then at 1,
            // giving "1,234,567".
            for (int at = static_cast<int>(offset.size()) - 3; at > 0; at -= 3) {
                offset.insert(static_cast<size_t>(at), ",");
            }
            EXPECT_EQ("File is corrupted (byte " + offset + ", record \"Vertices\": its end offset is 0)",
                      std::string(importer->GetLastErrorString()));
        }
        manager->DestroyImporter(importer);
        // Taken after the importer is destroyed, so what is dumped has to stand without it.
        digests[name] = testsupport::DumpScene(*manager, nullptr, true, true, dir);
        delete manager;
    }
    EXPECT_EQ(digests["whole"], digests["damaged"]) << "the scene read whole";
}


// What an importer answers about its file: version, takes, current take and scene information.
std::string ImporterAnswers(KFbxImporter& importer) {
    // Joins the answers into one string, so that a single comparison covers them and a failure
    // prints them in full.
    int major = 0, minor = 0, revision = 0;
    importer.GetFileVersion(major, minor, revision);
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
    const int takes = importer.GetTakeCount();
    text += " current '" + std::string(importer.GetCurrentTakeName().Buffer()) + "' takes";
    for (int t = 0; t < takes; ++t) {
        const KFbxTakeInfo* take = importer.GetTakeInfo(t);
        text += " '" + std::string(take->m_name.Buffer()) + "' '" + take->m_description.Buffer() + "' '" +
                take->m_importName.Buffer() + "'";
    }
    // The scene information may be null; that is written as " no info", so its presence is
    // compared too.
    const KFbxSceneInfo* info = importer.GetSceneInfo();
    text += info ? " info '" + std::string(info->m_title.Buffer()) + "' '" + info->m_author.Buffer() + "' '" +
                       info->m_comment.Buffer() + "'"
                 : " no info";
    return text;
}

// The content the read options tell of: counts, template and password flags.
std::string ContentCounts(KFbxImporter& importer) {
    // The caller has to release the options; the deleter does so on every return.
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(importer.GetReadOptions(false));
    if (!options) {
        return "none";
    }
    std::string text;
    for (int i = 0; i < KStreamOptionsFbx::kCountCount; ++i) {
        // A space follows each number, so a search for a count with its space cannot match the
        // start of a longer number.
        text += std::to_string(options->GetInt(i)) + " ";
    }
    return text + (options->m_template ? "template " : "") + (options->m_passwordProtected ? "password" : "");
}

// The importer's answers, and the content counts its read options give, are the same whichever
// question comes first and whether they are asked before or after the import: the take question
// reads less than the read options do, and must not show it.
TEST_F(KFbxImporterTest, AnswersDoNotDependOnWhichQuestionComesFirst) {
    const char* const files[] = {
        "ufbx/synthetic_legacy_unquoted_child_fail_5800_ascii.fbx",  // top-level models, no take, no summary
        "ufbx/max2009_cube_anim_5800_ascii.fbx",
        "ufbx/max2009_cube_anim_5800_binary.fbx",
        "ufbx/blender_279_default_6100_ascii.fbx",
    };
    // Each order of questions gives the answers before the import, then after it.
    using Order = std::pair<std::string, std::string> (*)(KFbxImporter&, KFbxScene&);
    // The first entry must be one that asks before the import: its two strings become the
    // reference for the file and are compared with each other. The entry that asks only afterwards
    // therefore stands last.
    const std::pair<const char*, Order> orders[] = {
        {"takes, counts, import",
         [](KFbxImporter& importer, KFbxScene& scene) {
             const std::string before = ImporterAnswers(importer) + " | " + ContentCounts(importer);
             importer.Import(&scene);
             return std::make_pair(before, ImporterAnswers(importer) + " | " + ContentCounts(importer));
         }},
        {"counts, takes, import",
         [](KFbxImporter& importer, KFbxScene& scene) {
             // Kept in a variable so that the counts are really asked first; the text is then
             // joined in the same layout as in the other orders, so the strings can be compared.
             const std::string counts = ContentCounts(importer);
             const std::string before = ImporterAnswers(importer) + " | " + counts;
             importer.Import(&scene);
             return std::make_pair(before, ImporterAnswers(importer) + " | " + ContentCounts(importer));
         }},
        {"import, takes, counts",
         [](KFbxImporter& importer, KFbxScene& scene) {
             importer.Import(&scene);
             const std::string after = ImporterAnswers(importer) + " | " + ContentCounts(importer);
             // The empty string marks that nothing was asked before the import; the loop below
             // skips that comparison.
             return std::make_pair(std::string(), after);
         }},
    };
    for (const char* file : files) {
        const std::string path = (testsupport::TestDataDir() / file).string();
        std::string firstBefore;
        std::string firstAfter;
        for (const auto& [name, order] : orders) {
            SCOPED_TRACE(std::string(file) + ", " + name);
            // A new importer and scene for each order, so no answer can come from an earlier
            // question or import.
            KFbxImporter* importer = m_manager->CreateImporter();
            KFbxScene* scene = m_manager->CreateScene();
            ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
            const auto [before, after] = order(*importer, *scene);
            // True only for the file's first order, as the answers always contain at least the
            // version. Later orders are compared with these strings, which ties all of them
            // together.
            if (firstAfter.empty()) {
                firstBefore = before;
                firstAfter = after;
                EXPECT_EQ(before, after);
            }
            if (!before.empty()) {
                EXPECT_EQ(firstBefore, before);
            }
            EXPECT_EQ(firstAfter, after);
            m_manager->DestroyImporter(importer);
            m_manager->DestroyScene(scene, true);
        }
        // The file of two top-level models: the read options still count them.
        if (std::strstr(file, "synthetic_legacy")) {
            // The counts follow " | ", so this finds a first count of exactly 2.
            EXPECT_NE(std::string::npos, firstAfter.find(" | 2 ")) << firstAfter;
        }
    }
}

}  // namespace
