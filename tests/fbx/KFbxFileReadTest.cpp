// KFbxFile field read interface: fields by name and index, typed values, times, sub-blocks, both forms.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFile.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/support/FbxFilePairs.h"
#include "tests/support/FileReads.h"

namespace {

using testing_fbx::RecordBuilder;

constexpr int64_t kTicksPerSecond = 46186158000LL;

// A binary file of `version`: header, the records of `body` (absolute offsets from 27 on)
// and the main section's closing null record, without id or footer.
std::string BinaryFile(RecordBuilder& body, int version = 6100, bool bigEndian = false) {
    std::string header(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature),
                       KFbxBinaryFormat::kSignatureSize);
    header += '\0';
    header += '\x1a';
    header += bigEndian ? '\x01' : '\0';
    for (int k = 0; k < 4; ++k) {
        header += static_cast<char>(static_cast<uint32_t>(version) >> (8 * (bigEndian ? 3 - k : k)));
    }
    body.Null();
    return header + body.Text();
}

class KFbxFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fbxfilereadXXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override {
        m_file.Close();
        std::filesystem::remove_all(m_folder);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Opens `bytes` (binary or ASCII) and selects its main section.
    void OpenMain(const std::string& bytes, const char* name = "scene.fbx") {
        std::string path = WriteFile(name, bytes);
        ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
        ASSERT_TRUE(m_file.SelectMainSection()) << m_file.GetLastErrorString();
    }

    std::filesystem::path m_folder;
    KFbxFile m_file;
};

// The same records in both forms, for the tests that must hold for both.
struct Form {
    const char* m_name;
    bool m_binary;
};
const Form kForms[] = {{"binary", true}, {"ascii", false}};

std::string ModelsAscii() {
    return "; FBX 6.1.0 project file\n"
           "Model: 1 {\n    Version: 232\n}\n"
           "Model: 2 {\n    Version: 233\n}\n"
           "Model: 3\n"
           "Count: 7\n";
}

std::string ModelsBinary() {
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Model").I(1).Begin("Version").I(232).End().End();
    body.Begin("Model").I(2).Begin("Version").I(233).End().End();
    body.Begin("Model").I(3).End();
    body.Begin("Count").I(7).End();
    return BinaryFile(body);
}

TEST_F(KFbxFileReadTest, RecordsOfOneNameOpenInFileOrderThenFail) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.m_name);
        OpenMain(form.m_binary ? ModelsBinary() : ModelsAscii());
        EXPECT_EQ(2, m_file.FieldGetCount());
        EXPECT_EQ(3, m_file.FieldGetInstanceCount("MODEL"));
        EXPECT_EQ(0, m_file.FieldGetInstanceCount("Absent"));
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(m_file.FieldReadBegin("model"));  // any letter case
            EXPECT_EQ(1, m_file.FieldReadGetCount());
            EXPECT_EQ(n, m_file.FieldReadI());
            m_file.FieldReadEnd();
        }
        EXPECT_FALSE(m_file.FieldReadBegin("Model"));

        // A chosen record, then the whole scope again after a rewind.
        ASSERT_TRUE(m_file.FieldReadBeginInstance("Model", 1));
        EXPECT_EQ(2, m_file.FieldReadI());
        m_file.FieldReadEnd();
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));  // the counter moved on from record 1
        EXPECT_EQ(3, m_file.FieldReadI());
        m_file.FieldReadEnd();
        EXPECT_FALSE(m_file.FieldReadBeginInstance("Model", 3));
        EXPECT_FALSE(m_file.FieldReadBeginInstance("Model", -1));
        EXPECT_EQ(2, m_file.FieldReadResetPosition());
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));
        EXPECT_EQ(1, m_file.FieldReadI());
        m_file.FieldReadEnd();
        m_file.Close();
    }
}

// Value reads go to the record at the current field's counter, wherever a close or a rewind
// moved it, not to the record last opened.
TEST_F(KFbxFileReadTest, ValueReadsFollowTheRecordAtTheCounter) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.m_name);
        OpenMain(form.m_binary ? ModelsBinary() : ModelsAscii());
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));
        EXPECT_EQ(1, m_file.FieldReadI());
        m_file.FieldReadEnd();
        EXPECT_EQ(1, m_file.FieldReadGetRemain());
        EXPECT_EQ(2, m_file.FieldReadI());
        m_file.FieldReadEnd();
        EXPECT_EQ(3, m_file.FieldReadI());
        m_file.FieldReadEnd();
        EXPECT_EQ(0, m_file.FieldReadGetCount());  // past the last record: no field
        EXPECT_EQ(0, m_file.FieldReadI());
        m_file.FieldReadResetPosition();  // field 0 ("Count") at its first record
        EXPECT_EQ(7, m_file.FieldReadI());
        m_file.Close();
    }
}

TEST_F(KFbxFileReadTest, FieldIndicesFollowTheSortedNamesIgnoringCase) {
    OpenMain("; FBX 6.1.0 project file\nzeta: 1\nAlpha: 2\nbeta: 3\n");
    ASSERT_EQ(3, m_file.FieldGetCount());
    EXPECT_STREQ("Alpha", m_file.FieldGetName(0));
    EXPECT_STREQ("beta", m_file.FieldGetName(1));
    EXPECT_STREQ("zeta", m_file.FieldGetName(2));
    EXPECT_STREQ("", m_file.FieldGetName(3));
    EXPECT_STREQ("", m_file.FieldGetName(-1));
    ASSERT_TRUE(m_file.FieldReadBeginByIndex(1, 0));
    EXPECT_EQ(3, m_file.FieldReadI());
    m_file.FieldReadEnd();
    EXPECT_FALSE(m_file.FieldReadBeginByIndex(1, 1));
    EXPECT_FALSE(m_file.FieldReadBeginByIndex(3, 0));
}

// Names made once find what their texts find. "Nbxwfo" and "Nb0uja" have the same id, so each
// is told from the other by its name, on a level of few names and on one of many.
TEST_F(KFbxFileReadTest, NamesMadeOnceFindWhatTheirTextsFind) {
    constexpr KFbxFieldName kFirst{"NBXWFO"};
    constexpr KFbxFieldName kSecond{"nb0uja"};
    static_assert(kFirst.GetId() == kSecond.GetId(), "the two names share an id");
    for (int fillers : {0, 40}) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(std::string(form.m_name) + (fillers != 0 ? ", many names" : ""));
            RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
            std::string ascii = "; FBX 6.1.0 project file\n";
            for (int k = 0; k < fillers; ++k) {
                std::string name = "Filler" + std::to_string(k);
                body.Begin(name.c_str()).I(k).End();
                ascii += name + ": " + std::to_string(k) + "\n";
            }
            body.Begin("Nbxwfo").I(1).End().Begin("Nb0uja").I(2).End().Begin("Nb0uja").I(3).End();
            ascii += "Nbxwfo: 1\nNb0uja: 2\nNb0uja: 3\n";
            OpenMain(form.m_binary ? BinaryFile(body) : ascii);
            EXPECT_EQ(1, m_file.FieldGetInstanceCount(kFirst));
            EXPECT_EQ(2, m_file.FieldGetInstanceCount(kSecond));
            EXPECT_EQ(0, m_file.FieldGetInstanceCount(KFbxFieldName{"Absent"}));
            EXPECT_FALSE(m_file.FieldReadBegin(KFbxFieldName{"Nbxwf"}));
            ASSERT_TRUE(m_file.FieldReadBeginInstance(kSecond, 1));
            EXPECT_EQ(3, m_file.FieldReadI());
            m_file.FieldReadEnd();
            ASSERT_TRUE(m_file.FieldReadBegin(kFirst));
            EXPECT_EQ(1, m_file.FieldReadI());
            m_file.FieldReadEnd();
            EXPECT_FALSE(m_file.FieldReadBegin(kFirst));
            m_file.FieldReadResetPosition();
            EXPECT_EQ(2, m_file.FieldReadIByName("nB0UJA", 0));  // by text
            if (fillers != 0) {
                EXPECT_EQ(fillers + 2, m_file.FieldGetCount());
                EXPECT_EQ(17, m_file.FieldReadIByName("filler17", -1));
            }
            m_file.Close();
        }
    }
}

TEST_F(KFbxFileReadTest, BinaryValuesReadByTypeAndPastTheEnd) {
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Values").C('Y').I(-5).F(0.5f).D(2.25).L(-9000000000LL).Object("Model", "Cube").R("raw!").S("").End();
    OpenMain(BinaryFile(body));
    ASSERT_TRUE(m_file.FieldReadBegin("Values"));
    EXPECT_EQ(8, m_file.FieldReadGetCount());
    const char types[] = "CIFDLSRS";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(types[i], m_file.FieldReadGetType());
        EXPECT_EQ(8 - i, m_file.FieldReadGetRemain());
        switch (types[i]) {
        case 'C': EXPECT_EQ('Y', m_file.FieldReadC()); break;
        case 'I': EXPECT_EQ(-5, m_file.FieldReadI()); break;
        case 'F': EXPECT_EQ(0.5, m_file.FieldReadD()); break;
        case 'D': EXPECT_EQ(2.25, m_file.FieldReadD()); break;
        case 'L': EXPECT_EQ(-9000000000LL, m_file.FieldReadLL()); break;
        case 'R': {
            int count = -1;
            const char* raw = m_file.FieldReadR(&count);
            ASSERT_EQ(4, count);
            EXPECT_EQ("raw!", std::string(raw, 4));
            break;
        }
        default: EXPECT_STREQ(i == 5 ? "Model::Cube" : "", m_file.FieldReadS()); break;
        }
    }
    // Past the last value: empty values, the cursor stays at the end.
    EXPECT_EQ(0, m_file.FieldReadGetRemain());
    EXPECT_EQ('S', m_file.FieldReadGetType());
    EXPECT_EQ(0, m_file.FieldReadI());
    EXPECT_STREQ("", m_file.FieldReadS());
    int count = -1;
    EXPECT_EQ(nullptr, m_file.FieldReadR(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, m_file.FieldReadGetRemain());
    m_file.FieldReadEnd();

    // Another type at the cursor gives the empty value and still moves on.
    ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
    EXPECT_EQ(0.0, m_file.FieldReadD());   // 'C'
    EXPECT_STREQ("", m_file.FieldReadS());  // 'I'
    EXPECT_EQ('F', m_file.FieldReadGetType());
}

TEST_F(KFbxFileReadTest, BigEndianFilesReadTheSameNumbers) {
    RecordBuilder body(true, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Values").I(-5).D(2.25).L(1234567890123LL).S("text").End();
    OpenMain(BinaryFile(body, 6100, true));
    ASSERT_TRUE(m_file.FieldReadBegin("Values"));
    EXPECT_EQ(-5, m_file.FieldReadI());
    EXPECT_EQ(2.25, m_file.FieldReadD());
    EXPECT_EQ(1234567890123LL, m_file.FieldReadLL());
    EXPECT_STREQ("text", m_file.FieldReadS());
}

// Arrays read in one call give what reading each value gives (any type, past the end, from a
// cursor part-way), groups with their padding slots zero, and leave the cursor where those
// reads leave it: binary of both byte orders and ASCII.
TEST_F(KFbxFileReadTest, ArrayReadsGiveWhatValueReadsGive) {
    const std::string ascii = "; FBX 6.1.0 project file\nValues: 1.5,-2,7,x,0.25,9,3.75\n";
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        if (form < 2) {
            RecordBuilder body(form == 1, KFbxBinaryFormat::kHeaderSize);
            body.Begin("Values").D(1.5).F(-2.0f).I(7).S("x").D(0.25).L(9).D(3.75).End();
            OpenMain(BinaryFile(body, 6100, form == 1), form == 0 ? "little.fbx" : "big.fbx");
        } else {
            OpenMain(ascii, "text.fbx");
        }
        for (const int skip : {0, 2, 7}) {
            SCOPED_TRACE(skip);
            // 3 groups of 2 values in 3 slots: up to 6 values, past the end from skip 2 on.
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
            for (int k = 0; k < skip; ++k) {
                m_file.FieldReadD();
            }
            double expected[9] = {};
            for (int g = 0; g < 3; ++g) {
                expected[3 * g] = m_file.FieldReadD();
                expected[3 * g + 1] = m_file.FieldReadD();
            }
            const int expectedRemain = m_file.FieldReadGetRemain();
            const int expectedInt = m_file.FieldReadI();
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
            for (int k = 0; k < skip; ++k) {
                m_file.FieldReadD();
            }
            double doubles[9];
            std::fill(doubles, doubles + 9, -1.0);
            m_file.FieldReadDoubles(doubles, 3, 2, 3);
            EXPECT_EQ(std::vector<double>(expected, expected + 9), std::vector<double>(doubles, doubles + 9));
            EXPECT_EQ(expectedRemain, m_file.FieldReadGetRemain());
            EXPECT_EQ(expectedInt, m_file.FieldReadI());

            ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
            for (int k = 0; k < skip; ++k) {
                m_file.FieldReadI();
            }
            int expectedInts[8];
            for (int& value : expectedInts) {
                value = m_file.FieldReadI();
            }
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
            for (int k = 0; k < skip; ++k) {
                m_file.FieldReadI();
            }
            int ints[8];
            m_file.FieldReadInts(ints, 8);
            EXPECT_EQ(std::vector<int>(expectedInts, expectedInts + 8), std::vector<int>(ints, ints + 8));
            EXPECT_EQ(0, m_file.FieldReadGetRemain());
        }
        m_file.Close();
    }
    // With no field open every slot reads 0.
    double none[2] = {5.0, 5.0};
    m_file.FieldReadDoubles(none, 1, 1, 2);
    EXPECT_EQ(0.0, none[0] + none[1]);
}

// A walk over a binary record reads each value as the value reads do (every type, past the end,
// from a cursor part-way) and leaves the cursor where those reads leave it, in both byte orders;
// an ASCII record has no walk.
TEST_F(KFbxFileReadTest, WalkReadsGiveWhatValueReadsGive) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        RecordBuilder body(big, KFbxBinaryFormat::kHeaderSize);
        body.Begin("Values").D(1.5).F(-2.0f).I(7).S("x").C('q').L(-9000000000LL).R("raw").D(3.75).End();
        OpenMain(BinaryFile(body, 6100, big), big ? "big.fbx" : "little.fbx");
        for (const int skip : {0, 3, 8}) {
            for (const char kind : {'C', 'D', 'L', '-'}) {
                SCOPED_TRACE(std::to_string(skip) + " " + kind);
                // Each remaining value (and one past the end) read as `kind`, with its type first.
                std::vector<std::string> expected;
                ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
                for (int k = 0; k < skip; ++k) {
                    m_file.FieldReadD();
                }
                for (int k = skip; k <= 8; ++k) {
                    std::string read(1, m_file.FieldReadGetType());
                    switch (kind) {
                    case 'C': read += std::to_string(m_file.FieldReadC()); break;
                    case 'D': read += std::to_string(m_file.FieldReadD()); break;
                    case 'L': read += std::to_string(m_file.FieldReadLL()); break;
                    default: (void)m_file.FieldReadT(); break;
                    }
                    expected.push_back(read);
                }
                const int expectedRemain = m_file.FieldReadGetRemain();

                std::vector<std::string> walked;
                ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
                for (int k = 0; k < skip; ++k) {
                    m_file.FieldReadD();
                }
                EXPECT_TRUE(m_file.FieldReadWalk([&](auto& walk) {
                    EXPECT_EQ(static_cast<uint32_t>(8 - skip), walk.Remain());
                    for (int k = skip; k <= 8; ++k) {
                        std::string read(1, walk.Type());
                        switch (kind) {
                        case 'C': read += std::to_string(walk.C()); break;
                        case 'D': read += std::to_string(walk.D()); break;
                        case 'L': read += std::to_string(walk.LL()); break;
                        default: walk.Skip(); break;
                        }
                        walked.push_back(read);
                    }
                }));
                EXPECT_EQ(expected, walked);
                EXPECT_EQ(expectedRemain, m_file.FieldReadGetRemain());
            }
            // Stopped part-way, the value reads go on after the walk's last value.
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
            EXPECT_TRUE(m_file.FieldReadWalk([](auto& walk) {
                EXPECT_EQ(1.5, walk.D());
                EXPECT_EQ(-2.0, walk.D());
                walk.Skip();
            }));
            EXPECT_EQ(5, m_file.FieldReadGetRemain());
            EXPECT_STREQ("x", m_file.FieldReadS());
            EXPECT_EQ('q', m_file.FieldReadC());
        }
        m_file.Close();
    }
    OpenMain("; FBX 6.1.0 project file\nValues: 1.5,q\n", "text.fbx");
    ASSERT_TRUE(m_file.FieldReadBegin("Values"));
    bool called = false;
    EXPECT_FALSE(m_file.FieldReadWalk([&](auto&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(1.5, m_file.FieldReadD());
}

// Texts read as views and numbers read whatever their type give what the copying reads give,
// value by value in a mixed order of kinds, with peeks between them or not (every type; texts
// with a zero byte, a kind mark, an escape or over the short length; past the end), and move
// the cursor as those do: binary of both byte orders and ASCII.
TEST_F(KFbxFileReadTest, ViewAndNumberReadsGiveWhatCopyingReadsGive) {
    const std::string longText(40, 'w');
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        if (form < 2) {
            RecordBuilder body(form == 1, KFbxBinaryFormat::kHeaderSize);
            body.Begin("Values").S("Name").S(std::string("Cube\0\x01Model", 11)).S("").S(std::string("a\0b", 3));
            body.S(longText).I(-7).L(-9000000000LL).F(0.5f).D(2.25).C('A').R("raw").S("end").End();
            OpenMain(BinaryFile(body, 6100, form == 1), form == 0 ? "little.fbx" : "big.fbx");
        } else {
            OpenMain("; FBX 6.1.0 project file\nValues: \"Name\",\"a&quot;b\",\"\",\"" + longText +
                         "\",-7,-9000000000,0.5,2.25,A,\"end\"\n",
                     "text.fbx");
        }
        ASSERT_TRUE(m_file.FieldReadBegin("Values"));
        const int count = m_file.FieldReadGetCount();
        for (const char* pattern : {"S", "N", "SN", "NS", "SSN"}) {
            for (const bool peek : {false, true}) {
                SCOPED_TRACE(std::string(pattern) + (peek ? " peek" : ""));
                // Each value and one past the end read as the pattern's kind: the copying reads,
                // then the reads of views and numbers.
                std::vector<std::string> read[2];
                for (int way = 0; way < 2; ++way) {
                    ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
                    for (int k = 0; k <= count; ++k) {
                        const char type = m_file.FieldReadGetType();
                        if (peek) {
                            (void)m_file.FieldReadPeekC();
                        }
                        std::string value;
                        if (pattern[k % std::strlen(pattern)] == 'S') {
                            value = way == 0 ? std::string(m_file.FieldReadS()) : std::string(m_file.FieldReadSView());
                        } else if (way == 1) {
                            value = std::to_string(m_file.FieldReadNumber());
                        } else {
                            value = std::to_string(type == 'I'   ? m_file.FieldReadI()
                                                   : type == 'L' ? static_cast<double>(m_file.FieldReadLL())
                                                                 : m_file.FieldReadD());
                        }
                        read[way].push_back(value + " " + std::to_string(m_file.FieldReadGetRemain()));
                    }
                }
                EXPECT_EQ(read[0], read[1]);
            }
        }
        m_file.Close();
    }
}

TEST_F(KFbxFileReadTest, AsciiTokensAreTextsReadAsAnyType) {
    OpenMain("; FBX 6.1.0 project file\nValues: Y,\"Model::Cube\",-2.5,1e-310,42,\"\",9000000000\n");
    ASSERT_TRUE(m_file.FieldReadBegin("Values"));
    EXPECT_EQ(7, m_file.FieldReadGetCount());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ('S', m_file.FieldReadGetType());
        m_file.FieldReadS();
    }
    m_file.FieldReadEnd();
    EXPECT_FALSE(m_file.FieldReadBegin("Values"));  // the only record has been read
    ASSERT_TRUE(m_file.FieldReadBeginInstance("Values", 0));
    EXPECT_EQ('Y', m_file.FieldReadC());
    EXPECT_STREQ("Model::Cube", m_file.FieldReadS());
    EXPECT_EQ(-2.5, m_file.FieldReadD());
    EXPECT_EQ(0.0, m_file.FieldReadD());  // too small a number reads as 0
    EXPECT_EQ(42, m_file.FieldReadI());
    EXPECT_STREQ("", m_file.FieldReadS());
    EXPECT_EQ(9000000000LL, m_file.FieldReadLL());
    EXPECT_EQ(nullptr, m_file.FieldReadR(nullptr));
}

TEST_F(KFbxFileReadTest, TimesAreTicksOrSecondsByValueTypeOrSectionVersion) {
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Times").D(1.5).L(1000).I(3).End();
    OpenMain(BinaryFile(body, 5000));
    ASSERT_TRUE(m_file.FieldReadBegin("Times"));
    EXPECT_EQ(3 * kTicksPerSecond / 2, m_file.FieldReadT().Get());
    EXPECT_EQ(1000, m_file.FieldReadT().Get());
    EXPECT_EQ(0, m_file.FieldReadT().Get());  // an integer is no number of seconds
    m_file.Close();

    struct AsciiCase {
        const char* m_firstLine;
        int64_t m_expected;
    };
    const AsciiCase cases[] = {
        {"; FBX 6.1.0 project file\n", 1000},                  // above 2000: ticks
        {"; FBX 2.0.0 project file\n", 1000 * kTicksPerSecond}, // 2000 and below: seconds
    };
    for (const AsciiCase& c : cases) {
        SCOPED_TRACE(c.m_firstLine);
        OpenMain(std::string(c.m_firstLine) + "Time: 1000\nSpan: 1,2\n");
        EXPECT_EQ(c.m_expected, m_file.FieldReadTByName("Time").Get());
        KTime start;
        KTime stop;
        ASSERT_TRUE(m_file.FieldReadTimeSpanByName("Span", start, stop));
        EXPECT_EQ(c.m_expected / 1000, start.Get());
        EXPECT_EQ(2 * c.m_expected / 1000, stop.Get());
        m_file.Close();
    }
}

TEST_F(KFbxFileReadTest, ByNameReadsGiveTheFirstValueOrTheDefault) {
    OpenMain("; FBX 6.1.0 project file\nName: \"Cube\",2\nFlag: Y\nScale: 2.5\nVector: 4,5\nCount: 3\n");
    EXPECT_EQ(100, m_file.FieldReadIByName("Version", 100));
    EXPECT_EQ(3, m_file.FieldReadIByName("count", 100));
    EXPECT_EQ(100, m_file.FieldReadIByName("Count", 100));  // its only record was read
    EXPECT_STREQ("Cube", m_file.FieldReadSByName("Name", "none"));
    EXPECT_STREQ("none", m_file.FieldReadSByName("Title", "none"));
    EXPECT_EQ('Y', m_file.FieldReadCByName("Flag", 'N'));
    EXPECT_EQ('N', m_file.FieldReadCByName("Shown", 'N'));
    EXPECT_EQ(2.5, m_file.FieldReadDByName("Scale", 1.0));
    EXPECT_EQ(1.0, m_file.FieldReadDByName("Other", 1.0));
    EXPECT_EQ(0, m_file.FieldReadTByName("Absent").Get());
    KTime start(5);
    KTime stop(6);
    EXPECT_FALSE(m_file.FieldReadTimeSpanByName("Absent", start, stop));
    EXPECT_EQ(0, start.Get());
    EXPECT_EQ(0, stop.Get());

    const double defaults[3] = {1, 2, 3};
    double values[3] = {0, 0, 0};
    EXPECT_FALSE(m_file.FieldReadDArrayByName("Absent", values, defaults, 3));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), std::vector<double>(values, values + 3));
    EXPECT_TRUE(m_file.FieldReadDArrayByName("Vector", values, defaults, 3));
    EXPECT_EQ((std::vector<double>{4, 5, 0}), std::vector<double>(values, values + 3));  // one past the values
}

TEST_F(KFbxFileReadTest, SubBlocksNestAndTheParentContinuesWhereItWas) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.m_name);
        OpenMain(form.m_binary ? ModelsBinary() : ModelsAscii());
        for (int expected : {232, 233}) {
            ASSERT_TRUE(m_file.FieldReadBegin("Model"));
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            EXPECT_EQ(1, m_file.FieldGetCount());
            EXPECT_EQ(expected, m_file.FieldReadIByName("Version", -1));
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
        }
        // The third record has no sub-block: the scope stays the root.
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));
        EXPECT_FALSE(m_file.FieldReadBlockBegin());
        EXPECT_EQ(2, m_file.FieldGetCount());
        m_file.FieldReadEnd();
        // Leaving at the root changes nothing.
        m_file.FieldReadBlockEnd();
        EXPECT_EQ(7, m_file.FieldReadIByName("Count", -1));

        // Entering the same sub-block again reads it anew, with fresh counters.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Model", 0));
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            EXPECT_EQ(232, m_file.FieldReadIByName("Version", -1));
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
        }
        EXPECT_EQ(-1, m_file.GetLastErrorID());
        m_file.Close();
    }
}

// A top-level block left for the root gives back the blocks parsed under it: the next section
// read, and the same one entered again, read their records anew, down to the deepest level (one
// of more records than a block keeps room for past a top-level block), and damage under a block
// nobody entered there is still found.
TEST_F(KFbxFileReadTest, TopLevelBlocksLeftAreReadAnewWhenEnteredAgain) {
    constexpr int kProperties = 40;
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Objects").Begin("Model").S("Model::a").Begin("Properties60");
    body.Begin("Property").S("Size").D(2.5).End();
    std::string asciiProperties = "            Property: \"Size\", 2.5\n";
    for (int k = 1; k < kProperties; ++k) {
        body.Begin("Property").S("P" + std::to_string(k)).D(k).End();
        asciiProperties += "            Property: \"P" + std::to_string(k) + "\", " + std::to_string(k) + "\n";
    }
    body.End();
    body.Begin("Shading").I(1).End().End();
    body.Begin("Model").S("Model::b").Begin("Inner");
    const size_t damaged = body.Bytes().size();
    body.Begin("Data").I(1).I(2).End().End().End().End();
    body.Patch32(damaged + 4, 3);  // claims three values, holds two
    body.Begin("Takes").Begin("Take").S("one").Begin("Model").S("Model::a").End().End().End();
    const std::string ascii = "; FBX 6.1.0 project file\n"
                              "Objects: {\n"
                              "    Model: \"Model::a\" {\n"
                              "        Properties60: {\n" + asciiProperties + "        }\n"
                              "        Shading: 1\n    }\n"
                              "    Model: \"Model::b\" {\n        Inner: {\n            Data: 1, 2\n        }\n    }\n"
                              "}\n"
                              "Takes: {\n    Take: \"one\" {\n        Model: \"Model::a\" {\n        }\n    }\n}\n";
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.m_name);
        OpenMain(form.m_binary ? BinaryFile(body) : ascii, form.m_binary ? "left.fbx" : "left_ascii.fbx");
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_TRUE(m_file.FieldReadBegin("Objects"));
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            ASSERT_TRUE(m_file.FieldReadBegin("Model"));
            EXPECT_STREQ("Model::a", m_file.FieldReadS());
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            ASSERT_TRUE(m_file.FieldReadBegin("Properties60"));
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            ASSERT_TRUE(m_file.FieldReadBegin("Property"));
            EXPECT_STREQ("Size", m_file.FieldReadS());
            EXPECT_EQ(2.5, m_file.FieldReadD());
            m_file.FieldReadEnd();
            EXPECT_EQ(kProperties, m_file.FieldGetInstanceCount("Property"));
            ASSERT_TRUE(m_file.FieldReadBeginInstance("Property", kProperties - 1));
            EXPECT_STREQ("P39", m_file.FieldReadS());
            EXPECT_EQ(39.0, m_file.FieldReadD());
            m_file.FieldReadEnd();
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
            EXPECT_EQ(1, m_file.FieldReadIByName("Shading", -1));
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();

            ASSERT_TRUE(m_file.FieldReadBegin("Takes"));
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            ASSERT_TRUE(m_file.FieldReadBegin("Take"));
            EXPECT_STREQ("one", m_file.FieldReadS());
            ASSERT_TRUE(m_file.FieldReadBlockBegin());
            EXPECT_EQ(1, m_file.FieldGetInstanceCount("Model"));
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
            m_file.FieldReadBlockEnd();
            m_file.FieldReadEnd();
            m_file.FieldReadResetPosition();
        }
        if (form.m_binary) {
            EXPECT_NE(std::string::npos,
                      std::string(m_file.GetDamageDetail()).find("record \"Data\": its bytes hold fewer values than it claims"))
                << m_file.GetDamageDetail();
        } else {
            EXPECT_FALSE(m_file.HasDamage()) << m_file.GetDamageDetail();
        }
        m_file.Close();
    }
}

TEST_F(KFbxFileReadTest, ADamagedSubBlockIsRefusedAsCorruptAndTheParentStays) {
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Model").I(1).Begin("Bad").Junk("X").End().End();
    body.Begin("Count").I(7).End();
    OpenMain(BinaryFile(body));
    ASSERT_TRUE(m_file.FieldReadBegin("Model"));
    EXPECT_FALSE(m_file.FieldReadBlockBegin());
    EXPECT_EQ(KFbxFile::eFileCorrupted, m_file.GetLastErrorID());
    EXPECT_STREQ("File is corrupted", m_file.GetLastErrorString());
    EXPECT_EQ(2, m_file.FieldGetCount());
    EXPECT_EQ(7, m_file.FieldReadIByName("Count", -1));
    // Kept as the file's damage until it is closed, for the reader to report once it is done.
    ASSERT_TRUE(m_file.HasDamage());
    EXPECT_EQ(0u, std::string(m_file.GetDamageDetail()).find("byte ")) << m_file.GetDamageDetail();
    EXPECT_STREQ(m_file.GetLastErrorDetail(), m_file.GetDamageDetail());
    m_file.Close();
    EXPECT_FALSE(m_file.HasDamage());
    EXPECT_STREQ("", m_file.GetDamageDetail());
}

TEST_F(KFbxFileReadTest, DamageNotedForTheOpenRecordNamesItAndTheOffsetOfItsValues) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.m_name);
        const std::string bytes = form.m_binary ? ModelsBinary() : ModelsAscii();
        OpenMain(bytes);
        ASSERT_TRUE(m_file.FieldReadBegin("Count"));
        m_file.FieldReadEnd();
        EXPECT_EQ(-1, m_file.FieldReadGetOffset());
        m_file.FieldReadNoteDamage("ignored: no record is open");
        EXPECT_FALSE(m_file.HasDamage());
        m_file.FieldReadResetPosition();
        ASSERT_TRUE(m_file.FieldReadBegin("Count"));
        // The value 7: its code byte in the binary form, the digit in the text.
        const int64_t offset = form.m_binary ? static_cast<int64_t>(bytes.rfind("Count") + 5)
                                             : static_cast<int64_t>(bytes.rfind('7'));
        EXPECT_EQ(offset, m_file.FieldReadGetOffset());
        m_file.FieldReadNoteDamage("counts more than it holds");
        m_file.NoteDamage(3, "Later", "not kept: the first damage stays");
        char expected[96];
        std::snprintf(expected, sizeof expected, "byte %d, record \"Count\": counts more than it holds",
                      static_cast<int>(offset));
        EXPECT_STREQ(expected, m_file.GetDamageDetail());
        m_file.Close();
    }
}

// An ASCII word where a number is read reads as 0, as ever, and is the file's damage at the
// word, whichever read met it; a text read of the same word is no damage. Only the first is told.
TEST_F(KFbxFileReadTest, AWordReadAsANumberIsDamageAtTheWord) {
    const std::string text = "; FBX 6.1.0 project file\nA: 1, zz, 3, \"\", 5\n";
    const int64_t word = static_cast<int64_t>(text.find("zz"));
    const struct {
        const char* name;
        std::function<std::vector<double>(KFbxFile&)> read;
    } reads[] = {
        {"I", [](KFbxFile& f) { return std::vector<double>{double(f.FieldReadI()), double(f.FieldReadI()), double(f.FieldReadI())}; }},
        {"LL", [](KFbxFile& f) { return std::vector<double>{double(f.FieldReadLL()), double(f.FieldReadLL()), double(f.FieldReadLL())}; }},
        {"D", [](KFbxFile& f) { return std::vector<double>{f.FieldReadD(), f.FieldReadD(), f.FieldReadD()}; }},
        {"Number", [](KFbxFile& f) { return std::vector<double>{f.FieldReadNumber(), f.FieldReadNumber(), f.FieldReadNumber()}; }},
        {"T", [](KFbxFile& f) {
             std::vector<double> out;
             for (int i = 0; i < 3; ++i) {
                 out.push_back(double(f.FieldReadT().Get()));
             }
             return out;
         }},
        {"Numbers", [](KFbxFile& f) {
             std::vector<double> out(3);
             f.FieldReadNumbers(out.data(), 3);
             return out;
         }},
        {"Doubles", [](KFbxFile& f) {
             std::vector<double> out(3);
             f.FieldReadDoubles(out.data(), 3);
             return out;
         }},
        {"Ints", [](KFbxFile& f) {
             int out[3];
             f.FieldReadInts(out, 3);
             return std::vector<double>{double(out[0]), double(out[1]), double(out[2])};
         }},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        OpenMain(text);
        ASSERT_TRUE(m_file.FieldReadBegin("A"));
        EXPECT_EQ((std::vector<double>{1.0, 0.0, 3.0}), read.read(m_file));
        // The empty text after it is a word too, but the first damage is the one told.
        EXPECT_EQ(0.0, m_file.FieldReadD());
        m_file.FieldReadEnd();
        char expected[96];
        std::snprintf(expected, sizeof expected, "byte %d, record \"A\": a word (\"zz\") where a number is expected",
                      static_cast<int>(word));
        EXPECT_STREQ(expected, m_file.GetDamageDetail());
        m_file.Close();
    }
    OpenMain(text);
    ASSERT_TRUE(m_file.FieldReadBegin("A"));
    EXPECT_EQ('1', m_file.FieldReadC());
    EXPECT_STREQ("zz", m_file.FieldReadS());
    EXPECT_EQ('3', m_file.FieldReadC());
    EXPECT_STREQ("", m_file.FieldReadS());
    EXPECT_EQ(5, m_file.FieldReadI());
    m_file.FieldReadEnd();
    EXPECT_FALSE(m_file.HasDamage()) << m_file.GetDamageDetail();
}

TEST_F(KFbxFileReadTest, NestingDeeperThanTheParserLimitIsRefusedAtBlockBegin) {
    const int levels = KFbxBinaryFormat::kMaxDepth + 20;
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    std::string ascii = "; FBX 6.1.0 project file\n";
    for (int i = 0; i < levels; ++i) {
        body.Begin("Node").I(i);
        ascii += "Node: " + std::to_string(i) + " {\n";
    }
    for (int i = 0; i < levels; ++i) {
        body.End();
        ascii += "}\n";
    }
    const std::string files[] = {BinaryFile(body), ascii};
    for (const std::string& bytes : files) {
        OpenMain(bytes);
        int depth = 0;
        while (m_file.FieldReadBegin("Node") && m_file.FieldReadBlockBegin()) {
            ++depth;
        }
        EXPECT_EQ(KFbxBinaryFormat::kMaxDepth, depth);
        EXPECT_EQ(KFbxFile::eFileCorrupted, m_file.GetLastErrorID());
        EXPECT_EQ(KFbxBinaryFormat::kMaxDepth, m_file.FieldReadI());  // still at the deepest scope
        for (int i = 0; i < depth; ++i) {
            m_file.FieldReadBlockEnd();
        }
        m_file.FieldReadResetPosition();
        EXPECT_EQ(0, m_file.FieldReadIByName("Node", -1));
        EXPECT_NE(std::string::npos, std::string(m_file.GetDamageDetail()).find("nest deeper"));
        m_file.Close();
    }
}

// A chain of blocks nested past the depth a reader follows, with bytes enough at its bottom for
// every level to be large, is refused where the reader stops, having read the file once: no
// level reads the rest of the file again.
TEST_F(KFbxFileReadTest, AChainNestedPastTheDepthIsRefusedHavingReadTheFileOnce) {
    const int levels = KFbxBinaryFormat::kMaxDepth + 20;
    for (const size_t padding : {size_t{64 * 1024}, size_t{1024 * 1024}}) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(std::string(form.m_name) + ", " + std::to_string(padding) + " bytes at the bottom");
            RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
            std::string ascii = "; FBX 6.1.0 project file\n";
            for (int i = 0; i < levels; ++i) {
                body.Begin("Node").I(i);
                ascii += "Node: " + std::to_string(i) + " {\n";
            }
            body.Begin("Data").R(std::string(padding, 'p')).End();
            ascii += "Data: \"" + std::string(padding, 'p') + "\"\n";
            for (int i = 0; i < levels; ++i) {
                body.End();
                ascii += "}\n";
            }
            const std::string bytes = form.m_binary ? BinaryFile(body) : ascii;
            const std::string path = WriteFile("chain.fbx", bytes);
            int depth = 0;
            const int64_t read = testsupport::BytesReadBy([&]() {
                ASSERT_TRUE(m_file.Open(path.c_str()));
                ASSERT_TRUE(m_file.SelectMainSection());
                while (m_file.FieldReadBegin("Node") && m_file.FieldReadBlockBegin()) {
                    ++depth;
                }
            });
            EXPECT_EQ(KFbxBinaryFormat::kMaxDepth, depth);
            EXPECT_EQ(KFbxFile::eFileCorrupted, m_file.GetLastErrorID());
            EXPECT_EQ(KFbxBinaryFormat::kMaxDepth, m_file.FieldReadI());
            if (read >= 0) {
                EXPECT_NEAR(static_cast<double>(bytes.size()), static_cast<double>(read), testsupport::kCountSlack);
            }
            m_file.Close();
        }
    }
}

// What a reader of the fixture below reads: every model's name and its "Version", and "Count".
std::string ReadModelsAndCount(KFbxFile& file) {
    std::string out;
    if (file.FieldReadBegin("Objects") && file.FieldReadBlockBegin()) {
        while (file.FieldReadBegin("Model")) {
            out += file.FieldReadS();
            if (file.FieldReadBlockBegin()) {
                out += " " + std::to_string(file.FieldReadIByName("Version", -1));
                file.FieldReadBlockEnd();
            } else {
                out += " <no block>";
            }
            out += "\n";
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    return out + "Count " + std::to_string(file.FieldReadIByName("Count", -1)) + "\n";
}

// A file of `models` models named `prefix` and a number under "Objects", each with a "Version"
// and `padding` bytes of data, then "Count" `count`.
std::string ModelsFile(bool binary, const std::string& prefix, int models, size_t padding, int count) {
    RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
    std::string ascii = "; FBX 6.1.0 project file\nObjects: {\n";
    body.Begin("Objects");
    for (int i = 0; i < models; ++i) {
        const std::string name = prefix + std::to_string(i);
        body.Begin("Model").S(name).Begin("Data").R(std::string(padding, 'd')).End();
        body.Begin("Version").I(1000 + i).End().End();
        ascii += "    Model: \"" + name + "\" {\n        Data: \"" + std::string(padding, 'd') +
                 "\"\n        Version: " + std::to_string(1000 + i) + "\n    }\n";
    }
    body.End();
    body.Begin("Count").I(count).End();
    ascii += "}\nCount: " + std::to_string(count) + "\n";
    return binary ? BinaryFile(body) : ascii;
}

// A file is read once, whole, from the descriptor it was opened through: another file renamed
// over its path (as an editor saves a new version) or written there in place changes nothing of
// what is read from it, and nothing reads a byte more.
TEST_F(KFbxFileReadTest, AFileIsReadOnceWhateverItsPathNamesAfterwards) {
    for (const Form& form : kForms) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(form.m_name) + (inPlace ? ", written over in place" : ", renamed over"));
            const std::string first = ModelsFile(form.m_binary, "First", 300, 200, 7);
            const std::string second = ModelsFile(form.m_binary, "Second", 500, 150, 9);
            ASSERT_TRUE(m_file.Open(WriteFile("first.fbx", first).c_str(), false, true));
            const std::string expected = ReadModelsAndCount(m_file);
            m_file.Close();
            ASSERT_NE(std::string::npos, expected.find("First299 1299\nCount 7\n")) << expected;

            const std::string path = WriteFile("scene.fbx", first);
            int64_t read = testsupport::BytesReadBy([&]() { ASSERT_TRUE(m_file.Open(path.c_str(), false, true)); });
            if (read >= 0) {
                EXPECT_NEAR(static_cast<double>(first.size()), static_cast<double>(read), testsupport::kCountSlack);
            }
            if (inPlace) {
                std::ofstream(path, std::ios::binary | std::ios::trunc) << second;
            } else {
                std::filesystem::rename(WriteFile("second.fbx", second), path);
            }
            std::string got;
            read = testsupport::BytesReadBy([&]() { got = ReadModelsAndCount(m_file); });
            EXPECT_EQ(expected, got);
            EXPECT_FALSE(m_file.HasDamage()) << m_file.GetDamageDetail();
            EXPECT_LE(read, testsupport::kCountSlack);
            m_file.Close();
        }
    }
}

// Enters every block under the current one, as a reader that reads everything does.
void EnterEveryBlock(KFbxFile& file) {
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            if (file.FieldReadBlockBegin()) {
                EnterEveryBlock(file);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }
}

// "Model" under "Objects", the one kind a reader of the fixture below knows: its "Version".
int ReadKnownKind(KFbxFile& file) {
    int version = -1;
    if (file.FieldReadBegin("Objects") && file.FieldReadBlockBegin()) {
        if (file.FieldReadBegin("Model") && file.FieldReadBlockBegin()) {
            version = file.FieldReadIByName("Version", -1);
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    file.FieldReadResetPosition();
    return version;
}

// Damage in records under blocks that no reader enters (two levels under a kind that nothing
// reads) is told as the parse of those blocks tells it when a reader enters them: whether a
// reader entered every block, only those of the kind it knows, or none, the file's damage is the
// same, and a whole file has none. Both byte orders, from memory and through the stream; the
// look leaves the read where it was.
TEST_F(KFbxFileReadTest, DamageUnderBlocksNoReaderEntersIsToldAsTheirParseTellsIt) {
    using Patch = std::function<void(std::string&, const std::function<size_t(const char*)>&,
                                     const std::function<void(std::string&, size_t, uint32_t)>&)>;
    struct Row {
        const char* m_name;
        Patch m_patch;
        const char* m_at;      // the record whose offset the damage gives, null for none
        size_t m_past;         // bytes from that record's start
        const char* m_record;  // the record named, "" for a level's fault
        const char* m_text;
    };
    const size_t dataList = KFbxBinaryFormat::kRecordHeaderSize + 4;
    const Row rows[] = {
        {"whole", [](auto&, auto&, auto&) {}, nullptr, 0, "", ""},
        {"a value count above what the list holds", [](auto& b, auto& at, auto& put) { put(b, at("Data") + 4, 5); },
         "Data", 0, "Data", "its bytes hold fewer values than it claims"},
        {"a last value cut short at the list's end", [](auto& b, auto& at, auto& put) { put(b, at("Data") + 8, 8); },
         "Data", 0, "Data", "its bytes hold fewer values than it claims"},
        {"a list length past the record's end", [](auto& b, auto& at, auto& put) { put(b, at("Data") + 8, 300); },
         "Data", 0, "Data", "its bytes hold fewer values than it claims"},
        {"a named record whose end offset is 0", [](auto& b, auto& at, auto& put) { put(b, at("Data"), 0); }, "Data",
         0, "Data", "its end offset is 0"},
        {"a null record before the enclosing record's end",
         [](auto& b, auto& at, auto&) { b.replace(at("Data"), 13, std::string(13, '\0')); }, "Inner", 0, "Inner",
         "its nested records close before its end"},
        {"an unknown type code", [dataList](auto& b, auto& at, auto&) { b[at("Data") + dataList] = 'X'; }, "Data",
         dataList, "", "value list holds an unknown type code or a value cut short"},
        {"a record running past its enclosing record",
         [](auto& b, auto& at, auto& put) { put(b, at("Data"), static_cast<uint32_t>(at("Count"))); }, "Data", 0, "",
         "record end offset lies beyond its enclosing record"},
    };
    for (const Row& row : rows) {
        for (const bool bigEndian : {false, true}) {
            RecordBuilder body(bigEndian, KFbxBinaryFormat::kHeaderSize);
            body.Begin("Objects");
            body.Begin("Model").S("Model::m").Begin("Version").I(232).End().End();
            body.Begin("Gizmo").S("x").Begin("Inner").S("y");
            body.Begin("Data").I(1).I(2).End().Begin("Tail").I(3).End();
            body.End().End().End();
            body.Begin("Count").I(7).End();
            std::string bytes = BinaryFile(body, 6100, bigEndian);
            auto at = [&bytes](const char* name) { return bytes.find(char(std::strlen(name)) + std::string(name)) - 12; };
            auto put = [bigEndian](std::string& b, size_t offset, uint32_t value) {
                for (int k = 0; k < 4; ++k) {
                    b[offset + static_cast<size_t>(k)] = static_cast<char>(value >> (8 * (bigEndian ? 3 - k : k)));
                }
            };
            row.m_patch(bytes, at, put);
            std::string expected;
            if (row.m_at != nullptr) {
                expected = "byte " + std::to_string(at(row.m_at) + row.m_past) +
                           (*row.m_record != 0 ? ", record \"" + std::string(row.m_record) + "\"" : "") + ": " +
                           row.m_text;
            }
            for (const bool update : {false, true}) {
                for (const char* walk : {"no block", "the known kind", "every block"}) {
                    SCOPED_TRACE(std::string(row.m_name) + (bigEndian ? ", big-endian" : "") +
                                 (update ? ", through the stream" : ", from memory") + ", entering " + walk);
                    const std::string path = WriteFile("unread.fbx", bytes);  // an update may complete it
                    ASSERT_TRUE(update ? m_file.OpenForUpdate(path.c_str()) : m_file.Open(path.c_str()));
                    ASSERT_TRUE(m_file.SelectMainSection()) << m_file.GetLastErrorDetail();
                    if (std::string(walk) == "the known kind") {
                        EXPECT_EQ(232, ReadKnownKind(m_file));
                    } else if (std::string(walk) == "every block") {
                        EnterEveryBlock(m_file);
                        m_file.FieldReadResetPosition();
                    }
                    EXPECT_EQ(expected, m_file.GetDamageDetail());
                    EXPECT_EQ(!expected.empty(), m_file.HasDamage());
                    EXPECT_EQ(7, m_file.FieldReadIByName("Count", -1));
                    EXPECT_EQ(232, ReadKnownKind(m_file));
                    m_file.Close();
                }
            }
        }
    }
}

// Records under a block that no reader enters may nest as deep as a reader follows; one level
// deeper is told as entering it would be, and the look walks down without recursing.
TEST_F(KFbxFileReadTest, RecordsNestingTooDeepUnderABlockNoReaderEntersAreDamage) {
    for (const int levels : {KFbxBinaryFormat::kMaxDepth, KFbxBinaryFormat::kMaxDepth + 1, 5000}) {
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::to_string(levels) + (update ? " through the stream" : " from memory"));
            RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
            body.Begin("Gizmo");
            for (int i = 1; i <= levels; ++i) {
                body.Begin("Node").I(i);
            }
            for (int i = 0; i <= levels; ++i) {
                body.End();
            }
            body.Begin("Count").I(7).End();
            const std::string path = WriteFile("deep.fbx", BinaryFile(body));
            ASSERT_TRUE(update ? m_file.OpenForUpdate(path.c_str()) : m_file.Open(path.c_str()));
            ASSERT_TRUE(m_file.SelectMainSection()) << m_file.GetLastErrorDetail();
            const std::string detail = m_file.GetDamageDetail();
            if (levels == KFbxBinaryFormat::kMaxDepth) {
                EXPECT_EQ("", detail);
            } else {
                EXPECT_NE(std::string::npos, detail.find(", record \"Node\": records nest deeper than the reader follows"))
                    << detail;
            }
            EXPECT_EQ(7, m_file.FieldReadIByName("Count", -1));
            m_file.Close();
        }
    }
}

// A reader deep down a chain of blocks has every block on the way kept: damage under a block
// beside the deepest one, never entered, is found when the damage is asked for there, and
// again after the reader climbed back up.
TEST_F(KFbxFileReadTest, DamageBesideTheDeepestBlockEnteredIsFound) {
    const int levels = KFbxBinaryFormat::kMaxDepth - 2;
    for (const bool update : {false, true}) {
        for (const bool climbed : {false, true}) {
            SCOPED_TRACE(std::string(update ? "through the stream" : "from memory") + (climbed ? ", climbed" : ""));
            RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
            for (int i = 0; i < levels; ++i) {
                body.Begin("Node").I(i);
            }
            body.Begin("Gizmo").S("x").Begin("Inner");
            const size_t data = body.Bytes().size() + KFbxBinaryFormat::kHeaderSize;
            body.Begin("Data").I(1).I(2).End().End().End();
            body.Patch32(data - KFbxBinaryFormat::kHeaderSize + 4, 3);
            for (int i = 0; i < levels; ++i) {
                body.End();
            }
            const std::string path = WriteFile("deep.fbx", BinaryFile(body));
            ASSERT_TRUE(update ? m_file.OpenForUpdate(path.c_str()) : m_file.Open(path.c_str()));
            ASSERT_TRUE(m_file.SelectMainSection());
            int depth = 0;
            while (m_file.FieldReadBegin("Node") && m_file.FieldReadBlockBegin()) {
                ++depth;
            }
            EXPECT_EQ(levels, depth);
            for (int i = 0; climbed && i < depth; ++i) {
                m_file.FieldReadBlockEnd();
            }
            ASSERT_TRUE(data >= 1000 && data < 1000000);
            char offset[32];
            std::snprintf(offset, sizeof offset, "%zu,%03zu", data / 1000, data % 1000);
            EXPECT_EQ("byte " + std::string(offset) + ", record \"Data\": its bytes hold fewer values than it claims",
                      m_file.GetDamageDetail());
            m_file.Close();
        }
    }
}

TEST_F(KFbxFileReadTest, WithoutASelectedSectionEveryReadGivesItsDefault) {
    std::string path = WriteFile("scene.fbx", ModelsAscii());
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        if (step == 1) {
            ASSERT_TRUE(m_file.Open(path.c_str()));  // open, nothing selected
        } else if (step == 2) {
            ASSERT_TRUE(m_file.SelectMainSection());
            ASSERT_TRUE(m_file.FieldReadBegin("Model"));
            m_file.CloseSection();
        }
        EXPECT_EQ(0, m_file.FieldReadResetPosition());
        EXPECT_EQ(0, m_file.FieldGetCount());
        EXPECT_EQ(0, m_file.FieldGetInstanceCount("Model"));
        EXPECT_STREQ("", m_file.FieldGetName(0));
        EXPECT_FALSE(m_file.FieldReadBegin("Model"));
        EXPECT_FALSE(m_file.FieldReadBeginByIndex(0, 0));
        EXPECT_FALSE(m_file.FieldReadBlockBegin());
        m_file.FieldReadEnd();
        m_file.FieldReadBlockEnd();
        EXPECT_EQ(0, m_file.FieldReadGetCount());
        EXPECT_EQ(0, m_file.FieldReadGetRemain());
        EXPECT_EQ('S', m_file.FieldReadGetType());
        EXPECT_EQ(0, m_file.FieldReadC());
        EXPECT_STREQ("", m_file.FieldReadS());
        EXPECT_EQ(0, m_file.FieldReadI());
        EXPECT_EQ(0, m_file.FieldReadLL());
        EXPECT_EQ(0.0, m_file.FieldReadD());
        EXPECT_EQ(0, m_file.FieldReadT().Get());
        EXPECT_EQ(nullptr, m_file.FieldReadR(nullptr));
        EXPECT_EQ(9, m_file.FieldReadIByName("Count", 9));
        EXPECT_EQ(-1, m_file.GetLastErrorID());
    }
}

// ---------------------------------------------------------------------------------------------
// The same scene exported in both forms reads the same through the interface.

using FilePair = testsupport::FbxFilePair;

std::vector<FilePair> VersionSixPairs() {
    return testsupport::FindFbxFilePairs(testsupport::TestDataDir(), "_6100_ascii.fbx", "_6100_binary.fbx");
}

// Scenes whose two exports differ in content (written at other moments, with other settings).
const char* const kDifferingExports[] = {"maya_nurbs_surface_plane", "maya_node_attribute_zoo", "maya_texture_layers"};

// Records only the binary form carries, by the name of the scope that holds them.
struct BinaryOnly {
    const char* m_scope;
    const char* m_field;
};
const BinaryOnly kBinaryOnly[] = {
    {"", "FileId"},         {"", "CreationTime"},    {"", "Creator"},
    {"Video", "Content"},   {"Video", "OriginalFilename"}, {"Video", "OriginalFormat"},
    {"Video", "Version"},   {"BindingTable", "Version"},
};

bool IsBinaryOnly(const std::string& scope, const std::string& field) {
    for (const BinaryOnly& only : kBinaryOnly) {
        if (scope == only.m_scope && field == only.m_field) {
            return true;
        }
    }
    return false;
}

// Texts that the two exports of a scene write differently: when each was written and under what
// name (its scene info), and the numbers of binding tables.
bool IsExportText(const std::string& path, const std::string& text) {
    return path == "CreationTime/" || path == "Objects/SceneInfo/Properties60/Property/" ||
           text.rfind("BindingTable::", 0) == 0;
}

// A binary text as its ASCII twin gives it back: the ASCII form has no escape for '&', so the
// letters of an escape that a text holds of its own read as what the escape stands for.
std::string AsAsciiGivesItBack(const std::string& text) {
    std::string decoded(text.size(), '\0');
    decoded.resize(KFbxAsciiTokenizer::DecodeEscapes(text.data(), text.size(), decoded.data()));
    return decoded;
}

class PairWalker {
public:
    PairWalker(KFbxFile& ascii, KFbxFile& binary) : m_ascii(ascii), m_binary(binary) {}

    // Compares the current scopes of both files, field by field, through the read interface.
    void CompareScope(const std::string& path, const std::string& scope) {
        for (int i = 0; i < m_ascii.FieldGetCount() && m_faults.size() < 5; ++i) {
            std::string name = m_ascii.FieldGetName(i);
            // The binary form keeps its header extension before the main section.
            if (path.empty() && name == "FBXHeaderExtension") {
                continue;
            }
            int count = m_ascii.FieldGetInstanceCount(name.c_str());
            int binaryCount = m_binary.FieldGetInstanceCount(name.c_str());
            if (count != binaryCount && !(IsBinaryOnly(scope, name) && binaryCount > count)) {
                Fault(path + name, "records " + std::to_string(count) + " / " + std::to_string(binaryCount));
                continue;
            }
            for (int n = 0; n < count; ++n) {
                if (!m_ascii.FieldReadBeginInstance(name.c_str(), n) ||
                    !m_binary.FieldReadBeginInstance(name.c_str(), n)) {
                    Fault(path + name, "record does not open");
                    continue;
                }
                CompareRecord(path + name + "/", name);
                m_ascii.FieldReadEnd();
                m_binary.FieldReadEnd();
            }
        }
        for (int i = 0; i < m_binary.FieldGetCount(); ++i) {
            std::string name = m_binary.FieldGetName(i);
            if (m_ascii.FieldGetInstanceCount(name.c_str()) == 0 && !IsBinaryOnly(scope, name)) {
                Fault(path + name, "only in the binary form");
            }
        }
    }

    const std::vector<std::string>& Faults() const { return m_faults; }
    /// Texts compared that the ASCII form writes with escapes.
    int EscapedTexts() const { return m_escapedTexts; }

private:
    void CompareRecord(const std::string& path, const std::string& name) {
        int count = m_ascii.FieldReadGetCount();
        if (count != m_binary.FieldReadGetCount()) {
            Fault(path, "values " + std::to_string(count) + " / " + std::to_string(m_binary.FieldReadGetCount()));
            return;
        }
        for (int v = 0; v < count; ++v) {
            EXPECT_EQ('S', m_ascii.FieldReadGetType());
            switch (m_binary.FieldReadGetType()) {
            case 'C':
                Check(path, m_ascii.FieldReadC() == m_binary.FieldReadC(), v);
                break;
            case 'I':
                Check(path, m_ascii.FieldReadI() == m_binary.FieldReadI(), v);
                break;
            case 'L':
                Check(path, m_ascii.FieldReadLL() == m_binary.FieldReadLL(), v);
                break;
            case 'F':
            case 'D': {
                double expected = m_binary.FieldReadD();
                double actual = m_ascii.FieldReadD();
                // The ASCII export prints a few significant digits.
                Check(path, std::fabs(actual - expected) <= 1e-5 * std::max(1.0, std::fabs(expected)), v);
                break;
            }
            case 'S': {
                // The ASCII form writes a quote and a line break in a text as escapes.
                std::string text = m_binary.FieldReadS();
                std::string asciiText = m_ascii.FieldReadS();
                if (!IsExportText(path, text)) {
                    Check(path, asciiText == AsAsciiGivesItBack(text), v);
                    m_escapedTexts += text.find_first_of("\"\n\r") != std::string::npos ? 1 : 0;
                }
                break;
            }
            default:
                // Raw bytes are binary only.
                m_ascii.FieldReadS();
                m_binary.FieldReadS();
                break;
            }
        }
        EXPECT_EQ(0, m_ascii.FieldReadGetRemain());
        bool asciiBlock = m_ascii.FieldReadBlockBegin();
        bool binaryBlock = m_binary.FieldReadBlockBegin();
        if (asciiBlock != binaryBlock) {
            Fault(path, "sub-block in one form only");
        } else if (asciiBlock) {
            CompareScope(path, name);
        }
        if (asciiBlock) {
            m_ascii.FieldReadBlockEnd();
        }
        if (binaryBlock) {
            m_binary.FieldReadBlockEnd();
        }
    }

    void Check(const std::string& path, bool same, int value) {
        if (!same) {
            Fault(path, "value " + std::to_string(value) + " differs");
        }
    }
    void Fault(const std::string& path, const std::string& what) { m_faults.push_back(path + ": " + what); }

    KFbxFile& m_ascii;
    KFbxFile& m_binary;
    std::vector<std::string> m_faults;
    int m_escapedTexts = 0;
};

TEST(KFbxFileReadPairTest, BothFormsOfASceneGiveTheSameFields) {
    std::vector<FilePair> pairs = VersionSixPairs();
    ASSERT_GE(pairs.size(), 20u) << "test data not found under " << testsupport::TestDataDir();
    int compared = 0;
    int escapedTexts = 0;
    for (const FilePair& pair : pairs) {
        if (std::find(std::begin(kDifferingExports), std::end(kDifferingExports), pair.m_stem) !=
            std::end(kDifferingExports)) {
            continue;
        }
        SCOPED_TRACE(pair.m_stem);
        KFbxFile ascii;
        KFbxFile binary;
        ASSERT_TRUE(ascii.Open(pair.m_ascii.string().c_str(), false, true)) << ascii.GetLastErrorString();
        ASSERT_TRUE(binary.Open(pair.m_binary.string().c_str(), false, true)) << binary.GetLastErrorString();
        EXPECT_FALSE(ascii.IsBinary());
        EXPECT_TRUE(binary.IsBinary());
        PairWalker walker(ascii, binary);
        walker.CompareScope("", "");
        for (const std::string& fault : walker.Faults()) {
            ADD_FAILURE() << fault;
        }
        EXPECT_EQ(-1, ascii.GetLastErrorID()) << ascii.GetLastErrorString();
        EXPECT_EQ(-1, binary.GetLastErrorID()) << binary.GetLastErrorString();
        escapedTexts += walker.EscapedTexts();
        ++compared;
    }
    EXPECT_GE(compared, 20);
    // Names with quotes and notes with line breaks (max_quote, max_texture_mapping).
    EXPECT_GE(escapedTexts, 10);
}

}  // namespace
