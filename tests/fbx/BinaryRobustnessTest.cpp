// Robustness sweep of the binary record parser over the real files: whole, cut short, and with bytes changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/fbx/FieldBlockDump.h"

namespace {

namespace fs = std::filesystem;

struct WalkStats {
    bool m_ok = true;
    // Read in place (`SetMemory`, `SetDataEnd`): a level was found cut short by the end of the data.
    bool m_cut = false;
    long m_records = 0;
    long m_values = 0;
    int64_t m_mainEnd = -1;  // after the null record that closes the main section's top level
};

// Reads every value of every record below `block`, entering each sub-block.
void Walk(KFbxFieldBlock& block, bool swap, WalkStats& stats) {
    for (int f = 0; f < block.GetFieldCount(); ++f) {
        KFbxField* field = block.GetField(f);
        for (int i = 0; i < field->GetInstanceCount(); ++i) {
            KFbxFieldValues* values = field->GetInstance(i);
            ++stats.m_records;
            for (int v = 0; v <= values->GetCount(); ++v) {  // one past the end on purpose
                ++stats.m_values;
                switch (values->GetType(v)) {
                case 'C': (void)values->GetC(v); break;
                case 'I': (void)values->GetI(v, swap); break;
                case 'L': (void)values->GetLL(v, swap); break;
                case 'R': (void)values->GetR(v, swap, nullptr); break;
                case 'S': (void)values->GetS(v, swap); break;
                default: (void)values->GetD(v, swap); break;
                }
            }
            if (values->GetSubBlockOffset() == 0) {
                continue;
            }
            KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
            if (child == nullptr) {
                stats.m_ok = false;
                continue;
            }
            if (!child->Parse()) {
                stats.m_ok = false;
            }
            stats.m_cut = stats.m_cut || child->IsCutShort();
            Walk(*child, swap, stats);
            block.DestroyChild();
        }
    }
}

// Reads bytes as a binary file: the header extension, then the main section, every level;
// `inPlace`: parsed where the bytes lie, as a file opened to be read is, with the end of the
// data as the place where levels may be cut short.
WalkStats ParseWhole(std::vector<unsigned char>& bytes, bool inPlace = false) {
    WalkStats stats;
    if (bytes.size() < KFbxBinaryFormat::kHeaderSize) {
        stats.m_ok = false;
        return stats;
    }
    bool swap = KFbxBinaryFormat::IsBigEndianByte(bytes[KFbxBinaryFormat::kByteOrderOffset]);
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        stats.m_ok = false;
        return stats;
    }
    int64_t mainSection = KFbxBinaryFormat::kHeaderSize;
    const char* memory = reinterpret_cast<const char*>(bytes.data());
    const int64_t size = static_cast<int64_t>(bytes.size());
    KFbxFieldBlock extension(&stream, mainSection, true, swap);
    if (inPlace) {
        extension.SetMemory(memory, size);
    }
    if (extension.FindFirstField("FBXHeaderExtension", &mainSection)) {
        stats.m_ok = extension.Parse() && stats.m_ok;
        Walk(extension, swap, stats);
    }
    KFbxFieldBlock main(&stream, mainSection, true, swap);
    main.SetEndLimit(size);
    if (inPlace) {
        main.SetMemory(memory, size);
        main.SetDataEnd(size);
    }
    stats.m_ok = main.Parse() && stats.m_ok;
    stats.m_cut = main.IsCutShort();
    stats.m_mainEnd = main.GetLevelEnd();
    Walk(main, swap, stats);
    return stats;
}

// Offsets of record headers, found by a walk of our own over the end offsets, to aim byte
// changes at the bytes that shape the tree rather than at vertex data.
void FindHeaders(const std::vector<unsigned char>& bytes, size_t start, size_t limit, bool swap, int depth,
                 std::vector<size_t>& headers) {
    auto read32 = [&](size_t at) {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= uint32_t(bytes[at + size_t(k)]) << (8 * (swap ? 3 - k : k));
        }
        return value;
    };
    size_t position = start;
    while (depth < 64 && position + 13 <= limit && position + 13 <= bytes.size()) {
        uint32_t end = read32(position);
        if (end == 0 || end <= position || end > limit) {
            return;
        }
        headers.push_back(position);
        size_t nested = position + 13 + bytes[position + 12] + read32(position + 8);
        if (nested < end) {
            FindHeaders(bytes, nested, end, swap, depth + 1, headers);
        }
        position = end;
    }
}

std::vector<fs::path> TestFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".fbx") {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsBinaryFile(const std::vector<unsigned char>& bytes) {
    return KFbxBinaryFormat::IsSignature(bytes.data(), bytes.size());
}

// Version 7 files carry array value codes, which this form does not read (they are refused).
uint32_t HeaderVersion(const std::vector<unsigned char>& bytes, bool swap) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        value |= uint32_t(bytes[KFbxBinaryFormat::kVersionOffset + size_t(k)]) << (8 * (swap ? 3 - k : k));
    }
    return value;
}

// After the main section's top level: the section id, zero padding, the footer (distance 0 for
// the main section, the section version, zeros) and the footer marker.
void ExpectSectionTail(const std::vector<unsigned char>& bytes, int64_t mainEnd, bool swap, const fs::path& path,
                       int& aligned) {
    ASSERT_GT(mainEnd, 0) << path.filename();
    size_t idEnd = static_cast<size_t>(mainEnd) + KFbxBinaryFormat::kSectionIdSize;
    for (size_t padding = 1; padding <= KFbxBinaryFormat::kTailAlignment; ++padding) {
        size_t footer = idEnd + padding;
        size_t marker = footer + KFbxBinaryFormat::kFooterSize;
        if (marker + KFbxBinaryFormat::kFooterMarkerSize > bytes.size() ||
            std::memcmp(bytes.data() + marker, KFbxBinaryFormat::kFooterMarker, KFbxBinaryFormat::kFooterMarkerSize) != 0) {
            continue;
        }
        auto read32 = [&](size_t at) {
            uint32_t value = 0;
            for (int k = 0; k < 4; ++k) {
                value |= uint32_t(bytes[at + size_t(k)]) << (8 * (swap ? 3 - k : k));
            }
            return value;
        };
        EXPECT_EQ(0u, read32(footer + KFbxBinaryFormat::kFooterDistanceField)) << path.filename();
        uint32_t version = read32(footer + KFbxBinaryFormat::kFooterVersionField);
        EXPECT_TRUE(version >= 4000 && version < 7000) << path.filename() << " " << version;
        const unsigned char* zeros = bytes.data() + footer + KFbxBinaryFormat::kFooterVersionField + 4;
        EXPECT_EQ(zeros + KFbxBinaryFormat::kFooterZeroBytes,
                  std::find_if(zeros, zeros + KFbxBinaryFormat::kFooterZeroBytes, [](unsigned char c) { return c != 0; }))
            << path.filename();
        if (padding == KFbxBinaryFormat::TailPadding(idEnd)) {
            ++aligned;
        }
        return;
    }
    ADD_FAILURE() << path.filename() << ": no footer marker after the main section";
}

TEST(BinaryRobustness, RealFilesParseWhole) {
    std::vector<fs::path> files = TestFiles();
    ASSERT_FALSE(files.empty()) << "no test files under " << testsupport::TestDataDir();
    int binaries = 0;
    int bigEndian = 0;
    int aligned = 0;
    for (const fs::path& path : files) {
        std::vector<unsigned char> bytes = ReadFile(path);
        WalkStats stats = ParseWhole(bytes);  // ASCII files too: hostile input for this parser
        if (!IsBinaryFile(bytes)) {
            continue;
        }
        bool swap = bytes[KFbxBinaryFormat::kByteOrderOffset] != 0;
        if (HeaderVersion(bytes, swap) >= 7000) {
            continue;
        }
        ++binaries;
        bigEndian += swap ? 1 : 0;
        EXPECT_TRUE(stats.m_ok) << path.filename();
        EXPECT_GT(stats.m_records, 20) << path.filename();
        ExpectSectionTail(bytes, stats.m_mainEnd, swap, path, aligned);
    }
    EXPECT_GT(binaries, 50);
    // The second big-endian file is one that tests read from outside the project when it is there.
    const std::string outside = "others/unity_std_assets_palm_6000_binary_big_endian.fbx";
    EXPECT_GE(bigEndian, testsupport::SkipMissingOutsideFile(outside) ? 1 : 2);
    // One converted file in the set pads its tail differently; every exporter's file aligns it.
    EXPECT_GE(aligned, binaries - 1);
}

// The records of a file below its main section's end, as text.
std::string DumpFile(std::vector<unsigned char>& bytes) {
    bool swap = bytes[KFbxBinaryFormat::kByteOrderOffset] != 0;
    KStreamWrapper stream;
    EXPECT_TRUE(stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    int64_t mainSection = KFbxBinaryFormat::kHeaderSize;
    KFbxFieldBlock extension(&stream, mainSection, true, swap);
    std::string out;
    if (extension.FindFirstField("FBXHeaderExtension", &mainSection) && extension.Parse()) {
        out = testing_fbx::Dump(extension, swap);
    }
    KFbxFieldBlock main(&stream, mainSection, true, swap);
    EXPECT_TRUE(main.Parse());
    return out + testing_fbx::Dump(main, swap);
}

TEST(BinaryRobustness, BigEndianFilesReadLikeTheirLittleEndianTwins) {
    // A file named with "_big_endian" whose name without it is also in the set holds the same
    // records with every number byte-swapped.
    std::vector<fs::path> files = TestFiles();
    int pairs = 0;
    for (const fs::path& path : files) {
        std::string name = path.filename().string();
        size_t mark = name.find("_big_endian");
        if (mark == std::string::npos) {
            continue;
        }
        std::string twinName = name.substr(0, mark) + name.substr(mark + std::strlen("_big_endian"));
        for (const fs::path& twin : files) {
            if (twin.filename() != twinName) {
                continue;
            }
            std::vector<unsigned char> big = ReadFile(path);
            std::vector<unsigned char> little = ReadFile(twin);
            ASSERT_NE(0, big[KFbxBinaryFormat::kByteOrderOffset]);
            ASSERT_EQ(0, little[KFbxBinaryFormat::kByteOrderOffset]);
            std::string bigText = DumpFile(big);
            EXPECT_GT(bigText.size(), 1000u);
            EXPECT_EQ(DumpFile(little), bigText) << name;
            ++pairs;
        }
    }
    if (pairs == 0) {
        GTEST_SKIP() << "no big-endian file with a little-endian twin in the test data";
    }
}

TEST(BinaryRobustness, CutsAndByteChangesNeverBreakTheParser) {
    std::mt19937 random(20240611u);
    long parses = 0;
    for (const fs::path& path : TestFiles()) {
        std::vector<unsigned char> bytes = ReadFile(path);
        bool binary = IsBinaryFile(bytes);
        size_t size = bytes.size();
        int64_t mainEnd = binary ? ParseWhole(bytes).m_mainEnd : -1;
        // Byte changes make whole parses; their number shrinks as files grow, to keep the sweep
        // near the same cost for every file.
        size_t changes = std::clamp<size_t>((size_t(1) << 20) / std::max<size_t>(size, 1), 6, 48);
        // Cut lengths: every length through the header and the start of the first records,
        // then a sample over the rest (more for binary files).
        std::vector<size_t> cuts;
        size_t dense = std::min<size_t>(size, binary ? 320 : 48);
        for (size_t length = 0; length < dense; ++length) {
            cuts.push_back(length);
        }
        int sampled = binary ? 24 : 4;
        for (int k = 0; k < sampled; ++k) {
            cuts.push_back(dense + (size - dense) * size_t(k) / size_t(sampled));
            cuts.push_back(std::uniform_int_distribution<size_t>(0, size - 1)(random));
        }
        for (size_t k = 0; k < cuts.size(); ++k) {
            const size_t length = cuts[k];
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            WalkStats stats = ParseWhole(cut);
            ++parses;
            // A binary file cut before the end of its main section never parses as whole; read
            // in place (the sampled cuts), it keeps what lies before the cut and tells the cut.
            if (binary && static_cast<int64_t>(length) < mainEnd) {
                EXPECT_FALSE(stats.m_ok) << path.filename() << " cut at " << length;
            }
            if (k >= dense) {
                WalkStats inPlace = ParseWhole(cut, true);
                ++parses;
                if (binary && static_cast<int64_t>(length) < mainEnd) {
                    EXPECT_TRUE(!inPlace.m_ok || inPlace.m_cut) << path.filename() << " cut at " << length;
                    EXPECT_LE(stats.m_records, inPlace.m_records) << path.filename() << " cut at " << length;
                }
            }
        }
        if (!binary) {
            continue;
        }
        // Byte changes aimed at record headers and the first value code after each.
        bool swap = bytes[KFbxBinaryFormat::kByteOrderOffset] != 0;
        std::vector<size_t> headers;
        FindHeaders(bytes, KFbxBinaryFormat::kHeaderSize, size, swap, 0, headers);
        std::vector<size_t> targets;
        std::shuffle(headers.begin(), headers.end(), random);
        for (size_t k = 0; k < headers.size() && targets.size() + 8 < changes; ++k) {
            size_t at = headers[k];
            for (size_t offset : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(7), size_t(8), size_t(11),
                                  size_t(12), size_t(13) + bytes[at + 12]}) {
                if (at + offset < size) {
                    targets.push_back(at + offset);
                }
            }
        }
        for (int k = 0; k < 8; ++k) {
            targets.push_back(std::uniform_int_distribution<size_t>(0, size - 1)(random));
        }
        const unsigned char patches[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 'S', 'R'};
        for (size_t at : targets) {
            std::vector<unsigned char> changed = bytes;
            changed[at] = patches[std::uniform_int_distribution<size_t>(0, sizeof patches - 1)(random)];
            if (changed[at] == bytes[at]) {
                changed[at] ^= 0x55;
            }
            (void)ParseWhole(changed);
            ++parses;
        }
    }
    EXPECT_GT(parses, 1000);
}

TEST(BinaryRobustness, SmallFixtureCutAtEveryLengthAndEveryByteChanged) {
    testing_fbx::RecordBuilder b(true, KFbxBinaryFormat::kHeaderSize);
    b.Begin("FBXHeaderExtension").Begin("FBXVersion").I(6100).End().End().Null();
    b.Begin("Objects").Begin("Model").Object("Model", "Cube").S("Mesh");
    b.Begin("Vertices").D(1).D(2).F(3).End().Begin("Flags").C('Y').L(-5).R("raw").End();
    b.End().End().Begin("Takes").S("Take 001").End().Null();
    std::vector<unsigned char> bytes(KFbxBinaryFormat::kSignature, KFbxBinaryFormat::kSignature + 20);
    bytes.resize(KFbxBinaryFormat::kHeaderSize, 0);
    bytes[KFbxBinaryFormat::kByteOrderOffset] = 1;
    bytes[KFbxBinaryFormat::kVersionOffset + 2] = 0x17;  // 6100, most significant byte first
    bytes[KFbxBinaryFormat::kVersionOffset + 3] = 0xD4;
    bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
    WalkStats whole = ParseWhole(bytes);
    ASSERT_TRUE(whole.m_ok);
    EXPECT_EQ(6, whole.m_records);  // the extension's own record is entered, not counted

    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ParseWhole(cut).m_ok) << "cut at " << length;
        // In place: refused, or read as far as it goes with the cut told.
        const WalkStats inPlace = ParseWhole(cut, true);
        EXPECT_TRUE(!inPlace.m_ok || inPlace.m_cut) << "cut at " << length;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (unsigned char value : {0x00, 0x01, 0x0D, 0x7F, 0x80, 0xFF}) {
            std::vector<unsigned char> changed = bytes;
            changed[at] = value;
            (void)ParseWhole(changed);
        }
    }
}

}  // namespace
