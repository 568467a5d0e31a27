// KFbxThumbnail: a small square image of a document or take.
#include "scene/KFbxThumbnail.h"

#include <new>

int KFbxThumbnail::ComputeSizeInBytes(int format, int size) {
    if (size != k64x64 && size != k128x128) {
        return 0;
    }
    return size * size * (format == kRGBA ? 4 : 3);
}

bool KFbxThumbnail::Allocate(int format, int size) {
    const int bytes = ComputeSizeInBytes(format, size);
    unsigned char* buffer = nullptr;
    if (bytes > 0) {
        buffer = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]();
        if (!buffer) {
            return false;
        }
    }
    m_buffer.reset(buffer);
    m_format = format;
    m_size = size;
    return true;
}

bool KFbxThumbnail::SetDataFormat(int format) {
    if (format == m_format) {
        return true;
    }
    if (ComputeSizeInBytes(format, m_size) == GetSizeInBytes()) {
        // The same byte count (no buffer, or an unknown format reading as RGB): kept as is.
        m_format = format;
        return true;
    }
    return Allocate(format, m_size);
}

bool KFbxThumbnail::SetSize(int size) {
    m_buffer.reset();
    m_size = kNotSet;
    return Allocate(m_format, size);
}
