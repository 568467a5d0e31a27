// The values of one FBX record: typed binary values indexed in place, or ASCII text tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxSmallVector.h"
#include "fbx/KFbxTextArena.h"

namespace detail {

/// True when one of the eight bytes of `word` is zero.
inline bool HasZeroByte(uint64_t word) { return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0; }

/// Copies a text of under 32 bytes with its terminator into `out` (room for eight bytes and
/// for the text with its terminator) a word at a time, when none of its bytes is zero; false
/// otherwise, and for longer texts, `out` then filled partly. `readable` bytes may be read at
/// `text` (at least `length`): a text under eight bytes is read as a whole word, which needs
/// eight.
inline bool CopyShortText(const char* text, size_t length, size_t readable, char* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word = 0;
    if (length < 8) {
        if (readable < 8) {
            return false;
        }
        std::memcpy(&word, text, sizeof word);
        uint64_t beyond = ~uint64_t{0} << (8 * length);  // the bytes after the text
        if (HasZeroByte(word | beyond)) {
            return false;
        }
        word &= ~beyond;  // the byte after the text becomes its terminator
        std::memcpy(out, &word, sizeof word);
        return true;
    }
    if (length < 32) {
        for (size_t k = 0; k + 8 < length; k += 8) {
            std::memcpy(&word, text + k, sizeof word);
            if (HasZeroByte(word)) {
                return false;
            }
            std::memcpy(out + k, &word, sizeof word);
        }
        // The last eight bytes, overlapping those before.
        std::memcpy(&word, text + length - 8, sizeof word);
        if (HasZeroByte(word)) {
            return false;
        }
        std::memcpy(out + length - 8, &word, sizeof word);
        out[length] = '\0';
        return true;
    }
#else
    (void)text;
    (void)length;
    (void)readable;
    (void)out;
#endif
    return false;
}

/// Per code byte: the data bytes that follow a fixed-size code, kLengthPrefixed for 'S' and 'R'
/// (a 32-bit length, then that many bytes), kUnknownCode for every other byte.
constexpr unsigned char kLengthPrefixed = 0;
constexpr unsigned char kUnknownCode = 0xFF;
struct KFbxValueCodeTable {
    unsigned char m_size[256];
    constexpr KFbxValueCodeTable() : m_size() {
        for (unsigned char& size : m_size) {
            size = kUnknownCode;
        }
        m_size[static_cast<unsigned char>('C')] = 1;
        m_size[static_cast<unsigned char>('I')] = 4;
        m_size[static_cast<unsigned char>('F')] = 4;
        m_size[static_cast<unsigned char>('D')] = 8;
        m_size[static_cast<unsigned char>('L')] = 8;
        m_size[static_cast<unsigned char>('S')] = kLengthPrefixed;
        m_size[static_cast<unsigned char>('R')] = kLengthPrefixed;
    }
};
inline constexpr KFbxValueCodeTable kValueCodes;

/// Writes the offset (after its code byte) of each of up to `count` values of the `size` bytes
/// at `bytes` into `offsets`, stopping at an unknown code or a value cut short; returns how many
/// were indexed, `indexedEnd` receiving where the last of them ends. One loop per byte order,
/// so that the order is not asked at every length.
template <bool kBigEndian>
int IndexValues(const unsigned char* bytes, uint32_t size, int count, uint32_t* offsets, uint32_t* indexedEnd) {
    uint32_t position = 0;
    uint32_t end = 0;
    int indexed = 0;
    for (; indexed < count && position < size; ++indexed) {
        uint32_t data = kValueCodes.m_size[bytes[position++]];
        uint32_t offset = position;
        if (data == kLengthPrefixed) {
            if (size - position < 4) {
                break;
            }
            data = KFbxByteCursor::DecodeU32(bytes + position, kBigEndian);
            position += 4;
        } else if (data == kUnknownCode) {
            break;
        }
        if (data > size - position) {
            break;
        }
        offsets[indexed] = offset;
        position += data;
        end = position;
    }
    *indexedEnd = end;
    return indexed;
}

}  // namespace detail

/// One record (an instance of a field). A binary instance keeps the record's value list (each
/// value a type code byte and its data) and an offset per value; an ASCII instance keeps a copy
/// of each text token. An instance is binary exactly when a value list has been indexed into it
/// (`ParseBinaryValues`), even when that list turned out to hold no value.
///
/// Getters never read outside the value list: an index outside 0 to count - 1, or a value of
/// another type code, gives the neutral result named on each getter.
class KFbxFieldValues {
public:
    KFbxFieldValues();
    /// Frees the token copies, the offsets and the value list when this instance owns it.
    ~KFbxFieldValues();

    KFbxFieldValues(const KFbxFieldValues&) = delete;
    KFbxFieldValues& operator=(const KFbxFieldValues&) = delete;

    /// Back to the state after construction (an owned value list and text room are freed; the
    /// offset and token arrays keep their room), so that a block can reuse its records.
    void Clear() {
        // Inline: a block empties every record it reuses, most of which own nothing.
        if (m_ownsList || m_hasTokens || m_ownResult != nullptr || m_offsets.capacity() > kKeptRoom / sizeof(uint32_t)) {
            ReleaseRoom();
        }
        m_subBlockOffset = 0;
        m_readCursor = 0;
        m_list = nullptr;
        m_listLength = 0;
        m_offsets.clear();
        m_indexedEnd = 0;
        m_ownsList = false;
        m_binary = false;
        m_arena = nullptr;
        m_result = nullptr;
        m_resultRoom = 0;
    }

    /// Number of values (binary: the values indexed; ASCII: the tokens).
    int GetCount() const {
        return static_cast<int>(m_binary ? m_offsets.size() : m_tokens.size());
    }

    /// ASCII instances: appends a copy of the zero-terminated `text` as the next token (a null
    /// text counts as empty). Ignored by binary instances.
    void AddAsciiValue(const char* text);
    /// The same for the `length` bytes at `text` (a zero byte among them ends the token's text).
    void AddAsciiValue(const char* text, int length);
    /// ASCII instances: the next token is the `length` bytes at `offset` of `base` (a file's
    /// text in memory, which the caller keeps alive and unchanged while the instance lives),
    /// read there when asked, never copied. Every token of an instance lies in one text: a token
    /// of another text, or after copied ones, is copied (`AddAsciiValue`).
    void AddAsciiView(const char* base, uint32_t offset, uint32_t length);

    /// Type code of value `i`: 'C', 'I', 'F', 'D', 'L', 'S' or 'R'. 'S' for every ASCII token and
    /// for an index outside 0 to count - 1.
    char GetType(int i) const {
        // Inline: a reader asks for it before every value. An indexed value's code byte sits
        // right before its offset.
        return m_binary && i >= 0 && static_cast<size_t>(i) < m_offsets.size()
                   ? m_list[m_offsets[static_cast<size_t>(i)] - 1]
                   : 'S';
    }

    /// Binary: the byte of a 'C' value, 0 for other codes. ASCII: the token's first character.
    /// 0 outside the range.
    char GetC(int i) const {
        if (m_binary) {
            const char* data = BinaryData(i, 'C');
            return data != nullptr ? data[0] : 0;
        }
        return GetAsciiC(i);
    }

    /// Binary: the text of an 'S' value up to its first zero byte; a text stored as name, 0x00,
    /// 0x01, kind reads as kind, "::", name. ASCII: token `i` (up to a zero byte). The empty
    /// text for other codes, out of range or an empty value; never null. The pointer stays valid
    /// until the next `GetS` on this instance or until the instance is deleted.
    const char* GetS(int i, bool swap);
    /// `GetS` of the usual binary text (under 32 bytes, no zero byte) where it costs no
    /// allocation: copied into the room this instance holds, or takes from its arena's chunk in
    /// use. Null when that does not apply; `GetS` then gives the text (and may allocate).
    const char* GetShortS(int i) {
        uint32_t begin = 0;
        uint32_t end = 0;
        if (!ValueSpan(i, &begin, &end) || m_list[begin - 1] != 'S' || end - begin - 4 >= kShortText) {
            return nullptr;
        }
        size_t length = end - begin - 4;
        // Whole words, as the copy writes them; a record's first text takes no more room than
        // it needs, when the arena has it at hand.
        size_t room = (length + 8) & ~size_t{7};
        if (room > m_resultRoom) {
            char* taken = m_resultRoom == 0 && m_arena != nullptr ? m_arena->TryTake(room) : nullptr;
            if (taken == nullptr) {
                return nullptr;
            }
            m_result = taken;
            m_resultRoom = room;
        }
        const char* text = m_list + begin + 4;
        return detail::CopyShortText(text, length, static_cast<size_t>(m_list + m_listLength - text), m_result)
                   ? m_result
                   : nullptr;
    }

    /// Binary: the 32-bit integer of an 'I' value, 0 for other codes. ASCII: the decimal integer
    /// at the start of token `i`, clamped to the 32-bit range (0 when it is not a number).
    /// 0 outside the range.
    int GetI(int i, bool swap) const {
        if (m_binary) {
            const char* data = BinaryData(i, 'I');
            return data != nullptr ? static_cast<int32_t>(detail::KFbxByteCursor::DecodeU32(data, swap)) : 0;
        }
        return GetAsciiI(i);
    }

    /// Binary: the 64-bit integer of an 'L' value, 0 for other codes. ASCII: the decimal integer
    /// at the start of token `i`, clamped to the 64-bit range; 0 when it is not a number.
    /// 0 outside the range.
    int64_t GetLL(int i, bool swap) const {
        if (m_binary) {
            const char* data = BinaryData(i, 'L');
            return data != nullptr ? static_cast<int64_t>(detail::KFbxByteCursor::DecodeU64(data, swap)) : 0;
        }
        return GetAsciiLL(i);
    }

    /// Binary: a 'D' value, or an 'F' value widened; 0 for other codes. ASCII: the number at the
    /// start of token `i` read under the C locale (plain decimal numbers exactly and in place),
    /// where a non-zero value whose binary exponent is below -1021 reads as 0; the spellings of
    /// old Windows writers read as infinity ("1.#INF") or NaN ("1.#IND", "1.#NAN", "1.#QNAN",
    /// "1.#SNAN"), sign kept. 0 outside the
    /// range or when the token is not a number.
    double GetD(int i, bool swap) const {
        if (m_binary) {
            const char* data = BinaryData(i);
            if (data != nullptr && data[-1] == 'D') {
                return DoubleFromBits(detail::KFbxByteCursor::DecodeU64(data, swap));
            }
            if (data != nullptr && data[-1] == 'F') {
                return static_cast<double>(FloatFromBits(detail::KFbxByteCursor::DecodeU32(data, swap)));
            }
            return 0.0;
        }
        return GetAsciiD(i);
    }

    /// Binary: the bytes of an 'R' value with a non-zero length, `length` receiving that length.
    /// Null (and length 0) for other codes, an empty value, out of range and for ASCII
    /// instances. The bytes stay valid while the value list lives. `length` may be null.
    const char* GetR(int i, bool swap, int* length) const;

    /// Indexes the binary value list of `listLength` bytes at `list` holding `count` values in
    /// the byte order that `swap` gives (set: big-endian). Keeps the list (and frees it with
    /// the instance when `ownsList` is set, as an array of char), also on failure.
    /// Returns false, keeping the values before the fault readable and counted, when `count`
    /// is more than the list could hold, a type code is unknown, or a value runs past the list.
    bool ParseBinaryValues(int count, int listLength, const char* list, bool swap, bool ownsList) {
        // Inline: the record parse calls it for every record.
        if (m_ownsList) {
            delete[] m_list;
        }
        m_binary = true;
        m_list = list;
        m_ownsList = ownsList && list != nullptr;
        m_listLength = list != nullptr && listLength > 0 ? static_cast<uint32_t>(listLength) : 0;
        m_offsets.clear();
        m_indexedEnd = 0;
        if (m_hasTokens) {
            DropTokens();
        }
        if (count <= 0) {
            return count == 0;
        }
        // A count the list could not hold is refused before anything is allocated for it.
        if (static_cast<uint32_t>(count) > m_listLength / KFbxBinaryFormat::kSmallestValueSize) {
            return false;
        }
        // Offsets are written straight into the array; the count stays that of the values
        // indexed so far, also when a value turns out to be cut short.
        m_offsets.resize(static_cast<size_t>(count));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_list);
        int indexed = swap ? detail::IndexValues<true>(bytes, m_listLength, count, m_offsets.data(), &m_indexedEnd)
                           : detail::IndexValues<false>(bytes, m_listLength, count, m_offsets.data(), &m_indexedEnd);
        m_offsets.resize(static_cast<size_t>(indexed));
        return indexed == count;
    }

    /// Texts that `GetS` hands out are put in `arena` (kept alive by the caller while this
    /// instance lives; null: in room of the instance's own).
    void SetTextArena(detail::KFbxTextArena* arena) { m_arena = arena; }

    /// True once a binary value list was indexed into this instance.
    bool IsBinary() const { return m_binary; }

    /// File offset where the record's nested records (binary) or its sub-block text (ASCII)
    /// begin; 0 when the record has none.
    int64_t GetSubBlockOffset() const { return m_subBlockOffset; }
    void SetSubBlockOffset(int64_t offset) { m_subBlockOffset = offset; }

    /// The read interface's cursor: index of the next value to read.
    int GetReadCursor() const { return m_readCursor; }
    void SetReadCursor(int cursor) { m_readCursor = cursor; }
    /// The cursor's index, the cursor moving on by one. It stops at the count: reads past the end
    /// keep giving the empty value and nothing remains.
    int TakeReadIndex() {
        int index = m_readCursor;
        if (index < GetCount()) {
            m_readCursor = index + 1;
        }
        return index;
    }

private:
    // Binary: the data of value `i` (its code byte right before it), or null out of range; with
    // `code` given, also null for a value of another code. Indexing checked that a value's data
    // bytes are all in the list, as many as its code holds.
    const char* BinaryData(int i) const {
        return i >= 0 && static_cast<size_t>(i) < m_offsets.size() ? m_list + m_offsets[static_cast<size_t>(i)]
                                                                    : nullptr;
    }
    const char* BinaryData(int i, char code) const {
        const char* data = BinaryData(i);
        return data != nullptr && data[-1] == code ? data : nullptr;
    }
    static double DoubleFromBits(uint64_t bits) {
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    static float FloatFromBits(uint32_t bits) {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The ASCII sides of the getters above.
    char GetAsciiC(int i) const;
    int GetAsciiI(int i) const;
    int64_t GetAsciiLL(int i) const;
    double GetAsciiD(int i) const;

    // Binary helper: value `i`'s data span (after its code byte).
    bool ValueSpan(int i, uint32_t* begin, uint32_t* end) const {
        if (!m_binary || i < 0 || static_cast<size_t>(i) >= m_offsets.size()) {
            return false;
        }
        size_t index = static_cast<size_t>(i);
        *begin = m_offsets[index];
        // The next value's code byte sits right before its offset.
        *end = index + 1 < m_offsets.size() ? m_offsets[index + 1] - 1 : m_indexedEnd;
        return true;
    }
    // Empties the token members (the instance becomes binary).
    void DropTokens();
    // Frees what Clear must not keep: an owned list, tokens, long arrays, own text room.
    void ReleaseRoom();
    // Bytes of arrays that a cleared record keeps for its next use.
    static constexpr size_t kKeptRoom = 256;
    // ASCII token `i`'s bytes up to its first zero byte; false out of range.
    bool TokenView(int i, const char** text, size_t* length) const;
    // The same with the zero bytes kept: the number readers stop at a zero byte by themselves.
    bool TokenBytes(int i, const char** text, size_t* length) const;

    // What a walk over the values touches comes first, in as few cache lines as it fits.
    // Binary value list and the offset (after the code byte) of each indexed value.
    const char* m_list = nullptr;
    uint32_t m_listLength = 0;
    // End of the last indexed value: value i ends where value i + 1's code byte begins.
    uint32_t m_indexedEnd = 0;
    int m_readCursor = 0;
    bool m_ownsList = false;
    bool m_binary = false;
    // Set once a token was added: the token members below may hold something to empty.
    bool m_hasTokens = false;
    int64_t m_subBlockOffset = 0;
    detail::KFbxSmallVector<uint32_t, 4> m_offsets;

    // Where GetS puts the text it hands out when it is not a pool copy: room taken from the
    // block's text arena (SetTextArena), or else from an allocation of the instance's own.
    char* ResultRoom(size_t size);
    char* SetResult(const char* first, size_t firstLength, const char* second = nullptr, size_t secondLength = 0,
                    const char* third = nullptr, size_t thirdLength = 0);
    // The least room GetS takes for a text; GetShortS copies texts shorter than kShortText.
    static constexpr size_t kFirstResultRoom = 16;
    static constexpr size_t kShortText = 32;
    detail::KFbxTextArena* m_arena = nullptr;
    char* m_result = nullptr;
    size_t m_resultRoom = 0;
    std::unique_ptr<char[]> m_ownResult;

    // ASCII tokens: spans of the file's text in memory (m_tokenBase set), or of zero-terminated
    // copies packed in one pool (m_tokenBase null).
    struct TokenSpan {
        uint32_t m_start;
        uint32_t m_length;
    };
    const char* m_tokenBase = nullptr;
    std::vector<char> m_tokenText;
    // Room in place for a property line's tokens (name, type, flags and up to five numbers).
    static constexpr size_t kInlineTokens = 8;
    detail::KFbxSmallVector<TokenSpan, kInlineTokens> m_tokens;
};
