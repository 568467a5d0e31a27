// KFbxImporter: the error a refused, cut or damaged file gives, as the viewer's error line shows
// it: what is wrong and where, every place a byte of the file.
#include "reader/KFbxImporter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbx/KFbxFile.h"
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

// Every offset that "byte 81,234" gives in `text`.
std::vector<long long> PlacesIn(const std::string& text) {
    std::vector<long long> places;
    for (size_t at = text.find("byte "); at != std::string::npos; at = text.find("byte ", at + 1)) {
        std::string digits;
        for (size_t k = at + 5; k < text.size() && (std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == ',');
             ++k) {
            digits += text[k] != ',' ? std::string(1, text[k]) : "";
        }
        if (!digits.empty()) {
            places.push_back(std::stoll(digits));
        }
    }
    return places;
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

// One damaged byte (or word) that would lose a file's data while the import reports success:
// each gives its error line. A file whose header extension has no "FBXVersion" keeps version 0
// and is no error: only a 6.x body that version does not read is.
TEST_F(KFbxImporterErrorsTest, EditsThatWouldLoseDataGiveTheirErrorLine) {
    ASSERT_TRUE(m_folder.IsValid());
    const std::string ascii = ReadData("maya_cube_6100_ascii.fbx");
    const std::string binary = ReadData("maya_cube_6100_binary.fbx");
    const std::string takes5 = ReadData("max2009_cube_anim_5800_binary.fbx");
    const std::string takes5Ascii = ReadData("max2009_cube_anim_5800_ascii.fbx");
    ASSERT_FALSE(ascii.empty() || binary.empty() || takes5.empty() || takes5Ascii.empty());

    const std::string field = "FBXVersion: 6100";
    const size_t version = ascii.find(field);
    ASSERT_NE(std::string::npos, version);
    const auto withVersion = [&](const std::string& text) {
        return ascii.substr(0, version) + text + ascii.substr(version + field.size());
    };
    const auto notInteger = [](size_t at) {
        return "File is corrupted (byte " + Grouped(at) +
               ", record \"FBXVersion\": the file version is not an integer)";
    };
    const size_t value = version + 12;
    const size_t extension = ascii.find('{') + 1;  // an empty value has no place of its own
    // The version-6 body that a version of 0 would read as version 5, where it starts.
    const auto unreadBody = [](const std::string& text) {
        return "File is corrupted (byte " + Grouped(text.find("Objects:  {") + 11) +
               ", record \"Objects\": file version 0.0.0 does not read this section)";
    };

    // A model's name shortened from 13 bytes to 1: a second value is made of the name's next bytes.
    std::string shortName = binary;
    const size_t name = shortName.find(std::string("pCube1\0\x01Model", 13));
    ASSERT_NE(std::string::npos, name);
    ASSERT_EQ('S', shortName[name - 5]);
    ASSERT_EQ(13, shortName[name - 4]);
    shortName[name - 4] = 1;
    const size_t model = name - 5 - 5 - 13;  // the 'S', "Model", the record header

    // The header's version word below 2000: a take naming a missing ".tak" then fails the read.
    std::string oldWord = takes5;
    ASSERT_EQ(0x0b, oldWord[24]);  // 3000
    oldWord[24] = 0;
    std::string oldLine = takes5Ascii;
    oldLine.replace(0, oldLine.find('\n'), "; FBX 1.0.0 project file");

    // A binary version stored as a float.
    std::string floatVersion = binary;
    const size_t versionName = floatVersion.find("FBXVersion");
    ASSERT_NE(std::string::npos, versionName);
    ASSERT_EQ('I', floatVersion[versionName + 10]);
    floatVersion[versionName + 10] = 'F';

    // Byte order damaged: every offset of the header is misread.
    std::string bigEndian = binary;
    bigEndian[22] = 1;

    Check({
        {"version nan", withVersion("FBXVersion: nan"), KFbxIO::eFileCorrupted, notInteger(value), false},
        {"version inf", withVersion("FBXVersion: inf"), KFbxIO::eFileCorrupted, notInteger(value), false},
        {"version 1.#QNAN", withVersion("FBXVersion: 1.#QNAN"), KFbxIO::eFileCorrupted, notInteger(value), false},
        {"version 1e308", withVersion("FBXVersion: 1e308"), KFbxIO::eFileCorrupted, notInteger(value), false},
        {"version 0x10", withVersion("FBXVersion: 0x10"), KFbxIO::eFileCorrupted, notInteger(value), false},
        {"version 6100.5, read as 6100", withVersion("FBXVersion: 6100.5"), KFbxIO::eFileCorrupted, notInteger(value),
         true},
        {"version empty", withVersion("FBXVersion: "), KFbxIO::eFileCorrupted, notInteger(extension), false},
        {"name FBYVersion", withVersion("FBYVersion: 6100"), KFbxIO::eFileCorrupted,
         unreadBody(withVersion("FBYVersion: 6100")), false},
        {"colon lost", withVersion("FBXVersion 6100"), KFbxIO::eFileCorrupted, unreadBody(withVersion("FBXVersion 6100")),
         false},
        {"version +6100", withVersion("FBXVersion: +6100"), -1, "", true},
        // The main section's footer gives its version again: its models are read.
        {"a binary version stored as a float", floatVersion, KFbxIO::eFileCorrupted, notInteger(versionName + 10),
         true},
        {"a model's name length 13 made 1", shortName, KFbxIO::eFileCorrupted,
         "File is corrupted (byte " + Grouped(model) +
             ", record \"Model\": its values end before its value list does)",
         true},
        {"header version word 184 with a take file", oldWord, KFbxIO::eFileNotOpened,
         "Unable to open file <folder>/Take_001.tak", true},
        {"first line 1.0.0 with a take file", oldLine, KFbxIO::eFileNotOpened,
         "Unable to open file <folder>/Take_001.tak", true},
        {"byte order byte made 1", bigEndian, KFbxIO::eFileCorrupted,
         "File is corrupted: <path> (byte 27, record \"FBXHeaderExtension\": record end offset lies beyond the end of "
         "the file)",
         false},
    });

    // Without the field at all the version is 0, as the header extension allows: the 6.x body
    // it then does not read is the error, not the missing field.
    std::string noField = ascii;
    const size_t line = noField.find("\tFBXVersion: 6100\n");
    ASSERT_NE(std::string::npos, line);
    noField.erase(line, 18);
    EXPECT_EQ(unreadBody(noField), ImportAsTheViewerDoes(Write("no-field.fbx", noField)).m_message);
}

// Every place an error gives lies inside the file: the header and its extension, where a misread
// byte order or end offset would point anywhere, changed byte by byte in both byte orders and in
// the ASCII form, with the places the file layer gives at the open, the selection and for the
// damage it notes.
TEST_F(KFbxImporterErrorsTest, EveryPlaceAnErrorGivesLiesInsideTheFile) {
    ASSERT_TRUE(m_folder.IsValid());
    constexpr size_t kSwept = 800;  // past the header extension of each file
    for (const char* name : {"maya_cube_6100_binary.fbx", "maya_cube_big_endian_6100_binary.fbx",
                             "maya_cube_6100_ascii.fbx"}) {
        SCOPED_TRACE(name);
        const std::string original = ReadData(name);
        ASSERT_GT(original.size(), kSwept);
        // One file changed in place, a byte at a time, and put back.
        const std::string path = Write("swept.fbx", original);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(file.is_open());
        int runs = 0;
        for (size_t at = 0; at < kSwept; ++at) {
            for (const int changed : {0x00, 0x01, 0x80, 0xff, int{'\n'}}) {
                if (static_cast<unsigned char>(original[at]) == changed) {
                    continue;
                }
                file.seekp(static_cast<std::streamoff>(at)).put(static_cast<char>(changed)).flush();
                KFbxFile fbx;
                std::string said;
                if (!fbx.Open(path.c_str())) {
                    said = fbx.GetLastErrorDetail();
                } else if (!fbx.SelectMainSection()) {
                    said = fbx.GetLastErrorDetail();
                } else {
                    said = fbx.GetDamageDetail();
                }
                ++runs;
                for (const long long place : PlacesIn(said)) {
                    ASSERT_LE(place, static_cast<long long>(original.size()))
                        << "byte " << at << " set to " << changed << ": " << said;
                }
            }
            file.seekp(static_cast<std::streamoff>(at)).put(original[at]).flush();
        }
        EXPECT_GT(runs, 3000);
    }
}

}  // namespace
