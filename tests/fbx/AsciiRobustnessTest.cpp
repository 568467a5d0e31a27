// Robustness sweep of the ASCII reader over the real ASCII files: whole, cut short and with single bytes changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CutFiles.h"
#include "tests/support/TestPaths.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"

namespace {

struct TestFile {
    std::string m_name;
    std::vector<char> m_bytes;
};

// Every ASCII file under the test data folder: the files that do not begin with the binary
// signature, found wherever they lie.
std::vector<TestFile> AsciiFiles() {
    std::vector<TestFile> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".fbx") {
            continue;
        }
        TestFile file{it->path().filename().string(), std::vector<char>(it->file_size())};
        std::ifstream in(it->path(), std::ios::binary);
        in.read(file.m_bytes.data(), static_cast<std::streamsize>(file.m_bytes.size()));
        if (!KFbxBinaryFormat::IsSignature(file.m_bytes.data(), file.m_bytes.size())) {
            files.push_back(std::move(file));
        }
    }
    std::sort(files.begin(), files.end(), [](const TestFile& a, const TestFile& b) { return a.m_name < b.m_name; });
    return files;
}

struct WalkCount {
    uint64_t m_instances = 0;
    uint64_t m_values = 0;
    // Read from memory: the main scope found a block left open at the end of the text.
    bool m_cut = false;
};

// Parses the block and every sub-block under it, reading every value in every typed way.
void WalkBlock(KFbxFieldBlock& block, WalkCount* count) {
    EXPECT_TRUE(block.Parse());  // an ASCII scope never fails
    for (int i = 0; i < block.GetFieldCount(); ++i) {
        KFbxField* field = block.GetField(i);
        ASSERT_NE(field, nullptr);
        for (int n = 0; n < field->GetInstanceCount(); ++n) {
            KFbxFieldValues* values = field->GetInstance(n);
            ++count->m_instances;
            for (int v = 0; v < values->GetCount(); ++v) {
                ++count->m_values;
                (void)values->GetS(v, false);
                (void)values->GetI(v, false);
                (void)values->GetLL(v, false);
                (void)values->GetD(v, false);
                (void)values->GetC(v);
            }
            if (values->GetSubBlockOffset() != 0) {
                KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
                if (child != nullptr) {  // none past the nesting limit
                    WalkBlock(*child, count);
                }
                block.DestroyChild();
            }
        }
    }
}

// Reads `size` bytes as an ASCII file from a block of exactly that size, so that a read past
// its end trips the address sanitizer: through the stream, or parsed in place from memory as a
// file opened to be read is (which must give the same records).
WalkCount ReadAscii(const char* bytes, size_t size, bool fromMemory = false) {
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    std::copy(bytes, bytes + size, copy.get());
    KStreamWrapper stream;
    EXPECT_TRUE(stream.OpenMemory(copy.get(), static_cast<int64_t>(size)));
    int version = 0;
    (void)KFbxAsciiParser::ReadHeaderLine(&stream, &version);
    KFbxFieldBlock header(&stream, 0, false, false);
    if (fromMemory) {
        header.SetMemory(copy.get(), static_cast<int64_t>(size));
    }
    if (header.FindFirstField("FBXHeaderExtension", nullptr)) {
        WalkCount headerCount;
        WalkBlock(header, &headerCount);
    }
    WalkCount whole;
    KFbxFieldBlock root(&stream, 0, false, false);
    if (fromMemory) {
        root.SetMemory(copy.get(), static_cast<int64_t>(size));
    }
    WalkBlock(root, &whole);
    whole.m_cut = root.IsCutShort();
    return whole;
}

// The version a file's name gives, as in "maya_cube_6100_ascii.fbx"; 0 when it gives none.
int VersionInName(const std::string& name) {
    size_t at = name.find("_ascii");
    if (at == std::string::npos || at < 5 || name[at - 5] != '_') {
        return 0;
    }
    int version = 0;
    for (size_t i = at - 4; i < at; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
        version = version * 10 + (name[i] - '0');
    }
    return version;
}

// A small deterministic generator: the sweep is the same on every run.
class Sequence {
public:
    explicit Sequence(uint64_t seed) : m_state(seed) {}
    uint64_t Next(uint64_t bound) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return (m_state >> 33) % bound;
    }

private:
    uint64_t m_state;
};

TEST(AsciiRobustnessTest, RealFilesParseWhole) {
    std::vector<TestFile> files = AsciiFiles();
    ASSERT_GT(files.size(), 50u) << "test data not found under " << testsupport::TestDataDir();
    for (const TestFile& file : files) {
        SCOPED_TRACE(file.m_name);
        WalkCount count = ReadAscii(file.m_bytes.data(), file.m_bytes.size());
        EXPECT_GT(count.m_instances, 10u);
        // The version in a file's name is the one its first line gives, when it has one.
        int version = 0;
        std::string firstLine(file.m_bytes.begin(), std::find(file.m_bytes.begin(), file.m_bytes.end(), '\n'));
        if (VersionInName(file.m_name) != 0 && KFbxAsciiParser::ParseHeaderLine(firstLine.c_str(), &version)) {
            EXPECT_EQ(VersionInName(file.m_name), version);
        }
    }
}

TEST(AsciiRobustnessTest, CutAndChangedFilesNeitherCrashNorInventRecords) {
    // Bytes that matter to the grammar, and a few that do not belong in a text at all.
    const char replacements[] = {'{', '}', '"', ':', ',', '\n', ';', '@', ' ', '\0', '\xff', '7'};
    Sequence sequence(0x5eed);
    for (const TestFile& file : AsciiFiles()) {
        SCOPED_TRACE(file.m_name);
        const std::vector<char>& bytes = file.m_bytes;
        ASSERT_FALSE(bytes.empty());
        // Sampled by size, so that the sweep reads about the same amount of text per file.
        const int cutsPerFile = static_cast<int>(std::clamp<size_t>(300000 / bytes.size(), 8, 40));
        const int changesPerFile = cutsPerFile;
        WalkCount whole = ReadAscii(bytes.data(), bytes.size());
        // Cutting only takes text away: it never makes more records than the whole file has.
        // Read in place from memory, the same records; a cut inside a block is told.
        for (int k = 0; k < cutsPerFile; ++k) {
            size_t length = k < 4 ? static_cast<size_t>(k) * 7 : sequence.Next(bytes.size());
            WalkCount cut = ReadAscii(bytes.data(), length);
            EXPECT_LE(cut.m_instances, whole.m_instances) << "cut at " << length;
            WalkCount inPlace = ReadAscii(bytes.data(), length, true);
            EXPECT_EQ(cut.m_instances, inPlace.m_instances) << "cut at " << length;
            EXPECT_EQ(cut.m_values, inPlace.m_values) << "cut at " << length;
            EXPECT_EQ(testsupport::AsciiCutInsideABlock(bytes, length), inPlace.m_cut) << "cut at " << length;
        }
        std::vector<char> changed = bytes;
        for (int k = 0; k < changesPerFile; ++k) {
            size_t at = sequence.Next(changed.size());
            char before = changed[at];
            changed[at] = replacements[sequence.Next(sizeof replacements)];
            WalkCount stream = ReadAscii(changed.data(), changed.size());
            if (k % 3 == 0) {  // every third change from memory as well: the fuzz target does the rest
                WalkCount inPlace = ReadAscii(changed.data(), changed.size(), true);
                EXPECT_EQ(stream.m_instances, inPlace.m_instances) << "byte " << at;
                EXPECT_EQ(stream.m_values, inPlace.m_values) << "byte " << at;
            }
            changed[at] = before;
        }
    }
}

TEST(AsciiRobustnessTest, HostileShapesEndInBoundedTime) {
    // Deep nesting, blocks left open, a line that never ends, lone quotes and stray braces.
    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        deep += "A: {";
    }
    std::string openBlocks;
    for (int i = 0; i < 2000; ++i) {
        openBlocks += "B" + std::to_string(i) + ": {\n";
    }
    std::string longLine = "C: " + std::string(200000, '1');
    std::string quotes(5000, '"');
    std::string braces = std::string(3000, '}') + std::string(3000, '{');
    for (const std::string* text : {&deep, &openBlocks, &longLine, &quotes, &braces}) {
        WalkCount count = ReadAscii(text->data(), text->size());
        EXPECT_LE(count.m_instances, text->size());
    }
    WalkCount line = ReadAscii(longLine.data(), longLine.size());
    EXPECT_EQ(1u, line.m_values);

    // Shapes that would take time by the square of their length if a line were searched once
    // per word, or read to its end once per sub-block.
    std::string words = "W:";
    for (int i = 0; i < 200000; ++i) {
        words += " a";
    }
    WalkCount wordCount = ReadAscii(words.data(), words.size());
    EXPECT_EQ(200000u, wordCount.m_values);
    std::string blocks;
    for (int i = 0; i < 50000; ++i) {
        blocks += "A:{B:1}";
    }
    WalkCount blockCount = ReadAscii(blocks.data(), blocks.size());
    EXPECT_EQ(100000u, blockCount.m_instances);
    EXPECT_EQ(50000u, blockCount.m_values);
}

}  // namespace
