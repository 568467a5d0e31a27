// KFbxThumbnail: a small square image of a document or take.
#pragma once

#include <memory>

/// A 64 by 64 or 128 by 128 image, RGB (three bytes a pixel) or RGBA (four), rows of pixels.
/// The buffer always holds GetSizeInBytes bytes (none for other sizes): changing the size or
/// the format makes a new, zeroed buffer. Made and deleted by the manager.
class KFbxThumbnail {
public:
    /// Data formats.
    static constexpr int kRGB = 0;
    static constexpr int kRGBA = 1;
    /// Sizes.
    static constexpr int kNotSet = 0;
    static constexpr int k64x64 = 64;
    static constexpr int k128x128 = 128;

    /// Format RGB, size 0, no buffer.
    KFbxThumbnail() = default;
    KFbxThumbnail(const KFbxThumbnail&) = delete;
    KFbxThumbnail& operator=(const KFbxThumbnail&) = delete;

    int GetDataFormat() const { return m_format; }
    /// Stores the format; with a size set, the buffer is made again for it. False, the format
    /// and buffer unchanged, when memory runs out.
    bool SetDataFormat(int format);
    int GetSize() const { return m_size; }
    /// Frees the buffer, stores the size and makes a zeroed buffer of GetSizeInBytes bytes.
    /// False, with size 0 and no buffer, when memory runs out.
    bool SetSize(int size);
    /// 12288 or 16384 bytes for size 64, 49152 or 65536 for 128 (RGB or RGBA); 0 otherwise.
    int GetSizeInBytes() const { return ComputeSizeInBytes(m_format, m_size); }
    static int ComputeSizeInBytes(int format, int size);
    /// The pixels; null when there are none.
    unsigned char* GetThumbnailImage() const { return m_buffer.get(); }

private:
    bool Allocate(int format, int size);

    int m_format = kRGB;
    int m_size = kNotSet;
    std::unique_ptr<unsigned char[]> m_buffer;
};
