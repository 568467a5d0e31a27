// Tests of KStdioFile: open modes, integer reads with and without swapping, 64-bit positions.
#include "foundation/KStdioFile.h"

#include "platform/KFileSystem.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Runs KStdioFile against real files in a folder made fresh for each test and removed after it.
// The tests open, read, write, seek and resize through one KStdioFile, checking return values and
// out values at each step. What reached the disk is judged separately by Content(), which reads
// the same name with plain C stdio, so the file has to be closed, or reopened elsewhere, before
// its bytes are compared.
class KStdioFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* temporary = platform::GetTemporaryFolder();
        ASSERT_NE(nullptr, temporary);
        // mkdtemp needs the six trailing X characters and overwrites them with the name it picks,
        // so the pattern is a writable string and not a literal.
        std::string pattern = std::string(temporary) + "stdioXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        // Set only after mkdtemp has succeeded. GoogleTest runs TearDown even when SetUp fails,
        // and it must not delete a folder this test didn't make.
        m_folder = pattern;
        m_name = m_folder + "/data.bin";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The file's bytes as they are on disk.
    std::string Content() const {
        // A file that can't be opened gives an empty string, the same answer as an empty file.
        std::string bytes;
        std::FILE* file = std::fopen(m_name.c_str(), "rb");
        if (file) {
            char buffer[256];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                bytes.append(buffer, n);
            }
            std::fclose(file);
        }
        return bytes;
    }

    std::string m_folder;
    std::string m_name;
};

TEST_F(KStdioFileTest, ClosedFileAnswersZeroNullOrFalse) {
    KStdioFile file;
    char buffer[8] = "x";
    // Starts at 5 so that the later check for 0 proves the failed read wrote the out value.
    int32_t value = 5;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ("", file.GetFileName());
    EXPECT_EQ(0, file.Read(buffer, 4));
    EXPECT_EQ(nullptr, file.ReadString(buffer, sizeof buffer));
    EXPECT_EQ(0, file.ReadInt32(&value, false));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, file.Write("abc", 3));
    EXPECT_FALSE(file.Seek(0, 0));
    EXPECT_EQ(0, file.Tell());
    EXPECT_FALSE(file.IsError());
    EXPECT_FALSE(file.IsEOF());
    EXPECT_EQ(0, file.Printf("%d", 12));
    // SetSize answers 0 for success and -1 for failure, unlike the open and seek calls, which
    // answer true or false.
    EXPECT_EQ(-1, file.SetSize(0));
    file.ClearError();
    file.Close();

    // A failed open keeps the name it was given.
    EXPECT_FALSE(file.Open((m_folder + "/missing").c_str(), "rb"));
    EXPECT_STREQ((m_folder + "/missing").c_str(), file.GetFileName());
    // A null name also replaces the name kept from the failed open before it.
    EXPECT_FALSE(file.Open(nullptr, "rb"));
    EXPECT_STREQ("", file.GetFileName());
}

TEST_F(KStdioFileTest, OpenForAccessModes) {
    KStdioFile file;
    ASSERT_TRUE(file.OpenForAccess(m_name.c_str(), 1, false));  // "wb"
    EXPECT_EQ(5, file.Write("hello", 5));
    file.Close();
    ASSERT_TRUE(file.OpenForAccess(m_name.c_str(), 3, true));  // "at"
    EXPECT_EQ(3, file.Write("abc", 3));
    file.Close();
    EXPECT_EQ("helloabc", Content());

    ASSERT_TRUE(file.OpenForAccess(m_name.c_str(), 0, true));  // "rt"
    char buffer[16] = {};
    // The refused write must not disturb reading: the next call asks for 16 bytes and gets the 8
    // that exist.
    EXPECT_EQ(0, file.Write("x", 1));  // read-only
    EXPECT_EQ(8, file.Read(buffer, sizeof buffer));
    file.Close();

    ASSERT_TRUE(file.OpenForAccess(m_name.c_str(), 2, false));  // "w+b" empties the file
    EXPECT_EQ(2, file.Write("xy", 2));
    // C stdio needs a seek or flush between a write and a read on an update stream; this one also
    // goes back to the first byte.
    ASSERT_TRUE(file.SeekFromStart(0));
    EXPECT_EQ(2, file.Read(buffer, sizeof buffer));
    file.Close();
    EXPECT_EQ("xy", Content());

    // Kinds outside 0 to 3 must fail before anything is opened. The content check after the loop
    // shows that the file was not emptied.
    for (int kind : {-1, 4, 100}) {
        EXPECT_FALSE(file.OpenForAccess(m_name.c_str(), kind, false)) << kind;
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ("xy", Content());
}

TEST_F(KStdioFileTest, ReopeningClosesTheOpenFileFirst) {
    KStdioFile file;
    ASSERT_TRUE(file.Open(m_name.c_str(), "wb"));
    EXPECT_EQ(3, file.Write("one", 3));
    std::string second = m_folder + "/second.bin";
    ASSERT_TRUE(file.Open(second.c_str(), "wb"));
    EXPECT_EQ("one", Content());  // the first file was closed, so its bytes are out
    // Passing the file's own name back in.
    ASSERT_TRUE(file.Open(file.GetFileName(), "rb"));
    EXPECT_STREQ(second.c_str(), file.GetFileName());
}

TEST_F(KStdioFileTest, IntegersPlainSwappedAndShort) {
    // The expected values assume a little-endian host: 01 02 03 84 reads as 0x84030201 plain and
    // 0x01020384 swapped. 0x84 sets the sign bit of the plain value, which covers negative
    // results.
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x86, 0xF7, 0x08, 0x09};
    {
        std::FILE* raw = std::fopen(m_name.c_str(), "wb");
        ASSERT_NE(nullptr, raw);
        std::fwrite(bytes, 1, sizeof bytes, raw);
        std::fclose(raw);
    }
    KStdioFile file;
    ASSERT_TRUE(file.Open(m_name.c_str(), "rb"));
    int32_t signed32 = 0;
    EXPECT_EQ(int32_t(0x84030201), file.ReadInt32(&signed32, false));
    EXPECT_EQ(int32_t(0x84030201), signed32);
    file.SeekFromStart(0);
    uint32_t unsigned32 = 0;
    EXPECT_EQ(0x01020384u, file.ReadInt32(&unsigned32, true));
    EXPECT_EQ(0x01020384u, unsigned32);
    int16_t signed16 = 0;
    // The four-byte read left the position at 4, so 05 86 is read swapped as 0x0586, then F7 08
    // plain as 0x08F7, and 09 is the last byte.
    EXPECT_EQ(int16_t(0x0586), file.ReadInt16(&signed16, true));
    uint16_t unsigned16 = 0;
    EXPECT_EQ(0x08F7u, file.ReadInt16(&unsigned16, false));
    int8_t signed8 = 0;
    EXPECT_EQ(int8_t(9), file.ReadInt8(&signed8));
    EXPECT_EQ(9, file.Tell());
    // Reading exactly up to the end doesn't raise the indicator; only a read that finds too few
    // bytes does.
    EXPECT_FALSE(file.IsEOF());

    // Nothing left: 0, in the out value too, and the end is reported.
    uint8_t unsigned8 = 7;
    EXPECT_EQ(0u, file.ReadInt8(&unsigned8));
    EXPECT_EQ(0u, unsigned8);
    EXPECT_TRUE(file.IsEOF());
    file.ClearError();
    EXPECT_FALSE(file.IsEOF());

    // Fewer bytes than asked: 0, not a half-filled value.
    file.SeekFromStart(7);
    signed32 = 99;
    EXPECT_EQ(0, file.ReadInt32(&signed32, true));
    EXPECT_EQ(0, signed32);
    EXPECT_TRUE(file.IsEOF());
    // The out pointer may be null. The short read before has used up the file, so the result is 0
    // here too.
    EXPECT_EQ(0, file.ReadInt16(static_cast<int16_t*>(nullptr), false));
}

TEST_F(KStdioFileTest, SeekFromTheEndAndBeyondFourGigabytes) {
    KStdioFile file;
    ASSERT_TRUE(file.Open(m_name.c_str(), "w+b"));
    ASSERT_EQ(10, file.Write("0123456789", 10));
    ASSERT_TRUE(file.Seek(2, -3));  // end plus offset
    EXPECT_EQ(7, file.Tell());
    char c = 0;
    ASSERT_EQ(1, file.Read(&c, 1));
    EXPECT_EQ('7', c);
    // Reading the byte at 7 moved the position to 8, so five back is 3.
    ASSERT_TRUE(file.Seek(1, -5));
    EXPECT_EQ(3, file.Tell());
    ASSERT_TRUE(file.Seek(7, 4));  // an unknown origin counts from the start
    EXPECT_EQ(4, file.Tell());
    // A seek to before the start fails and leaves the position at 4.
    EXPECT_FALSE(file.Seek(0, -1));
    EXPECT_EQ(4, file.Tell());

    // 5 * 2^30 + 3 is 5368709123, above 2^32, so a position cut to 32 bits would come back as a
    // different number.
    const int64_t big = (int64_t(5) << 30) + 3;
    ASSERT_EQ(0, file.SetSize(big));
    ASSERT_TRUE(file.Seek(2, 0));
    EXPECT_EQ(big, file.Tell());
    ASSERT_TRUE(file.SeekFromStart(big - 1));
    EXPECT_EQ(big - 1, file.Tell());
    EXPECT_EQ(1, file.Write("z", 1));

    // Shrinking also cuts off the "z" written near the far end. If that byte were still buffered
    // and written out afterwards, the file would grow again and the content check would fail.
    ASSERT_EQ(0, file.SetSize(4));
    EXPECT_EQ(-1, file.SetSize(-1));
    file.Close();
    EXPECT_EQ("0123", Content());
}

// A seek to where the stream already is may be skipped, but never where C stdio needs it: after
// a write on an update stream, and to clear the end-of-file indicator.
TEST_F(KStdioFileTest, SeekToTheCurrentPositionStillSeparatesWritesAndClearsEnd) {
    KStdioFile file;
    ASSERT_TRUE(file.Open(m_name.c_str(), "w+b"));
    ASSERT_EQ(6, file.Write("abcdef", 6));
    ASSERT_TRUE(file.SeekFromStart(2));
    ASSERT_EQ(2, file.Write("XY", 2));
    // Writing two bytes at 2 already left the position at 4. Skipping this seek would put a read
    // straight after a write, which C stdio does not define.
    ASSERT_TRUE(file.SeekFromStart(4));
    char buffer[8] = {};
    EXPECT_EQ(2, file.Read(buffer, 2));
    EXPECT_STREQ("ef", buffer);

    EXPECT_EQ(0, file.Read(buffer, 1));
    EXPECT_TRUE(file.IsEOF());
    // The position is 6 before and after; what has to change is the end-of-file indicator raised
    // by the read above.
    ASSERT_TRUE(file.SeekFromStart(6));
    EXPECT_FALSE(file.IsEOF());

    ASSERT_TRUE(file.SeekFromStart(0));
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(6, file.Read(buffer, 6));
    EXPECT_STREQ("abXYef", buffer);
    file.Close();
    EXPECT_EQ("abXYef", Content());
}

TEST_F(KStdioFileTest, LinesAndFormattedText) {
    // The German locale writes decimals with a comma, so "1.50" below shows that Printf doesn't
    // follow the active locale.
    testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    KStdioFile file;
    ASSERT_TRUE(file.OpenForAccess(m_name.c_str(), 2, true));
    EXPECT_EQ(16, file.Printf("Decimal=%.2f;%d\n", 1.5, 42));
    // One formatted write of any length: far beyond a 16 KB buffer.
    std::string longText(40000, 'a');
    EXPECT_EQ(40001, file.Printf("%s\n", longText.c_str()));
    EXPECT_EQ(0, file.Printf(nullptr));

    ASSERT_TRUE(file.SeekFromStart(0));
    char line[32];
    ASSERT_NE(nullptr, file.ReadString(line, sizeof line));
    EXPECT_STREQ("Decimal=1.50;42\n", line);
    // Size 6 leaves room for five characters and the terminator, so a long line comes back in
    // pieces.
    ASSERT_EQ(line, file.ReadString(line, 6));
    EXPECT_STREQ("aaaaa", line);
    EXPECT_EQ(nullptr, file.ReadString(line, 0));
    // Two bytes before the end are the last "a" and its newline.
    ASSERT_TRUE(file.Seek(2, -2));
    ASSERT_NE(nullptr, file.ReadString(line, sizeof line));
    EXPECT_STREQ("a\n", line);
    EXPECT_EQ(nullptr, file.ReadString(line, sizeof line));
    EXPECT_TRUE(file.IsEOF());
    file.Close();
    EXPECT_EQ("Decimal=1.50;42\n" + longText + "\n", Content());
}

}  // namespace
