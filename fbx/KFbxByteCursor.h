// The one bounds-checked reader and writer of the binary form's numbers, texts and raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace detail {

/// A position in a span of bytes that it never leaves. Numbers are read little-endian, or
/// big-endian when the cursor is made for a big-endian file (an 8-byte value is then reversed as
/// a whole). A read that would pass the end fails, changes nothing and leaves the position where
/// it was; texts and raw data are handed out as views of the span, never copied.
class KFbxByteCursor {
public:
    KFbxByteCursor(const void* data, size_t size, bool bigEndian)
        : m_data(static_cast<const unsigned char*>(data)), m_size(data != nullptr ? size : 0), m_bigEndian(bigEndian) {}

    size_t GetPosition() const { return m_position; }
    size_t GetRemaining() const { return m_size - m_position; }
    /// False, with the position unchanged, past the end.
    bool Seek(size_t position) {
        if (position > m_size) {
            return false;
        }
        m_position = position;
        return true;
    }
    bool Skip(size_t count) { return count <= GetRemaining() && Seek(m_position + count); }

    bool ReadU8(uint8_t* value) {
        if (GetRemaining() < 1) {
            return false;
        }
        *value = m_data[m_position++];
        return true;
    }
    bool ReadU32(uint32_t* value) { return ReadNumber(value); }

    /// The same decoding for bytes whose presence the caller has already checked, and its
    /// inverse for writing.
    static uint32_t DecodeU32(const void* bytes, bool bigEndian) { return Decode<uint32_t>(bytes, bigEndian); }
    static uint64_t DecodeU64(const void* bytes, bool bigEndian) { return Decode<uint64_t>(bytes, bigEndian); }
    static void EncodeU32(uint32_t value, bool bigEndian, unsigned char* out) { Encode(value, bigEndian, out); }
    static void EncodeU64(uint64_t value, bool bigEndian, unsigned char* out) { Encode(value, bigEndian, out); }

private:
    template <typename T>
    bool ReadNumber(T* value) {
        if (GetRemaining() < sizeof(T)) {
            return false;
        }
        *value = Decode<T>(m_data + m_position, m_bigEndian);
        m_position += sizeof(T);
        return true;
    }
    template <typename T>
    static T Decode(const void* bytes, bool bigEndian) {
        // One load and, for the other byte order, one swap: inlined into a value read, a byte
        // loop was not always merged into a load.
        T value = 0;
        std::memcpy(&value, bytes, sizeof value);
        if (bigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)) {
            value = ByteSwap(value);
        }
        return value;
    }
    static uint32_t ByteSwap(uint32_t value) { return __builtin_bswap32(value); }
    static uint64_t ByteSwap(uint64_t value) { return __builtin_bswap64(value); }
    template <typename T>
    static void Encode(T value, bool bigEndian, unsigned char* out) {
        for (size_t k = 0; k < sizeof(T); ++k) {
            out[bigEndian ? sizeof(T) - 1 - k : k] = static_cast<unsigned char>(value >> (8 * k));
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_bigEndian;
};

}  // namespace detail
