// KFbxFile on hand-built binary files: damaged headers, footers, section tables and section ids.
#include "tests/support/TestPaths.h"
#include "fbx/KFbxFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"
#include "tests/fbx/BinaryRecordBuilder.h"

namespace {

namespace fs = std::filesystem;
using testing_fbx::RecordBuilder;
using Bytes = std::vector<unsigned char>;

// Read as year-month-day hour:minute:second:millisecond. The CreationTime records, the file id and
// the section id are all built from this one text, which is why they agree with each other. The
// first test expects year 2005 and millisecond 400 from it, so a new value here needs new numbers
// there.
const char* const kCreationTime = "2005-02-23 10:20:30:400";

// Parses the shared time with KFbxFile's own parser, so the ids built here come from the same
// numbers the reader gets from the CreationTime record. EXPECT_TRUE is used because ASSERT_TRUE
// returns without a value and does not compile in a function that returns one.
KFbxFile::TimeStamp Stamp() {
    KFbxFile::TimeStamp stamp;
    EXPECT_TRUE(KFbxFile::ParseCreationTime(kCreationTime, &stamp));
    return stamp;
}

// The id is raw bytes and may hold zeros, so the string is built with an explicit length; building
// it from the pointer alone would stop at the first zero byte.
std::string FileIdText() {
    unsigned char id[KFbxFile::kIdSize];
    KFbxFile::MakeFileId(Stamp(), id);
    return std::string(reinterpret_cast<char*>(id), sizeof id);
}

// What goes into one section's top level, before its null record.
struct SectionSpec {
    // Only eOurIds writes a file id and a creation time that belong together. The other values
    // leave out one or both records, or write contents that cannot match. Build() writes the same
    // section id after the section whichever value is chosen, so a test sees the effect of the
    // records alone.
    enum EIds { eOurIds, eNoIds, eCreationTimeOnly, eFileIdOnly, eShortFileId, eShortSource, eHugeTime };
    EIds m_ids = eOurIds;
    // Written to the section's footer only. It is separate from the version in the file header and
    // from the FBXVersion record, and tests set the three apart to see which one the reader
    // reports.
    uint32_t m_footerVersion = 6100;
    bool m_writeTail = true;  // section id, padding, footer, marker
    // Written as it stands, so a test has to pass the text already scrambled.
    std::string m_password;   // a top-level "NodeId" text when not empty
};

// The defaults describe a little-endian 6100 file with a header extension and one complete
// section, which opens and verifies. A test changes just the fields it is about, so a refusal can
// be traced to that change.
struct FileSpec {
    bool m_bigEndian = false;
    uint32_t m_headerVersion = 6100;
    // When the extension holds this number it decides over the header word: with 7000 here and
    // 6100 in the header, the open is refused as version 7.0.0.
    int m_fbxVersion = 6100;  // -1: no "FBXVersion"
    int m_encryptionType = 0;
    bool m_withExtension = true;
    // The first entry is the main section and those after it are extension sections. An emptied
    // list gives a file that ends right after its header extension.
    std::vector<SectionSpec> m_sections{SectionSpec()};
};

// Shifts the value instead of copying its memory, so the result does not depend on the host. For
// 6100, which is 0x17d4, little-endian gives d4 17 00 00 and big-endian gives 00 00 17 d4.
void Put32(Bytes& bytes, uint32_t value, bool big) {
    for (int k = 0; k < 4; ++k) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * (big ? 3 - k : k))));
    }
}

// A binary file laid out as the format has it: header, header extension, then each section
// with its records, null record, section id, padding, footer and marker.
Bytes Build(const FileSpec& spec, std::vector<size_t>* sectionStarts = nullptr) {
    // The signature, a zero byte, 0x1a, the byte order flag and the four version bytes make up the
    // 27-byte header that the cut cases count on: the signature is 20 bytes long, and the version
    // starts at byte 23.
    Bytes bytes(KFbxBinaryFormat::kSignature, KFbxBinaryFormat::kSignature + KFbxBinaryFormat::kSignatureSize);
    bytes.push_back(0);
    bytes.push_back(0x1a);
    bytes.push_back(spec.m_bigEndian ? 1 : 0);
    Put32(bytes, spec.m_headerVersion, spec.m_bigEndian);
    if (spec.m_withExtension) {
        // Records store their end as an offset from the start of the file, not from the start of
        // the builder. The builder therefore has to know where its first byte will land, and
        // nothing may be inserted before that place between here and the insert below.
        RecordBuilder extension(spec.m_bigEndian, static_cast<uint32_t>(bytes.size()));
        extension.Begin("FBXHeaderExtension");
        extension.Begin("FBXHeaderVersion").I(1003).End();
        if (spec.m_fbxVersion >= 0) {
            extension.Begin("FBXVersion").I(spec.m_fbxVersion).End();
        }
        // Type 0 is expressed by leaving the record out, so a file that is not enciphered has no
        // EncryptionType record at all.
        if (spec.m_encryptionType != 0) {
            extension.Begin("EncryptionType").I(spec.m_encryptionType).End();
        }
        extension.Begin("Creator").S("test").End();
        extension.End();
        bytes.insert(bytes.end(), extension.Bytes().begin(), extension.Bytes().end());
    }
    unsigned char sectionId[KFbxFile::kIdSize];
    // One id serves all sections, because it depends only on the shared time stamp.
    KFbxFile::MakeSectionId(Stamp(), sectionId);
    for (size_t i = 0; i < spec.m_sections.size(); ++i) {
        const SectionSpec& section = spec.m_sections[i];
        size_t start = bytes.size();
        // Offsets are appended and the caller's vector is not cleared first, so it should come in
        // empty for index i to mean section i.
        if (sectionStarts) {
            sectionStarts->push_back(start);
        }
        RecordBuilder records(spec.m_bigEndian, static_cast<uint32_t>(start));
        // FileId comes before CreationTime wherever both are written. The cases without a
        // break-out error still get the Creator and Model records below, so the section has
        // content whatever its ids are.
        switch (section.m_ids) {
            case SectionSpec::eOurIds:
                records.Begin("FileId").R(FileIdText()).End();
                records.Begin("CreationTime").S(kCreationTime).End();
                break;
            case SectionSpec::eNoIds:
                break;
            case SectionSpec::eCreationTimeOnly:
                records.Begin("CreationTime").S(kCreationTime).End();
                break;
            case SectionSpec::eFileIdOnly:
                records.Begin("FileId").R(FileIdText()).End();
                break;
            case SectionSpec::eShortFileId:
                records.Begin("FileId").R("abcd").End();
                records.Begin("CreationTime").S(kCreationTime).End();
                break;
            case SectionSpec::eShortSource:
                // A Source text takes the place of the FileId record here. The case built from it
                // expects an id mismatch, the same result as for a FileId of the wrong length, and
                // not the refusal that a missing file id brings.
                records.Begin("Source").S("xy").End();
                records.Begin("CreationTime").S(kCreationTime).End();
                break;
            case SectionSpec::eHugeTime:
                records.Begin("FileId").R(FileIdText()).End();
                // The fields sit at or near the limits of a 32-bit int, with signs where
                // separators are expected. The FileId is still the one for the normal time, so the
                // section must read and report a mismatch rather than fail.
                records.Begin("CreationTime").S("-2147483648-99999-2147483647 2147483647:-1:2147483647:-2147483648").End();
                break;
        }
        records.Begin("Creator").S("test").End();
        if (!section.m_password.empty()) {
            records.Begin("NodeId").S(section.m_password).End();
        }
        // The value is the section's index, which makes the sections differ in content. Tests also
        // search for this name to find a record they can damage or cut off.
        records.Begin("Model").I(static_cast<int>(i)).End();
        records.Null();
        bytes.insert(bytes.end(), records.Bytes().begin(), records.Bytes().end());
        // Leaving out the tail also leaves out the footer, and footers are what lead the reader to
        // extension sections. The tests use this only in files with a single section.
        if (!section.m_writeTail) {
            continue;
        }
        bytes.insert(bytes.end(), sectionId, sectionId + sizeof sectionId);
        // The padding is computed from the size after the section id has been added, so it has to
        // stay behind that insert for the footer to land where the format wants it.
        bytes.insert(bytes.end(), KFbxBinaryFormat::TailPadding(bytes.size()), 0);
        size_t footer = bytes.size();
        // The main section stores 0. A later section stores the distance from its footer's first
        // byte back to its own start, so a section starting at 1000 with its footer at 1400 stores
        // 400. The reader subtracts this to find the section.
        Put32(bytes, i == 0 ? 0u : static_cast<uint32_t>(footer - start), spec.m_bigEndian);
        Put32(bytes, section.m_footerVersion, spec.m_bigEndian);
        bytes.insert(bytes.end(), KFbxBinaryFormat::kFooterZeroBytes, 0);
        bytes.insert(bytes.end(), KFbxBinaryFormat::kFooterMarker,
                     KFbxBinaryFormat::kFooterMarker + KFbxBinaryFormat::kFooterMarkerSize);
    }
    return bytes;
}

// Overwrites four bytes in place, so offsets elsewhere in the file stay valid. There is no bounds
// check: at + 3 must lie inside the bytes. The default is little-endian, which suits the files it
// is used on here.
void Patch32(Bytes& bytes, size_t at, uint32_t value, bool big = false) {
    for (int k = 0; k < 4; ++k) {
        bytes[at + static_cast<size_t>(k)] = static_cast<unsigned char>(value >> (8 * (big ? 3 - k : k)));
    }
}

// Offset of the last footer (before the marker at the file's end).
size_t LastFooter(const Bytes& bytes) {
    // Counts back from the end, so it holds only while the file ends exactly with a marker. The
    // result is the position of the distance word; the section's version follows four bytes later.
    return bytes.size() - KFbxBinaryFormat::kFooterMarkerSize - KFbxBinaryFormat::kFooterSize;
}

// Gives each test a temporary folder of its own, made before the test body and removed after it.
class KFbxFileMalformedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testsupport::MakeTempFolder("kfbxfile-malformed-");
        // A fatal failure in SetUp keeps the test body from running, so no test writes files
        // without a folder.
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not turn into a test failure.
        fs::remove_all(m_folder, error);
    }

    // The default name is reused, so a second call in the same test replaces the first file. The
    // stream is closed when the function returns, which means the bytes are on disk before the
    // caller opens the path.
    std::string Write(const Bytes& bytes, const std::string& name = "scene.fbx") {
        std::string path = (m_folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path m_folder;
};

// The reference case for the damaged files below: if this one fails, their results say little. It
// also shows that opening alone selects nothing, and that ids are judged only once the section is
// selected.
TEST_F(KFbxFileMalformedTest, WellFormedFileOpensAndItsIdsVerify) {
    std::vector<size_t> starts;
    std::string path = Write(Build(FileSpec(), &starts));
    KFbxFile file;
    KFbxHeaderInfo info;
    ASSERT_TRUE(file.Open(path.c_str(), false, false, &info)) << file.GetLastErrorString();
    EXPECT_TRUE(file.IsBinary());
    EXPECT_FALSE(file.IsEncrypted());
    EXPECT_EQ(6100, file.GetVersion());
    EXPECT_EQ(1, file.GetSectionCount());
    // With a header extension present, the main section starts after the extension and not at the
    // end of the 27-byte header.
    EXPECT_EQ(static_cast<int64_t>(starts[0]), file.GetSectionStart(0));
    EXPECT_EQ("test", std::string(info.m_creator.Buffer()));
    EXPECT_EQ(-1, file.GetSelectedSection());
    ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorString();
    EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(0));
    EXPECT_EQ(2005, file.GetTimeStamp().m_year);
    EXPECT_EQ(400, file.GetTimeStamp().m_millisecond);
    EXPECT_EQ(-1, file.GetLastErrorID());
}

TEST_F(KFbxFileMalformedTest, SectionsAreListedInFileOrder) {
    // Four sections with different footer versions, so that a list in the wrong order, or one
    // shifted by a place, shows up in the versions as well as in the start offsets.
    FileSpec spec;
    spec.m_sections.resize(4);
    spec.m_sections[0].m_footerVersion = 6000;
    spec.m_sections[1].m_footerVersion = 5800;
    spec.m_sections[2].m_footerVersion = 0;  // an extension section without a version reads as 4000
    spec.m_sections[3].m_footerVersion = 6100;
    spec.m_fbxVersion = 6000;
    spec.m_headerVersion = 6000;
    std::vector<size_t> starts;
    std::string path = Write(Build(spec, &starts));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
    ASSERT_EQ(4, file.GetSectionCount());
    EXPECT_EQ(3, file.GetExtensionSectionCount());
    const int versions[] = {6000, 5800, 4000, 6100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int64_t>(starts[static_cast<size_t>(i)]), file.GetSectionStart(i)) << i;
        EXPECT_EQ(versions[i], file.GetSectionVersion(i)) << i;
    }
    // Queries outside the list answer with a neutral value: version 0 for an index past the end,
    // start -1 for a negative one.
    EXPECT_EQ(0, file.GetSectionVersion(4));
    EXPECT_EQ(-1, file.GetSectionStart(-1));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(file.SelectSection(i)) << i << " " << file.GetLastErrorString();
        EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(i));
        // Only one section can be selected at a time, so each has to be closed before the next
        // turn of the loop can select another.
        file.CloseSection();
    }
    // The main section's block is kept and selected again without parsing.
    EXPECT_TRUE(file.SelectMainSection());
    EXPECT_FALSE(file.SelectExtensionSection(0)) << "a section is already selected";
    // Being refused because a section is already selected records no error, unlike asking for a
    // section that does not exist, which sets eSectionDoesNotExist.
    EXPECT_EQ(-1, file.GetLastErrorID());
    file.CloseSection();
    EXPECT_TRUE(file.SelectExtensionSection(2));
}

// The header and the extension say 6000 while the footer says 6100. GetVersion() must follow the
// former and GetSectionVersion(0) the latter, without either overwriting the other.
TEST_F(KFbxFileMalformedTest, FooterVersionOfTheMainSectionIsItsOwn) {
    FileSpec spec;
    spec.m_headerVersion = 6000;
    spec.m_fbxVersion = 6000;
    spec.m_sections[0].m_footerVersion = 6100;
    std::string path = Write(Build(spec));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(6000, file.GetVersion());
    EXPECT_EQ(6100, file.GetSectionVersion(0));
}

TEST_F(KFbxFileMalformedTest, FooterFoundWhereverItsMarkerEnds) {
    // A tail padded 4 bytes past the boundary, and a file ending in a short checksum.
    FileSpec spec;
    spec.m_sections.resize(2);
    spec.m_sections[0].m_footerVersion = 6000;
    spec.m_sections[1].m_footerVersion = 5800;
    Bytes bytes = Build(spec);
    Bytes unaligned = bytes;
    // Four zeros go in just before the last footer, which pushes it off its boundary and four
    // bytes further from its section's start. The stored distance then has to grow by 4 as well,
    // or it would point four bytes into the section.
    unaligned.insert(unaligned.begin() + static_cast<std::ptrdiff_t>(LastFooter(bytes)), 4, 0);
    size_t footer = LastFooter(unaligned);
    uint32_t distance = 0;
    std::memcpy(&distance, unaligned.data() + footer, 4);  // little-endian host and file
    Patch32(unaligned, footer, distance + 4);
    Bytes trailed = bytes;
    // Four bytes after the last marker mean the file no longer ends with it, so the reader has to
    // find the marker a little before the end.
    trailed.insert(trailed.end(), {1, 2, 3, 4});
    for (const Bytes& variant : {unaligned, trailed}) {
        std::string path = Write(variant);
        KFbxFile file;
        ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
        ASSERT_EQ(2, file.GetSectionCount());
        EXPECT_EQ(6000, file.GetSectionVersion(0));
        EXPECT_EQ(5800, file.GetSectionVersion(1));
        ASSERT_TRUE(file.SelectExtensionSection(0));
        EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(1));
    }
}

// Offset of this system's section id in a file built above (the first one).
size_t FindSectionId(const Bytes& bytes) {
    unsigned char id[KFbxFile::kIdSize];
    KFbxFile::MakeSectionId(Stamp(), id);
    // The bound is written as an addition because the sizes are unsigned; subtracting the id's
    // size from a shorter file's size would wrap round to a huge limit.
    for (size_t at = 0; at + sizeof id <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, id, sizeof id) == 0) {
            return at;
        }
    }
    // The failure is recorded but does not stop the test, and the 0 returned afterwards is only a
    // harmless index, not a position of an id.
    ADD_FAILURE() << "no section id";
    return 0;
}

// One row: a change to the well-formed file, and what opening and selecting it must give.
struct OpenCase {
    const char* m_name;
    // A function rather than ready bytes, so a file is built only when its row runs, and failures
    // inside the build fall under that row's trace.
    std::function<Bytes()> m_make;
    bool m_opens;
    int m_openError;         // -1: none
    const char* m_message;   // expected start of the message, or null
    // Checked only when the file opens, as is the expected error below. Rows that are refused at
    // opening fill these fields with placeholders that nothing reads.
    bool m_selects;          // selecting the main section (when it opens)
    int m_selectError;
    // Compared only after a successful selection, so rows whose selection fails put 0 here.
    int m_idState;
    const char* m_damage = nullptr;  // what the file's damage says once selected, or null: none
    const char* m_detail = nullptr;  // what the detail of a refused open says, or null: none
};

// The offset of "byte 81,234..." at the start of `detail`; -1 when it does not start so.
long long DetailOffset(const std::string& detail) {
    if (detail.rfind("byte ", 0) != 0) {
        return -1;
    }
    std::string digits;
    // Starts at 5, the length of "byte ", and skips the grouping commas: "byte 81,234: text" gives
    // the digits 81234. The cast to unsigned char is needed because isdigit is undefined for
    // negative values.
    for (size_t at = 5; at < detail.size() && (std::isdigit(static_cast<unsigned char>(detail[at])) || detail[at] == ','); ++at) {
        if (detail[at] != ',') {
            digits += detail[at];
        }
    }
    return digits.empty() ? -1 : std::stoll(digits);
}

// Each row goes through the same steps: build, open, compare error, message and detail, then
// select the main section and compare its id state and damage. The rows separate three outcomes:
// refused at opening, refused at selection, and read with the damage noted.
TEST_F(KFbxFileMalformedTest, MalformedHeadersFootersAndSections) {
    const int kNone = -1;
    auto base = [] { return Build(FileSpec()); };
    auto withSpec = [](std::function<void(FileSpec&)> change) {
        // The change is captured by copy because the returned function runs long after the
        // parameter of withSpec has gone.
        return [change] {
            FileSpec spec;
            change(spec);
            return Build(spec);
        };
    };
    const OpenCase cases[] = {
        {"well formed", base, true, kNone, nullptr, true, kNone, KFbxFile::eIdVerified},
        {"empty file", [] { return Bytes(); }, false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0,
         nullptr, "byte 0: the file is empty"},
        {"signature cut", [] { return Bytes(KFbxBinaryFormat::kSignature, KFbxBinaryFormat::kSignature + 12); }, false,
         KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "byte 12: the file ends inside the binary header"},
        {"the signature's zero byte alone",
         [] {
             // One byte more than the signature itself, so the file ends at byte 21, before the
             // 0x1a byte.
             Bytes bytes(KFbxBinaryFormat::kSignature, KFbxBinaryFormat::kSignature + KFbxBinaryFormat::kSignatureSize);
             bytes.push_back(0);
             return bytes;
         },
         false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "byte 21: the file ends inside the binary header"},
        {"another file's bytes", [] { return Bytes{'K', 'a', 'y', 'X'}; }, false, KFbxFile::eFileCorrupted,
         "File is corrupted: ", false, 0, 0, nullptr,
         "byte 0: not an FBX file: its first bytes are neither the binary signature nor an ASCII header"},
        {"version cut",
         [&] {
             Bytes bytes = base();
             // The version takes bytes 23 to 26, so a length of 24 leaves just its first byte.
             bytes.resize(24);
             return bytes;
         },
         false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "byte 24: the file ends inside the binary header"},
        {"header only",
         [&] {
             Bytes bytes = base();
             // A bare header still opens, as a main section with no records. What is reported is
             // damage, because the null record that should close the top level never comes.
             bytes.resize(KFbxBinaryFormat::kHeaderSize);
             return bytes;
         },
         true, kNone, nullptr, true, kNone, KFbxFile::eIdNotChecked,
         "byte 27: the file ends before the null record that closes the level"},
        {"version 7000 in the extension", withSpec([](FileSpec& s) { s.m_fbxVersion = 7000; }), false,
         KFbxFile::eFileVersionNotSupportedYet, "FBX file version 7.0.0 is not supported in this product", false, 0,
         0},
        {"header word 2^32 - 1 without extension",
         withSpec([](FileSpec& s) {
             s.m_withExtension = false;
             // Without an extension the header word is the version. It is printed as thousands,
             // hundreds and the last two digits, so 4294967295 becomes 4294967.2.95; reading it as
             // a signed number would give -1 instead and miss the refusal.
             s.m_headerVersion = 0xffffffffu;
         }),
         false, KFbxFile::eFileVersionNotSupportedYet, "FBX file version 4294967.2.95 is not", false, 0, 0},
        {"extension without FBXVersion gives 0", withSpec([](FileSpec& s) { s.m_fbxVersion = -1; }), true, kNone,
         nullptr, true, kNone, KFbxFile::eIdVerified},
        {"encryption type 2", withSpec([](FileSpec& s) { s.m_encryptionType = 2; }), false,
         KFbxFile::eFileVersionNotSupportedYet, "Encryption type is not supported", false, 0, 0},
        {"encrypted but key block cut",
         [&] {
             FileSpec spec;
             spec.m_encryptionType = 1;
             // With no sections, the 100 zero bytes added below are all that follows the
             // extension, which is too few to hold the key block.
             spec.m_sections.clear();
             Bytes bytes = Build(spec);
             bytes.resize(bytes.size() + 100, 0);
             return bytes;
         },
         false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "the file ends inside the key block of its enciphered content"},
        {"footer distance beyond the file's start",
         [&] {
             FileSpec spec;
             spec.m_sections.resize(2);
             Bytes bytes = Build(spec);
             // The distance is far larger than the footer's own offset, so the subtraction would
             // give a negative start.
             Patch32(bytes, LastFooter(bytes), 0x7fffffffu);
             return bytes;
         },
         false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "a footer places its section before the file's start"},
        {"footer distance into the header",
         [&] {
             FileSpec spec;
             spec.m_sections.resize(2);
             Bytes bytes = Build(spec);
             // The footer's offset minus this distance is 10, which lies inside the file but
             // within the 27-byte header, so a check against zero alone would let it through.
             Patch32(bytes, LastFooter(bytes), static_cast<uint32_t>(LastFooter(bytes) - 10));
             return bytes;
         },
         false, KFbxFile::eFileCorrupted, "File is corrupted: ", false, 0, 0, nullptr,
         "a footer places its section before the main section's start"},
        {"footer distance 1: a bogus last section, the main one still reads",
         [&] {
             FileSpec spec;
             spec.m_sections.resize(2);
             Bytes bytes = Build(spec);
             // The section then seems to start one byte before its own footer. That is a possible
             // place, so the file opens, and the main section does not suffer from a neighbour
             // that makes no sense.
             Patch32(bytes, LastFooter(bytes), 1);
             return bytes;
         },
         true, kNone, nullptr, true, kNone, KFbxFile::eIdVerified},
        {"main section cut short (no footer)",
         [&] {
             Bytes bytes = base();
             bytes.resize(bytes.size() - 300);
             return bytes;
         },
         true, kNone, nullptr, true, kNone, KFbxFile::eIdNotChecked, "cut short by the end of the file"},
        {"creation time without a file id",
         withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eCreationTimeOnly; }), true, kNone, nullptr,
         false, KFbxFile::eFileCorrupted, 0},
        {"file id without a creation time",
         withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eFileIdOnly; }), true, kNone, nullptr, false,
         KFbxFile::eFileCorrupted, 0},
        {"no ids but a tail after the last section",
         withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eNoIds; }), true, kNone, nullptr, false,
         KFbxFile::eFileCorrupted, 0},
        {"no ids and nothing after the last section",
         withSpec([](FileSpec& s) {
             // Differs from the row above only in the missing tail. Without ids a section may have
             // nothing after it, and the state is then eIdAbsent; a tail after such a section is a
             // contradiction and refuses the selection.
             s.m_sections[0].m_ids = SectionSpec::eNoIds;
             s.m_sections[0].m_writeTail = false;
         }),
         true, kNone, nullptr, true, kNone, KFbxFile::eIdAbsent},
        {"ids without the section id after the section",
         withSpec([](FileSpec& s) { s.m_sections[0].m_writeTail = false; }), true, kNone, nullptr, true, kNone,
         KFbxFile::eIdNotChecked, "the file ends inside the section id"},
        {"short FileId", withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eShortFileId; }), true, kNone,
         nullptr, true, kNone, KFbxFile::eIdMismatch},
        {"short Source", withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eShortSource; }), true,
         kNone, nullptr, true, kNone, KFbxFile::eIdMismatch},
        {"creation time of huge numbers", withSpec([](FileSpec& s) { s.m_sections[0].m_ids = SectionSpec::eHugeTime; }),
         true, kNone, nullptr, true, kNone, KFbxFile::eIdMismatch},
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.m_name);
        // Kept in a variable because the offset in the error detail is compared with the file's
        // size further down.
        Bytes bytes = row.m_make();
        std::string path = Write(bytes);
        KFbxFile file;
        bool opened = file.Open(path.c_str());
        EXPECT_EQ(row.m_opens, opened) << file.GetLastErrorString();
        EXPECT_EQ(row.m_openError, file.GetLastErrorID());
        if (row.m_message) {
            // Compares only as many characters as the row gives, so a row can leave out the rest
            // of a message.
            EXPECT_EQ(0, std::strncmp(row.m_message, file.GetLastErrorString(), std::strlen(row.m_message)))
                << file.GetLastErrorString();
        }
        const std::string detail = file.GetLastErrorDetail();
        if (row.m_detail) {
            EXPECT_NE(std::string::npos, detail.find(row.m_detail)) << detail;
            // Every place a fault gives is a byte of the file (or where it ends).
            EXPECT_GE(DetailOffset(detail), 0) << detail;
            EXPECT_LE(DetailOffset(detail), static_cast<long long>(bytes.size())) << detail;
        }
        if (!opened) {
            EXPECT_EQ(-1, file.GetSelectedSection());
            continue;
        }
        bool selected = file.SelectMainSection();
        EXPECT_EQ(row.m_selects, selected) << file.GetLastErrorString();
        EXPECT_EQ(row.m_selectError, file.GetLastErrorID());
        if (selected) {
            EXPECT_EQ(row.m_idState, file.GetSectionIdState(0));
        } else {
            EXPECT_EQ(-1, file.GetSelectedSection());
        }
        // Read whether or not the selection worked, so a refused selection must not leave a damage
        // note either.
        const std::string damage = file.GetDamageDetail();
        if (row.m_damage) {
            EXPECT_NE(std::string::npos, damage.find(row.m_damage)) << damage;
        } else {
            EXPECT_EQ("", damage);
        }
    }
}

TEST_F(KFbxFileMalformedTest, SectionIdOfAnotherWriterIsReadAndRecorded) {
    Bytes bytes = Build(FileSpec());
    // Exclusive-or with a non-zero value always changes the byte, whatever the id holds. The
    // section must still be selected with no error set; only its id state tells the difference.
    bytes[FindSectionId(bytes) + 3] ^= 0x5a;
    std::string path = Write(bytes);
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorString();
    EXPECT_EQ(KFbxFile::eIdMismatch, file.GetSectionIdState(0));
    EXPECT_EQ(-1, file.GetLastErrorID());
}

// A failed selection leaves the file usable: after four refused requests, a valid one on the same
// object still succeeds.
TEST_F(KFbxFileMalformedTest, SelectionErrors) {
    FileSpec spec;
    spec.m_sections.resize(2);
    std::string path = Write(Build(spec));
    KFbxFile file;
    EXPECT_FALSE(file.SelectMainSection()) << "nothing is open";
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_FALSE(file.SelectSection(5));
    EXPECT_EQ(KFbxFile::eSectionDoesNotExist, file.GetLastErrorID());
    EXPECT_EQ(std::string("Section does not exist"), file.GetLastErrorString());
    EXPECT_FALSE(file.SelectSection(-1));
    EXPECT_FALSE(file.SelectExtensionSection(1));
    // Extension section n is section n + 1, as the last lines of the test show, so this index has
    // no valid int as its successor and must be refused rather than wrapped to a negative number.
    EXPECT_FALSE(file.SelectExtensionSection(INT32_MAX));
    EXPECT_TRUE(file.SelectExtensionSection(0));
    EXPECT_EQ(1, file.GetSelectedSection());
}

// The byte order affects the header version, the record offsets and both footer words. The second
// section is there because finding it depends on a footer distance read in the right order.
TEST_F(KFbxFileMalformedTest, BigEndianFileReadsAlike) {
    FileSpec spec;
    spec.m_bigEndian = true;
    spec.m_sections.resize(2);
    spec.m_sections[1].m_footerVersion = 5000;
    std::string path = Write(Build(spec));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
    EXPECT_TRUE(file.IsByteSwapped());
    EXPECT_EQ(6100, file.GetVersion());
    ASSERT_EQ(2, file.GetSectionCount());
    EXPECT_EQ(5000, file.GetSectionVersion(1));
    ASSERT_TRUE(file.SelectExtensionSection(0));
    EXPECT_EQ(KFbxFile::eIdVerified, file.GetSectionIdState(1));
}

TEST_F(KFbxFileMalformedTest, StoredPasswordIsCheckedScrambled) {
    FileSpec spec;
    // The stored text is the scrambled form, while CheckPassword() below is given the plain one,
    // so the comparison has to scramble its argument first.
    spec.m_sections[0].m_password = KFbxFile::ScramblePassword("open sesame").Buffer();
    std::string path = Write(Build(spec));
    KFbxFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_TRUE(file.CheckPassword("anything")) << "no section read yet: no stored password";
    ASSERT_TRUE(file.SelectMainSection());
    EXPECT_TRUE(file.HasPassword());
    EXPECT_FALSE(file.CheckPassword("open sesamE"));
    EXPECT_FALSE(file.CheckPassword(""));
    // Wrong attempts leave the stored password in place; only a correct one clears it, after which
    // any text is accepted.
    EXPECT_TRUE(file.HasPassword());
    EXPECT_TRUE(file.CheckPassword("open sesame"));
    EXPECT_FALSE(file.HasPassword());
    EXPECT_TRUE(file.CheckPassword("wrong")) << "checked once, the password is cleared";
}

// "byte 81,234: <text>": the detail a parse fault leaves beside the error code; with a record,
// "byte 81,234, record \"Name\": <text>", as damage names it.
std::string Detail(size_t offset, const std::string& text, const std::string& record = "") {
    std::string digits = std::to_string(offset);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the number of digits left is a multiple of three: for 81234 that is
        // at i = 2, with three digits left, giving 81,234. The test for i > 0 keeps 123 from
        // becoming ,123.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return "byte " + grouped + (record.empty() ? "" : ", record \"" + record + "\"") + ": " + text;
}

// Gives the first match at or after from, or bytes.size() when there is none. Callers use the
// result without testing it, so the text they look for has to be in the file.
size_t Find(const Bytes& bytes, const std::string& text, size_t from = 0) {
    auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), text.begin(), text.end());
    return static_cast<size_t>(it - bytes.begin());
}

// The parser's fault and its offset reach the caller; the code and message stay the table's.
TEST_F(KFbxFileMalformedTest, ParseFaultsKeepTheirTextAndOffset) {
    const std::string kBadList = "value list holds an unknown type code or a value cut short";
    struct DetailCase {
        const char* m_name;
        std::function<Bytes(size_t*)> m_make;  // the damaged file; the fault's offset through the argument
        bool m_opens;
        const char* m_text;
    };
    const DetailCase cases[] = {
        {"unknown type code in the main section",
         [](size_t* at) {
             Bytes bytes = Build(FileSpec());
             *at = Find(bytes, "Model") + 5;
             // The byte right after a record's name is the type code of its first value. The name
             // and its length stay intact, so the fault belongs to the value list and its offset
             // is that of this byte.
             bytes[*at] = 'Z';
             return bytes;
         },
         true, "value list holds an unknown type code or a value cut short"},
        {"unknown type code in the header extension",
         [](size_t* at) {
             // The first "Creator" in the file is the one in the header extension, which is
             // written before the sections. The extension is parsed during opening, so here the
             // open itself fails.
             Bytes bytes = Build(FileSpec());
             *at = Find(bytes, "Creator") + 7;
             bytes[*at] = 'Z';
             return bytes;
         },
         false, "value list holds an unknown type code or a value cut short"},
        {"record end beyond its section",
         [](size_t* at) {
             // Not the last section, so not one the file's end could have cut short.
             FileSpec spec;
             spec.m_sections.resize(2);
             Bytes bytes = Build(spec);
             *at = Find(bytes, "Model") - KFbxBinaryFormat::kRecordHeaderSize;
             // A record's first word is its end offset, and it stands kRecordHeaderSize bytes
             // before the name. The expected offset is therefore the start of the record, not that
             // of the name.
             Patch32(bytes, *at, 0x7ffffff0u);
             return bytes;
         },
         true, "record end offset lies beyond its enclosing record"},
    };
    for (const DetailCase& row : cases) {
        SCOPED_TRACE(row.m_name);
        size_t at = 0;
        std::string path = Write(row.m_make(&at));
        KFbxFile file;
        bool opened = file.Open(path.c_str());
        ASSERT_EQ(row.m_opens, opened);
        if (opened) {
            // The main section is not parsed until it is selected, so damage inside it leaves the
            // open without any detail.
            EXPECT_STREQ("", file.GetLastErrorDetail());
            EXPECT_FALSE(file.SelectMainSection());
        }
        EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());
        EXPECT_STREQ("File is corrupted", file.GetLastErrorString());
        EXPECT_EQ(Detail(at, row.m_text), file.GetLastErrorDetail());
        // The next open starts clean.
        ASSERT_TRUE(file.Open(Write(Build(FileSpec())).c_str()));
        EXPECT_STREQ("", file.GetLastErrorDetail());
    }

    // A sub-block that does not parse: the scope stays the parent's, the fault is told.
    std::string written = (m_folder / "nested.fbx").string();
    {
        // The inner scope ends the writer before the file is read back below.
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(written.c_str(), true));
        writer.FieldWriteBegin("Parent");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteBegin("Inner");
        writer.FieldWriteI(7);
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        ASSERT_TRUE(writer.Close());
    }
    std::ifstream in(written, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t code = Find(bytes, "Inner") + 5;
    // Makes sure the byte found really is the type code of the integer, so the change below causes
    // the fault that is expected and not some other one.
    ASSERT_EQ('I', bytes[code]);
    bytes[code] = 'Z';
    KFbxFile file;
    // With the third argument true the fields can be read straight away, with no call to select
    // the main section.
    ASSERT_TRUE(file.Open(Write(bytes, "damaged.fbx").c_str(), false, true)) << file.GetLastErrorString();
    ASSERT_TRUE(file.FieldReadBegin("Parent"));
    // The open and the reading of "Parent" succeed because a nested block is parsed only when it
    // is entered. A failed entry must not move the scope, so the count below is still taken in the
    // root.
    EXPECT_FALSE(file.FieldReadBlockBegin());
    EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());
    EXPECT_EQ(Detail(code, kBadList), file.GetLastErrorDetail());
    EXPECT_EQ(1, file.FieldGetInstanceCount("Parent")) << "still in the section's root";
}

TEST_F(KFbxFileMalformedTest, EveryCutOfAFileIsHandledAndSaysSo) {
    for (const bool bigEndian : {false, true}) {
        FileSpec spec;
        spec.m_bigEndian = bigEndian;
        spec.m_sections.resize(2);
        std::vector<size_t> starts;
        Bytes whole = Build(spec, &starts);
        // Steps by 1 below 64 bytes, which covers each cut inside the 27-byte header, and by 7
        // after that to keep the number of files down.
        for (size_t length = 0; length < whole.size(); length += (length < 64 ? 1 : 7)) {
            SCOPED_TRACE(std::to_string(length) + (bigEndian ? " big-endian" : ""));
            std::string path = Write(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            KFbxFile file;
            if (!file.Open(path.c_str())) {
                EXPECT_NE(-1, file.GetLastErrorID());
                continue;
            }
            bool refused = false;
            for (int i = 0; i < file.GetSectionCount(); ++i) {
                // One refused section does not end the loop; the others are still tried, since the
                // damage note is looked at only after all of them have been selected and closed.
                if (file.SelectSection(i)) {
                    file.CloseSection();
                } else {
                    EXPECT_NE(-1, file.GetLastErrorID());
                    refused = true;
                }
            }
            // A file cut right after its main section's footer is a whole file of one section
            // (fewer than 16 bytes after a footer are taken for a checksum); every other cut is
            // refused or read with the cut noted as damage.
            const bool wholeMainSection = length >= starts[1] && length < starts[1] + 16;
            EXPECT_EQ(!wholeMainSection && !refused, file.HasDamage()) << file.GetDamageDetail();
        }
    }
}

// A cut record keeps the records before it, and itself when its values are whole; its nested
// records read as far as they go.
// A record that claims to run past the end of the file, under a record that ends before the
// file does, runs past its enclosing record: a fault of its level, not a cut, in a small file
// and in one large enough for its copy to go while its blocks are read.
TEST_F(KFbxFileMalformedTest, ARecordPastTheEndOfAWholeRecordIsNoCut) {
    // The second size puts 200 KiB of values in front of the damaged record. Both runs expect the
    // same error and offset, so how the file's bytes are held must not change the answer.
    for (const size_t padding : {size_t{0}, size_t{200 * 1024}}) {
        SCOPED_TRACE(padding != 0 ? "large file" : "small file");
        FileSpec spec;
        spec.m_sections[0].m_ids = SectionSpec::eNoIds;
        spec.m_sections[0].m_writeTail = false;  // the file ends with the main section's records
        Bytes bytes = Build(spec);
        // Cuts right before the "Model" record that Build() wrote, leaving the earlier records
        // whole, so the new ones can follow at the same level.
        bytes.resize(Find(bytes, "Model") - KFbxBinaryFormat::kRecordHeaderSize);
        RecordBuilder tail(false, static_cast<uint32_t>(bytes.size()));
        tail.Begin("Objects");
        if (padding != 0) {
            tail.Begin("Model").S("Padded").Begin("Padding").R(std::string(padding, 'p')).End().End();
        }
        // Written after the padded record, so the damaged one is the last "Model" in either run
        // and can be reached as the instance count minus 1.
        tail.Begin("Model").S("Damaged").Begin("Version").I(232).End().End();
        tail.End();
        tail.Begin("Connections").I(1).End();
        tail.Null();
        // Computed before the tail is appended, while bytes.size() is still the offset at which
        // the tail will begin. Moving it below the insert would add the tail's length to the
        // result.
        const size_t version = bytes.size() + Find(Bytes(tail.Bytes().begin(), tail.Bytes().end()), "Version") -
                               KFbxBinaryFormat::kRecordHeaderSize;
        bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
        // The claimed end lies 1000 bytes past the end of the file, but "Objects" ends earlier,
        // since "Connections" follows it. That makes it a contradiction with the enclosing record
        // and not a sign of a shortened file.
        Patch32(bytes, version, static_cast<uint32_t>(bytes.size() + 1000));
        KFbxFile file;
        ASSERT_TRUE(file.Open(Write(bytes).c_str()));
        // Selection succeeds because only the top level is parsed here; the bad offset lies two
        // levels down and comes to light when the block of the "Damaged" record is entered.
        ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorDetail();
        ASSERT_TRUE(file.FieldReadBegin("Objects"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        ASSERT_TRUE(file.FieldReadBeginInstance("Model", file.FieldGetInstanceCount("Model") - 1));
        EXPECT_STREQ("Damaged", file.FieldReadS());
        EXPECT_FALSE(file.FieldReadBlockBegin());
        EXPECT_EQ(KFbxFile::eFileCorrupted, file.GetLastErrorID());
        EXPECT_EQ(Detail(version, "record end offset lies beyond its enclosing record"), file.GetLastErrorDetail());
        // The block of "Damaged" was never entered, so only the record itself and the block of
        // "Objects" have to be closed to get back to the root.
        file.FieldReadEnd();
        file.FieldReadBlockEnd();
        EXPECT_EQ(1, file.FieldReadIByName("Connections", 0)) << "read after the block that let go of its bytes";
    }
}

TEST_F(KFbxFileMalformedTest, ACutLevelKeepsWhatLiesBeforeTheFileEnds) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        FileSpec spec;
        spec.m_bigEndian = bigEndian;
        Bytes bytes = Build(spec);
        bytes.resize(Find(bytes, "Model") - KFbxBinaryFormat::kRecordHeaderSize);
        RecordBuilder tail(bigEndian, static_cast<uint32_t>(bytes.size()));
        // The chain nests by its End() calls: "Objects" holds the value 5 and the models A, B and
        // C, and B alone has a nested "Version". The line stops with B still open, and the next
        // one closes it first.
        tail.Begin("Objects").I(5).Begin("Model").S("A").End().Begin("Model").S("B").Begin("Version").I(232).End();
        tail.End().Begin("Model").S("C").End().End();
        tail.Null();
        const Bytes records(tail.Bytes().begin(), tail.Bytes().end());
        const size_t objects = bytes.size();
        // Find() gives a position within the tail, so the offset of "Objects" is added to make it
        // a position in the file. The cut then falls three bytes into the name, after "Ver".
        const size_t version = objects + Find(records, "Version");
        // Cut inside B's "Version": Objects, A and B are kept; C and B's "Version" are not.
        bytes.insert(bytes.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(version + 3 - objects));
        KFbxFile file;
        ASSERT_TRUE(file.Open(Write(bytes).c_str()));
        // A cut at the end of the file is damage and not an error: the selection succeeds and the
        // error code stays at -1.
        ASSERT_TRUE(file.SelectMainSection()) << file.GetLastErrorDetail();
        EXPECT_EQ(-1, file.GetLastErrorID());
        // Told where the file ends, with the record then open.
        EXPECT_EQ(Detail(bytes.size(), "cut short by the end of the file", "Objects"), file.GetDamageDetail());
        ASSERT_TRUE(file.FieldReadBegin("Objects"));
        EXPECT_EQ(5, file.FieldReadI());
        ASSERT_TRUE(file.FieldReadBlockBegin());
        // B counts although its end offset points past the cut, because its own value was still
        // whole.
        EXPECT_EQ(2, file.FieldGetInstanceCount("Model"));
        ASSERT_TRUE(file.FieldReadBeginInstance("Model", 1));
        EXPECT_STREQ("B", file.FieldReadS());
        ASSERT_TRUE(file.FieldReadBlockBegin());
        // B's block can be entered but is empty, since the only record in it was cut within its
        // name.
        EXPECT_EQ(0, file.FieldGetCount());
        file.Close();
    }
}

}  // namespace
