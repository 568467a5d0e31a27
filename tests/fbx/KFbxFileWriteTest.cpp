// KFbxFile field write interface: both forms written and read back, record and footer layout, misordered
// calls, appended and completed sections on files opened for update, and the file put back after a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFile.h"
#include "tests/fbx/BinaryRecordBuilder.h"

namespace {

using testing_fbx::RecordBuilder;

// Needs the LL suffix, as the number does not fit in 32 bits. The scene's times are whole
// multiples of it, so they can be compared tick for tick after a round trip: 5 seconds is
// 230930790000.
constexpr int64_t kTicksPerSecond = 46186158000LL;
// No test here passes this text to KFbxFile. It is what the class puts in a section's Creator
// field by itself, so changing the text there means changing it here.
const char kCreator[] = "Velmora scene library build 20050223";
// Goes to Create when an encrypted file is written. The tests reopen such files without handing it
// over again.
const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A fixed moment makes the time-dependent header fields predictable: CreationTime must read
// "2005-02-23 10:20:30:400", and the file id can be computed again from the same stamp. A test
// that compares either has to call SetTimeStamp with this value.
KFbxFile::TimeStamp Stamp() {
    KFbxFile::TimeStamp stamp;
    stamp.m_year = 2005;
    stamp.m_month = 2;
    stamp.m_day = 23;
    stamp.m_hour = 10;
    stamp.m_minute = 20;
    stamp.m_second = 30;
    stamp.m_millisecond = 400;
    return stamp;
}

// Binary mode keeps line ends and zero bytes as they are on disk, which the byte-for-byte
// comparisons depend on. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a little-endian number, highest byte first: the bytes d4 17 00 00 give 0x17 * 256 + 0xd4 =
// 6100. The cast stops bytes above 0x7f from being sign-extended, and at() throws on an offset
// past the end, so a damaged layout ends the test instead of reading outside the string.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(k)));
    }
    return value;
}

// One record of a binary level as the bytes hold it.
struct Record {
    size_t m_start;
    // Offset from the start of the file, not from the record. It lies behind the values and the
    // whole sub-block, so it is also where the next record of the same level starts.
    uint32_t m_end;
    uint32_t m_count;
    // Size of the values in bytes, type codes included: one 32-bit integer counts 5, one 64-bit
    // integer 9.
    uint32_t m_length;
    std::string m_name;
};

// The records of the level at `start`, up to its null record; `levelEnd` gets the offset after it.
std::vector<Record> Level(const std::string& bytes, size_t start, size_t* levelEnd) {
    std::vector<Record> records;
    size_t at = start;
    // An end offset of zero marks the null record that closes a level. No real record can have it,
    // since its end lies behind its own header.
    while (U32(bytes, at) != 0) {
        // A record's header takes 13 bytes: three 32-bit numbers and one byte for the length of
        // the name. The name follows at offset 13, without a terminator.
        Record record{at, U32(bytes, at), U32(bytes, at + 4), U32(bytes, at + 8),
                      bytes.substr(at + 13, static_cast<unsigned char>(bytes[at + 12]))};
        records.push_back(record);
        // Jumping to the end offset skips values and nested records, so the result holds this
        // level alone. A sub-block needs its own call, starting behind the parent's name and
        // values.
        at = record.m_end;
    }
    *levelEnd = at + KFbxBinaryFormat::kNullRecordSize;
    return records;
}

// The scene that every round trip writes: nested blocks and every kind of value.
void WriteScene(KFbxFile& file) {
    // A field's calls keep one order: begin, values, block begin, nested fields, block end, end.
    // CheckScene reads in the same order and compares with literals, so a change in one function
    // has to be made in the other too.
    file.FieldWriteBegin("Model");
    file.FieldWriteS("Model::Cube");
    file.FieldWriteS(KString("Mesh"));
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Version");
    file.FieldWriteI(232);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Times");
    file.FieldWriteT(KTime(5 * kTicksPerSecond));
    // Stores two values, start and stop. With the single time before it the field therefore holds
    // three.
    file.FieldWriteTimeSpan(KTime(-2 * kTicksPerSecond), KTime(3 * kTicksPerSecond));
    file.FieldWriteEnd();
    file.FieldWriteBegin("Numbers");
    // Too large for 32 bits, so a writer or reader that narrowed the value would be noticed.
    file.FieldWriteLL(-9000000000LL);
    file.FieldWriteD(0.1);
    file.FieldWriteI(-7);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Raw");
    // The length is passed separately because the data holds a zero byte; treated as a C string it
    // would end after "a".
    file.FieldWriteR("a\0b", 3);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Points");
    // Enough values to make the ASCII form break the line. They are multiples of 0.25 from -33 to
    // 90.75, so they have short exact decimal forms and can be compared without a tolerance.
    for (int i = 0; i < 100; ++i) {
        file.FieldWriteD(i * 1.25 - 33.0);
    }
    file.FieldWriteEnd();
    file.FieldWriteBegin("Child");
    file.FieldWriteBlockBegin();
    file.FieldWriteStringField("Leaf", "deep");
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Neither values nor a block: the smallest field there is, and one a reader could confuse with
    // a null record.
    file.FieldWriteBegin("Empty");
    file.FieldWriteEnd();
    // Both the name and the text hold characters that separate things in the ASCII form. If they
    // were not quoted, the reader would split them.
    file.FieldWriteStringField("a,b", "text, with: specials");
}

// Reads take a field's values in sequence, so the checks cannot be reordered. A failing ASSERT
// leaves this function but not the calling test, which goes on with its own checks.
void CheckScene(KFbxFile& file, bool binary) {
    ASSERT_TRUE(file.FieldReadBegin("Model"));
    EXPECT_STREQ("Model::Cube", file.FieldReadS());
    EXPECT_STREQ("Mesh", file.FieldReadS());
    ASSERT_TRUE(file.FieldReadBlockBegin());
    EXPECT_EQ(232, file.FieldReadIByName("Version", 0));
    ASSERT_TRUE(file.FieldReadBegin("Times"));
    EXPECT_EQ(3, file.FieldReadGetCount());
    EXPECT_EQ(5 * kTicksPerSecond, file.FieldReadT().Get());
    EXPECT_EQ(-2 * kTicksPerSecond, file.FieldReadT().Get());
    EXPECT_EQ(3 * kTicksPerSecond, file.FieldReadT().Get());
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Numbers"));
    EXPECT_EQ(-9000000000LL, file.FieldReadLL());
    // Compared for equality on purpose: 0.1 has no exact binary form, so the ASCII text must carry
    // enough digits to give the same double again.
    EXPECT_EQ(0.1, file.FieldReadD());
    EXPECT_EQ(-7, file.FieldReadI());
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Raw"));
    // Starts at a value no count can have, so a call that left it untouched would not pass for a
    // block of zero bytes.
    int count = -1;
    const char* raw = file.FieldReadR(&count);
    if (binary) {
        ASSERT_EQ(3, count);
        EXPECT_EQ(std::string("a\0b", 3), std::string(raw, 3));
    } else {
        EXPECT_EQ(0, file.FieldReadGetCount());  // raw values are not written in ASCII
    }
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Points"));
    ASSERT_EQ(100, file.FieldReadGetCount());
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(i * 1.25 - 33.0, file.FieldReadD()) << i;  // exact in 15 digits
    }
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Child"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    EXPECT_STREQ("deep", file.FieldReadSByName("Leaf", ""));
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Empty"));
    EXPECT_EQ(0, file.FieldReadGetCount());
    // A field without a sub-block answers false, and the code then skips FieldReadBlockEnd: only a
    // successful block begin is paired with an end.
    EXPECT_FALSE(file.FieldReadBlockBegin());
    file.FieldReadEnd();
    // The lookup uses the bare name. The quotes around it in the ASCII form belong to the
    // notation, not to the name.
    EXPECT_STREQ("text, with: specials", file.FieldReadSByName("a,b", ""));
}

// The header fields of a section written with Stamp().
void CheckHeaderFields(KFbxFile& file, bool binary) {
    EXPECT_STREQ("2005-02-23 10:20:30:400", file.FieldReadSByName("CreationTime", ""));
    EXPECT_STREQ(kCreator, file.FieldReadSByName("Creator", ""));
    // ASCII sections carry no id, so the field must be absent there rather than empty.
    EXPECT_EQ(binary ? 1 : 0, file.FieldGetInstanceCount("FileId"));
    if (binary) {
        unsigned char expected[KFbxFile::kIdSize];
        // The id depends on the time stamp, so the expected bytes can be computed here without
        // looking into the file.
        KFbxFile::MakeFileId(Stamp(), expected);
        ASSERT_TRUE(file.FieldReadBegin("FileId"));
        int count = 0;
        const char* id = file.FieldReadR(&count);
        ASSERT_EQ(KFbxFile::kIdSize, count);
        EXPECT_EQ(0, std::memcmp(expected, id, KFbxFile::kIdSize));
        file.FieldReadEnd();
    }
}

// Gives each test an empty temporary folder and deletes it with its contents afterwards. Tests can
// therefore reuse plain file names, and damage to a copied file does not reach the test data.
class KFbxFileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fbxfilewriteXXXXXX").string();
        // mkdtemp replaces the X letters inside the string itself, so the real folder name is
        // known only after the call. That is why m_folder is set from the pattern on the next line
        // and not earlier.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = PathOf(name);
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A private copy of the first version-6 binary file of the test data.
    std::string CopyOfRealFile() {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end;
             !error && it != end; it.increment(error)) {
            // The order of a directory walk is not specified, so which matching file comes first
            // can differ between machines. Tests must take section counts and contents from the
            // copy instead of assuming them.
            std::string name = it->path().filename().string();
            if (it->is_regular_file() && name.find("_6100_binary.fbx") != std::string::npos &&
                name.find("big_endian") == std::string::npos) {
                // The same name every time, with overwriting, so a test that calls this in a loop
                // starts each pass from an unchanged copy.
                std::string path = PathOf("real.fbx");
                std::filesystem::copy_file(it->path(), path, std::filesystem::copy_options::overwrite_existing);
                return path;
            }
        }
        // Records a failure without leaving the function. The caller goes on with an empty path,
        // and its own assertion on opening the file then stops it.
        ADD_FAILURE() << "no binary file under " << testsupport::TestDataDir();
        return "";
    }

    // A version-6100 binary file whose main section has no ids and no footer: it ends with the
    // section's null record.
    std::string OldBinaryFile(const std::string& name) {
        std::string header(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature),
                           KFbxBinaryFormat::kSignatureSize);
        header += std::string("\0\x1a\0", 3);
        header += std::string("\xd4\x17\0\0", 4);  // 6100
        // Records store end offsets counted from the start of the file, so the builder is told
        // that its first byte lands behind the file header.
        RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
        body.Begin("Objects").Begin("Model").S("Cube").End().End();
        body.Begin("Count").I(7).End();
        // This null record is the last thing in the file. Its 13 bytes are what gets overwritten
        // when the section is completed later.
        body.Null();
        return WriteFile(name, header + body.Text());
    }

    std::filesystem::path m_folder;
};

// One row of arguments for KFbxFile::Create. The key itself is not in the row; m_encrypted decides
// whether kKey or a null pointer is passed.
struct FormCase {
    const char* m_name;
    bool m_binary;
    bool m_bigEndian;
    bool m_encrypted;
    int m_version;
};

const FormCase kFormCases[] = {
    {"binary", true, false, false, 6100},     {"big-endian", true, true, false, 6100},
    {"encrypted", true, false, true, 6100},   {"ascii", false, false, false, 6100},
    {"binary 2000", true, false, false, 2000}, {"ascii 2000", false, false, false, 2000},
};

// Writes a file with up to two sections in each form, then opens it with a fresh object that
// learns form, encryption and version from the file alone.
TEST_F(KFbxFileWriteTest, SectionsWrittenInEveryFormReadBackWithHeaderFieldsIdsAndFooters) {
    for (const FormCase& form : kFormCases) {
        SCOPED_TRACE(form.m_name);
        std::string path = PathOf("written.fbx");
        {
            KFbxFile file;
            // Set before Create, and it holds for the whole object: the second section's header
            // fields are checked against the same stamp.
            file.SetTimeStamp(Stamp());
            ASSERT_TRUE(file.Create(path.c_str(), form.m_binary, form.m_version, form.m_bigEndian,
                                    form.m_encrypted ? kKey : nullptr))
                << file.GetLastErrorString();
            WriteScene(file);
            file.FinishSection();
            // A second section after the main one: binary files only.
            ASSERT_EQ(form.m_binary, file.CreateExtensionSection(false));
            if (form.m_binary) {
                file.FieldWriteStringField("Summary", "second");
            }
            // An id of -1 means no error. The refused second section of an ASCII file is reported
            // by the return value alone and must leave the error state untouched.
            EXPECT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
            file.Close();
            // Checked again because Close still has work to do: the second section was not
            // finished explicitly, so its end is written here.
            EXPECT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
        }

        KFbxFile file;
        ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
        EXPECT_EQ(form.m_binary, file.IsBinary());
        EXPECT_EQ(form.m_encrypted, file.IsEncrypted());
        EXPECT_EQ(form.m_version, file.GetVersion());
        ASSERT_EQ(form.m_binary ? 2 : 1, file.GetSectionCount());
        ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorString();
        EXPECT_EQ(form.m_version, file.GetSectionVersion(0));
        EXPECT_EQ(form.m_binary ? KFbxFile::eIdVerified : KFbxFile::eIdNotChecked, file.GetSectionIdState(0));
        CheckHeaderFields(file, form.m_binary);
        CheckScene(file, form.m_binary);
        file.CloseSection();
        if (form.m_binary) {
            ASSERT_TRUE(file.SelectExtensionSection(0)) << file.GetLastErrorString();
            EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(1));
            EXPECT_EQ(form.m_version, file.GetSectionVersion(1));
            CheckHeaderFields(file, true);
            EXPECT_STREQ("second", file.FieldReadSByName("Summary", ""));
            // Each section has its own root level. The main section's fields must not show up
            // while the extension section is selected.
            EXPECT_EQ(0, file.FieldGetInstanceCount("Model"));
        }
        EXPECT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
}

TEST_F(KFbxFileWriteTest, BinaryRecordsValuesAndFootersHaveTheirLayout) {
    std::string path = PathOf("layout.fbx");
    {
        KFbxFile file;
        ASSERT_TRUE(file.Create(path.c_str(), true));
        file.FieldWriteBegin("Empty");
        file.FieldWriteEnd();
        file.FieldWriteBegin("Parent");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("A");
        file.FieldWriteI(1);
        file.FieldWriteEnd();
        file.FieldWriteBegin("B");
        file.FieldWriteLL(2);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteStringField("Obj", "Model::Cube");
        file.FieldWriteStringField("\"Quoted\"", "");
        file.FinishSection();
        ASSERT_TRUE(file.CreateExtensionSection(false));
        file.FieldWriteStringField("Summary", "x");
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
    // Used only to learn where the two sections start. The records are then decoded from the raw
    // bytes by Level, so a mistake shared by writer and reader would still show.
    KFbxFile reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_EQ(2, reader.GetSectionCount());
    size_t mainStart = static_cast<size_t>(reader.GetSectionStart(0));
    size_t extensionStart = static_cast<size_t>(reader.GetSectionStart(1));
    reader.Close();
    std::string bytes = Slurp(path);

    size_t levelEnd = 0;
    std::vector<Record> top = Level(bytes, mainStart, &levelEnd);
    // Three header fields that the class adds itself, followed by the four written above.
    ASSERT_EQ(7u, top.size());
    EXPECT_EQ("FileId", top[0].m_name);
    EXPECT_EQ("CreationTime", top[1].m_name);
    EXPECT_EQ("Creator", top[2].m_name);

    // A field with neither values nor a sub-block.
    const Record& empty = top[3];
    EXPECT_EQ("Empty", empty.m_name);
    EXPECT_EQ(0u, empty.m_count);
    EXPECT_EQ(0u, empty.m_length);
    // 13 bytes of header and 5 letters of name, with no null record behind them: that one is
    // written only for a field that has a sub-block.
    EXPECT_EQ(empty.m_start + 13 + 5, empty.m_end);

    // A sub-block of two fields ends after the null record behind them.
    const Record& parent = top[4];
    EXPECT_EQ(0u, parent.m_count);
    size_t childEnd = 0;
    // Parent has no values, so its sub-block starts right behind the 13-byte header and the 6
    // letters of its name.
    std::vector<Record> children = Level(bytes, parent.m_start + 13 + 6, &childEnd);
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ("A", children[0].m_name);
    EXPECT_EQ(1u, children[0].m_count);
    // One byte of type code and 4 of integer. The 64-bit value of the second child takes 1 + 8 =
    // 9.
    EXPECT_EQ(5u, children[0].m_length);
    EXPECT_EQ(9u, children[1].m_length);
    EXPECT_EQ(childEnd, parent.m_end);
    EXPECT_EQ(std::string(13, '\0'), bytes.substr(childEnd - 13, 13));

    // An object reference is stored name first.
    const Record& object = top[5];
    EXPECT_EQ(1u, object.m_count);
    EXPECT_EQ(16u, object.m_length);
    // The text "Model::Cube" turns into "Cube", the bytes 0 and 1, then "Model": 4 + 2 + 5 = 11,
    // the same length as before. With the type code and the 4-byte length in front that makes 16.
    // The data starts behind 13 bytes of header and the 3 letters of "Obj".
    EXPECT_EQ(std::string("S\x0b\0\0\0Cube\0\x01Model", 16), bytes.substr(object.m_start + 13 + 3, 16));
    EXPECT_EQ("Quoted", top[6].m_name);  // the name's quotes are not stored

    // Section id, 1 to 16 zero bytes, the footer at a multiple of 16, the marker.
    size_t padStart = levelEnd + KFbxFile::kIdSize;
    // The padding runs up to the next multiple of 16 and is at least one byte. From offset 1000 it
    // takes 8 bytes to 1008; from 1008, already a multiple, it takes 16 to 1024.
    size_t footer = padStart + KFbxBinaryFormat::TailPadding(padStart);
    EXPECT_EQ(0u, footer % 16);
    EXPECT_EQ(std::string(footer - padStart, '\0'), bytes.substr(padStart, footer - padStart));
    // A footer is 144 bytes long: 4 for the distance back to the section start, 4 for the version,
    // 120 zeros and 16 for the marker. The main section stores zero as its distance.
    EXPECT_EQ(0u, U32(bytes, footer));  // the main section
    EXPECT_EQ(6100u, U32(bytes, footer + 4));
    EXPECT_EQ(std::string(120, '\0'), bytes.substr(footer + 8, 120));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(KFbxBinaryFormat::kFooterMarker), 16),
              bytes.substr(footer + 128, 16));
    EXPECT_EQ(footer + 144, extensionStart);

    // The extension section's footer carries the distance back to its start.
    size_t lastFooter = bytes.size() - 144;
    EXPECT_EQ(0u, lastFooter % 16);
    EXPECT_EQ(lastFooter - extensionStart, U32(bytes, lastFooter));
}

TEST_F(KFbxFileWriteTest, ASectionEndingOnABoundaryGetsSixteenBytesOfPadding) {
    bool sawWholeUnit = false;
    // Each extra letter moves the end of the section by one byte, so sixteen lengths in a row
    // cover every remainder of 16. One of them lands exactly on a boundary, whatever the length of
    // the header fields.
    for (int length = 0; length < 16; ++length) {
        std::string path = PathOf("pad.fbx");
        {
            KFbxFile file;
            ASSERT_TRUE(file.Create(path.c_str(), true));
            file.FieldWriteStringField("Pad", std::string(static_cast<size_t>(length), 'x').c_str());
            file.Close();
        }
        std::string bytes = Slurp(path);
        size_t footer = bytes.size() - 144;
        ASSERT_EQ(0u, footer % 16);
        size_t padding = 0;
        // Counts back from the footer. The limit of 17 lets a padding that is too long show up as
        // 17 and fail the check below, without walking further through the file.
        while (bytes[footer - padding - 1] == '\0' && padding < 17) {
            ++padding;
        }
        // The section id is not made of zeros, so the zeros before the footer are the padding.
        EXPECT_GE(padding, 1u);
        EXPECT_LE(padding, 16u);
        sawWholeUnit = sawWholeUnit || padding == 16;
    }
    EXPECT_TRUE(sawWholeUnit);
}

TEST_F(KFbxFileWriteTest, AsciiNamesAreQuotedAndLongLinesWrap) {
    // Quoting works on an object that has no file open.
    KFbxFile quoter;
    // A comma, a space, a colon or a quote calls for quoting. A quote already present at either
    // end is kept and the missing one added, so a fully quoted name does not get a second pair.
    // The empty text stays bare.
    const struct {
        const char* m_text;
        const char* m_quoted;
    } cases[] = {
        {"", ""},         {"Plain", "Plain"}, {"a,b", "\"a,b\""},       {"Lcl Translation", "\"Lcl Translation\""},
        {"\"open", "\"open\""}, {"close\"", "\"close\""}, {"\"both\"", "\"both\""}, {"x:y", "\"x:y\""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.m_quoted, quoter.QuoteAsciiText(c.m_text).Buffer()) << c.m_text;
    }

    std::string path = PathOf("text.fbx");
    {
        KFbxFile file;
        ASSERT_TRUE(file.Create(path.c_str(), false));
        file.FieldWriteStringField("a,b", "v");
        file.FieldWriteStringField("\"kept\"", "w");
        WriteScene(file);
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID());
    }
    std::string text = Slurp(path);
    // The line breaks on both sides pin the whole line: a field at the root has no indent and
    // nothing behind its value.
    EXPECT_NE(std::string::npos, text.find("\n\"a,b\": \"v\"\n"));
    EXPECT_NE(std::string::npos, text.find("\n\"kept\": \"w\"\n"));
    EXPECT_NE(std::string::npos, text.find("\n    Version: 232\n"));
    // Indentation is four spaces a level: Leaf is two blocks deep and gets eight, while the brace
    // closing its block stands at the four of the Child field.
    EXPECT_NE(std::string::npos, text.find("\n        Leaf: \"deep\"\n    }\n"));
    std::istringstream lines(text);
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) {
        longest = std::max(longest, line.size());
    }
    // Even one digit and one comma for each of the 100 numbers would make 200 characters, so a
    // line without breaks could not pass.
    EXPECT_LE(longest, 150u);  // the 100 numbers wrapped
}

TEST_F(KFbxFileWriteTest, TextsWithQuotesAndLineBreaksReadBackAsWritten) {
    const struct {
        const char* m_text;
        const char* m_printed;  // in the ASCII form, quotes included
        // Differs from m_text only in the last row, where the written text already looks like an
        // escape. The binary form has no escapes and gives back m_text in every row.
        const char* m_asciiReadsBack;
    } cases[] = {
        {"say \"hi\"", "\"say &quot;hi&quot;\"", "say \"hi\""},
        {"two\nlines\r\n", "\"two&lf;lines&cr;&lf;\"", "two\nlines\r\n"},
        {"\"", "\"&quot;\"", "\""},
        {"{\"}, ;x: @", "\"{&quot;}, ;x: @\"", "{\"}, ;x: @"},
        {"a & b &amp; &lf", "\"a & b &amp; &lf\"", "a & b &amp; &lf"},
        // '&' has no escape: a text that holds an escape's letters reads back as what they stand for.
        {"&quot;", "\"&quot;\"", "\""},
    };
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        std::string path = PathOf("texts.fbx");
        {
            KFbxFile file;
            ASSERT_TRUE(file.Create(path.c_str(), binary));
            for (const auto& c : cases) {
                file.FieldWriteBegin("Text");
                // The text goes in twice, once through each overload, and both must be stored
                // alike.
                file.FieldWriteS(c.m_text);
                file.FieldWriteS(KString(c.m_text));
                file.FieldWriteEnd();
            }
            file.Close();
            ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
        }
        std::string bytes = Slurp(path);
        KFbxFile file;
        // The fields are read straight after this call, with no SelectMainSection in between.
        ASSERT_TRUE(file.Open(path.c_str(), false, true)) << file.GetLastErrorString();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.m_text);
            if (!binary) {
                std::string line = std::string("Text: ") + c.m_printed + ", " + c.m_printed + "\n";
                EXPECT_NE(std::string::npos, bytes.find(line));
            }
            // All the fields share one name, so each begin has to move on to the next instance.
            // The loop depends on them coming back in the order they were written.
            ASSERT_TRUE(file.FieldReadBegin("Text"));
            ASSERT_EQ(2, file.FieldReadGetCount());
            const char* expected = binary ? c.m_text : c.m_asciiReadsBack;
            EXPECT_STREQ(expected, file.FieldReadS());
            if (!binary) {
                // The first value has been read, so this looks at the start of the second one.
                // Peeking must not consume it: the read after it still expects the full text.
                EXPECT_EQ(expected[0], file.FieldReadPeekC());  // a character read decodes too
            }
            EXPECT_STREQ(expected, file.FieldReadS());
            file.FieldReadEnd();
        }
        EXPECT_EQ(-1, file.GetLastErrorID());
    }
}

// ---------------------------------------------------------------------------------------------
// Misordered calls

struct MisorderCase {
    // One wrong use of the write calls. m_calls runs while a section is being written and no field
    // is open; a row that needs an open field begins it itself, and its last call is the one that
    // must fail with m_message.
    const char* m_name;
    std::function<void(KFbxFile&)> m_calls;
    const char* m_message;
    // Set for raw values, which the ASCII form does not write, so the misuse would not be reported
    // there.
    bool m_binaryOnly;
};

const MisorderCase kMisorderCases[] = {
    {"second begin", [](KFbxFile& f) { f.FieldWriteBegin("A"); f.FieldWriteBegin("B"); },
     "Begin Field error last field not closed", false},
    {"value without field", [](KFbxFile& f) { f.FieldWriteI(1); }, "Write field error : Field not opened", false},
    {"end without field", [](KFbxFile& f) { f.FieldWriteEnd(); }, "Write field error : Field not opened", false},
    {"block without field", [](KFbxFile& f) { f.FieldWriteBlockBegin(); }, "Write field error : Field not opened",
     false},
    {"block end at the root", [](KFbxFile& f) { f.FieldWriteBlockEnd(); }, "Write field error : Field not opened",
     false},
    {"raw header without field", [](KFbxFile& f) { f.FieldWriteRHeader(4); }, "Write field error : Field not opened",
     true},
    {"null text", [](KFbxFile& f) { f.FieldWriteBegin("A"); f.FieldWriteS(static_cast<const char*>(nullptr)); },
     "Write field error : K_NULL value", false},
    {"null raw block", [](KFbxFile& f) { f.FieldWriteBegin("A"); f.FieldWriteR(nullptr, 3); },
     "Write field error : K_NULL value", true},
};

// An error while a section is being written spoils the whole section, not just one field. The
// object keeps the first error, ignores later writes and restores the file.
TEST_F(KFbxFileWriteTest, MisorderedCallsSetTheErrorStopLaterWritesAndLeaveTheFileAsItWas) {
    for (const MisorderCase& c : kMisorderCases) {
        SCOPED_TRACE(c.m_name);
        std::string path = CopyOfRealFile();
        std::string before = Slurp(path);
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str())) << file.GetLastErrorString();
        int sections = file.GetSectionCount();
        ASSERT_TRUE(file.CreateExtensionSection(false));
        // A valid field first, so the section already has content of its own that must be gone
        // again at the end.
        file.FieldWriteStringField("Before", "fine");
        c.m_calls(file);
        EXPECT_EQ(KFbxFile::eInvalidData, file.GetLastErrorID());
        EXPECT_STREQ(c.m_message, file.GetLastErrorString());
        // The first error stops everything after it.
        file.FieldWriteStringField("After", "ignored");
        // This call is itself a misuse with a message of its own. The earlier message must survive
        // it, because it names the real cause.
        file.FieldWriteS(static_cast<const char*>(nullptr));
        EXPECT_STREQ(c.m_message, file.GetLastErrorString());
        file.FinishSection();
        // Finishing after an error must drop the section instead of adding it to the list.
        EXPECT_EQ(sections, file.GetSectionCount());
        file.Close();
        EXPECT_EQ(before, Slurp(path));
    }
    // The same calls on a created ASCII file give the same errors.
    for (const MisorderCase& c : kMisorderCases) {
        if (c.m_binaryOnly) {
            continue;
        }
        SCOPED_TRACE(c.m_name);
        KFbxFile file;
        ASSERT_TRUE(file.Create(PathOf("misordered.fbx").c_str(), false));
        c.m_calls(file);
        EXPECT_EQ(KFbxFile::eInvalidData, file.GetLastErrorID());
        EXPECT_STREQ(c.m_message, file.GetLastErrorString());
        file.Close();
    }
}

// ---------------------------------------------------------------------------------------------
// Files opened for update

TEST_F(KFbxFileWriteTest, AnExtensionSectionIsAppendedToARealFileAndReplacedLater) {
    std::string path = CopyOfRealFile();
    std::string before = Slurp(path);
    int sections = 0;
    int mainIdState = 0;
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        sections = file.GetSectionCount();
        ASSERT_TRUE(file.CreateExtensionSection(false));
        // Refused while the first section is still being written, without setting an error: the
        // section goes on normally and the id is still -1 after Close.
        EXPECT_FALSE(file.CreateExtensionSection(false));  // one section at a time
        file.FieldWriteBegin("Summary");
        file.FieldWriteI(1);
        file.FieldWriteEnd();
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
    std::string appended = Slurp(path);
    ASSERT_GT(appended.size(), before.size());
    // Appending must leave all the earlier bytes alone, so the old content has to be an exact
    // prefix of the new file.
    EXPECT_EQ(before, appended.substr(0, before.size()));
    {
        KFbxFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        ASSERT_EQ(sections + 1, file.GetSectionCount());
        ASSERT_TRUE(file.SelectMainSection());
        mainIdState = file.GetSectionIdState(0);
        EXPECT_NE(KFbxFile::eIdNotChecked, mainIdState);
        EXPECT_GT(file.FieldGetCount(), 3);
        file.CloseSection();
        // Indices start at zero and the old sections keep theirs, so the appended one sits at the
        // old count.
        ASSERT_TRUE(file.SelectSection(sections));
        EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(sections));
        EXPECT_EQ(1, file.FieldReadIByName("Summary", 0));
        EXPECT_STREQ(kCreator, file.FieldReadSByName("Creator", ""));
    }
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        // With true the last section is replaced instead of another being added, which is why the
        // count stays at sections + 1 further down.
        ASSERT_TRUE(file.CreateExtensionSection(true));
        file.FieldWriteBegin("Summary");
        file.FieldWriteI(2);
        file.FieldWriteEnd();
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_EQ(sections + 1, file.GetSectionCount());
    ASSERT_TRUE(file.SelectSection(sections));
    EXPECT_EQ(2, file.FieldReadIByName("Summary", 0));
    file.Close();
    EXPECT_EQ(before, Slurp(path).substr(0, before.size()));
}

// Completion is triggered by selecting the main section of a file opened for update and then
// finishing it, here through Close. No field is written by the test; the header fields, the id and
// the footer are added by the class.
TEST_F(KFbxFileWriteTest, AnOldMainSectionIsCompletedInPlaceWhenFinished) {
    std::string path = OldBinaryFile("old.fbx");
    std::string before = Slurp(path);
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        ASSERT_EQ(1, file.GetSectionCount());
        ASSERT_TRUE(file.SelectMainSection());
        EXPECT_EQ(KFbxFile::eIdAbsent, file.GetSectionIdState(0));
        EXPECT_EQ(7, file.FieldReadIByName("Count", 0));
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
    std::string after = Slurp(path);
    // The last 13 bytes are the old null record. New fields go in its place, so everything before
    // it must stay the same, while a new null record follows the added fields.
    EXPECT_EQ(before.substr(0, before.size() - 13), after.substr(0, before.size() - 13));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_EQ(1, file.GetSectionCount());
    ASSERT_TRUE(file.SelectMainSection());
    EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(0));
    EXPECT_EQ(7, file.FieldReadIByName("Count", 0));
    EXPECT_STREQ(kCreator, file.FieldReadSByName("Creator", ""));
    EXPECT_EQ(1, file.FieldGetInstanceCount("FileId"));
    ASSERT_TRUE(file.FieldReadBegin("Objects"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    ASSERT_TRUE(file.FieldReadBegin("Model"));
    EXPECT_STREQ("Cube", file.FieldReadS());
    file.Close();

    // A completed section is not completed twice.
    KFbxFile again;
    ASSERT_TRUE(again.OpenForUpdate(path.c_str()));
    ASSERT_TRUE(again.SelectMainSection());
    again.Close();
    // The section now has an id and a footer, so the same sequence of calls must change nothing.
    EXPECT_EQ(after, Slurp(path));
}

TEST_F(KFbxFileWriteTest, AnOldMainSectionGetsAFooterBeforeAnAppendedSection) {
    std::string path = OldBinaryFile("old.fbx");
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        // The main section is not selected first, unlike in the test above. It then gets just the
        // footer that sections behind it need, and its id stays absent.
        ASSERT_TRUE(file.CreateExtensionSection(false));
        file.FieldWriteStringField("Summary", "x");
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID()) << file.GetLastErrorString();
    }
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_EQ(2, file.GetSectionCount());
    ASSERT_TRUE(file.SelectMainSection());
    EXPECT_EQ(KFbxFile::eIdAbsent, file.GetSectionIdState(0));
    EXPECT_EQ(7, file.FieldReadIByName("Count", 0));
    file.CloseSection();
    ASSERT_TRUE(file.SelectExtensionSection(0));
    EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(1));
    EXPECT_STREQ("x", file.FieldReadSByName("Summary", ""));
}

// Extension sections can be added only to an unencrypted binary file opened for update. Each row
// breaks one of these conditions or more, and both kinds of CreateExtensionSection must then
// answer false.
TEST_F(KFbxFileWriteTest, FilesOpenedForReadingEncryptedOrAsciiAreNeverChanged) {
    std::string real = CopyOfRealFile();
    std::string encrypted = PathOf("encrypted.fbx");
    std::string ascii = PathOf("ascii.fbx");
    for (const std::string& path : {encrypted, ascii}) {
        KFbxFile file;
        // The comparison picks the form: the encrypted path gives a binary file with a key, the
        // other an ASCII file without one.
        ASSERT_TRUE(file.Create(path.c_str(), path == encrypted, 6100, false, path == encrypted ? kKey : nullptr));
        file.FieldWriteStringField("Content", "kept");
        file.Close();
    }
    struct Case {
        std::string m_path;
        bool m_update;
    };
    const Case cases[] = {{real, false}, {encrypted, true}, {ascii, true}, {encrypted, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_path + (c.m_update ? " for update" : " for reading"));
        std::string before = Slurp(c.m_path);
        KFbxFile file;
        ASSERT_TRUE(c.m_update ? file.OpenForUpdate(c.m_path.c_str()) : file.Open(c.m_path.c_str()));
        EXPECT_FALSE(file.CreateExtensionSection(false));
        EXPECT_FALSE(file.CreateExtensionSection(true));
        ASSERT_TRUE(file.SelectMainSection());
        // The real file has no such field, so the default comes back.
        EXPECT_STREQ(c.m_path == real ? "" : "kept", file.FieldReadSByName("Content", ""));
        // Writes outside a section being written do nothing.
        file.FieldWriteStringField("Stray", "x");
        // Inside a section a wrong call sets an error, but with no section being written the calls
        // are ignored silently.
        EXPECT_EQ(-1, file.GetLastErrorID());
        file.Close();
        EXPECT_EQ(before, Slurp(c.m_path));
    }
}

// Limits the size of files this process writes to `limit` bytes while it lives; writes beyond
// fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        // By default this signal ends the process. Ignored, it lets the write call return an error
        // that KFbxFile can handle. It has to be in place before the limit is lowered.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft
        // one again without special rights.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so the process does not run with the lowered limit and the
        // default signal action together.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST_F(KFbxFileWriteTest, AWriteThatFailsPartWayPutsTheFileBackAsItWas) {
    std::string path = CopyOfRealFile();
    std::string before = Slurp(path);
    {
        // Leaves 100 bytes of room, while 1000 doubles at 9 bytes each need 9000. It is declared
        // before the file object and so outlives it: restoring the file has to work under the
        // limit as well.
        FileSizeLimit limit(before.size() + 100);
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        int sections = file.GetSectionCount();
        // The section may fail as early as its creation or later, when its data reaches the disk.
        // Both ways must end in the error checked below.
        if (file.CreateExtensionSection(false)) {
            file.FieldWriteBegin("Summary");
            for (int i = 0; i < 1000; ++i) {
                file.FieldWriteD(i);
            }
            file.FieldWriteEnd();
            file.FinishSection();
        }
        EXPECT_EQ(KFbxFile::eNoSpaceLeftOnDevice, file.GetLastErrorID());
        EXPECT_STREQ("No space left on device", file.GetLastErrorString());
        EXPECT_EQ(sections, file.GetSectionCount());
        file.Close();
    }
    EXPECT_EQ(before, Slurp(path));

    // A replaced section that cannot be written is put back.
    {
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        ASSERT_TRUE(file.CreateExtensionSection(false));
        file.FieldWriteStringField("Summary", "small");
        file.Close();
        ASSERT_EQ(-1, file.GetLastErrorID());
    }
    std::string withSection = Slurp(path);
    {
        // Exactly the present size: the old section still fits when it is put back, but the larger
        // replacement does not.
        FileSizeLimit limit(withSection.size());
        KFbxFile file;
        ASSERT_TRUE(file.OpenForUpdate(path.c_str()));
        if (file.CreateExtensionSection(true)) {
            file.FieldWriteBegin("Summary");
            for (int i = 0; i < 1000; ++i) {
                file.FieldWriteD(i);
            }
            file.FieldWriteEnd();
        }
        file.Close();
        // The error must still be readable after Close, since writing and restoring may not happen
        // before then.
        EXPECT_EQ(KFbxFile::eNoSpaceLeftOnDevice, file.GetLastErrorID());
    }
    EXPECT_EQ(withSection, Slurp(path));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(file.SelectSection(file.GetSectionCount() - 1));
    EXPECT_STREQ("small", file.FieldReadSByName("Summary", ""));
}

}  // namespace
