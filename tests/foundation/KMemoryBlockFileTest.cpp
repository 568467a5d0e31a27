// Tests of KMemoryBlockFile: swapped and short reads, seeking and clamping, writes that never grow.
#include "foundation/KMemoryBlockFile.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Exercises a file object whose content is a caller's byte array, using small hand-made blocks.
// OpenMemory attaches the block, and reads, writes and seeks then move one shared position, so
// each expectation depends on the calls before it. Return values, Tell and IsEOF show how far a
// call got, while writes are checked by comparing the array itself. Later tests cover a file with
// no block and one used through its base class.
TEST(KMemoryBlockFile, ShortIntegerReadGivesZeroAndReportsTheEnd) {
    unsigned char block[10] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    KMemoryBlockFile file;
    ASSERT_TRUE(file.OpenMemory(block, sizeof block));
    int32_t value = -1;
    // Without the swap flag the bytes are taken in the machine's own order, so the expected 1 and
    // 2 assume a little-endian host.
    EXPECT_EQ(1, file.ReadInt32(&value, false));
    EXPECT_EQ(2, file.ReadInt32(&value, false));
    EXPECT_FALSE(file.IsEOF());

    // Reset to -1 so that the zero below proves a short read overwrites the target.
    value = -1;
    EXPECT_EQ(0, file.ReadInt32(&value, false));
    EXPECT_EQ(0, value);
    EXPECT_EQ(8, file.Tell());  // nothing was taken
    EXPECT_TRUE(file.IsEOF());

    // The two bytes left still read as a 16-bit value once the end is cleared.
    file.ClearError();
    EXPECT_FALSE(file.IsEOF());
    uint16_t small = 0;
    EXPECT_EQ(3u, file.ReadInt16(&small, false));
    EXPECT_EQ(10, file.Tell());
    // Taking exactly the last two bytes already counts as the end; stdio would report it only
    // after a further read.
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(0, file.ReadInt8(static_cast<int8_t*>(nullptr)));
}

TEST(KMemoryBlockFile, SwapFlagReversesBytesLikeTheStdioFile) {
    unsigned char block[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x81};
    KMemoryBlockFile file;
    ASSERT_TRUE(file.OpenMemory(block, sizeof block));
    uint32_t u32 = 0;
    EXPECT_EQ(0x12345678u, file.ReadInt32(&u32, true));
    EXPECT_EQ(0x12345678u, u32);
    int16_t s16 = 0;
    EXPECT_EQ(int16_t(0x9ABC), file.ReadInt16(&s16, true));
    EXPECT_EQ(int16_t(0x9ABC), s16);
    uint16_t u16 = 0;
    // The bytes DE F0 are read unswapped here, which gives 0xF0DE on a little-endian host.
    EXPECT_EQ(0xF0DEu, file.ReadInt16(&u16, false));
    int8_t s8 = 0;
    EXPECT_EQ(int8_t(-127), file.ReadInt8(&s8));

    ASSERT_TRUE(file.SeekFromStart(0));
    int32_t s32 = 0;
    // Copying the four bytes into an integer gives the native value, so this check holds for
    // either byte order.
    uint32_t native;
    std::memcpy(&native, block, 4);
    EXPECT_EQ(static_cast<int32_t>(native), file.ReadInt32(&s32, false));
}

TEST(KMemoryBlockFile, SeekFollowsStdioAndClamps) {
    unsigned char block[10] = {};
    KMemoryBlockFile file;
    ASSERT_TRUE(file.OpenMemory(block, sizeof block));
    struct Case {
        int64_t start;
        int origin;
        int64_t offset;
        int64_t position;
    };
    // The block has 10 bytes. From 5, an offset of -7 gives -2 and is clamped to 0; 3 past the end
    // gives 13 and is clamped to 10. Unknown origins 9 and -1 go to 0, ignoring the offset. The
    // INT64 extremes need care because 5 + INT64_MAX would overflow before any clamp.
    const Case cases[] = {
        {5, 0, 3, 3},         {5, 0, -2, 0},          {5, 0, 12, 10},
        {5, 1, 3, 8},         {5, 1, -7, 0},          {5, 1, 6, 10},
        {5, 2, -3, 7},        {5, 2, 3, 10},          {5, 2, -12, 0},
        {5, 9, 4, 0},         {5, -1, 4, 0},
        {5, 1, INT64_MAX, 10}, {5, 1, INT64_MIN, 0},  {5, 2, INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(file.SeekFromStart(c.start));
        // Seek succeeds even when it had to clamp the position.
        EXPECT_TRUE(file.Seek(c.origin, c.offset));
        EXPECT_EQ(c.position, file.Tell()) << c.origin << " " << c.offset;
    }
    ASSERT_TRUE(file.SeekFromStart(4));
    // Unlike Seek, SeekFromStart refuses a position outside the block and leaves the old one in
    // place. Position 10, just past the last byte, is still allowed.
    EXPECT_FALSE(file.SeekFromStart(11));
    EXPECT_FALSE(file.SeekFromStart(-1));
    EXPECT_EQ(4, file.Tell());
    EXPECT_TRUE(file.SeekFromStart(10));
    EXPECT_TRUE(file.IsEOF());
}

TEST(KMemoryBlockFile, ReadAndWriteStayInsideTheBlock) {
    char block[8];
    std::memcpy(block, "abcdefgh", 8);
    KMemoryBlockFile file;
    ASSERT_TRUE(file.OpenMemory(block, sizeof block));
    char buffer[16] = {};
    EXPECT_EQ(3, file.Read(buffer, 3));
    EXPECT_STREQ("abc", buffer);
    EXPECT_EQ(0, file.Read(nullptr, 3));
    EXPECT_EQ(0, file.Read(buffer, -1));
    // Three bytes were taken before, so only five of the sixteen requested are left.
    EXPECT_EQ(5, file.Read(buffer, 16));
    EXPECT_TRUE(file.IsEOF());

    ASSERT_TRUE(file.Seek(2, -2));
    // The position is 8 - 2 = 6, which leaves room for two characters, so the Z is dropped.
    EXPECT_EQ(2, file.Write("XYZ", 3));  // never grows
    EXPECT_EQ(0, std::memcmp("abcdefXY", block, 8));
    EXPECT_EQ(0, file.Write("Q", 1));

    // Formatted text goes through Write, with a '.' whatever the locale.
    testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    ASSERT_TRUE(file.SeekFromStart(1));
    // The full text "2.50|12345" has 10 characters, but from position 1 only 7 fit. The result
    // counts the characters stored, and cutting the text is not an error.
    EXPECT_EQ(7, file.Printf("%.2f|%d", 2.5, 12345));
    EXPECT_EQ(0, std::memcmp("a2.50|12", block, 8));
    EXPECT_FALSE(file.IsError());
}

TEST(KMemoryBlockFile, LinesEndAsFgetsEnds) {
    char block[] = "one\ntwo longer\nend";
    KMemoryBlockFile file;
    ASSERT_TRUE(file.OpenMemory(block, sizeof block - 1));  // without the terminating zero
    char line[8];
    ASSERT_EQ(line, file.ReadString(line, sizeof line));
    EXPECT_STREQ("one\n", line);
    ASSERT_EQ(line, file.ReadString(line, sizeof line));
    // The 8-byte buffer takes seven characters and the terminating zero; the rest of the line
    // comes with the next call.
    EXPECT_STREQ("two lon", line);  // size - 1 characters
    ASSERT_EQ(line, file.ReadString(line, sizeof line));
    EXPECT_STREQ("ger\n", line);
    EXPECT_FALSE(file.IsEOF());
    ASSERT_EQ(line, file.ReadString(line, sizeof line));
    EXPECT_STREQ("end", line);
    EXPECT_TRUE(file.IsEOF());
    // At the end: null, so a loop over the lines stops.
    EXPECT_EQ(nullptr, file.ReadString(line, sizeof line));
    EXPECT_STREQ("", line);
    // With size 0 there is no room even for the terminating zero, so the result is null; size 1
    // has room for just that and gives an empty string.
    EXPECT_EQ(nullptr, file.ReadString(line, 0));
    ASSERT_TRUE(file.SeekFromStart(0));
    ASSERT_EQ(line, file.ReadString(line, 1));
    EXPECT_STREQ("", line);

    int lines = 0;
    file.SeekFromStart(0);
    while (file.ReadString(line, sizeof line)) {
        ++lines;
    }
    // Three lines give four pieces because the second does not fit the buffer.
    EXPECT_EQ(4, lines);
}

TEST(KMemoryBlockFile, WithoutABlock) {
    KMemoryBlockFile file;
    char buffer[4] = "abc";
    int32_t value = 3;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(0, file.Tell());
    EXPECT_EQ(0, file.Read(buffer, 4));
    EXPECT_EQ(0, file.Write(buffer, 4));
    EXPECT_EQ(nullptr, file.ReadString(buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);  // terminated even so
    std::memcpy(buffer, "abc", 4);
    EXPECT_EQ(0, file.ReadInt32(&value, true));
    EXPECT_EQ(0, value);
    // With no block there is nothing to clamp to, so even Seek fails.
    EXPECT_FALSE(file.Seek(0, 1));
    EXPECT_FALSE(file.SeekFromStart(0));
    EXPECT_EQ(0, file.Printf("abc"));
    EXPECT_EQ(-1, file.SetSize(0));  // never opened by name

    // A null block or a negative size is refused and leaves the file closed.
    EXPECT_FALSE(file.OpenMemory(nullptr, 4));
    EXPECT_FALSE(file.OpenMemory(buffer, -1));
    EXPECT_FALSE(file.IsOpen());

    // An empty block is open, and at its end.
    ASSERT_TRUE(file.OpenMemory(buffer, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(0, file.Read(buffer, 1));

    // Opens a second block without a Close in between.
    ASSERT_TRUE(file.OpenMemory(buffer, 4));
    ASSERT_TRUE(file.SeekFromStart(2));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.Tell());
    EXPECT_STREQ("abc", buffer);  // the block is the caller's: left as it was
}

// Callers hold the file as a KStdioFile; every operation must reach the block.
TEST(KMemoryBlockFile, WorksThroughTheBaseClass) {
    unsigned char block[6] = {0, 0, 0, 1, 'x', '\n'};
    KMemoryBlockFile memory;
    ASSERT_TRUE(memory.OpenMemory(block, sizeof block));
    KStdioFile& file = memory;
    EXPECT_TRUE(file.IsOpen());
    int32_t value = 0;
    EXPECT_EQ(1, file.ReadInt32(&value, true));
    char line[4];
    EXPECT_STREQ("x\n", file.ReadString(line, sizeof line));
    EXPECT_TRUE(file.IsEOF());
    // The end is 6, so an offset of -6 goes back to the first byte.
    EXPECT_TRUE(file.Seek(2, -6));
    EXPECT_EQ(0, file.Tell());
    EXPECT_EQ(2, file.Printf("%s", "ab"));
    EXPECT_EQ('a', block[0]);
}

}  // namespace
