// Tests of the CRC stream: the checksum value, the trailer it appends and the check of every bit.
#include "fbx/KCrcStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class KCrcStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "crcstreamXXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const char* name) const { return (m_folder / name).string(); }
    static void Store(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes `content` through a CRC stream opened for writing and closes it: the trailer goes on.
    std::string WriteChecked(const char* name, const std::string& content) {
        std::string path = PathOf(name);
        KCrcStream stream;
        EXPECT_TRUE(stream.OpenKind(path.c_str(), 2, false));
        EXPECT_EQ(static_cast<int>(content.size()), stream.Write(content.data(), static_cast<int>(content.size())));
        stream.Close();
        return path;
    }
    static bool IsValidFile(const std::string& path) {
        KCrcStream stream;
        return stream.Open(path.c_str(), "rb") && stream.IsValid();
    }

    std::filesystem::path m_folder;
};

TEST_F(KCrcStreamTest, ComputesTheChecksumOverTheWholeFileAndKeepsThePosition) {
    // The check value of this checksum family for "123456789" is 0xFC891918 after the final
    // complement, which ComputeCrc leaves out.
    Store(PathOf("check.txt"), "123456789");
    KCrcStream stream;
    ASSERT_TRUE(stream.Open(PathOf("check.txt").c_str(), "rb"));
    ASSERT_TRUE(stream.SeekTo(4));
    EXPECT_EQ(~0xFC891918u, stream.ComputeCrc());
    EXPECT_EQ(4, stream.Tell());
    char next = 0;
    EXPECT_EQ(1, stream.Read(&next, 1));
    EXPECT_EQ('5', next);

    // A memory block gives the same value; an empty file the start value.
    char block[] = "123456789";
    KCrcStream memory;
    ASSERT_TRUE(memory.OpenMemory(block, 9));
    EXPECT_EQ(~0xFC891918u, memory.ComputeCrc());
    ASSERT_TRUE(memory.OpenMemory(block, 0));
    EXPECT_EQ(0xFFFFFFFFu, memory.ComputeCrc());
    EXPECT_FALSE(memory.IsValid());
}

TEST_F(KCrcStreamTest, ClosingAppendsTheTrailerThatEveryBitFlipBreaks) {
    static const char kBytes[] = "payload\x00\x01\xff\x80 and zero bytes\0";
    const std::string content(kBytes, sizeof kBytes - 1);
    const std::string path = WriteChecked("signed.bin", content);
    const std::string written = Slurp(path);
    ASSERT_EQ(content.size() + 4, written.size());
    EXPECT_EQ(content, written.substr(0, content.size()));
    // Most significant byte first: the complement of the CRC of the bytes before it.
    KCrcStream plain;
    Store(PathOf("plain.bin"), content);
    ASSERT_TRUE(plain.Open(PathOf("plain.bin").c_str(), "rb"));
    uint32_t trailer = ~plain.ComputeCrc();
    const unsigned char expected[4] = {static_cast<unsigned char>(trailer >> 24), static_cast<unsigned char>(trailer >> 16),
                                       static_cast<unsigned char>(trailer >> 8), static_cast<unsigned char>(trailer)};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), 4), written.substr(content.size()));
    EXPECT_TRUE(IsValidFile(path));

    const std::string flipped = PathOf("flipped.bin");
    for (size_t byte = 0; byte < written.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = written;
            damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
            Store(flipped, damaged);
            EXPECT_FALSE(IsValidFile(flipped)) << "byte " << byte << " bit " << bit;
        }
    }
    // A file cut short or grown by a byte fails as well.
    Store(flipped, written.substr(0, written.size() - 1));
    EXPECT_FALSE(IsValidFile(flipped));
    Store(flipped, written + '\0');
    EXPECT_FALSE(IsValidFile(flipped));
}

TEST_F(KCrcStreamTest, ChecksOnlyInReadModeAndThroughACallerStream) {
    const std::string path = WriteChecked("layered.bin", std::string(70000, 'q'));  // more than one chunk
    // As the file object checks it: a CRC stream over the file's own, already open, stream.
    KStreamWrapper own;
    ASSERT_TRUE(own.Open(path.c_str(), "r+b"));
    ASSERT_TRUE(own.SeekTo(27));
    KCrcStream reading(0, &own, KStreamWrapper::eRead, false);
    EXPECT_TRUE(reading.IsValid());
    EXPECT_EQ(27, own.Tell());
    KCrcStream writing(0, &own, KStreamWrapper::eWrite, false);
    EXPECT_FALSE(writing.IsValid());

    // A stream that is open for writing is not checked, even over a valid file.
    KCrcStream update;
    ASSERT_TRUE(update.OpenKind(path.c_str(), 3, false));
    EXPECT_FALSE(update.IsValid());
    KCrcStream closed;
    EXPECT_FALSE(closed.IsValid());
}

TEST_F(KCrcStreamTest, AWriteOnlyFileGetsNoTrailerRatherThanAWrongOne) {
    const std::string path = PathOf("writeonly.bin");
    KCrcStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), "wb"));
    EXPECT_EQ(5, stream.Write("abcde", 5));
    stream.Close();
    // The bytes cannot be read back to checksum them; a trailer would be a guess.
    EXPECT_EQ("abcde", Slurp(path));
    EXPECT_FALSE(IsValidFile(path));

    // Closing in read mode appends nothing.
    const std::string checked = WriteChecked("twice.bin", "xyz");
    KCrcStream reader;
    ASSERT_TRUE(reader.Open(checked.c_str(), "r+b"));
    reader.Close();
    EXPECT_EQ(7u, Slurp(checked).size());
    EXPECT_TRUE(IsValidFile(checked));
}

}  // namespace
