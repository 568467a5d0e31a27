// KFbxImage: the image record, TIFF files written with libtiff and read back, and the image handler registry.
#include "reader/KFbxImage.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "reader/KFbxImageHandlerRegistry.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/TestPaths.h"

namespace {

// What a fixture file holds.
struct TiffSpec {
    uint32_t m_width;
    uint32_t m_height;
    uint16_t m_photometric;
    uint16_t m_samples;
    // Bits of one sample, not of a pixel; the 16-bit case below uses it to get an image that is
    // refused.
    uint16_t m_bits;
    uint16_t m_subsampling;  // YCbCr only: horizontal, vertical 1
    // Together with the height this sets the number of strips: 2 rows at 1 row per strip make two
    // strips.
    uint32_t m_rowsPerStrip;
};

// Writes `bytes` (rows of data, as libtiff expects them) as one strip per `rowsPerStrip` rows;
// only the first `strips` strips when that is not negative.
bool WriteTiff(const std::string& path, const TiffSpec& spec, const std::vector<unsigned char>& bytes,
               int strips = -1) {
    // Mode "w" empties a file already there, so tests can write the same path again and again.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return false;
    }
    // The layout tags go in before the first strip, because libtiff settles the strip layout when
    // writing begins.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.m_width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.m_height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.m_samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.m_bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.m_photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.m_rowsPerStrip);
    if (spec.m_photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, spec.m_subsampling, static_cast<uint16_t>(1));
        // Black and white levels for Y, Cb and Cr in turn: Y runs from 16 to 235, the other two
        // from their neutral 128 to 240.
        float reference[6] = {16.0f, 235.0f, 128.0f, 240.0f, 128.0f, 240.0f};
        TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, reference);
    }
    // Bytes of a row times rows of a strip: 24 bytes in 2 rows at 1 row per strip give 12. The
    // height and the rows per strip must not be zero, as the first divides here and an empty strip
    // would never move the loop on.
    const tmsize_t stripBytes = static_cast<tmsize_t>(bytes.size() / spec.m_height * spec.m_rowsPerStrip);
    bool ok = true;
    for (uint32_t strip = 0, offset = 0; offset < bytes.size() && (strips < 0 || strip < static_cast<uint32_t>(strips));
         ++strip) {
        // The last strip takes what is left when the rows do not divide evenly.
        const tmsize_t size = std::min<tmsize_t>(stripBytes, static_cast<tmsize_t>(bytes.size() - offset));
        // After a failure nothing more is written, but the offset still advances, so the loop ends
        // and the result stays false.
        ok = ok && TIFFWriteEncodedStrip(tiff, strip, const_cast<unsigned char*>(bytes.data()) + offset, size) == size;
        offset += static_cast<uint32_t>(size);
    }
    // Closing writes the directory, which declares the full height even when `strips` held back
    // some of the data.
    TIFFClose(tiff);
    return ok;
}

class KFbxImageTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_folder.Path() + "/" + name; }
    testsupport::TempFolder m_folder;
};

TEST_F(KFbxImageTest, RgbPixelsComeInFileRowOrderAcrossStrips) {
    std::vector<unsigned char> bytes(24);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The values run from 0 to 230 in steps of 10: each fits a byte and no two are equal, so a
        // swapped row or channel would show.
        bytes[i] = static_cast<unsigned char>(10 * i);
    }
    // One row per strip splits the 24 bytes into two strips of 12; two rows per strip keep them in
    // one.
    for (uint32_t rowsPerStrip : {1u, 2u}) {
        SCOPED_TRACE(rowsPerStrip);
        const std::string path = Path("rgb.tif");
        ASSERT_TRUE(WriteTiff(path, {4, 2, PHOTOMETRIC_RGB, 3, 8, 1, rowsPerStrip}, bytes));
        KFbxImage image;
        // The last argument asks for the file to be deleted once read; with false it must still be
        // there at the end.
        ASSERT_TRUE(KFbxReadTiffImage(path.c_str(), image, false));
        EXPECT_EQ(4, image.GetWidth());
        EXPECT_EQ(2, image.GetHeight());
        EXPECT_EQ(KFbxImage::kFormatRgb, image.GetFormat());
        EXPECT_EQ(3, image.GetComponents());
        ASSERT_EQ(24u, image.GetPixelByteCount());
        EXPECT_EQ(bytes, std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + 24));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(KFbxImageTest, YCbCrBecomesRgbWithTheBlackLevelsAndTruncates) {
    // Y = 16 + 219, Cb = Cr = 128: 1.164 x 219 = 254.9, kept as 254.
    struct Case {
        uint16_t m_subsampling;
        std::vector<unsigned char> m_units;  // one row of data units for 2 pixels
    };
    // Without subsampling each pixel has its own Y, Cb and Cr, 6 bytes in all. With a horizontal
    // factor of 2 the two Y values come first and share one Cb and Cr, 4 bytes. Both describe the
    // same two white pixels.
    const Case cases[] = {
        {1, {235, 128, 128, 235, 128, 128}},
        {2, {235, 235, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_subsampling);
        const std::string path = Path("ycbcr.tif");
        ASSERT_TRUE(WriteTiff(path, {2, 1, PHOTOMETRIC_YCBCR, 3, 8, c.m_subsampling, 1}, c.m_units));
        KFbxImage image;
        ASSERT_TRUE(KFbxReadTiffImage(path.c_str(), image, false));
        // The format tells what the file held, while the pixels are already RGB, 2 pixels of 3
        // bytes.
        EXPECT_EQ(KFbxImage::kFormatYCbCr, image.GetFormat());
        EXPECT_EQ(std::vector<unsigned char>(6, 254), std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + 6));

        // The record holds RGB: written and read again it keeps its pixels.
        const std::string copy = Path("copy.tif");
        ASSERT_TRUE(KFbxWriteTiffImage(copy.c_str(), image, false));
        KFbxImage again;
        ASSERT_TRUE(KFbxReadTiffImage(copy.c_str(), again, false));
        EXPECT_EQ(KFbxImage::kFormatRgb, again.GetFormat());
        EXPECT_EQ(std::vector<unsigned char>(6, 254), std::vector<unsigned char>(again.GetPixels(), again.GetPixels() + 6));
    }
}

TEST_F(KFbxImageTest, OtherKindsOfImageAreRefusedAndLeftInPlace) {
    const std::string path = Path("other.tif");
    struct Case {
        const char* m_what;
        TiffSpec m_spec;
        size_t m_bytes;
    };
    // The byte counts follow from the layout: 2 x 2 x 1 sample of one byte is 4, and 2 x 2 x 3
    // samples of two bytes is 24.
    const Case cases[] = {
        {"grey", {2, 2, PHOTOMETRIC_MINISBLACK, 1, 8, 1, 2}, 4},
        {"16-bit RGB", {2, 2, PHOTOMETRIC_RGB, 3, 16, 1, 2}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        ASSERT_TRUE(WriteTiff(path, c.m_spec, std::vector<unsigned char>(c.m_bytes, 7)));
        KFbxImage image;
        // Deletion is asked for, yet it applies only to a successful read: a refused image keeps
        // its file.
        EXPECT_FALSE(KFbxReadTiffImage(path.c_str(), image, true));
        EXPECT_EQ(nullptr, image.GetPixels());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    KFbxImage image;
    EXPECT_FALSE(KFbxReadTiffImage(Path("absent.tif").c_str(), image, false));
    // The path still holds the 16-bit image of the last case. libtiff writes the directory after
    // the 8 bytes of header and the 24 of pixels, so a cut at 40 bytes leaves no complete one.
    std::filesystem::resize_file(path, 40);  // the directory is gone
    EXPECT_FALSE(KFbxReadTiffImage(path.c_str(), image, false));

    // Two strips declared, one written: the missing strip fails the read.
    ASSERT_TRUE(WriteTiff(path, {4, 2, PHOTOMETRIC_RGB, 3, 8, 1, 1}, std::vector<unsigned char>(24, 9), 1));
    EXPECT_FALSE(KFbxReadTiffImage(path.c_str(), image, true));
    EXPECT_EQ(nullptr, image.GetPixels());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(KFbxImageTest, WrittenImagesReadBackAndAreDeletedAfterReadingWhenAsked) {
    for (bool deflate : {false, true}) {
        for (int components : {3, 4}) {
            SCOPED_TRACE(std::to_string(deflate) + " " + std::to_string(components));
            KFbxImage image;
            // Asking for pixels, the third argument, allocates 5 x 3 x components bytes: 45 or 60.
            ASSERT_TRUE(image.SetFormat(5, 3, true, KFbxImage::kFormatRgb, components));
            for (size_t i = 0; i < image.GetPixelByteCount(); ++i) {
                // The cast wraps past 255, so byte 37 becomes 259 - 256 = 3. The pattern does not
                // repeat within the 60 bytes at most.
                image.GetPixels()[i] = static_cast<unsigned char>(i * 7);
            }
            const std::string path = Path("written.tif");
            ASSERT_TRUE(KFbxWriteTiffImage(path.c_str(), image, deflate));
            KFbxImage read;
            // The file is gone after this call, so the comparison below rests on pixels the record
            // holds itself.
            ASSERT_TRUE(KFbxReadTiffImage(path.c_str(), read, true));
            EXPECT_FALSE(std::filesystem::exists(path));
            ASSERT_EQ(image.GetPixelByteCount(), read.GetPixelByteCount());
            EXPECT_TRUE(std::equal(image.GetPixels(), image.GetPixels() + image.GetPixelByteCount(), read.GetPixels()));
        }
    }
    // A record without pixels gives the writer nothing to write and is refused.
    KFbxImage empty;
    EXPECT_FALSE(KFbxWriteTiffImage(Path("empty.tif").c_str(), empty, false));
    EXPECT_FALSE(KFbxWriteTiffImage(Path("missing/folder.tif").c_str(), empty, false));
}

// Sizes past what the data can fill are refused before anything is allocated for them, with a
// text that says so; sizes within it are read as ever. Allocated, the first rows would take
// terabytes.
TEST_F(KFbxImageTest, DeclaredSizesTheirDataCannotFillAreRefusedBeforeAllocation) {
    using testsupport::GeneratedTiffOptions;
    constexpr uint32_t kHuge = 1000000;
    // 4,096 x 4,104 pixels of 4 bytes over 4,096 compressed bytes is 32 x 4,096 + 64 MB exactly.
    static_assert(uint64_t{4096} * 4104 * 4 == 32 * 4096 + kTiffCompressedFloor, "the budget's edge");
    // libtiff counts an uncompressed strip that is short of its rows as far as the file goes.
    struct Case {
        const char* m_what;
        GeneratedTiffOptions m_options;
        const char* m_refusal;  // how the text starts; null: not refused for its size
    } const cases[] = {
        {"uncompressed, 16 bytes for terabytes", {kHuge, kHuge, 3, COMPRESSION_NONE, 1, 16},
         "the image declares 1000000 x 1000000 pixels of 3 bytes, more than its "},
        {"uncompressed, one pixel wide and 2^31-1 high", {1, 2147483647, 3, COMPRESSION_NONE, 1, 16},
         "the image declares 1 x 2147483647 pixels of 3 bytes, more than its "},
        {"deflate, 16 bytes for terabytes", {kHuge, kHuge, 3, COMPRESSION_ADOBE_DEFLATE, 1, 16},
         "the image declares 1000000 x 1000000 pixels of 3 bytes, more than its 16 bytes of compressed data can fill"},
        {"uncompressed, in full", {4, 2, 3, COMPRESSION_NONE, 1, 24}, nullptr},
        {"deflate, one row past the budget", {4096, 4105, 4, COMPRESSION_ADOBE_DEFLATE, 1, 4096},
         "the image declares 4096 x 4105 pixels of 4 bytes, more than its 4096 bytes of compressed data can fill"},
        // Allocated, then refused by its first row, which is no deflate stream.
        {"deflate, at the budget", {4096, 4104, 4, COMPRESSION_ADOBE_DEFLATE, 1, 4096}, nullptr},
    };
    const std::string path = Path("declared.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::string bytes = testsupport::GeneratedTiffBytes(c.m_options);
        ASSERT_FALSE(bytes.empty());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(path, std::ios::binary) << bytes;
        KFbxImage image;
        // The old text must not survive: a file that is not refused for its size leaves an empty
        // text, also when its data later proves unreadable.
        KString why("stale");
        const bool read = KFbxReadTiffImage(path.c_str(), image, true, &why);
        const std::string refusal = c.m_refusal ? c.m_refusal : "";
        // A refusal is compared only over the length of the expected start, since the counts that
        // follow may differ. Without one the whole text is compared and must be empty.
        EXPECT_EQ(refusal, std::string(why.Buffer()).substr(0, refusal.empty() ? std::string::npos : refusal.size()));
        // Only the uncompressed image with its full 4 x 2 x 3 = 24 bytes gets here. The case at
        // the budget has no refusal text either, but its read fails, so it goes on to the checks
        // below.
        if (c.m_options.m_compression == COMPRESSION_NONE && !c.m_refusal) {
            ASSERT_TRUE(read);
            EXPECT_EQ(std::vector<unsigned char>(24, 1), std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + 24));
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(nullptr, image.GetPixels());
        // Deletion was asked for here too; neither a refusal by size nor a failed first row may
        // remove the file.
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

// A compressed image is written compressed again, in strips of many rows: a tall image of one
// pixel a row takes a few kilobytes, not a compressed stream and two table entries a row.
TEST_F(KFbxImageTest, AnImageReadFromCompressedDataIsMarkedAndWrittenInStripsOfManyRows) {
    using testsupport::GeneratedTiffOptions;
    // The same small image is written with each compression, so that the mark can differ only
    // through the compression used.
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        const std::string path = Path("source.tif");
        std::ofstream(path, std::ios::binary)
            << testsupport::GeneratedTiffBytes(GeneratedTiffOptions{3, 2, 3, compression, 9, 0});
        KFbxImage image;
        ASSERT_TRUE(KFbxReadTiffImage(path.c_str(), image, false));
        EXPECT_EQ(compression != COMPRESSION_NONE, image.IsFromCompressedData());
        EXPECT_EQ(std::vector<unsigned char>(18, 9), std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + 18));
        // Setting the format again clears the mark, even with the same size and components, so it
        // describes only the image last read.
        image.SetFormat(3, 2, false, KFbxImage::kFormatRgb, 3);
        EXPECT_FALSE(image.IsFromCompressedData());
    }
    KFbxImage tall;
    // 200000 rows of 3 bytes are 600000 bytes of one value, which deflate shrinks to very little.
    ASSERT_TRUE(tall.SetFormat(1, 200000, true, KFbxImage::kFormatRgb, 3));
    std::fill(tall.GetPixels(), tall.GetPixels() + tall.GetPixelByteCount(), 200);
    const std::string path = Path("tall.tif");
    ASSERT_TRUE(KFbxWriteTiffImage(path.c_str(), tall, true));
    // With one row per strip the two tables alone, at four bytes an entry, would take 1.6 million
    // bytes, so this bound holds only with many rows in a strip.
    EXPECT_LT(std::filesystem::file_size(path), 8192u);
    KFbxImage again;
    ASSERT_TRUE(KFbxReadTiffImage(path.c_str(), again, false));
    ASSERT_EQ(tall.GetPixelByteCount(), again.GetPixelByteCount());
    EXPECT_TRUE(std::equal(tall.GetPixels(), tall.GetPixels() + tall.GetPixelByteCount(), again.GetPixels()));
}

TEST(KFbxImageRecordTest, SetFormatRefusesInvalidOrOverflowingSizes) {
    KFbxImage image;
    // The third argument is false, so no pixels are wanted and even zero sizes and format 7 pass.
    EXPECT_TRUE(image.SetFormat(0, 0, false, 7, 0));  // nothing asked, nothing checked
    EXPECT_TRUE(image.IsValid());
    const int big = std::numeric_limits<int>::max();
    // In order: no width, a negative height, an unknown format, no components, and a product near
    // 2^93 that even 64 bits cannot hold.
    const int cases[][4] = {{0, 1, 0, 3}, {1, -1, 0, 3}, {1, 1, 2, 3}, {1, 1, 0, 0}, {big, big, 0, big}};
    for (const auto& c : cases) {
        EXPECT_FALSE(image.SetFormat(c[0], c[1], true, c[2], c[3]));
        // The record was valid before the first of these calls, so a refusal also takes back its
        // earlier state. A good call afterwards makes it valid again.
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(nullptr, image.GetPixels());
    }
    ASSERT_TRUE(image.SetFormat(2, 2, true, KFbxImage::kFormatYCbCr, 3));
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(12u, image.GetPixelByteCount());
}

// Counts the calls that reach the handler, so the test can tell a handler that said no from one
// that was never asked.
int g_calls = 0;
// Counts first, then answers: 0 means done and anything else is a refusal, so only mode 1
// succeeds. The name and the image are not looked at.
int Accept(int mode, const char*, KFbxImage*) { return ++g_calls, mode == 1 ? 0 : 1; }

TEST(KFbxImageHandlerRegistryTest, HandlersAnswerByExtensionIgnoringCase) {
    KFbxImageHandlerRegistry registry(nullptr);
    EXPECT_FALSE(registry.Convert(1, "a.tga", nullptr));
    // An empty extension or a null handler is refused at registration.
    EXPECT_FALSE(registry.RegisterHandler("", &Accept));
    EXPECT_FALSE(registry.RegisterHandler("tga", nullptr));
    ASSERT_TRUE(registry.RegisterHandler("tga", &Accept));
    EXPECT_TRUE(registry.Convert(1, "maps/a.TGA", nullptr));
    EXPECT_FALSE(registry.Convert(2, "a.tga", nullptr));  // the handler says no
    EXPECT_FALSE(registry.Convert(1, "a.png", nullptr));
    // A name without a dot has no extension, even when the whole name equals a registered one.
    EXPECT_FALSE(registry.Convert(1, "tga", nullptr));
    // The two calls are mode 1 on "maps/a.TGA" and mode 2 on "a.tga". The attempt before
    // registration, the png and the bare "tga" never reached the handler.
    EXPECT_EQ(2, g_calls);
}

}  // namespace
