// Tests of the byte cursor: both byte orders, views in place, reads refused at the end.
#include "fbx/KFbxByteCursor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using detail::KFbxByteCursor;

// Fourteen bytes shared by both tests: four distinct ones that reveal the byte order, eight for a
// wide value, and two letters that leave a short tail at offset 12.
const unsigned char kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 'a', 'b'};

TEST(KFbxByteCursor, ReadsNumbersInEitherByteOrder) {
    KFbxByteCursor little(kBytes, sizeof kBytes, false);
    uint32_t word = 0;
    ASSERT_TRUE(little.ReadU32(&word));
    EXPECT_EQ(0x04030201u, word);

    KFbxByteCursor big(kBytes, sizeof kBytes, true);
    ASSERT_TRUE(big.ReadU32(&word));
    EXPECT_EQ(0x01020304u, word);
    // Offset 4 holds six zeros, then F0 3F. Swapping each 4-byte half by itself would give
    // 0x0000F03F00000000 instead.
    const uint64_t wide = KFbxByteCursor::DecodeU64(kBytes + 4, true);
    EXPECT_EQ(0x000000000000F03Full, wide) << "an 8-byte value is reversed as a whole";

    unsigned char out[8];
    KFbxByteCursor::EncodeU64(wide, true, out);
    EXPECT_EQ(wide, KFbxByteCursor::DecodeU64(out, true));
    KFbxByteCursor::EncodeU32(0x01020304u, false, out);
    // Little-endian order stores the lowest byte, 0x04, first; the round trip alone would not show
    // which order was written.
    EXPECT_EQ(0x04u, out[0]);
    EXPECT_EQ(0x01020304u, KFbxByteCursor::DecodeU32(out, false));
}

TEST(KFbxByteCursor, ReadsPastTheEndFailAndLeaveThePosition) {
    KFbxByteCursor cursor(kBytes, sizeof kBytes, false);
    // Two of the 14 bytes remain here, so a 4-byte read and a skip of 3 must fail, while a skip of
    // 2 lands exactly on the end.
    ASSERT_TRUE(cursor.Seek(12));
    uint32_t word = 7;
    EXPECT_FALSE(cursor.ReadU32(&word));
    EXPECT_EQ(7u, word);
    EXPECT_EQ(12u, cursor.GetPosition());
    EXPECT_FALSE(cursor.Skip(3));
    ASSERT_TRUE(cursor.Skip(2));
    uint8_t byte = 0;
    EXPECT_FALSE(cursor.ReadU8(&byte));
    EXPECT_FALSE(cursor.Skip(1));
    EXPECT_FALSE(cursor.Seek(sizeof kBytes + 1));
    EXPECT_TRUE(cursor.Seek(0));
    EXPECT_FALSE(cursor.Skip(SIZE_MAX)) << "a huge length never wraps round";

    // A null buffer counts as empty whatever length is passed with it.
    KFbxByteCursor empty(nullptr, 100, false);
    EXPECT_EQ(0u, empty.GetRemaining());
}

}  // namespace
