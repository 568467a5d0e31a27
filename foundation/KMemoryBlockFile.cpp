// KMemoryBlockFile: reads, writes and seeks within a caller's block; it never owns the block.
#include "foundation/KMemoryBlockFile.h"

#include <cstring>

// Serves file-style reads, writes and seeks from a block that OpenMemory attaches and Close
// forgets. Reading and writing share one position, kept within 0 .. size, and the length
// arithmetic relies on that range. Integer reads pass through HasBytesLeft and take a whole value
// or nothing, whereas Read takes whatever remains. A separate flag remembers reads that ran short,
// and IsEOF combines it with the position.
KMemoryBlockFile::KMemoryBlockFile()
    : m_block(nullptr), m_size(0), m_position(0), m_endReached(false) {}

KMemoryBlockFile::~KMemoryBlockFile() { KMemoryBlockFile::Close(); }

void KMemoryBlockFile::Close() {
    m_block = nullptr;
    m_size = 0;
    m_position = 0;
    m_endReached = false;
}

bool KMemoryBlockFile::OpenMemory(void* block, int64_t size) {
    if (!block || size < 0) {
        return false;
    }
    m_block = static_cast<unsigned char*>(block);
    m_size = size;
    m_position = 0;
    m_endReached = false;
    return true;
}

bool KMemoryBlockFile::HasBytesLeft(int64_t count) {
    // Comparing against the difference avoids an overflowing sum. A failed check leaves the
    // position alone: with 3 bytes left, a 4-byte read gives 0 and Read can still fetch those 3.
    if (m_block && m_size - m_position >= count) {
        return true;
    }
    m_endReached = true;
    return false;
}

int KMemoryBlockFile::Read(void* buffer, int count) {
    if (!m_block || !buffer || count < 1) {
        return 0;
    }
    int64_t left = m_size - m_position;
    int64_t n = count;
    // Taking exactly the bytes left does not set the flag; asking for one more does.
    if (n > left) {
        n = left;
        m_endReached = true;
    }
    std::memcpy(buffer, m_block + m_position, static_cast<size_t>(n));
    m_position += n;
    return static_cast<int>(n);
}

char* KMemoryBlockFile::ReadString(char* buffer, int size) {
    if (!buffer || size < 1) {
        return nullptr;
    }
    if (!m_block || m_position >= m_size) {
        // As fgets at the end: nothing read, null, so a line loop stops.
        buffer[0] = '\0';
        m_endReached = true;
        return nullptr;
    }
    int count = 0;
    // One byte is reserved for the terminator. With size 1 and bytes left, the result is an empty
    // string, not null, and the position does not move.
    while (count < size - 1) {
        if (m_position >= m_size) {
            m_endReached = true;
            break;
        }
        char c = static_cast<char>(m_block[m_position++]);
        buffer[count++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[count] = '\0';
    return buffer;
}

template <typename T>
T KMemoryBlockFile::ReadValue(T* out, bool swap) {
    T value = 0;
    if (HasBytesLeft(static_cast<int64_t>(sizeof value))) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
        for (size_t i = 0; i < sizeof value; ++i) {
            // Bytes 01 02 03 04 read with swap give 0x01020304 on a little-endian machine, and
            // 0x04030201 without. Going byte by byte also puts no alignment demand on the
            // position.
            bytes[swap ? sizeof value - 1 - i : i] = m_block[m_position + static_cast<int64_t>(i)];
        }
        m_position += static_cast<int64_t>(sizeof value);
    }
    if (out) {
        *out = value;
    }
    return value;
}

int32_t KMemoryBlockFile::ReadInt32(int32_t* value, bool swap) { return ReadValue(value, swap); }

uint32_t KMemoryBlockFile::ReadInt32(uint32_t* value, bool swap) { return ReadValue(value, swap); }

int16_t KMemoryBlockFile::ReadInt16(int16_t* value, bool swap) { return ReadValue(value, swap); }

uint16_t KMemoryBlockFile::ReadInt16(uint16_t* value, bool swap) { return ReadValue(value, swap); }

int8_t KMemoryBlockFile::ReadInt8(int8_t* value) { return ReadValue(value, false); }

uint8_t KMemoryBlockFile::ReadInt8(uint8_t* value) { return ReadValue(value, false); }

int KMemoryBlockFile::Write(const void* buffer, int count) {
    if (!m_block || !buffer || count < 1) {
        return 0;
    }
    int64_t room = m_size - m_position;
    int64_t n = count < room ? count : room;
    // memmove, because the source may lie inside the same block. A short write shows only in the
    // returned count; the end flag is not touched.
    std::memmove(m_block + m_position, buffer, static_cast<size_t>(n));
    m_position += n;
    return static_cast<int>(n);
}

bool KMemoryBlockFile::Seek(int origin, int64_t offset) {
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = m_position; break;
        case 2: base = m_size; break;
        default: base = 0; offset = 0; break;
    }
    // 0 <= base <= size, so both differences below are exact: clamping cannot overflow.
    if (offset > m_size - base) {
        m_position = m_size;
    } else if (offset < -base) {
        m_position = 0;
    } else {
        m_position = base + offset;
    }
    m_endReached = false;
    return m_block != nullptr;
}

int64_t KMemoryBlockFile::Tell() const { return m_block ? m_position : 0; }

bool KMemoryBlockFile::SeekFromStart(int64_t offset) {
    // Unlike Seek, an offset out of range is refused rather than clamped, and both the position
    // and the end flag survive.
    if (!m_block || offset < 0 || offset > m_size) {
        return false;
    }
    m_position = offset;
    m_endReached = false;
    return true;
}

bool KMemoryBlockFile::IsOpen() const { return m_block != nullptr; }

bool KMemoryBlockFile::IsError() const { return false; }

void KMemoryBlockFile::ClearError() { m_endReached = false; }

// Standing at the end is enough, even before a read runs short, so ClearError alone does not make
// this false there.
bool KMemoryBlockFile::IsEOF() const { return !m_block || m_position >= m_size || m_endReached; }
