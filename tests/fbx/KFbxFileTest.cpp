// KFbxFile: real files, ASCII first lines, names and folders, ids, and files written and read back.
#include "tests/support/TestPaths.h"
#include "fbx/KFbxFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/KCrcStream.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KStreamWrapper.h"
#include "foundation/KPath.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Reads the whole file without newline translation. A path that cannot be opened gives an empty
// vector instead of an error, because an iterator over a failed stream equals the end iterator at
// once.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 64-bit FNV-1a hash: XOR with the byte first, then multiply, with unsigned wraparound as part
// of the method. The tests compare hashes taken before and after to show that a file kept its
// bytes. Empty input returns the start value.
uint64_t Hash(const Bytes& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// Footer markers in a file: one per section of a binary file.
int CountMarkers(const Bytes& bytes) {
    int count = 0;
    auto it = bytes.begin();
    // Searches the raw bytes without using KFbxFile, so the count is an independent check on the
    // section count that the class reports.
    while ((it = std::search(it, bytes.end(), std::begin(KFbxBinaryFormat::kFooterMarker),
                             std::end(KFbxBinaryFormat::kFooterMarker))) != bytes.end()) {
        ++count;
        // Steps one byte past the start of the match. Without this the next search would find the
        // same marker again and the loop would not end.
        ++it;
    }
    return count;
}

// The version and form that a test file's name gives ("..._6100_binary..."); false when none.
bool NameVersion(const std::string& name, int* version, bool* binary) {
    // Worked example: in "cube_6100_binary.fbx" the form "_binary" is found at index 9, the
    // character at index 4 is an underscore, and the four characters from index 5 are "6100", so
    // the result is version 6100, binary.
    for (const char* form : {"_ascii", "_binary"}) {
        size_t at = name.find(form);
        // The test for at >= 5 comes first because it keeps at - 5 from wrapping below zero. The
        // underscore makes the number exactly four digits long: "_16100_binary" has a digit in
        // that place and is passed over.
        if (at != std::string::npos && at >= 5 && name[at - 5] == '_') {
            std::string digits = name.substr(at - 4, 4);
            // With nothing but digits left, the conversion below cannot throw.
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                *version = std::stoi(digits);
                *binary = std::strcmp(form, "_binary") == 0;
                return true;
            }
        }
    }
    // Both outputs are untouched on this path, so a caller must check the result before using
    // them.
    return false;
}

// Collects the test files from the data folder and its subfolders. The extension is compared with
// case, so a name ending in ".FBX" is left out.
std::vector<fs::path> TestFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code forms make a missing or unreadable folder end the walk instead of throwing.
    // The result is then short or empty, which callers have to check for themselves.
    for (fs::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".fbx") {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified. Sorting makes the tests that take the first matching file
    // pick the same one on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Gives each test a temporary folder of its own, so that tests can create, overwrite and damage
// files without touching the shared test data or each other.
class KFbxFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testsupport::MakeTempFolder("kfbxfile-");
        // A fatal failure here keeps the test body from running, so no test goes on to build its
        // paths on an empty folder name.
        ASSERT_FALSE(m_folder.empty());
    }
    // Removes the folder with everything the test left in it. The error is dropped on purpose: a
    // failed cleanup neither throws nor fails the test.
    void TearDown() override {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    // Creates or overwrites a file in the test folder, making parent folders as needed, and
    // returns its full path. Binary mode keeps "\n" as one byte, which the tests that expect exact
    // byte offsets depend on. The stream is closed on return, so the content is on file before the
    // caller opens it.
    std::string Write(const std::string& name, const std::string& text) {
        fs::path path = m_folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path.string();
    }
    // Builds the path without creating anything, so it serves for absent files and for files that
    // KFbxFile itself is to create.
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    fs::path m_folder;
};

// The shared ASCII sample. Tests derive variants by replacing the first "1003" (the header
// version) or the first "6.1.0" (the first line), so an edit must not put either text earlier in
// the string.
const char* const kAsciiScene =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n"
    "    FBXHeaderVersion: 1003\n"
    "    FBXVersion: 6100\n"
    "    CurrentCameraResolution:  {\n"
    "        CameraName: \"Producer Perspective\"\n"
    "        CameraResolutionMode: \"Window Size\"\n"
    "        CameraResolutionW: 640\n"
    "        CameraResolutionH: 480\n"
    "    }\n"
    "    CreationTimeStamp:  {\n"
    "        Version: 1000\n"
    "        Year: 2005\n"
    "        Month: 2\n"
    "        Day: 23\n"
    "        Hour: 10\n"
    "        Minute: 20\n"
    "        Second: 30\n"
    "        Millisecond: 400\n"
    "    }\n"
    "    Creator: \"a test\"\n"
    "    OtherFlags:  {\n"
    "        FlagPLE: 1\n"
    "    }\n"
    "}\n"
    "CreationTime: \"2005-02-23 10:20:30:400\"\n"
    "NodeId: \"not read in ASCII files\"\n"
    "Objects:  {\n"
    "    Model: \"Model::Cube\", \"Mesh\" {\n"
    "    }\n"
    "}\n";

// -------------------------------------------------------------------------------------------
// Real files

TEST_F(KFbxFileTest, EveryRealFileOpensAsItsNameSaysAndStaysUnchanged) {
    std::vector<fs::path> files = TestFiles();
    // Without this guard a missing data folder would give an empty list, and the loop below would
    // pass without checking anything.
    ASSERT_GT(files.size(), 100u) << "test data not found under " << testsupport::TestDataDir();
    int withExtensions = 0;
    int withoutExtensions = 0;
    int oldVersions = 0;
    int refusedNew = 0;
    int missingFirstLine = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::string name = path.filename().string();
        int version = 0;
        bool binary = false;
        ASSERT_TRUE(NameVersion(name, &version, &binary));
        // The bytes are taken before the open. They serve three ends: the hash to compare after
        // closing, the first character that shows whether there is a header line, and the marker
        // count.
        Bytes before = ReadBytes(path);
        uint64_t hashBefore = Hash(before);

        KFbxFile file;
        KFbxHeaderInfo info;
        // The second argument asks for the checksum test and the third for selecting the main
        // section at once. Both are off here, since the sections are selected one by one further
        // down.
        bool opened = file.Open(path.string().c_str(), false, false, &info);
        // Takes the version from the file name, not from the file, so the expected outcome does
        // not depend on the code under test.
        if (version >= 7000) {
            ++refusedNew;
            EXPECT_FALSE(opened);
            EXPECT_EQ(KFbxFile::eFileVersionNotSupportedYet, file.GetLastErrorID());
            // The message is built from the thousands and hundreds digits: 7300 gives 7300 / 1000
            // = 7 and 7300 % 1000 / 100 = 3, so "7.3.0". The last part is a fixed 0.
            std::string expected = "FBX file version " + std::to_string(version / 1000) + "." +
                                   std::to_string(version % 1000 / 100) + ".0 is not supported in this product";
            EXPECT_EQ(expected, file.GetLastErrorString());
        } else if (!binary && before.front() != ';') {
            // No first line: refused here, read as version 1000 (then its "FBXVersion") directly.
            ++missingFirstLine;
            EXPECT_FALSE(opened);
            EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());
            EXPECT_EQ("File is corrupted: " + path.string(), file.GetLastErrorString());
            EXPECT_STREQ("byte 0: not an FBX file: its first bytes are neither the binary signature nor an ASCII header",
                         file.GetLastErrorDetail());
            // Reuses the object whose open has just failed, which shows that a refused open does
            // not block a later one. The third argument selects the main section.
            ASSERT_TRUE(file.OpenDirect(path.string().c_str(), false, true));
            EXPECT_EQ(version, file.GetVersion());
            // The flag is expected to be false for these files whatever version their name gives,
            // although GetVersion above already returns that version.
            EXPECT_FALSE(file.IsVersion2000OrLater());
        } else {
            ASSERT_TRUE(opened) << file.GetLastErrorString();
            EXPECT_EQ(version, file.GetVersion());
            EXPECT_EQ(binary, file.IsBinary());
            EXPECT_FALSE(file.IsEncrypted());
            EXPECT_EQ(KFbxFile::eOpenRead, file.GetOpenMode());
            if (version < 5000) {
                ++oldVersions;
            }
            if (binary) {
                // Ties the section table to the raw bytes: there must be as many sections as
                // footer markers. An ASCII file has exactly one section.
                EXPECT_EQ(CountMarkers(before), file.GetSectionCount());
                (file.GetExtensionSectionCount() > 0 ? withExtensions : withoutExtensions) += 1;
            } else {
                EXPECT_EQ(1, file.GetSectionCount());
                // The creator comes from the header extension. Files with "missing" in their name
                // are excused, as they may lack it.
                EXPECT_TRUE(info.m_creator.GetLen() > 0 || name.find("missing") != std::string::npos);
            }
            // Every section reads; ids written by other programs are recorded, not refused.
            for (int i = 0; i < file.GetSectionCount(); ++i) {
                ASSERT_TRUE(file.SelectSection(i)) << i << ": " << file.GetLastErrorString();
                // Together with the next check this pins down the state: a binary section was
                // checked and did not verify, while an ASCII section was not checked at all.
                EXPECT_NE(KFbxFile::eIdVerified, file.GetSectionIdState(i));
                EXPECT_EQ(binary, file.GetSectionIdState(i) != KFbxFile::eIdNotChecked);
                EXPECT_FALSE(file.HasPassword());
                // The last section is left selected on purpose, so that the Close below meets an
                // open section.
                if (i + 1 < file.GetSectionCount()) {
                    file.CloseSection();
                }
            }
        }
        // Closing with a section still selected writes nothing to a file opened for reading.
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(hashBefore, Hash(ReadBytes(path)));
    }
    // These counts prove that the data reached the branches above. Without them a change in the
    // test data could leave a branch untested with no sign of it.
    EXPECT_GT(withExtensions, 0);
    EXPECT_GT(withoutExtensions, 0);
    EXPECT_GT(oldVersions, 0);
    // An exact count, unlike its neighbours: adding or removing a test file of version 7000 or
    // later means changing this number.
    EXPECT_EQ(2, refusedNew);
    EXPECT_GT(missingFirstLine, 0);
}

TEST_F(KFbxFileTest, ReadOnlyCopyOpensForReadingOnly) {
    std::vector<fs::path> files = TestFiles();
    // Takes the first 6100 binary file in sorted order. The work is done on a copy, so the shared
    // data keeps its permissions and its write time.
    auto it = std::find_if(files.begin(), files.end(),
                           [](const fs::path& p) { return p.filename().string().find("_6100_binary") != std::string::npos; });
    ASSERT_NE(files.end(), it);
    fs::path copy = m_folder / "copy.fbx";
    fs::copy_file(*it, copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    uint64_t before = Hash(ReadBytes(copy));
    auto stampBefore = fs::last_write_time(copy);
    {
        // The inner scope makes the destructor run before the comparisons below, so whatever it
        // might write would be noticed.
        KFbxFile file;
        ASSERT_TRUE(file.Open(copy.string().c_str(), false, true)) << file.GetLastErrorString();
        EXPECT_EQ(KFbxFile::eOpenRead, file.GetOpenMode());
        // Follows from the third argument of the open, which selects the main section at index 0.
        EXPECT_EQ(0, file.GetSelectedSection());
        // Neither the section operations of the writer nor the destructor touch it.
        EXPECT_FALSE(file.CreateExtensionSection(false));
    }
    EXPECT_EQ(before, Hash(ReadBytes(copy)));
    // The hash alone would miss a rewrite with identical bytes; the write time shows that as well.
    EXPECT_EQ(stampBefore, fs::last_write_time(copy));
}

// What is no regular file is not opened, and a read that the system fails is a read error that
// names the file, never a file that ends early (as an empty one would be).
TEST_F(KFbxFileTest, WhatIsNoRegularFileIsNotOpenedAndAFailedReadIsAReadError) {
    KFbxFile file;
    // On Linux a folder can be opened for reading and fails only when it is read, so an open call
    // that succeeds is not enough to accept a path. The expected error is "not opened", not "read
    // error".
    EXPECT_FALSE(file.OpenDirect(m_folder.string().c_str()));
    EXPECT_EQ(KFbxFile::eFileNotOpened, file.GetLastErrorID());
    EXPECT_FALSE(file.IsOpen());

    // A power attribute of a device that has no such control: a regular file whose read fails.
    const char* failing = "/sys/devices/system/cpu/power/autosuspend_delay_ms";
    std::FILE* probe = std::fopen(failing, "rb");
    char byte = 0;
    // A short read is ambiguous: it may mean the end of the file or a failure. Only ferror tells
    // them apart, so an empty file does not count as a failing one.
    const bool fails = probe != nullptr && std::fread(&byte, 1, 1, probe) == 0 && std::ferror(probe) != 0;
    if (probe != nullptr) {
        std::fclose(probe);
    }
    // The attribute exists on some systems only. Elsewhere the rest of the test is skipped, after
    // the folder checks above have run.
    if (!fails) {
        GTEST_SKIP() << "no file here whose read fails: " << failing;
    }
    EXPECT_FALSE(file.OpenDirect(failing));
    EXPECT_EQ(KFbxFile::eReadError, file.GetLastErrorID());
    EXPECT_EQ("the system failed a read of " + std::string(failing), file.GetLastErrorDetail());
    EXPECT_FALSE(file.IsOpen());
}

// -------------------------------------------------------------------------------------------
// ASCII first lines and header extension

TEST_F(KFbxFileTest, AsciiFirstLines) {
    // The old product word, as the format spells it.
    const std::string old = "\x46\x69\x6c\x6d\x62\x6f\x78";
    struct Row {
        std::string m_line;
        int m_version;  // -1: no header line
    };
    // The product word matters as well as the number: after the old word "4.5" gives 4050, while
    // "4.5.0" gives 4500, and so does "4.5" after another word. Letter case in "Project File" does
    // not matter. The rows with -1 lack the word "file", the dots or the leading semicolon.
    const Row rows[] = {
        {"; " + old + " 1.5 project file", 1000},
        {"; " + old + " 2.7 project file", 2001},
        {"; " + old + " 3.0 project file", 3000},
        {"; " + old + " 4.0 project file", 4000},
        {"; " + old + " 4.1 project file", 4001},
        {"; " + old + " 4.5 project file", 4050},
        {"; " + old + " 4.5.0 project file", 4500},
        {"; " + old + " 4.2 project file", 4200},
        {"; Other 4.5 project file", 4500},
        {"; FBX 5.8.0 Project File", 5800},
        {"; FBX 6.1.0 project file", 6100},
        {"; FBX 6.1.0 project", -1},
        {"; FBX 6,1,0 project file", -1},
        {"# FBX 6.1.0 project file", -1},
        {"FBX 6.1.0 project file", -1},
    };
    // The rows share one file name and overwrite it, with a new KFbxFile for each row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_line);
        std::string path = Write("line.fbx", row.m_line + "\nModel: 1\n");
        KFbxFile file;
        if (row.m_version < 0) {
            EXPECT_FALSE(file.Open(path.c_str()));
            EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());
            EXPECT_EQ("File is corrupted: " + path, file.GetLastErrorString());
            EXPECT_STREQ("byte 0: not an FBX file: its first bytes are neither the binary signature nor an ASCII header",
                         file.GetLastErrorDetail());
            // OpenDirect accepts what Open refused. No header line gives a version and the text
            // has no "FBXVersion" field, so the version stays at 1000.
            ASSERT_TRUE(file.OpenDirect(path.c_str()));
            EXPECT_EQ(1000, file.GetVersion());
        } else {
            ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
            EXPECT_EQ(row.m_version, file.GetVersion());
            EXPECT_EQ(row.m_version >= 2000, file.IsVersion2000OrLater());
        }
        // These checks hold for both branches, since the file is open at this point either way: by
        // Open when the line is valid, by OpenDirect when it is not.
        EXPECT_FALSE(file.IsBinary());
        EXPECT_EQ(1, file.GetSectionCount());
        EXPECT_EQ(file.GetVersion(), file.GetSectionVersion(0));
    }
    // A well-formed first line whose version is too new gives the version error, not the
    // corruption error of the malformed lines above.
    std::string path = Write("seven.fbx", "; FBX 7.0.0 project file\n");
    KFbxFile file;
    EXPECT_FALSE(file.Open(path.c_str()));
    EXPECT_EQ(KFbxFile::eFileVersionNotSupportedYet, file.GetLastErrorID());
    EXPECT_STREQ("FBX file version 7.0.0 is not supported in this product", file.GetLastErrorString());
}

// "byte 81,234[, record \"Name\"]: <text>", as damage is told.
std::string DamageAt(size_t offset, const std::string& text, const std::string& record = "") {
    // Commas go in from the right, so an insertion does not shift the places still to come: for
    // "1234567" the positions are 4 and then 1, giving "1,234,567". The condition at > 0 keeps
    // "123" from becoming ",123".
    std::string digits = std::to_string(offset);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return "byte " + digits + (record.empty() ? "" : ", record \"" + record + "\"") + ": " + text;
}

// A file of no record at all (a header line, comments, values without a name, a binary header
// and null record) and an ASCII text that stops inside a field name or a quoted text open and
// select as before, with the damage noted where it lies (a text cut short: where it ends, with
// the field then open); texts that end where a record may end,
// and values that may be whole, are no damage. A closing brace that no block opened ends the
// text early (one too many in a nested block, read or not, closes the blocks around it first):
// damage when text follows it. Read from memory and through the stream alike.
TEST_F(KFbxFileTest, AFileOfNoRecordOrEndingInsideANameOrQuoteIsDamaged) {
    // Both prefixes are named so that the rows can state damage offsets as a prefix length plus a
    // small count.
    const std::string header = "; FBX 6.1.0 project file\n";
    const std::string start = header + "Creator: \"a test\"\n";
    const std::string comments = header + "; more\n\n  ; and more";
    std::string binary(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature), KFbxBinaryFormat::kSignatureSize);
    // The explicit lengths are needed because these pieces contain zero bytes, and a plain C
    // string would end at the first one. The 13 zeros form the null record. Damage is expected at
    // 27, where the header ends and that record starts.
    binary += std::string("\0\x1a\0", 3) + std::string("\xcc\x17\0\0", 4) + std::string(13, '\0');
    struct Row {
        const char* m_name;
        std::string m_text;
        std::string m_damage;  // empty: none
    };
    // Offsets count from the end of the prefix: "Connect" cut short ends at 7, and the cut
    // CreationTime line at 27. In the nested block the lines before the last brace take 11 + 10 +
    // 11 + 11 + 4 + 3 + 3 = 53 bytes. The three braces among them already close Inner, Gizmo and
    // Objects, so the brace at 53 has no block left to close.
    const Row rows[] = {
        {"a header line alone", header, DamageAt(header.size(), "the file holds no record")},
        {"comment lines alone", comments, DamageAt(comments.size(), "the file holds no record")},
        {"values without a name", header + "1, 2\n", DamageAt(header.size() + 5, "the file holds no record")},
        {"a binary header and a null record", binary, DamageAt(27, "the file holds no record")},
        {"cut inside a name", start + "Connect", DamageAt(start.size() + 7, "the file ends inside a field name")},
        {"cut inside a name of two words", start + "  Lcl Transl",
         DamageAt(start.size() + 12, "the file ends inside a field name")},
        {"cut inside a quoted text", start + "CreationTime: \"2012-04-08 1",
         DamageAt(start.size() + 27, "the file ends inside a quoted text", "CreationTime")},
        {"cut inside a second quoted text", start + "Names: \"a\", \"b",
         DamageAt(start.size() + 14, "the file ends inside a quoted text", "Names")},
        {"cut inside a quoted text of a nameless line", start + "\"a, b",
         DamageAt(start.size() + 5, "the file ends inside a quoted text")},
        {"the last line ends with a line break", start + "Connect\n", ""},
        {"whole values without a line break", start + "Count: 12", ""},
        {"a closed quote without a line break", start + "Creator: \"b\"", ""},
        {"a number continuing a value list", start + "Points: 1,2,\n3", ""},
        {"a name with its colon", start + "Connections:", ""},
        {"a comment line", start + "; the end", ""},
        {"a comment after values", start + "Count: 1 ; \"open", ""},
        {"a closed block", start + "Objects: {\n}", ""},
        {"a closing brace too many in a nested block",
         start + "Objects: {\n Gizmo: {\n  Inner: {\n   Data: 1\n  }\n }\n }\n}\nConnections: {\n}\n",
         DamageAt(start.size() + 53, "a closing brace that no block opened ends the text before its end")},
        {"a closing brace too many at the top", start + "}\nConnections: {\n}\n",
         DamageAt(start.size(), "a closing brace that no block opened ends the text before its end")},
        {"a closing brace too many with blanks and comments after it", start + "Objects: {\n}\n}\n ; done\n\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_name);
        const std::string path = Write("damage.fbx", row.m_text);
        // Runs the same text through both ways of reading, Open from memory and OpenForUpdate
        // through the stream. Both must report the same damage at the same offset.
        for (const bool update : {false, true}) {
            KFbxFile file;
            ASSERT_TRUE(update ? file.OpenForUpdate(path.c_str()) : file.Open(path.c_str())) << file.GetLastErrorString();
            // Damage does not make the open or the selection fail. It is a note to be asked for
            // afterwards, so a caller that ignores it still gets a usable file.
            ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorDetail();
            // An empty expected text demands that no damage is reported, so the sound rows guard
            // against false alarms.
            EXPECT_EQ(row.m_damage, file.GetDamageDetail()) << (update ? "through the stream" : "from memory");
        }
    }
}

TEST_F(KFbxFileTest, AsciiHeaderExtensionFillsTheHeaderInfo) {
    std::string path = Write("scene.fbx", kAsciiScene);
    KFbxFile file;
    KFbxHeaderInfo info;
    info.m_hasCameraResolution = true;
    // The header info is filled during the open itself; the checks that follow need no field
    // reads.
    ASSERT_TRUE(file.Open(path.c_str(), false, true, &info)) << file.GetLastErrorString();
    EXPECT_EQ(6100, file.GetVersion());
    EXPECT_TRUE(info.m_hasCameraResolution);
    EXPECT_STREQ("Producer Perspective", info.m_cameraName.Buffer());
    EXPECT_STREQ("Window Size", info.m_cameraResolutionMode.Buffer());
    // The file holds the whole numbers 640 and 480; the fields take them as floating-point values.
    EXPECT_EQ(640.0, info.m_cameraResolutionW);
    EXPECT_EQ(480.0, info.m_cameraResolutionH);
    EXPECT_TRUE(info.m_hasTimeStamp);
    EXPECT_EQ(2005, info.m_year);
    EXPECT_EQ(2, info.m_month);
    EXPECT_EQ(23, info.m_day);
    EXPECT_EQ(10, info.m_hour);
    EXPECT_EQ(20, info.m_minute);
    EXPECT_EQ(30, info.m_second);
    EXPECT_EQ(400, info.m_millisecond);
    EXPECT_STREQ("a test", info.m_creator.Buffer());
    EXPECT_TRUE(info.m_flagPLE);
    // The extension is the first field of an ASCII main section; ASCII files hold no password
    // and no section ids.
    EXPECT_EQ(0, file.GetSectionStart(0));
    EXPECT_FALSE(file.HasPassword());
    EXPECT_EQ(KFbxFile::eIdNotChecked, file.GetSectionIdState(0));

    // A header version of 1000 names no group: the flags stay clear.
    std::string text = kAsciiScene;
    // Replaces the first "1003", which is the value of FBXHeaderVersion. The first line and
    // FBXVersion stay at 6100, so the header version is the one difference from the file above.
    text.replace(text.find("1003"), 4, "1000");
    path = Write("old.fbx", text);
    KFbxHeaderInfo oldInfo;
    // Set beforehand so that the false expected below shows the open clearing the flag, not merely
    // a default left alone.
    oldInfo.m_hasTimeStamp = true;
    // The object still has the first file open. Opening another one needs no Close in between.
    ASSERT_TRUE(file.Open(path.c_str(), false, false, &oldInfo));
    EXPECT_FALSE(oldInfo.m_hasCameraResolution);
    EXPECT_FALSE(oldInfo.m_hasTimeStamp);
    EXPECT_EQ(0, oldInfo.m_creator.GetLen());
}

// -------------------------------------------------------------------------------------------
// Names and folders

TEST_F(KFbxFileTest, NamesGetTheFbxExtension) {
    Write("plain.fbx", kAsciiScene);
    Write("caps.FBX", kAsciiScene);
    Write("notes.txt.fbx", kAsciiScene);
    KFbxFile file;
    // The extension is added when the name does not end in it: "plain" becomes "plain.fbx", and
    // "notes.txt" becomes "notes.txt.fbx" because its own extension does not count. "caps.FBX" is
    // kept as it is, since the comparison ignores case.
    ASSERT_TRUE(file.Open(PathOf("plain").c_str()));
    EXPECT_EQ(PathOf("plain.fbx"), file.GetFileName().Buffer());
    EXPECT_EQ(m_folder.string(), file.GetReferenceFolder().Buffer());
    ASSERT_TRUE(file.Open(PathOf("caps.FBX").c_str()));
    EXPECT_EQ(PathOf("caps.FBX"), file.GetDataFilePath().Buffer());
    ASSERT_TRUE(file.Open(PathOf("notes.txt").c_str()));
    EXPECT_EQ(PathOf("notes.txt.fbx"), file.GetDataFilePath().Buffer());

    EXPECT_FALSE(file.Open(PathOf("absent").c_str()));
    EXPECT_EQ(KFbxFile::eFileNotOpened, file.GetLastErrorID());
    // The message gives the completed name, the one that was really looked for, not the name
    // passed in.
    EXPECT_EQ("Unable to open file " + PathOf("absent.fbx"), file.GetLastErrorString());
    // The failed open also drops the file that was open before it.
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(KFbxFileTest, ProjectFolderIsReadInsteadOfTheFile) {
    // Deliberately invalid content: if this file were read, the open would fail, so success proves
    // that the project folder was used.
    Write("scene.fbx", "not an fbx file at all");
    std::string project = kAsciiScene;
    project.replace(project.find("6.1.0"), 5, "5.8.0");
    // The folder has the base name of the requested file with the extension ".fbd" and lies beside
    // it.
    Write("scene.fbd/Project.txt", project);
    KFbxFile file;
    ASSERT_TRUE(file.Open(PathOf("scene.fbx").c_str())) << file.GetLastErrorString();
    EXPECT_EQ(PathOf("scene.fbd/Project.txt"), file.GetDataFilePath().Buffer());
    EXPECT_EQ(PathOf("scene.fbd"), file.GetReferenceFolder().Buffer());
    // Relative names are resolved against the reference folder, which is now the project folder
    // and not the one that holds scene.fbx.
    EXPECT_EQ(PathOf("scene.fbd/tex.tif"), file.GetFullFileName("tex.tif"));
    // The project folder comes with a trailing slash, the reference folder without one. Code that
    // joins names to them must allow for that.
    EXPECT_EQ(PathOf("scene.fbd/"), file.GetProjectFolder(false).Buffer());

    // Without the text file, the binary one; without either, the open fails.
    fs::remove(m_folder / "scene.fbd/Project.txt");
    // The folder still exists, so there is no fallback to scene.fbx. The error names Project.bin,
    // the last candidate tried.
    EXPECT_FALSE(file.Open(PathOf("scene.fbx").c_str()));
    EXPECT_EQ(KFbxFile::eFileNotOpened, file.GetLastErrorID());
    EXPECT_EQ("Unable to open file " + PathOf("scene.fbd/Project.bin"), file.GetLastErrorString());
}

TEST_F(KFbxFileTest, MediaFoldersBesideTheFile) {
    std::string path = Write("scene.fbx", kAsciiScene);
    KFbxFile file;
    EXPECT_EQ(0, file.GetEmbeddedMediaFolder(true).GetLen()) << "no file, no folder";
    ASSERT_TRUE(file.Open(path.c_str()));
    // The argument decides about creation. With false the folder is only looked for, and an absent
    // one gives an empty name and leaves the disk as it was.
    EXPECT_EQ(0, file.GetEmbeddedMediaFolder(false).GetLen());
    EXPECT_FALSE(fs::exists(m_folder / "scene.fbm"));
    EXPECT_EQ(PathOf("scene.fbm/"), file.GetEmbeddedMediaFolder(true).Buffer());
    EXPECT_TRUE(fs::is_directory(m_folder / "scene.fbm"));
    // The same query that came back empty above now finds the folder, because the call before it
    // created it.
    EXPECT_EQ(PathOf("scene.fbm/"), file.GetEmbeddedMediaFolder(false).Buffer());
    EXPECT_EQ(0, file.GetProjectFolder(false).GetLen());
    // The value -1 means that no error is recorded: asking for a folder that does not exist is not
    // a failure.
    EXPECT_EQ(-1, file.GetLastErrorID());

    // A file where the folder should be: the path is given all the same, with error 5.
    Write("blocked.fbx", kAsciiScene);
    Write("blocked.fbm", "a file");
    ASSERT_TRUE(file.Open(PathOf("blocked.fbx").c_str()));
    EXPECT_EQ(PathOf("blocked.fbm/"), file.GetEmbeddedMediaFolder(true).Buffer());
    EXPECT_EQ(KFbxFile::eDirectoryNotCreated, file.GetLastErrorID());
    EXPECT_EQ("Unable to create directory " + PathOf("blocked.fbm/"), file.GetLastErrorString());
}

TEST_F(KFbxFileTest, RelativeAndFullNames) {
    std::string path = Write("scenes/scene.fbx", kAsciiScene);
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    // The base is "scenes", the folder of the open file, not the working directory of the process.
    // An absolute name, as on the next line, comes back unchanged.
    EXPECT_EQ(PathOf("scenes/maps/a.tif"), file.GetFullFileName("maps/a.tif"));
    EXPECT_STREQ("/elsewhere/a.tif", file.GetFullFileName("/elsewhere/a.tif"));
    EXPECT_STREQ("maps/a.tif", file.GetRelativeFileName(PathOf("scenes/maps/a.tif").c_str()));
    // The target lies outside the file's folder, so the result climbs one level first: from
    // "scenes" up to the test folder, then down into "other".
    EXPECT_STREQ("../other/b.tif", file.GetRelativeFileName(PathOf("other/b.tif").c_str()));
}

// -------------------------------------------------------------------------------------------
// Ids and password

TEST_F(KFbxFileTest, IdsMixWithTheTimeStampKey) {
    KFbxFile::TimeStamp stamp;
    ASSERT_TRUE(KFbxFile::ParseCreationTime("2005-02-23 10:20:30:400", &stamp));
    char key[KFbxFile::kIdSize + 1];
    KFbxFile::FormatTimeStampKey(stamp, key);
    // The key joins second, month, hour, day, milliseconds / 10, year and minute: 30, 02, 10, 23,
    // 40, 2005, 20. The last digit of the milliseconds is lost, so 400 and 409 give the same key.
    EXPECT_STREQ("3002102340200520", key);

    unsigned char fileId[KFbxFile::kIdSize];
    unsigned char sectionId[KFbxFile::kIdSize];
    KFbxFile::MakeFileId(stamp, fileId);
    KFbxFile::MakeSectionId(stamp, sectionId);
    EXPECT_TRUE(KFbxFile::VerifyFileId(stamp, fileId, sectionId));
    // Both ids come from one stamp and still differ, so one cannot stand in for the other.
    EXPECT_NE(0, std::memcmp(fileId, sectionId, sizeof fileId));
    // Flips the lowest bit of one byte at a time, which shows that all 16 bytes of the section id
    // take part in the check.
    for (size_t i = 0; i < sizeof sectionId; ++i) {
        unsigned char changed[KFbxFile::kIdSize];
        std::memcpy(changed, sectionId, sizeof changed);
        changed[i] ^= 1;
        EXPECT_FALSE(KFbxFile::VerifyFileId(stamp, fileId, changed)) << i;
    }
    KFbxFile::TimeStamp later = stamp;
    // The minute makes up the last two characters of the key, so this changes just its final
    // digit, from 20 to 21. That must be enough to break the match.
    later.m_minute = 21;
    EXPECT_FALSE(KFbxFile::VerifyFileId(later, fileId, sectionId));

    // The values include 0, 127, 128 and 255, so errors with signed bytes or wraparound in the
    // mixing would show.
    unsigned char bytes[KFbxFile::kIdSize] = {0, 1, 2, 3, 250, 251, 252, 253, 9, 8, 7, 6, 128, 127, 0, 255};
    unsigned char copy[KFbxFile::kIdSize];
    std::memcpy(copy, bytes, sizeof copy);
    KFbxFile::MixBytes(copy, key);
    EXPECT_NE(0, std::memcmp(copy, bytes, sizeof copy));
    // Unmixing undoes mixing exactly, provided the key is the same.
    KFbxFile::UnmixBytes(copy, key);
    EXPECT_EQ(0, std::memcmp(copy, bytes, sizeof copy));

    // Whatever the numbers, the key is 16 characters.
    KFbxFile::TimeStamp huge;
    // Such numbers print far wider than their places in the key, which calls for cutting at 16
    // characters. The key buffer has room for just those and the ending zero.
    huge.m_year = INT32_MIN;
    huge.m_second = INT32_MAX;
    huge.m_millisecond = INT32_MIN;
    KFbxFile::FormatTimeStampKey(huge, key);
    EXPECT_EQ(16u, std::strlen(key));
    EXPECT_FALSE(KFbxFile::ParseCreationTime("2005-02-23 10:20", &huge));
    EXPECT_EQ(INT32_MIN, huge.m_year) << "unchanged on failure";
}

// Times in the written form are read and keyed without the C library's scan and format: every
// text and stamp, written form or not, gives what the scan and the format give.
TEST_F(KFbxFileTest, TimeStampsReadAndKeyAsTheScanAndFormatDo) {
    // Covers the plain form, text after the last number, single digits, signs, extra blanks, a
    // tab, large numbers, missing fields, wrong separators and the empty text. Tolerated oddities
    // matter as much as failures, since both must match the scan.
    const char* const texts[] = {"2005-02-23 10:20:30:400", "2024-11-05 08:09:10:120 trailing", "0-0-0 0:0:0:0",
                                 "999999999-1-1 1:1:1:999999999", "1234567890-1-1 1:1:1:1", "2005-02-23 10:20:30:4000000000",
                                 " 2005-02-23 10:20:30:400", "2005-02-23  10:20:30:400", "2005- 02-23 10:20:30:400",
                                 "2005-02-23\t10:20:30:400", "-2005-+02-23 10:20:30:-5", "2005-02-23 10:20:30:",
                                 "2005-02-23 10:20:30", "2005/02/23 10:20:30:400", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        KFbxFile::TimeStamp scanned;
        KFbxFile::TimeStamp read;
        // The scan counts as successful only with all seven numbers read: "2005-02-23 10:20:30:"
        // stops after six and is refused.
        const bool scannedOk = std::sscanf(text, "%d-%d-%d %d:%d:%d:%d", &scanned.m_year, &scanned.m_month,
                                           &scanned.m_day, &scanned.m_hour, &scanned.m_minute, &scanned.m_second,
                                           &scanned.m_millisecond) == 7;
        ASSERT_EQ(scannedOk, KFbxFile::ParseCreationTime(text, &read));
        if (!scannedOk) {
            continue;
        }
        EXPECT_EQ(0, std::memcmp(&scanned, &read, sizeof read));
        // The list is built before the loop body changes the year, so the first pass uses the
        // parsed one. The others probe the four-digit place: 99 becomes "0099", -1 becomes "-001",
        // and 10000 takes five characters.
        for (int year : {read.m_year, 0, 99, 9999, 10000, -1}) {
            read.m_year = year;
            char formatted[96];
            std::snprintf(formatted, sizeof formatted, "%02d%02d%02d%02d%02d%04d%02d", read.m_second, read.m_month,
                          read.m_hour, read.m_day, read.m_millisecond / 10, read.m_year, read.m_minute);
            // Cuts the reference text to the key length. With the year 10000 the first stamp
            // prints as 17 characters, "30021023401000020", and loses the last digit of the
            // minute.
            formatted[KFbxFile::kIdSize] = 0;
            char key[KFbxFile::kIdSize + 1];
            KFbxFile::FormatTimeStampKey(read, key);
            EXPECT_STREQ(formatted, key) << "year " << year;
        }
    }
}

TEST_F(KFbxFileTest, PasswordScrambling) {
    // An empty password and a null pointer both give an empty result, so a caller need not tell
    // them apart.
    EXPECT_EQ(0, KFbxFile::ScramblePassword("").GetLen());
    EXPECT_EQ(0, KFbxFile::ScramblePassword(nullptr).GetLen());
    KString a = KFbxFile::ScramblePassword("secret");
    // Scrambling keeps the length and changes the content, and a difference in a single letter
    // changes the result.
    EXPECT_EQ(6, a.GetLen());
    EXPECT_NE(a, KFbxFile::ScramblePassword("secreT"));
    EXPECT_NE(KString("secret"), a);
    KFbxFile file;
    // This object has no file open and so no password to compare with; in that state whatever is
    // entered passes.
    EXPECT_TRUE(file.CheckPassword("anything")) << "no stored password";
}

TEST_F(KFbxFileTest, SplitVersion) {
    int major = 0;
    int minor = 0;
    int revision = 0;
    KFbxFile::SplitVersion(6100, &major, &minor, &revision);
    EXPECT_EQ(6, major);
    EXPECT_EQ(1, minor);
    EXPECT_EQ(0, revision);
    // The revision is the remainder below one hundred: 4050 splits into 4, 0 and 50, not into 4, 5
    // and 0.
    KFbxFile::SplitVersion(4050, &major, &minor, &revision);
    EXPECT_EQ(4, major);
    EXPECT_EQ(0, minor);
    EXPECT_EQ(50, revision);
    // A null pointer skips that part, so a caller can ask for a single one.
    KFbxFile::SplitVersion(2001, nullptr, nullptr, &revision);
    EXPECT_EQ(1, revision);
}

// -------------------------------------------------------------------------------------------
// Files this system writes

struct CreateCase {
    const char* m_name;
    bool m_binary;
    bool m_bigEndian;
    bool m_encrypted;
};

TEST_F(KFbxFileTest, CreatedFilesReadBackWithVerifiedIds) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const CreateCase cases[] = {
        {"binary", true, false, false},
        {"big-endian", true, true, false},
        {"encrypted", true, false, true},
        {"ascii", false, false, false},
    };
    KFbxFile::TimeStamp stamp;
    ASSERT_TRUE(KFbxFile::ParseCreationTime("2024-11-05 08:09:10:120", &stamp));
    for (const CreateCase& row : cases) {
        SCOPED_TRACE(row.m_name);
        std::string path = PathOf(std::string(row.m_name) + ".fbx");
        {
            KFbxFile writer;
            // A fixed stamp set before Create replaces the current time, so the reader below can
            // check for known values.
            writer.SetTimeStamp(stamp);
            // The key argument alone turns encryption on; a null pointer writes the file in the
            // clear.
            ASSERT_TRUE(writer.Create(path.c_str(), row.m_binary, 6100, row.m_bigEndian,
                                      row.m_encrypted ? key : nullptr))
                << writer.GetLastErrorString();
            EXPECT_EQ(KFbxFile::eOpenCreate, writer.GetOpenMode());
            // Create leaves the main section selected, so fields can be written at once without a
            // select call.
            EXPECT_EQ(0, writer.GetSelectedSection());
            writer.FieldWriteBegin("Model");
            writer.FieldWriteS("Model::Cube");
            writer.FieldWriteI(42);
            writer.FieldWriteEnd();
            // The field writers are called here without looking at a result. Errors are picked up
            // afterwards through the last error id, where -1 means none.
            EXPECT_EQ(-1, writer.GetLastErrorID()) << writer.GetLastErrorString();
            EXPECT_TRUE(writer.Close());
        }
        KFbxFile file;
        KFbxHeaderInfo info;
        ASSERT_TRUE(file.Open(path.c_str(), false, false, &info)) << file.GetLastErrorString();
        EXPECT_EQ(row.m_binary, file.IsBinary());
        EXPECT_EQ(row.m_bigEndian, file.IsByteSwapped());
        EXPECT_EQ(row.m_encrypted, file.IsEncrypted());
        EXPECT_EQ(6100, file.GetVersion());
        ASSERT_EQ(1, file.GetSectionCount());
        EXPECT_EQ(6100, file.GetSectionVersion(0));
        ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorString();
        EXPECT_EQ(row.m_binary ? KFbxFile::eIdVerified : KFbxFile::eIdNotChecked, file.GetSectionIdState(0));
        // The time stamp comes with the id check of binary sections.
        EXPECT_EQ(row.m_binary ? 2024 : 0, file.GetTimeStamp().m_year);
        EXPECT_EQ(row.m_binary ? 120 : 0, file.GetTimeStamp().m_millisecond);
        // Values come back in the order they were written and must be read with the matching type:
        // the text first, then the number.
        ASSERT_TRUE(file.FieldReadBegin("Model"));
        EXPECT_STREQ("Model::Cube", file.FieldReadS());
        EXPECT_EQ(42, file.FieldReadI());
        file.FieldReadEnd();
        // The test wrote no such field, so finding it shows that the writer adds "Creator" to the
        // main section by itself.
        EXPECT_TRUE(file.FieldReadBegin("Creator"));
        file.FieldReadEnd();
    }
}

TEST_F(KFbxFileTest, EncryptedFileNeedsItsKeyBlock) {
    const unsigned char key[16] = {0xaa, 0x55};
    std::string path = PathOf("secret.fbx");
    {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true, 6000, false, key));
        writer.FieldWriteStringField("Comment", "hidden text");
        writer.Close();
    }
    Bytes bytes = ReadBytes(path);
    const std::string hidden = "hidden text";
    // A search that ends at the end of the bytes found nothing, so the text written above does not
    // appear in readable form.
    EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), hidden.begin(), hidden.end()))
        << "the content is enciphered";
    // Another key deciphers garbage: the footer is not found and the section does not read.
    size_t keyAt = std::search(bytes.begin(), bytes.end(), std::begin(key), std::end(key)) - bytes.begin();
    ASSERT_LT(keyAt, bytes.size());
    // Inverts one byte of the stored key and leaves the enciphered content alone, so whatever
    // fails afterwards comes from the key.
    bytes[keyAt] ^= 0xff;
    std::string damaged = Write("damaged.fbx", std::string(bytes.begin(), bytes.end()));
    KFbxFile file;
    // The open itself succeeds: the checksum test is not asked for, and the file is still
    // recognised as encrypted. The damage shows when a section is selected.
    ASSERT_TRUE(file.Open(damaged.c_str())) << file.GetLastErrorString();
    EXPECT_TRUE(file.IsEncrypted());
    EXPECT_FALSE(file.SelectMainSection());
    EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());

    // The CRC check asked for: the file as written passes, one without its checksum trailer fails.
    KFbxFile checked;
    ASSERT_TRUE(checked.Open(path.c_str(), true, true)) << checked.GetLastErrorString();
    EXPECT_EQ(KFbxFile::eIdVerified, checked.GetSectionIdState(0));
    EXPECT_STREQ("hidden text", checked.FieldReadSByName("Comment", ""));
    Bytes untrailed = ReadBytes(path);
    // Drops the last four bytes, which hold the checksum. With the check asked for, the open must
    // fail on that alone.
    untrailed.resize(untrailed.size() - 4);
    std::string noTrailer = Write("no-trailer.fbx", std::string(untrailed.begin(), untrailed.end()));
    EXPECT_FALSE(checked.Open(noTrailer.c_str(), true));
    EXPECT_EQ(KFbxFile::eCrcCheckFailed, checked.GetLastErrorID());

    KFbxFile writer;
    // Encryption needs the binary form, so a key together with ASCII is refused as invalid data.
    EXPECT_FALSE(writer.Create(PathOf("ascii-key.fbx").c_str(), false, 6100, false, key));
    EXPECT_EQ(KFbxFile::eInvalidData, writer.GetLastErrorID());
    // Create does not make missing folders; the caller has to provide them.
    EXPECT_FALSE(writer.Create(PathOf("no/such/folder/x.fbx").c_str(), true));
    EXPECT_EQ(KFbxFile::eFileNotCreated, writer.GetLastErrorID());
}

// What this object writes encrypted opens again with every check on: the file ends in its
// checksum trailer.
TEST_F(KFbxFileTest, CreatedEncryptedFileCarriesItsChecksumTrailer) {
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::string path = PathOf("trailer.fbx");
    {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true, 6100, false, key));
        writer.FieldWriteStringField("Comment", "checked");
        EXPECT_TRUE(writer.Close());
    }
    Bytes bytes = ReadBytes(path);
    // The enciphered content is whole 16-byte blocks; the trailer follows them.
    ASSERT_GT(bytes.size(), 4u);
    {
        // Checks the trailer with the checksum stream alone, directly over the raw file. If this
        // passes and the open below fails, the fault lies in KFbxFile and not in the trailer.
        KStreamWrapper inner;
        ASSERT_TRUE(inner.Open(path.c_str(), "rb"));
        KCrcStream crc(0, &inner, KStreamWrapper::eRead, false);
        EXPECT_TRUE(crc.IsValid());
    }
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), true, true)) << file.GetLastErrorString();
    EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(0));
    EXPECT_STREQ("checked", file.FieldReadSByName("Comment", ""));
}

// The footer search of an encrypted file ends at its last whole block: bytes after it (the
// checksum trailer, or any 1 to 15 others) never hide the extension sections.
TEST_F(KFbxFileTest, EncryptedFileKeepsItsExtensionSectionsBehindATrailer) {
    const unsigned char key[16] = {0x10, 0x20, 0x30};
    std::string path = PathOf("sections.fbx");
    {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true, 6100, false, key));
        writer.FieldWriteStringField("Comment", "main");
        // The main section must be finished before an extension section can be started. Closing
        // the file finishes the second one.
        writer.FinishSection();
        ASSERT_TRUE(writer.CreateExtensionSection(false));
        writer.FieldWriteStringField("Summary", "second");
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(-1, writer.GetLastErrorID()) << writer.GetLastErrorString();
    }
    Bytes written = ReadBytes(path);
    // The file already ends in a 4-byte trailer, so these give tails of 4, 5 and 15 bytes. The
    // last is the longest tail that is still short of a 16-byte block.
    for (size_t extra : {size_t{0}, size_t{1}, size_t{11}}) {
        SCOPED_TRACE(extra);
        Bytes bytes = written;
        bytes.insert(bytes.end(), extra, 0x5a);
        std::string copy = Write("copy.fbx", std::string(bytes.begin(), bytes.end()));
        KFbxFile file;
        // Only the file as written carries a valid checksum.
        ASSERT_TRUE(file.Open(copy.c_str(), extra == 0)) << file.GetLastErrorString();
        ASSERT_EQ(2, file.GetSectionCount());
        // Extension sections have their own numbering: extension 0 is section 1 overall, hence the
        // different index in the id check below.
        ASSERT_TRUE(file.SelectExtensionSection(0)) << file.GetLastErrorString();
        EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(1));
        EXPECT_STREQ("second", file.FieldReadSByName("Summary", ""));
        // The section is closed before another one is selected. The main section is then reached
        // by going back, so the order of reading is free.
        file.CloseSection();
        ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorString();
        EXPECT_STREQ("main", file.FieldReadSByName("Comment", ""));
    }
    // An update of the file finds both sections as well.
    KFbxFile update;
    ASSERT_TRUE(update.OpenForUpdate(path.c_str(), true)) << update.GetLastErrorString();
    EXPECT_EQ(2, update.GetSectionCount());
    ASSERT_TRUE(update.SelectExtensionSection(0)) << update.GetLastErrorString();
    EXPECT_STREQ("second", update.FieldReadSByName("Summary", ""));
    update.Close();
    // The file was opened for update and one of its sections was read. The bytes must be identical
    // after the close.
    EXPECT_EQ(written, ReadBytes(path)) << "an encrypted file is never changed";
}

TEST_F(KFbxFileTest, OpenForUpdateKeepsTheFileWhenNothingIsWritten) {
    std::vector<fs::path> files = TestFiles();
    auto it = std::find_if(files.begin(), files.end(),
                           [](const fs::path& p) { return p.filename().string().find("_5800_binary") != std::string::npos; });
    ASSERT_NE(files.end(), it);
    fs::path copy = m_folder / "update.fbx";
    fs::copy_file(*it, copy);
    uint64_t before = Hash(ReadBytes(copy));
    KFbxFile file;
    // Update mode could write to the file, so this is a stricter test than opening for reading:
    // selecting a section and closing must still leave the bytes alone.
    ASSERT_TRUE(file.OpenForUpdate(copy.string().c_str())) << file.GetLastErrorString();
    EXPECT_EQ(KFbxFile::eOpenUpdate, file.GetOpenMode());
    EXPECT_EQ(5800, file.GetVersion());
    ASSERT_TRUE(file.SelectExtensionSection(0));
    file.Close();
    EXPECT_EQ(before, Hash(ReadBytes(copy)));
    // Update mode needs an existing file and does not create a missing one.
    EXPECT_FALSE(file.OpenForUpdate(PathOf("absent.fbx").c_str()));
    EXPECT_EQ(KFbxFile::eFileNotOpened, file.GetLastErrorID());
}

TEST_F(KFbxFileTest, SectionAppendedToARealFileCarriesOurIds) {
    std::vector<fs::path> files = TestFiles();
    auto it = std::find_if(files.begin(), files.end(),
                           [](const fs::path& p) { return p.filename().string().find("_6100_binary") != std::string::npos; });
    ASSERT_NE(files.end(), it);
    fs::path copy = m_folder / "append.fbx";
    fs::copy_file(*it, copy);
    int sectionsBefore = 0;
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(copy.string().c_str())) << file.GetLastErrorString();
        sectionsBefore = file.GetSectionCount();
        // The new section goes after the existing ones, so its index equals the old count. The
        // checks below rely on that.
        ASSERT_TRUE(file.CreateExtensionSection(false)) << file.GetLastErrorString();
        file.FieldWriteStringField("Note", "appended");
        // The close finishes the appended section, so its result has to be checked before the file
        // is read back.
        EXPECT_TRUE(file.Close());
    }
    KFbxFile file;
    ASSERT_TRUE(file.Open(copy.string().c_str())) << file.GetLastErrorString();
    ASSERT_EQ(sectionsBefore + 1, file.GetSectionCount());
    for (int i = 0; i < file.GetSectionCount(); ++i) {
        ASSERT_TRUE(file.SelectSection(i)) << i << ": " << file.GetLastErrorString();
        // The other program's sections keep their ids; ours verify.
        EXPECT_EQ(i == sectionsBefore ? KFbxFile::eIdVerified : KFbxFile::eIdMismatch, file.GetSectionIdState(i)) << i;
        file.CloseSection();
    }
    // The loop closed the last section as well, so it has to be selected again before its fields
    // can be read.
    ASSERT_TRUE(file.SelectSection(sectionsBefore));
    EXPECT_STREQ("appended", file.FieldReadSByName("Note", ""));
}

}  // namespace

namespace {

// Every field of the current scope and under it, with each instance's values read as texts of
// their types (numbers as integers), as a reader that reads everything sees them.
std::string DumpScope(KFbxFile& file) {
    // The two models written in the test below come out as "Objects {Model Model::m {Version
    // 232;};Model Model::m {Version 233;};};". The order of fields is part of the text, so two
    // dumps are equal only when structure, order and values agree.
    std::string dump;
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        // Fields of the same name share one index i and are told apart by the instance n. The
        // inner loop ends at the first instance that does not exist.
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            dump += file.FieldGetName(i);
            // The values are read to the end before the block is entered. Those that are not texts
            // are read as integers, so a fraction would not show in the dump.
            while (file.FieldReadGetRemain() > 0) {
                dump += file.FieldReadGetType() == 'S' ? std::string(" ") + file.FieldReadS()
                                                       : " " + std::to_string(file.FieldReadI());
            }
            if (file.FieldReadBlockBegin()) {
                // The recursion works on the current scope of the file object. The block must
                // therefore be left again before the field is ended, or the outer loop would go on
                // counting inside it.
                dump += " {" + DumpScope(file) + "}";
                file.FieldReadBlockEnd();
            }
            dump += ";";
            file.FieldReadEnd();
        }
    }
    return dump;
}

}  // namespace

// The main section reads the same whether or not an extension section was read and left before
// it (whose blocks, some entered, some not, make room that the main section's blocks take over),
// and neither section's damage check finds anything in a whole file.
TEST_F(KFbxFileTest, TheMainSectionReadsTheSameAfterAnExtensionSection) {
    const std::string path = PathOf("sections.fbx");
    {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true, 6100));
        writer.FieldWriteBegin("Objects");
        writer.FieldWriteBlockBegin();
        // Two fields of the same name with different contents, so the dump shows whether instances
        // are mixed up or one is lost.
        for (int version : {232, 233}) {
            writer.FieldWriteBegin("Model");
            writer.FieldWriteS("Model::m");
            writer.FieldWriteBlockBegin();
            writer.FieldWriteBegin("Version");
            writer.FieldWriteI(version);
            writer.FieldWriteEnd();
            writer.FieldWriteBlockEnd();
            writer.FieldWriteEnd();
        }
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        writer.FieldWriteBegin("Count");
        writer.FieldWriteI(7);
        writer.FieldWriteEnd();
        writer.FinishSection();
        ASSERT_TRUE(writer.CreateExtensionSection(false));
        writer.FieldWriteBegin("Summary");
        writer.FieldWriteBlockBegin();
        // Three blocks of the same shape. The reader below enters the first two and leaves
        // "Unread" alone, which gives both kinds of block.
        for (const char* name : {"Takes", "ContentCount", "Unread"}) {
            writer.FieldWriteBegin(name);
            writer.FieldWriteBlockBegin();
            writer.FieldWriteBegin("Take");
            writer.FieldWriteS(name);
            writer.FieldWriteBlockBegin();
            writer.FieldWriteBegin("Comment");
            writer.FieldWriteS("deep");
            writer.FieldWriteEnd();
            writer.FieldWriteBlockEnd();
            writer.FieldWriteEnd();
            writer.FieldWriteBlockEnd();
            writer.FieldWriteEnd();
        }
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        ASSERT_TRUE(writer.Close()) << writer.GetLastErrorString();
    }
    KFbxFile first;
    ASSERT_TRUE(first.Open(path.c_str())) << first.GetLastErrorString();
    ASSERT_TRUE(first.SelectMainSection());
    // The reference: this object goes straight to the main section and does not touch the
    // extension section.
    const std::string expected = DumpScope(first);
    // Makes sure that the reference reaches the second model's inner block. Otherwise two equally
    // empty dumps would pass as a match.
    EXPECT_NE(std::string::npos, expected.find("Version 233")) << expected;
    KFbxFile after;
    ASSERT_TRUE(after.Open(path.c_str())) << after.GetLastErrorString();
    ASSERT_EQ(1, after.GetExtensionSectionCount());
    ASSERT_TRUE(after.SelectExtensionSection(0));
    // Opening the field and entering its block are two steps. The && keeps the second from running
    // when the field was not found.
    ASSERT_TRUE(after.FieldReadBegin("Summary") && after.FieldReadBlockBegin());
    for (const char* name : {"Takes", "ContentCount"}) {
        ASSERT_TRUE(after.FieldReadBegin(name) && after.FieldReadBlockBegin());
        ASSERT_TRUE(after.FieldReadBegin("Take") && after.FieldReadBlockBegin());
        EXPECT_STREQ("deep", after.FieldReadSByName("Comment", ""));
        after.FieldReadBlockEnd();
        after.FieldReadEnd();
        after.FieldReadBlockEnd();
        after.FieldReadEnd();
    }
    // The field "Summary" and its block are still open here. Closing the section has to discard
    // that position, or the main section would start in the wrong scope.
    after.CloseSection();
    ASSERT_TRUE(after.SelectMainSection()) << after.GetLastErrorString();
    EXPECT_EQ(expected, DumpScope(after));
    // Asked only after both dumps, so the whole main section has been read by then and a false
    // report from any part of it would show.
    EXPECT_FALSE(after.HasDamage()) << after.GetDamageDetail();
    EXPECT_FALSE(first.HasDamage()) << first.GetDamageDetail();
}
