// Tests of KFbxFieldBlock's binary form: one level at a time, nesting, byte orders, malformed records.
#include "fbx/KFbxFieldBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KStreamWrapper.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/fbx/FieldBlockDump.h"
#include "tests/support/TestPaths.h"

namespace {

using testing_fbx::Dump;
using testing_fbx::RecordBuilder;

// A memory stream over bytes that the test keeps alive.
std::unique_ptr<KStreamWrapper> Open(std::vector<unsigned char>& bytes) {
    auto stream = std::make_unique<KStreamWrapper>();
    EXPECT_TRUE(stream->OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    return stream;
}

// A small scene: repeated names in two letter cases, every value code, two levels of nesting.
void BuildScene(RecordBuilder& b) {
    b.Begin("Objects");
    b.Begin("Model").Object("Model", "Cube").S("Mesh");
    b.Begin("Vertices").D(-1.0).D(0.5).D(1e-300).F(2.5f).End();
    b.Begin("Flags").C('Y').C('\0').I(-1).L(46186158000LL).End();
    b.End();
    b.Begin("model").Object("Model", "Light").S("Light").End();
    b.Begin("Geometry").R(std::string(16, '\x7f')).End();
    b.End();
    b.Begin("Takes").S("Take 001").End();
    b.Null();
}

TEST(KFbxFieldBlock, ParsesOneLevelIntoFieldsByName) {
    RecordBuilder b;
    BuildScene(b);
    auto stream = Open(b.Bytes());
    KFbxFieldBlock root(stream.get(), 0, true, false);
    ASSERT_TRUE(root.Parse()) << root.GetErrorText();
    EXPECT_EQ(nullptr, root.GetErrorText());
    ASSERT_EQ(2, root.GetFieldCount());
    // Only the top level is read; indices follow the sorted names.
    EXPECT_STREQ("Objects", root.GetFieldName(0));
    EXPECT_STREQ("Takes", root.GetFieldName(1));
    int index = -1;
    EXPECT_EQ(root.GetField(1), root.FindField("TAKES", &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(nullptr, root.FindField("Model", &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(nullptr, root.GetField(2));
    EXPECT_EQ(nullptr, root.GetFieldName(-1));

    KFbxFieldValues* objects = root.GetField(0)->GetInstance(0);
    ASSERT_NE(0, objects->GetSubBlockOffset());
    KFbxFieldBlock* child = root.CreateChild(objects->GetSubBlockOffset());
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(child->Parse());
    EXPECT_EQ(1, child->GetDepth());
    EXPECT_EQ(&root, child->GetParent());
    // "Model" and "model" are two instances of one field, in file order.
    KFbxField* models = child->FindField("MODEL");
    ASSERT_NE(nullptr, models);
    ASSERT_EQ(2, models->GetInstanceCount());
    EXPECT_STREQ("Model::Cube", models->GetInstance(0)->GetS(0, false));
    EXPECT_STREQ("Model::Light", models->GetInstance(1)->GetS(0, false));
    EXPECT_EQ(0, models->GetInstance(1)->GetSubBlockOffset());
}

TEST(KFbxFieldBlock, BigEndianFilesReadLikeLittleEndianOnes) {
    RecordBuilder little(false);
    RecordBuilder big(true);
    BuildScene(little);
    BuildScene(big);
    ASSERT_NE(little.Bytes(), big.Bytes());
    auto littleStream = Open(little.Bytes());
    auto bigStream = Open(big.Bytes());
    KFbxFieldBlock littleRoot(littleStream.get(), 0, true, false);
    KFbxFieldBlock bigRoot(bigStream.get(), 0, true, true);
    ASSERT_TRUE(littleRoot.Parse());
    ASSERT_TRUE(bigRoot.Parse());
    std::string expected =
        "Objects:\n"
        " Geometry: R16\n"
        " Model: S'Model::Cube' S'Mesh'\n"
        "  Flags: C89 C0 I-1 L46186158000\n"
        "  Vertices: D-1 D0.5 D1e-300 F2.5\n"
        " Model: S'Model::Light' S'Light'\n"
        "Takes: S'Take 001'\n";
    EXPECT_EQ(expected, Dump(littleRoot, false));
    EXPECT_EQ(expected, Dump(bigRoot, true));
}

TEST(KFbxFieldBlock, EdgesOfTheRecordForm) {
    // A level that begins with its null record is empty and fine.
    {
        RecordBuilder b;
        b.Null();
        auto stream = Open(b.Bytes());
        KFbxFieldBlock block(stream.get(), 0, true, false);
        EXPECT_TRUE(block.Parse());
        EXPECT_EQ(0, block.GetFieldCount());
    }
    // Value count 0 with a non-zero list length: no values, nested records after the list.
    {
        RecordBuilder b;
        b.Begin("Skipped").I(5).I(6).Begin("Inner").C('i').End().End().Null();
        b.Patch32(4, 0);
        auto stream = Open(b.Bytes());
        KFbxFieldBlock block(stream.get(), 0, true, false);
        ASSERT_TRUE(block.Parse());
        KFbxFieldValues* values = block.GetField(0)->GetInstance(0);
        EXPECT_EQ(0, values->GetCount());
        EXPECT_EQ(13 + 7 + 10, values->GetSubBlockOffset());
        KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
        ASSERT_TRUE(child->Parse());
        EXPECT_EQ('i', child->FindField("Inner")->GetInstance(0)->GetC(0));
    }
    // A closed stream parses to nothing, successfully.
    {
        KStreamWrapper closed;
        KFbxFieldBlock block(&closed, 0, true, false);
        EXPECT_TRUE(block.Parse());
        EXPECT_EQ(0, block.GetFieldCount());
        KFbxFieldBlock noStream(nullptr, 0, true, false);
        EXPECT_TRUE(noStream.Parse());
    }
    // Names are texts up to their first zero byte; a field may have an empty name.
    {
        RecordBuilder b;
        b.Begin(std::string("Na\0me", 5)).I(1).End().Begin("").I(2).End().Null();
        auto stream = Open(b.Bytes());
        KFbxFieldBlock block(stream.get(), 0, true, false);
        ASSERT_TRUE(block.Parse());
        ASSERT_NE(nullptr, block.FindField("Na"));
        ASSERT_NE(nullptr, block.FindField(""));
        EXPECT_EQ(2, block.FindField("")->GetInstance(0)->GetI(0, false));
    }
}

TEST(KFbxFieldBlock, ChildrenShareAndReuseTheParentsBuffer) {
    RecordBuilder b;
    b.Begin("A").I(1).Begin("X").S(std::string(300, 'a')).End().End();
    b.Begin("B").I(2).Begin("X").S(std::string(200, 'b')).Begin("Y").I(42).End().End().End();
    b.Null();
    auto stream = Open(b.Bytes());
    KFbxFieldBlock root(stream.get(), 0, true, false);
    ASSERT_TRUE(root.Parse());
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"A", "B"}) {
            KFbxFieldValues* values = root.FindField(name)->GetInstance(0);
            KFbxFieldBlock* child = root.CreateChild(values->GetSubBlockOffset());
            ASSERT_TRUE(child->Parse()) << child->GetErrorText();
            std::string text = child->FindField("X")->GetInstance(0)->GetS(0, false);
            EXPECT_EQ(name[0] == 'A' ? std::string(300, 'a') : std::string(200, 'b'), text);
            KFbxFieldValues* x = child->FindField("X")->GetInstance(0);
            if (x->GetSubBlockOffset() != 0) {
                KFbxFieldBlock* grandchild = child->CreateChild(x->GetSubBlockOffset());
                ASSERT_TRUE(grandchild->Parse());
                EXPECT_EQ(42, grandchild->FindField("Y")->GetInstance(0)->GetI(0, false));
            }
        }
        EXPECT_EQ(2, root.Rewind());
        EXPECT_EQ(nullptr, root.GetChild());
    }
}

TEST(KFbxFieldBlock, ChildOutsideItsParentsRecordsDoesNotOverrunTheBuffer) {
    // A child placed by hand past the parent's level must fit the room the parent left.
    RecordBuilder b;
    b.Begin("Small").C('s').End().Null();
    b.Begin("Big").S(std::string(500, 'z')).End().Null();
    auto stream = Open(b.Bytes());
    KFbxFieldBlock root(stream.get(), 0, true, false);
    ASSERT_TRUE(root.Parse());
    KFbxFieldBlock* stray = root.CreateChild(13 + 5 + 2 + 13);
    ASSERT_NE(nullptr, stray);
    EXPECT_FALSE(stray->Parse());
    EXPECT_STREQ("value list does not fit the block's buffer", stray->GetErrorText());
    EXPECT_EQ(0, stray->FindField("Big")->GetInstance(0)->GetCount());
}

TEST(KFbxFieldBlock, FindFirstFieldEntersTheHeaderExtension) {
    RecordBuilder b(false, 27);
    b.Begin("FBXHeaderExtension").Begin("FBXVersion").I(6100).End().End().Null();
    uint32_t mainSection = b.Offset();
    b.Begin("Objects").I(1).End().Null();
    std::vector<unsigned char> bytes(27, 0);
    bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
    auto stream = Open(bytes);

    KFbxFieldBlock wrongCase(stream.get(), 27, true, false);
    int64_t position = -1;
    EXPECT_FALSE(wrongCase.FindFirstField("FBXheaderExtension", &position));
    EXPECT_EQ(27, wrongCase.GetStartOffset());
    EXPECT_EQ(-1, position);

    KFbxFieldBlock block(stream.get(), 27, true, false);
    ASSERT_TRUE(block.FindFirstField("FBXHeaderExtension", &position));
    EXPECT_EQ(mainSection, position);  // past the null record that follows the extension
    ASSERT_TRUE(block.Parse());
    EXPECT_EQ(6100, block.FindField("FBXVersion")->GetInstance(0)->GetI(0, false));

    // A first record without nested records is not entered.
    KFbxFieldBlock main(stream.get(), mainSection, true, false);
    EXPECT_FALSE(main.FindFirstField("Objects", &position));
    EXPECT_EQ(mainSection, main.GetStartOffset());
}

TEST(KFbxFieldBlock, NestingDeeperThanTheLimitIsRefused) {
    RecordBuilder b;
    const int levels = KFbxBinaryFormat::kMaxDepth + 20;
    for (int k = 0; k < levels; ++k) {
        b.Begin("N");
    }
    for (int k = 0; k < levels; ++k) {
        b.End();
    }
    b.Null();
    auto stream = Open(b.Bytes());
    KFbxFieldBlock root(stream.get(), 0, true, false);
    ASSERT_TRUE(root.Parse());
    KFbxFieldBlock* block = &root;
    int depth = 0;
    for (;;) {
        int64_t offset = block->FindField("N")->GetInstance(0)->GetSubBlockOffset();
        ASSERT_NE(0, offset);
        KFbxFieldBlock* child = block->CreateChild(offset);
        if (child == nullptr) {
            break;
        }
        ASSERT_TRUE(child->Parse()) << depth;
        block = child;
        ++depth;
    }
    EXPECT_EQ(KFbxBinaryFormat::kMaxDepth, depth);
}

// The malformed-record table: one base fixture, one patch per row, the failure each must give.
struct Malformed {
    const char* m_name;
    std::function<void(RecordBuilder&, std::vector<unsigned char>&)> m_patch;
    bool m_inChild;          // the fault is met when entering A's nested records
    const char* m_error;     // expected first fault
};

// Offsets in the base fixture (the block starts at 16, after bytes that are not records).
constexpr size_t kA = 16;                 // record A: values I 1, S "xy"
constexpr size_t kAList = kA + 13 + 1;    // A's value list
constexpr size_t kB = kAList + 5 + 7;     // record B nested in A: value D 1.0
constexpr size_t kBEnd = kB + 13 + 1 + 9;
constexpr size_t kAEnd = kBEnd + 13;      // after B's closing null record
constexpr size_t kC = kAEnd;              // record C: value C 'c'

void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        bytes[at + size_t(k)] = static_cast<unsigned char>(value >> (8 * k));
    }
}

void PrintTo(const Malformed& row, std::ostream* out) { *out << row.m_name; }

class MalformedRecords : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedRecords, FailWithTheirError) {
    const Malformed& row = GetParam();
    RecordBuilder b(false, kA);
    b.Begin("A").I(1).S("xy").Begin("B").D(1.0).End().End();
    b.Begin("C").C('c').End();
    b.Null();
    std::vector<unsigned char> bytes(kA, 0xAB);
    bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
    ASSERT_EQ(kC, kA + b.Bytes().size() - 13 - 16);
    row.m_patch(b, bytes);
    auto stream = Open(bytes);
    KFbxFieldBlock root(stream.get(), kA, true, false);
    bool rootOk = root.Parse();
    KFbxFieldBlock* failing = &root;
    if (row.m_inChild) {
        ASSERT_TRUE(rootOk) << root.GetErrorText();
        failing = root.CreateChild(kB);
        ASSERT_NE(nullptr, failing);
        EXPECT_FALSE(failing->Parse());
    } else {
        EXPECT_FALSE(rootOk);
    }
    ASSERT_NE(nullptr, failing->GetErrorText());
    EXPECT_NE(std::string::npos, std::string(failing->GetErrorText()).find(row.m_error))
        << failing->GetErrorText() << " at " << failing->GetErrorOffset();
    EXPECT_GE(failing->GetErrorOffset(), static_cast<int64_t>(kA));

    // Parsed from the bytes in place (headers and records in one pass), the same fault at the
    // same offset, and the same records left readable.
    KFbxFieldBlock inPlace(stream.get(), kA, true, false);
    inPlace.SetMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(rootOk, inPlace.Parse());
    KFbxFieldBlock* failingInPlace = &inPlace;
    if (row.m_inChild) {
        failingInPlace = inPlace.CreateChild(kB);
        ASSERT_NE(nullptr, failingInPlace);
        EXPECT_FALSE(failingInPlace->Parse());
    }
    ASSERT_NE(nullptr, failingInPlace->GetErrorText());
    EXPECT_STREQ(failing->GetErrorText(), failingInPlace->GetErrorText());
    EXPECT_EQ(failing->GetErrorOffset(), failingInPlace->GetErrorOffset());
    EXPECT_EQ(failing->GetLevelEnd(), failingInPlace->GetLevelEnd());
    EXPECT_EQ(Dump(*failing, false), Dump(*failingInPlace, false));
}

const Malformed kMalformed[] = {
    {"CutInFirstHeader", [](RecordBuilder&, std::vector<unsigned char>& v) { v.resize(kA + 6); }, false,
     "record header cut short"},
    {"CutInValueList", [](RecordBuilder&, std::vector<unsigned char>& v) { v.resize(kAList + 3); }, false,
     "cut short"},
    {"MissingFinalNullRecord", [](RecordBuilder&, std::vector<unsigned char>& v) { v.resize(v.size() - 13); }, false,
     "record header cut short"},
    {"BackwardEndOffset", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kA, 4); }, false,
     "does not lie after the record's start"},
    {"SelfEndOffset", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kA, kA); }, false,
     "does not lie after the record's start"},
    {"LoopBackToFirstRecord", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kC, kA); }, false,
     "does not lie after the record's start"},
    {"EndOffsetPastTheData", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kA, 0xFFFFFFF0u); }, false,
     "cut short"},
    {"EndInsideTheHeader", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kC, kC + 5); }, false,
     "record name runs past"},
    {"NameLongerThanRecord", [](RecordBuilder&, std::vector<unsigned char>& v) { v[kC + 12] = 200; }, false,
     "record name runs past"},
    {"ListLongerThanRecord", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kA + 8, 0x7FFFFFFF); }, false,
     "value list runs past"},
    {"ListLengthWrapping", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kA + 8, 0xFFFFFFFF); }, false,
     "value list runs past"},
    {"UnknownTypeCode", [](RecordBuilder&, std::vector<unsigned char>& v) { v[kAList] = 'Q'; }, false,
     "unknown type code"},
    // A record's fault, then a fault in a later header: the header's is the one kept, and the
    // level holds no record.
    {"ValueFaultThenLoopingHeader",
     [](RecordBuilder&, std::vector<unsigned char>& v) {
         v[kAList] = 'Q';
         Put32(v, kC, kA);
     },
     false, "does not lie after the record's start"},
    {"NameCutThenHeaderPastTheData",
     [](RecordBuilder&, std::vector<unsigned char>& v) {
         v[kC + 12] = 255;
         Put32(v, kC, static_cast<uint32_t>(v.size() + 400));
     },
     false, "record header cut short"},
    {"NestedEndBeyondItsParent", [](RecordBuilder&, std::vector<unsigned char>& v) { Put32(v, kB, kC + 4); }, true,
     "beyond its enclosing record"},
    {"NestedListWithoutNullRecord",
     [](RecordBuilder&, std::vector<unsigned char>& v) {
         // A ends right after B: the child walk reaches A's end with no null record.
         Put32(v, kA, kBEnd);
         v.erase(v.begin() + kBEnd, v.begin() + kAEnd);
         Put32(v, kBEnd, kBEnd + 13 + 1 + 2);
     },
     true, "missing null record"},
    {"NestedUnknownCode", [](RecordBuilder&, std::vector<unsigned char>& v) { v[kB + 14] = 'i'; }, true,
     "unknown type code"},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedRecords, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return info.param.m_name; });

// Damage a level reads past, as "offset record: text"; empty when there is none.
std::string DamageNote(const KFbxFieldBlock& block) {
    if (!block.IsDamaged()) {
        return "";
    }
    return std::to_string(block.GetDamageOffset()) + " " + block.GetDamageRecord() + ": " + block.GetDamageText();
}

// Records whose bytes hold fewer values than their header claims: the level parses, the record
// keeps the whole values its bytes hold and is marked damaged where it begins, and what follows
// it (its nested records, the next record) reads as before.
struct DamagedCount {
    const char* m_name;
    std::function<void(std::vector<unsigned char>&, bool)> m_patch;  // the bytes, big-endian
    int m_whole;                                                     // values A keeps
};

class DamagedCounts : public ::testing::TestWithParam<DamagedCount> {};

void PrintTo(const DamagedCount& row, std::ostream* out) { *out << row.m_name; }

void Put32In(std::vector<unsigned char>& bytes, size_t at, uint32_t value, bool bigEndian) {
    for (int k = 0; k < 4; ++k) {
        bytes[at + size_t(k)] = static_cast<unsigned char>(value >> (8 * (bigEndian ? 3 - k : k)));
    }
}

TEST_P(DamagedCounts, KeepTheValuesTheirBytesHold) {
    const DamagedCount& row = GetParam();
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        RecordBuilder b(bigEndian, kA);
        b.Begin("A").I(1).S("xy").Begin("B").D(1.0).End().End();
        b.Begin("C").C('c').End();
        b.Null();
        std::vector<unsigned char> bytes(kA, 0xAB);
        bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
        row.m_patch(bytes, bigEndian);
        auto stream = Open(bytes);
        KFbxFieldBlock root(stream.get(), kA, true, bigEndian);
        ASSERT_TRUE(root.Parse()) << root.GetErrorText();
        EXPECT_EQ(nullptr, root.GetErrorText());
        KFbxFieldValues* a = root.FindField("A")->GetInstance(0);
        EXPECT_EQ(static_cast<int64_t>(kA), a->GetDamageOffset());
        EXPECT_EQ(std::to_string(kA) + " A: its bytes hold fewer values than it claims", DamageNote(root));
        ASSERT_EQ(row.m_whole, a->GetCount());
        EXPECT_EQ(1, a->GetI(0, bigEndian));
        EXPECT_EQ('c', root.FindField("C")->GetInstance(0)->GetC(0));
        EXPECT_EQ(0, root.FindField("C")->GetInstance(0)->GetDamageOffset());
        const std::string dump = Dump(root, bigEndian);
        EXPECT_NE(std::string::npos, dump.find(" B: D1\n")) << dump;

        KFbxFieldBlock inPlace(stream.get(), kA, true, bigEndian);
        inPlace.SetMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
        ASSERT_TRUE(inPlace.Parse());
        EXPECT_EQ(dump, Dump(inPlace, bigEndian));
        EXPECT_EQ(root.GetLevelEnd(), inPlace.GetLevelEnd());
    }
}

const DamagedCount kDamagedCounts[] = {
    {"HugeValueCount", [](std::vector<unsigned char>& v, bool big) { Put32In(v, kA + 4, 0xFFFFFFFF, big); }, 2},
    {"CountOverListCapacity", [](std::vector<unsigned char>& v, bool big) { Put32In(v, kA + 4, 7, big); }, 2},
    {"CountBeyondValues", [](std::vector<unsigned char>& v, bool big) { Put32In(v, kA + 4, 3, big); }, 2},
    {"TextPastItsList", [](std::vector<unsigned char>& v, bool big) { Put32In(v, kAList + 6, 200, big); }, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, DamagedCounts, ::testing::ValuesIn(kDamagedCounts),
                         [](const ::testing::TestParamInfo<DamagedCount>& info) { return info.param.m_name; });

// A leaf record whose count and list length both claim more than its bytes hold (the list
// length past the record's end) keeps its values; the one after it reads as before.
TEST(KFbxFieldBlock, ALeafListLongerThanItsRecordKeepsItsValues) {
    for (const bool bigEndian : {false, true}) {
        RecordBuilder b(bigEndian, kA);
        b.Begin("Vertices").D(1.0).D(2.0).D(3.0).End().Begin("After").I(9).End().Null();
        b.Patch32(4, 50000000);
        b.Patch32(8, 450000000);
        std::vector<unsigned char> bytes(kA, 0xAB);
        bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
        auto stream = Open(bytes);
        KFbxFieldBlock block(stream.get(), kA, true, bigEndian);
        ASSERT_TRUE(block.Parse()) << block.GetErrorText();
        KFbxFieldValues* vertices = block.FindField("Vertices")->GetInstance(0);
        EXPECT_EQ(static_cast<int64_t>(kA), vertices->GetDamageOffset());
        ASSERT_EQ(3, vertices->GetCount());
        EXPECT_EQ(3.0, vertices->GetD(2, bigEndian));
        EXPECT_EQ(0, vertices->GetSubBlockOffset());
        EXPECT_EQ(9, block.FindField("After")->GetInstance(0)->GetI(0, bigEndian));
        EXPECT_EQ(0, block.FindField("After")->GetInstance(0)->GetDamageOffset());
    }
}

// Damage that a level reads past is noted on its block when the level is parsed, whether or not
// a reader ever opens the record: a named record whose end offset is 0 (taken to end with its
// values, so that the records after it are still read), a level whose null record comes before
// its enclosing record's end, a record claiming more values than its bytes hold. Through the
// stream and from memory alike, in both byte orders.
TEST(KFbxFieldBlock, DamageALevelReadsPastIsNotedWhenItIsParsed) {
    struct Row {
        const char* m_name;
        // Patches the bytes, given the offsets of records by name and the byte order.
        std::function<void(std::vector<unsigned char>&, const std::function<size_t(const char*)>&, bool)> m_patch;
        const char* m_damaged;  // the record noted, "" for none
        const char* m_text;
        const char* m_block;    // where it is noted: "root" or "Geometry"
        bool m_restRead;        // Geometry's level still holds "Index" and "Next" is read
    };
    const Row rows[] = {
        {"whole", [](auto&, auto&, bool) {}, "", "", "Geometry", true},
        {"a nested record's end offset is 0",
         [](std::vector<unsigned char>& v, auto& at, bool big) { Put32In(v, at("Vertices"), 0, big); }, "Vertices",
         "its end offset is 0", "Geometry", true},
        {"a top-level record's end offset is 0",
         [](std::vector<unsigned char>& v, auto& at, bool big) { Put32In(v, at("Next"), 0, big); }, "Next",
         "its end offset is 0", "root", true},
        {"an end offset of 0 whose values would leave the enclosing record",
         [](std::vector<unsigned char>& v, auto& at, bool big) {
             Put32In(v, at("Vertices"), 0, big);
             Put32In(v, at("Vertices") + 8, 0x7fff0000, big);
         },
         "Vertices", "its end offset is 0", "Geometry", false},
        {"a null record before the enclosing record's end",
         [](std::vector<unsigned char>& v, auto& at, bool) {
             std::fill(v.begin() + static_cast<std::ptrdiff_t>(at("Vertices")),
                       v.begin() + static_cast<std::ptrdiff_t>(at("Vertices") + 13), 0);
         },
         "Geometry", "its nested records close before its end", "Geometry", false},
        {"a record no reader opens claims more values than it holds",
         [](std::vector<unsigned char>& v, auto& at, bool big) { Put32In(v, at("Extra") + 4, 5, big); }, "Extra",
         "its bytes hold fewer values than it claims", "Geometry", true},
    };
    for (const Row& row : rows) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(row.m_name) + (bigEndian ? ", big-endian" : ""));
            RecordBuilder b(bigEndian, kA);
            b.Begin("Geometry").S("Mesh");
            b.Begin("Vertices").D(1).D(2).D(3).End();
            b.Begin("Extra").I(1).I(2).End();
            b.Begin("Index").I(0).I(1).I(-3).End();
            b.End();
            b.Begin("Next").I(9).End();
            b.Null();
            std::vector<unsigned char> bytes(kA, 0xAB);
            bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
            const std::string text(bytes.begin(), bytes.end());
            auto at = [&](const char* name) { return text.find(std::string(1, char(std::strlen(name))) + name) - 12; };
            row.m_patch(bytes, at, bigEndian);
            auto stream = Open(bytes);
            std::string first;
            for (const bool fromMemory : {false, true}) {
                KFbxFieldBlock root(stream.get(), kA, true, bigEndian);
                if (fromMemory) {
                    root.SetMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
                }
                ASSERT_TRUE(root.Parse()) << root.GetErrorText();
                KFbxFieldBlock* geometry = root.CreateChild(root.FindField("Geometry")->GetInstance(0)->GetSubBlockOffset());
                ASSERT_TRUE(geometry != nullptr && geometry->Parse()) << geometry->GetErrorText();
                const std::string expected =
                    *row.m_damaged != 0 ? std::to_string(at(row.m_damaged)) + " " + row.m_damaged + ": " + row.m_text : "";
                const bool inRoot = std::string(row.m_block) == "root";
                EXPECT_EQ(inRoot ? expected : "", DamageNote(root));
                EXPECT_EQ(inRoot ? "" : expected, DamageNote(*geometry));
                EXPECT_EQ(row.m_restRead, geometry->FindField("Index") != nullptr);
                EXPECT_EQ(9, root.FindField("Next")->GetInstance(0)->GetI(0, bigEndian));
                const std::string dump = Dump(*geometry, bigEndian) + DamageNote(root) + DamageNote(*geometry);
                if (fromMemory) {
                    EXPECT_EQ(first, dump);
                }
                first = dump;
            }
        }
    }
}

// What the check of the levels that no reader entered finds, as "offset record: text"; empty
// when it found nothing.
std::string UnreadNote(const KFbxFieldBlock& root) {
    if (!root.HasUnreadDamage()) {
        return "";
    }
    return std::to_string(root.GetUnreadDamageOffset()) + " " + root.GetUnreadDamageRecord() + ": " +
           root.GetUnreadDamageText();
}

// A level that no reader entered is checked as its parse would take it, through the stream (a
// piece at a time: values running past a piece, a text longer than one) as from memory, in both
// byte orders: it finds what entering the level finds. An entered level is its parse's alone.
TEST(KFbxFieldBlock, ALevelNoReaderEnteredIsCheckedAsItsParseTakesIt) {
    struct Row {
        const char* m_name;
        std::function<void(std::vector<unsigned char>&, size_t, bool)> m_patch;  // given Data's offset
        size_t m_past;  // the finding's offset past Data's start
        const char* m_record;
        const char* m_text;  // null: nothing found
    };
    const size_t list = KFbxBinaryFormat::kRecordHeaderSize + 4;
    const size_t text = list + 700 * 9;  // the long text's code byte
    const size_t tail = text + 5 + 5000 + 5 + 8;  // the record after Data, the last of its level
    const Row rows[] = {
        {"whole", [](auto&, size_t, bool) {}, 0, "", nullptr},
        {"fewer values claimed than held", [](auto& v, size_t at, bool big) { Put32In(v, at + 4, 400, big); }, 0,
         "Data", "its values end before its value list does"},
        {"one value more claimed", [](auto& v, size_t at, bool big) { Put32In(v, at + 4, 704, big); }, 0, "Data",
         "its bytes hold fewer values than it claims"},
        {"a long text running past the list",
         [text](auto& v, size_t at, bool big) { Put32In(v, at + text + 1, 0x100000, big); }, 0, "Data",
         "its bytes hold fewer values than it claims"},
        {"an unknown code in the middle", [list](auto& v, size_t at, bool) { v[at + list + 500 * 9] = 'X'; }, list,
         "", "value list holds an unknown type code or a value cut short"},
        {"a record ending past its enclosing record, in the file",
         [tail](auto& v, size_t at, bool big) { Put32In(v, at + tail, static_cast<uint32_t>(at + tail + 22 + 13 + 1), big); },
         tail, "", "record end offset lies beyond its enclosing record"},
    };
    for (const Row& row : rows) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(row.m_name) + (bigEndian ? ", big-endian" : ""));
            RecordBuilder b(bigEndian, kA);
            b.Begin("Gizmo").S("x").Begin("Data");
            for (int k = 0; k < 700; ++k) {
                b.D(k);
            }
            b.S(std::string(5000, 't')).I(1).R("raw").End().Begin("Tail").I(3).End().End();
            b.Begin("Next").I(9).End();
            b.Null();
            std::vector<unsigned char> bytes(kA, 0xAB);
            bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
            const std::string all(bytes.begin(), bytes.end());
            const size_t data = all.find("\x04" "Data") - 12;
            row.m_patch(bytes, data, bigEndian);
            const std::string expected =
                row.m_text != nullptr ? std::to_string(data + row.m_past) + " " + row.m_record + ": " + row.m_text : "";
            auto stream = Open(bytes);
            for (const bool fromMemory : {false, true}) {
                SCOPED_TRACE(fromMemory ? "from memory" : "through the stream");
                for (const bool entered : {false, true}) {
                    KFbxFieldBlock root(stream.get(), kA, true, bigEndian);
                    if (fromMemory) {
                        root.SetMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
                    }
                    ASSERT_TRUE(root.Parse()) << root.GetErrorText();
                    if (!entered) {
                        root.CheckUnreadBlocks();
                        EXPECT_EQ(expected, UnreadNote(root));
                        continue;
                    }
                    KFbxFieldBlock* gizmo = root.CreateChild(root.FindField("Gizmo")->GetInstance(0)->GetSubBlockOffset());
                    ASSERT_NE(nullptr, gizmo);
                    const bool parsed = gizmo->Parse();
                    EXPECT_EQ(expected, parsed ? DamageNote(*gizmo)
                                               : std::to_string(gizmo->GetErrorOffset()) + " : " + gizmo->GetErrorText());
                    root.CheckUnreadBlocks();
                    EXPECT_EQ("", UnreadNote(root));
                }
            }
        }
    }
}

TEST(KFbxFieldBlock, FieldsBeforeAValueFaultStayReadable) {
    RecordBuilder b;
    b.Begin("Good").I(7).End().Begin("Bad").I(1).End().Begin("After").I(9).End().Null();
    b.Bytes()[13 + 4 + 5 + 13 + 3] = 'Z';  // the code of Bad's value
    auto stream = Open(b.Bytes());
    KFbxFieldBlock block(stream.get(), 0, true, false);
    EXPECT_FALSE(block.Parse());
    EXPECT_EQ(13 + 4 + 5 + 13 + 3, block.GetErrorOffset());
    EXPECT_EQ(7, block.FindField("Good")->GetInstance(0)->GetI(0, false));
    EXPECT_EQ(0, block.FindField("Bad")->GetInstance(0)->GetCount());
    EXPECT_EQ(9, block.FindField("After")->GetInstance(0)->GetI(0, false));
}

// A block from memory reuses its child object for the next child: each child entered after
// others (a long level with many names and long texts, a damaged one, a one-record one) holds
// what it holds when entered first, and nothing of the ones before it.
TEST(KFbxFieldBlock, ReusedChildHoldsOnlyItsOwnRecords) {
    RecordBuilder b;
    b.Begin("Long");
    for (int k = 0; k < 300; ++k) {
        b.Begin("Name" + std::to_string(k % 40)).I(k).S(std::string(static_cast<size_t>(k), 't')).End();
    }
    b.End();
    b.Begin("Damaged").Begin("Good").I(7).End().Begin("Bad").I(1).End().End();
    b.Begin("Short").Begin("Only").D(0.25).End().End();
    b.Null();
    std::vector<unsigned char>& bytes = b.Bytes();
    // The value code of Damaged's second record.
    size_t damaged = b.Text().find("Bad") + 3;
    bytes[damaged] = 'Z';
    auto stream = Open(bytes);
    const char* memory = reinterpret_cast<const char*>(bytes.data());
    int64_t size = static_cast<int64_t>(bytes.size());
    auto enter = [&](KFbxFieldBlock& root, const char* name) {
        KFbxFieldBlock* child = root.CreateChild(root.FindField(name)->GetInstance(0)->GetSubBlockOffset());
        bool parsed = child->Parse();
        return std::string(parsed ? "" : child->GetErrorText()) + "\n" + Dump(*child, false);
    };
    std::map<std::string, std::string> first;
    for (const char* name : {"Long", "Damaged", "Short"}) {
        KFbxFieldBlock fresh(stream.get(), 0, true, false);
        fresh.SetMemory(memory, size);
        ASSERT_TRUE(fresh.Parse());
        first[name] = enter(fresh, name);
    }
    EXPECT_NE(std::string::npos, first["Damaged"].find("unknown type code"));
    KFbxFieldBlock root(stream.get(), 0, true, false);
    root.SetMemory(memory, size);
    ASSERT_TRUE(root.Parse());
    for (const char* name : {"Long", "Damaged", "Short", "Long", "Short", "Damaged", "Long"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(first[name], enter(root, name));
        root.DestroyChild();
        EXPECT_EQ(nullptr, root.GetChild());
    }
}

// A reused child keeps its fields and their names for the next block: levels with the same
// names, fewer, renamed ones, names equal but for letter case to ones kept from an earlier
// level, repeats, more than the names compared one by one, another order, entered one after
// the other, each hold what they hold when parsed by a new block.
TEST(KFbxFieldBlock, ReusedChildsKeptNamesServeOnlyTheSameNames) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> levels = {
        {"Six", {"N0", "N1", "N2", "N3", "N4", "N5"}},
        {"SameSix", {"N0", "N1", "N2", "N3", "N4", "N5"}},
        {"Prefix", {"N0", "N1"}},
        {"Renamed", {"N0", "n5", "N2"}},
        {"Folded", {"N0", "n5", "N2", "N3", "N4", "N5", "N1"}},
        {"Repeats", {"N0", "N0", "N1", "N0", "N2", "N1"}},
        {"Many", {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "K10", "K11", "K12", "K13",
                  "K14", "K15", "K16", "K17", "K18", "k3"}},
        {"Reordered", {"N2", "N1", "N0"}},
        {"Longer", {"N0", "A_name_longer_than_any_kept_one_0", "A_name_longer_than_any_kept_one_1", "N3"}},
        {"LongerStill",
         {"N0", "B_name_longer_than_the_names_of_Longer_0", "B_name_longer_than_the_names_of_Longer_1", "N3", "N4",
          "N5", "C_name_past_the_kept_ones"}},
    };
    RecordBuilder b;
    for (const auto& level : levels) {
        b.Begin(level.first);
        int value = 0;
        for (const std::string& name : level.second) {
            b.Begin(name).I(value++).End();
        }
        b.End();
    }
    b.Null();
    std::vector<unsigned char>& bytes = b.Bytes();
    auto stream = Open(bytes);
    const char* memory = reinterpret_cast<const char*>(bytes.data());
    int64_t size = static_cast<int64_t>(bytes.size());
    auto enter = [&](KFbxFieldBlock& root, const std::string& name) {
        KFbxFieldBlock* child = root.CreateChild(root.FindField(name.c_str())->GetInstance(0)->GetSubBlockOffset());
        bool parsed = child->Parse();
        return std::string(parsed ? "" : "<failed>\n") + Dump(*child, false);
    };
    std::map<std::string, std::string> fresh;
    for (const auto& level : levels) {
        KFbxFieldBlock root(stream.get(), 0, true, false);
        root.SetMemory(memory, size);
        ASSERT_TRUE(root.Parse());
        fresh[level.first] = enter(root, level.first);
    }
    EXPECT_EQ(std::string::npos, fresh["Folded"].find("N5:")) << "N5 is the field n5";
    KFbxFieldBlock root(stream.get(), 0, true, false);
    root.SetMemory(memory, size);
    ASSERT_TRUE(root.Parse());
    // The first level entered has two records, so the child's first room is for two fields: the
    // levels after it grow it.
    for (const char* name : {"Prefix", "Six", "SameSix", "Prefix", "Six", "Renamed", "Folded", "Six", "Folded", "Many",
                             "Many", "Six", "Reordered", "SameSix", "Repeats", "Folded", "Prefix", "SameSix"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fresh[name], enter(root, name));
    }
    // Names replaced by longer ones, over and over: the names' room fills with the ones left
    // behind and is rebuilt from the live ones.
    for (int round = 0; round < 8; ++round) {
        for (const char* name : {"Longer", "LongerStill", "Six", "Many", "Longer"}) {
            SCOPED_TRACE(std::string(name) + " in round " + std::to_string(round));
            EXPECT_EQ(fresh[name], enter(root, name));
        }
    }
}

}  // namespace

// Parsing from the file's bytes in place (value lists read where they lie) gives the tree that
// the stream gives, for every real binary file and for cuts of some.
TEST(KFbxFieldBlock, ParsingFromMemoryGivesTheStreamsTree) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::TestDataDir())) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.find("_binary") == std::string::npos || entry.path().extension() != ".fbx") {
            continue;
        }
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> parts{bytes};
        if (files++ < 6) {
            parts.push_back(bytes.substr(0, bytes.size() / 3));
            parts.push_back(bytes.substr(0, bytes.size() - 200));
        }
        for (const std::string& part : parts) {
            EXPECT_EQ(testing_fbx::DumpFile(part, true, false), testing_fbx::DumpFile(part, true, true));
        }
    }
    EXPECT_GT(files, 50);
}

