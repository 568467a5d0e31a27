// KFbxImage: the pixels of an image read from an extracted media file, and the TIFF reader and writer.
#include "reader/KFbxImage.h"

#include <tiffio.h>

#include <algorithm>
#include <limits>
#include <new>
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
    m_pixels.reset(new (std::nothrow) unsigned char[GetPixelByteCount()]());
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

bool ReadTiff(TIFF* tiff, KFbxImage& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t rowsPerStrip = 0;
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
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const bool ycbcr = photometric == PHOTOMETRIC_YCBCR;
    if (ycbcr) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference);
    }
    if ((photometric != PHOTOMETRIC_RGB && !ycbcr) || bits != 8 || planar != PLANARCONFIG_CONTIG ||
        samples == 0 || (ycbcr && (samples != 3 || horizontal < 1 || horizontal > 2 || vertical != 1 || !reference)) ||
        width == 0 || height == 0 || width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int components = ycbcr ? 3 : samples;
    if (!image.SetFormat(static_cast<int>(width), static_cast<int>(height), true,
                         ycbcr ? KFbxImage::kFormatYCbCr : KFbxImage::kFormatRgb, components)) {
        return false;
    }
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const size_t rowBytes = image.GetRowSize();
    // Bytes one row of the file's data needs: whole data units for subsampled YCbCr.
    const size_t needed = ycbcr ? (static_cast<size_t>(width) + horizontal - 1) / horizontal * (horizontal + 2u) : rowBytes;
    if (scanline <= 0 || static_cast<size_t>(scanline) < needed) {
        return false;
    }
    rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), height);
    std::vector<unsigned char> strip;
    try {
        strip.resize(static_cast<size_t>(scanline) * rowsPerStrip);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        const tmsize_t bytes = static_cast<tmsize_t>(rows) * scanline;
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip.data(), bytes) < bytes) {
            return false;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            const unsigned char* in = strip.data() + static_cast<size_t>(r) * static_cast<size_t>(scanline);
            unsigned char* out = image.GetPixels() + static_cast<size_t>(row + r) * rowBytes;
            if (ycbcr) {
                ConvertYCbCrRow(in, static_cast<int>(width), horizontal, reference, out);
            } else {
                std::copy(in, in + rowBytes, out);
            }
        }
    }
    return true;
}

}  // namespace

bool KFbxReadTiffImage(const char* path, KFbxImage& image, bool deleteAfterReading) {
    bool read = false;
    {
        TiffHandle tiff(path ? TIFFOpen(path, "r") : nullptr);
        read = tiff && ReadTiff(tiff.get(), image);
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
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (components == 4) {
        uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const size_t rowBytes = image.GetRowSize();
    for (int row = 0; row < image.GetHeight(); ++row) {
        if (TIFFWriteScanline(out, image.GetPixels() + static_cast<size_t>(row) * rowBytes,
                              static_cast<uint32_t>(row), 0) < 0) {
            TIFFError("WriteFile", "failure in WriteScanline\n");
            return false;
        }
    }
    return TIFFFlush(out) == 1;
}
