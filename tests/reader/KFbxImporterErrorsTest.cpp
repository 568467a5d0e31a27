// KFbxImporter: the error a refused, cut or damaged file gives, as the viewer's error line shows
// it: what is wrong and where, every place a byte of the file.
#include "reader/KFbxImporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"

namespace {

std::string ReadData(const char* name) {
    std::ifstream in(testsupport::TestDataDir() / "ufbx" / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "81,234": an offset as the error texts give it.
std::string Grouped(size_t offset) {
    std::string digits = std::to_string(offset);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

// What the viewer's road gives for a file: the importer's code and message where it failed (at
// the open or at the import, -1 and "" where neither did), and the nodes the import left.
struct Outcome {
    int m_code = -1;
    std::string m_message;
    int m_nodes = 0;
};

Outcome ImportAsTheViewerDoes(const std::string& path) {
    Outcome outcome;
    const std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    KFbxImporter* importer = manager->CreateImporter();
    const int nodesBefore = manager->GetNodeCount();
    importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
    bool read = importer->Initialize(path.c_str());
    if (read) {
        (void)importer->GetTakeCount();  // the listing's first question
        read = importer->Import(scene);
    }
    if (!read) {
        outcome.m_code = importer->GetLastErrorID();
        outcome.m_message = importer->GetLastErrorString();
    }
    outcome.m_nodes = manager->GetNodeCount() - nodesBefore;
    return outcome;
}

// One input and what the viewer's road gives for it.
struct Row {
    const char* m_name;
    std::string m_bytes;
    int m_code;          // -1: read without an error
    std::string m_line;  // "<folder>" and "<path>" stand for the file's folder and path
    bool m_keepsNodes;   // the import kept nodes it read
};

class KFbxImporterErrorsTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // Each row's bytes written into the private folder, imported, and checked.
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.m_name);
            const std::string path = Write("input.fbx", row.m_bytes);
            const Outcome outcome = ImportAsTheViewerDoes(path);
            std::string line = row.m_line;
            for (const auto& [mark, text] : {std::pair<std::string, std::string>{"<folder>", m_folder.Path()},
                                             std::pair<std::string, std::string>{"<path>", path}}) {
                if (line.find(mark) != std::string::npos) {
                    line.replace(line.find(mark), mark.size(), text);
                }
            }
            EXPECT_EQ(row.m_code, outcome.m_code);
            EXPECT_EQ(line, outcome.m_message);
            EXPECT_EQ(row.m_keepsNodes, outcome.m_nodes > 0);
        }
    }

    testsupport::TempFolder m_folder{"velmora-import-errors-"};
};

// A file that does not open says why after its path, in the form damage is told; a file cut short
// says where it ends and which record was then open; the import keeps what it read.
TEST_F(KFbxImporterErrorsTest, RefusedAndCutFilesSayWhyAndWhere) {
    ASSERT_TRUE(m_folder.IsValid());
    const std::string binary = ReadData("maya_cube_6100_binary.fbx");
    const std::string ascii = ReadData("maya_cube_6100_ascii.fbx");
    const std::string noFirstLine = ReadData("synthetic_missing_version_6100_ascii.fbx");
    ASSERT_FALSE(binary.empty());
    ASSERT_FALSE(ascii.empty());
    ASSERT_FALSE(noFirstLine.empty());
    const std::string notFbx = "not an FBX file: its first bytes are neither the binary signature nor an ASCII header";
    Check({
        {"an empty file", "", KFbxIO::eFileCorrupted, "File is corrupted: <path> (byte 0: the file is empty)", false},
        {"a text", "hello, world\n", KFbxIO::eFileCorrupted, "File is corrupted: <path> (byte 0: " + notFbx + ")",
         false},
        {"an ASCII file without its first line", noFirstLine, KFbxIO::eFileCorrupted,
         "File is corrupted: <path> (byte 0: " + notFbx + ")", false},
        {"a binary file cut inside its signature", binary.substr(0, 12), KFbxIO::eFileCorrupted,
         "File is corrupted: <path> (byte 12: the file ends inside the binary header)", false},
        {"a binary file cut inside its version", binary.substr(0, 24), KFbxIO::eFileCorrupted,
         "File is corrupted: <path> (byte 24: the file ends inside the binary header)", false},
        {"a binary file cut in half", binary.substr(0, binary.size() / 2), KFbxIO::eFileCorrupted,
         "File is corrupted (byte " + Grouped(binary.size() / 2) +
             ", record \"Objects\": cut short by the end of the file)",
         true},
        {"an ASCII file cut in half", ascii.substr(0, ascii.size() / 2), KFbxIO::eFileCorrupted,
         "File is corrupted (byte " + Grouped(ascii.size() / 2) +
             ", record \"Objects\": block still open at the end of the file)",
         true},
    });
}

}  // namespace
