// KFbxImage: the pixels of an image read from an extracted media file, and the TIFF reader and writer.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/KString.h"

/// An image record: width x height pixels of `components` bytes each, rows in file order.
class KFbxImage {
public:
    /// Format 0: RGB data; 1: the pixels came from a YCbCr image (they are RGB all the same).
    static constexpr int kFormatRgb = 0;
    static constexpr int kFormatYCbCr = 1;

    KFbxImage() = default;
    KFbxImage(const KFbxImage&) = delete;
    KFbxImage& operator=(const KFbxImage&) = delete;

    /// Stores the sizes and format and drops the pixels; with `allocate`, allocates width x
    /// height x components bytes, left as they come: the reader fills them row by row, so only
    /// the rows read are ever touched. False, the record left invalid and without pixels, when
    /// allocation is asked with invalid values (a size or component count not above 0, a format
    /// other than 0 or 1), when the byte count does not fit, or when memory runs out.
    bool SetFormat(int width, int height, bool allocate, int format, int components);
    void SetDescription(const char* text) { m_description = text; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFormat() const { return m_format; }
    int GetComponents() const { return m_components; }
    /// Null until pixels are allocated.
    unsigned char* GetPixels() const { return m_pixels.get(); }
    /// Width x components.
    size_t GetRowSize() const;
    size_t GetPixelByteCount() const { return GetRowSize() * static_cast<size_t>(m_height > 0 ? m_height : 0); }
    bool IsValid() const { return m_valid; }
    const KString& GetDescription() const { return m_description; }
    /// True when the pixels were read from compressed data: written out again, they are
    /// compressed too. `SetFormat` clears it.
    bool IsFromCompressedData() const { return m_fromCompressedData; }
    void SetFromCompressedData(bool compressed) { m_fromCompressedData = compressed; }

    /// 1 by default; the media reader clears it before reading a TIFF into the record.
    int m_flag = 1;

private:
    int m_width = 0;
    int m_height = 0;
    int m_format = kFormatRgb;
    int m_components = 3;
    std::unique_ptr<unsigned char[]> m_pixels;
    KString m_description;
    bool m_valid = true;
    bool m_fromCompressedData = false;
};

/// Reads the TIFF file `path` into `image`: 8-bit samples in contiguous planes, in strips, RGB
/// (any sample count) or YCbCr (3 samples, horizontal subsampling 1 or 2, vertical 1) converted
/// to RGB, row by row as the data comes. False, `image` without pixels, for a file that does not
/// open, another kind of image, sizes that do not fit, or a row that does not read whole.
///
/// Nothing is allocated for sizes that the file's data cannot fill: uncompressed rows must all
/// be in the strips, and compressed strips may declare at most `kTiffCompressedRatio` times
/// their bytes plus `kTiffCompressedFloor`. Such a file is refused (false) and `oversized`, when
/// given, says why; it is left empty for every other failure. With `deleteAfterReading`, the file
/// is deleted after a successful read.
bool KFbxReadTiffImage(const char* path, KFbxImage& image, bool deleteAfterReading, KString* oversized = nullptr);

/// The bytes of pixels and rows a compressed TIFF may declare per byte of its strips, beyond the
/// floor below. Deflate can fill about 1,000 bytes from one, but an image is held whole in
/// memory, so it may take no more than a fixed multiple of the file it came from.
constexpr uint64_t kTiffCompressedRatio = 32;
/// What any compressed TIFF may declare, whatever its size: a 4,096 x 4,096 image of 4 bytes a
/// pixel.
constexpr uint64_t kTiffCompressedFloor = uint64_t{64} << 20;

/// Writes `image` as an RGB TIFF (strips of about 256 KB, at least one row; deflate compression
/// when asked; an alpha sample marked as associated for 4 components). False when the file
/// cannot be created, the image has no pixels, or a row does not write.
bool KFbxWriteTiffImage(const char* path, const KFbxImage& image, bool deflate);
