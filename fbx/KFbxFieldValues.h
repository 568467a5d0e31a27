// The values of one FBX record: typed binary values indexed in place, or ASCII text tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxSmallVector.h"
#include "fbx/KFbxTextArena.h"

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
    void Clear();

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
    bool ParseBinaryValues(int count, int listLength, const char* list, bool swap, bool ownsList);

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
    bool ValueSpan(int i, uint32_t* begin, uint32_t* end) const;
    // ASCII token `i`'s bytes up to its first zero byte; false out of range.
    bool TokenView(int i, const char** text, size_t* length) const;
    // The same with the zero bytes kept: the number readers stop at a zero byte by themselves.
    bool TokenBytes(int i, const char** text, size_t* length) const;

    int64_t m_subBlockOffset = 0;
    int m_readCursor = 0;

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

    // Binary value list and the offset (after the code byte) of each indexed value.
    const char* m_list = nullptr;
    uint32_t m_listLength = 0;
    detail::KFbxSmallVector<uint32_t, 4> m_offsets;
    // End of the last indexed value: value i ends where value i + 1's code byte begins.
    uint32_t m_indexedEnd = 0;
    bool m_ownsList = false;
    bool m_binary = false;

    // Where GetS puts the text it hands out when it is not a pool copy: room taken from the
    // block's text arena (SetTextArena), or else from an allocation of the instance's own.
    char* ResultRoom(size_t size);
    char* SetResult(const char* first, size_t firstLength, const char* second = nullptr, size_t secondLength = 0,
                    const char* third = nullptr, size_t thirdLength = 0);
    detail::KFbxTextArena* m_arena = nullptr;
    char* m_result = nullptr;
    size_t m_resultRoom = 0;
    std::unique_ptr<char[]> m_ownResult;
};
