// Tests of KFbxThumbnail: sizes in bytes, buffers that always match them.
#include "scene/KFbxThumbnail.h"

#include <gtest/gtest.h>

namespace {

TEST(ThumbnailTest, SizesInBytes) {
    struct Row {
        int m_format;
        int m_size;
        int m_bytes;
    };
    // The bytes are size times size times 3 for RGB or 4 for RGBA, so 64 gives 64 * 64 * 3 =
    // 12288. Sizes 32 and 0 are accepted and reported back, but have no bytes and no image.
    const Row rows[] = {{KFbxThumbnail::kRGB, 64, 12288},   {KFbxThumbnail::kRGBA, 64, 16384},
                        {KFbxThumbnail::kRGB, 128, 49152},  {KFbxThumbnail::kRGBA, 128, 65536},
                        {KFbxThumbnail::kRGBA, 32, 0},      {KFbxThumbnail::kRGB, 0, 0}};
    for (const Row& row : rows) {
        KFbxThumbnail thumbnail;
        EXPECT_TRUE(thumbnail.SetDataFormat(row.m_format));
        EXPECT_TRUE(thumbnail.SetSize(row.m_size));
        EXPECT_EQ(thumbnail.GetSize(), row.m_size);
        EXPECT_EQ(thumbnail.GetSizeInBytes(), row.m_bytes);
        EXPECT_EQ(thumbnail.GetThumbnailImage() != nullptr, row.m_bytes > 0);
    }
}

TEST(ThumbnailTest, FormatChangedAfterTheSizeRemakesTheBuffer) {
    KFbxThumbnail thumbnail;
    EXPECT_EQ(thumbnail.GetThumbnailImage(), nullptr);
    ASSERT_TRUE(thumbnail.SetSize(64));
    // No format was set, and 12288 is 64 * 64 * 3, so a new thumbnail starts as RGB.
    EXPECT_EQ(thumbnail.GetSizeInBytes(), 12288);
    unsigned char* pixels = thumbnail.GetThumbnailImage();
    // Marks the last byte of the RGB buffer, so that the zero read there later shows that old
    // pixels are not carried into the new buffer.
    pixels[12287] = 7;
    ASSERT_TRUE(thumbnail.SetDataFormat(KFbxThumbnail::kRGBA));
    EXPECT_EQ(thumbnail.GetSizeInBytes(), 16384);
    // The whole new buffer can be written, and it starts zeroed.
    pixels = thumbnail.GetThumbnailImage();
    EXPECT_EQ(pixels[12287], 0);
    EXPECT_EQ(pixels[16383], 0);
    pixels[16383] = 1;
    // A size without bytes drops the buffer, so the pointer fetched above must not be used after
    // this call.
    ASSERT_TRUE(thumbnail.SetSize(32));
    EXPECT_EQ(thumbnail.GetThumbnailImage(), nullptr);
    EXPECT_EQ(thumbnail.GetSizeInBytes(), 0);
}

}  // namespace
