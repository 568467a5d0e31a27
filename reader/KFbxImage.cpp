// KFbxImage: the pixels of an image read from an extracted media file, and the TIFF reader and writer.
#include "reader/KFbxImage.h"

#include <tiffio.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "foundation/KPath.h"

size_t KFbxImage::GetRowSize() const {
    return m_width > 0 && m_components > 0 ? static_cast<size_t>(m_width) * static_cast<size_t>(m_components) : 0;
}

bool KFbxImage::SetFormat(int width, int height, bool allocate, int format, int components) {
    m_width = width;
    m_height = height;
    m_format = format;
    m_components = components;
    m_pixels.reset();
    m_valid = true;
    m_fromCompressedData = false;
    if (!allocate) {
        return true;
    }
    const bool sane = width > 0 && height > 0 && components > 0 && (format == kFormatRgb || format == kFormatYCbCr);
    const size_t limit = std::numeric_limits<size_t>::max();
    if (!sane || static_cast<size_t>(width) > limit / static_cast<size_t>(components) ||
        GetRowSize() > limit / static_cast<size_t>(height)) {
        m_valid = false;
        return false;
    }
    m_pixels.reset(new (std::nothrow) unsigned char[GetPixelByteCount()]);
    if (!m_pixels) {
        m_valid = false;
        return false;
    }
    return true;
}

namespace {

// Closes a libtiff handle on every path out.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// What a written strip holds, about: big enough that a flat image compresses nearly as well
// as in one stream.
constexpr size_t kWrittenStripBytes = 256 * 1024;

unsigned char ClampToByte(double value) {
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, value)));
}

// One strip of YCbCr data units (h luma bytes, then Cb and Cr) turned into RGB pixels.
void ConvertYCbCrRow(const unsigned char* units, int width, int horizontal, const float* reference,
                     unsigned char* out) {
    const double lumaBlack = reference[0];
    const double cbBlack = reference[2];
    const double crBlack = reference[4];
    for (int x = 0; x < width; x += horizontal, units += horizontal + 2) {
        const double cb = units[horizontal] - cbBlack;
        const double cr = units[horizontal + 1] - crBlack;
        for (int i = 0; i < horizontal && x + i < width; ++i) {
            const double luma = 1.164 * (units[i] - lumaBlack);
            unsigned char* pixel = out + static_cast<size_t>(x + i) * 3;
            pixel[0] = ClampToByte(luma + 1.596 * cr);
            pixel[1] = ClampToByte(luma - 0.813 * cr - 0.391 * cb);
            pixel[2] = ClampToByte(luma + 2.018 * cb);
        }
    }
}

// a x b, or the largest value when that does not fit.
uint64_t SaturatedProduct(uint64_t a, uint64_t b) {
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    return a != 0 && b > largest / a ? largest : a * b;
}

// The bytes the strips of `tiff` hold: each strip's count as far as the file goes, and no more
// than the file in all (strips may name the same bytes).
uint64_t StripBytesHeld(TIFF* tiff) {
    const uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    uint64_t held = 0;
    for (uint32_t strip = 0; strip < strips && held < fileSize; ++strip) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, strip);
        if (offset < fileSize) {
            held += std::min<uint64_t>(TIFFGetStrileByteCount(tiff, strip), fileSize - offset);
        }
    }
    return std::min(held, fileSize);
}

// Empty when the file's strips can fill the rows of `scanline` bytes and the image that it
// declares, else why not.
std::string Oversized(TIFF* tiff, bool compressed, uint32_t width, uint32_t height, int components, uint64_t scanline) {
    const uint64_t held = StripBytesHeld(tiff);
    const uint64_t rows = SaturatedProduct(scanline, height);
    const uint64_t pixels = SaturatedProduct(SaturatedProduct(width, height), static_cast<uint64_t>(components));
    // Uncompressed rows are there in full or not at all; compressed ones have a budget.
    if (compressed ? std::max(rows, pixels) <= SaturatedProduct(held, kTiffCompressedRatio) + kTiffCompressedFloor
                   : rows <= held) {
        return std::string();
    }
    return "the image declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels of " +
           std::to_string(components) + " bytes, more than its " + std::to_string(held) + " bytes of " +
           (compressed ? "compressed " : "") + "data can fill";
}

bool ReadTiff(TIFF* tiff, KFbxImage& image, std::string& oversized) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t horizontal = 1;
    uint16_t vertical = 1;
    float* reference = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const bool ycbcr = photometric == PHOTOMETRIC_YCBCR;
    if (ycbcr) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference);
    }
    if ((photometric != PHOTOMETRIC_RGB && !ycbcr) || bits != 8 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) ||
        samples == 0 || (ycbcr && (samples != 3 || horizontal < 1 || horizontal > 2 || vertical != 1 || !reference)) ||
        width == 0 || height == 0 || width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int components = ycbcr ? 3 : samples;
    // Bytes a row of the file's data holds: the pixels' own for RGB, whole data units (h luma
    // bytes, Cb, Cr) for YCbCr.
    const uint64_t scanline = TIFFScanlineSize64(tiff);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(components);
    const uint64_t units = (static_cast<uint64_t>(width) + horizontal - 1) / horizontal * (horizontal + 2u);
    if (ycbcr ? scanline < units : scanline != rowBytes) {
        return false;
    }
    const bool compressed = compression != COMPRESSION_NONE;
    oversized = Oversized(tiff, compressed, width, height, components, scanline);
    if (!oversized.empty() ||
        !image.SetFormat(static_cast<int>(width), static_cast<int>(height), true,
                         ycbcr ? KFbxImage::kFormatYCbCr : KFbxImage::kFormatRgb, components)) {
        return false;
    }
    image.SetFromCompressedData(compressed);
    // RGB rows are decoded where they go; YCbCr rows through one row of data units.
    std::vector<unsigned char> line;
    try {
        line.resize(ycbcr ? static_cast<size_t>(scanline) : 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t row = 0; row < height; ++row) {
        unsigned char* out = image.GetPixels() + static_cast<size_t>(row) * static_cast<size_t>(rowBytes);
        if (TIFFReadScanline(tiff, ycbcr ? line.data() : out, row, 0) != 1) {
            return false;
        }
        if (ycbcr) {
            ConvertYCbCrRow(line.data(), static_cast<int>(width), horizontal, reference, out);
        }
    }
    return true;
}

}  // namespace

bool KFbxReadTiffImage(const char* path, KFbxImage& image, bool deleteAfterReading, KString* oversized) {
    bool read = false;
    std::string why;
    {
        // "c": a single uncompressed strip is not cut into pieces, whose tables would be sized by
        // the rows the file declares.
        TiffHandle tiff(path ? TIFFOpen(path, "rc") : nullptr);
        read = tiff && ReadTiff(tiff.get(), image, why);
    }
    if (oversized) {
        *oversized = why.c_str();
    }
    if (!read) {
        image.SetFormat(image.GetWidth(), image.GetHeight(), false, image.GetFormat(), image.GetComponents());
        return false;
    }
    if (deleteAfterReading) {
        KRemoveFile(path);
    }
    return true;
}

bool KFbxWriteTiffImage(const char* path, const KFbxImage& image, bool deflate) {
    if (!path || !image.GetPixels() || image.GetComponents() > 0xFFFF) {
        return false;
    }
    TiffHandle tiff(TIFFOpen(path, "w"));
    if (!tiff) {
        return false;
    }
    TIFF* out = tiff.get();
    const int components = image.GetComponents();
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.GetWidth()));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.GetHeight()));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(components));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_COMPRESSION, deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    // The record's pixels are RGB whatever the source was: a YCbCr label would misread them.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Strips of many rows: a row a strip would give each row a compressed stream and table
    // entries of its own, many times what a narrow image holds.
    const size_t rowBytes = image.GetRowSize();
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(std::clamp<size_t>(
                                                kWrittenStripBytes / std::max<size_t>(rowBytes, 1), 1,
                                                static_cast<size_t>(image.GetHeight()))));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (components == 4) {
        uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    for (int row = 0; row < image.GetHeight(); ++row) {
        if (TIFFWriteScanline(out, image.GetPixels() + static_cast<size_t>(row) * rowBytes,
                              static_cast<uint32_t>(row), 0) < 0) {
            TIFFError("WriteFile", "failure in WriteScanline\n");
            return false;
        }
    }
    return TIFFFlush(out) == 1;
}
