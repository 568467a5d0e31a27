// The values of one FBX record: typed binary values read in place, or ASCII text tokens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxTextArena.h"

namespace detail {

/// True when one of the eight bytes of `word` is zero.
inline bool HasZeroByte(uint64_t word) { return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0; }

/// Copies a text of under 32 bytes with its terminator into `out` (room for eight bytes and
/// for the text with its terminator) a word at a time, when none of its bytes is zero; false
/// otherwise, and for longer texts, `out` then filled partly. With `kCopy` false it only checks,
/// writing nothing. `readable` bytes may be read at `text` (at least `length`): a text under
/// eight bytes is read as a whole word, which needs eight.
template <bool kCopy = true>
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
        if constexpr (kCopy) {
            std::memcpy(out, &word, sizeof word);
        }
        return true;
    }
    if (length < 32) {
        for (size_t k = 0; k + 8 < length; k += 8) {
            std::memcpy(&word, text + k, sizeof word);
            if (HasZeroByte(word)) {
                return false;
            }
            if constexpr (kCopy) {
                std::memcpy(out + k, &word, sizeof word);
            }
        }
        // The last eight bytes, overlapping those before.
        std::memcpy(&word, text + length - 8, sizeof word);
        if (HasZeroByte(word)) {
            return false;
        }
        if constexpr (kCopy) {
            std::memcpy(out + length - 8, &word, sizeof word);
            out[length] = '\0';
        }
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

/// Per code byte: the bytes of a value with that code, code byte included, for the fixed-size
/// codes; kLengthPrefixed for 'S' and 'R' (the code, a 32-bit length, then that many bytes);
/// kUnknownCode, more than any list holds, for every other byte.
constexpr uint32_t kLengthPrefixed = 0;
constexpr uint32_t kUnknownCode = UINT32_MAX;
struct KFbxValueCodeTable {
    uint32_t m_bytes[256];
    constexpr KFbxValueCodeTable() : m_bytes() {
        for (uint32_t& bytes : m_bytes) {
            bytes = kUnknownCode;
        }
        m_bytes[static_cast<unsigned char>('C')] = 2;
        m_bytes[static_cast<unsigned char>('I')] = 5;
        m_bytes[static_cast<unsigned char>('F')] = 5;
        m_bytes[static_cast<unsigned char>('D')] = 9;
        m_bytes[static_cast<unsigned char>('L')] = 9;
        m_bytes[static_cast<unsigned char>('S')] = kLengthPrefixed;
        m_bytes[static_cast<unsigned char>('R')] = kLengthPrefixed;
    }
};
inline constexpr KFbxValueCodeTable kValueCodes;

/// How many of the first `count` values of the `size` bytes at `bytes` (at most INT_MAX) are
/// whole, stopping at an unknown code or a value cut short; `end` receives where the whole values
/// end. One loop per byte order, so that the order is not asked at every length; nothing is
/// stored per value. Inlined into each record's read, whatever the optimiser would choose.
template <bool kBigEndian>
__attribute__((always_inline)) inline uint32_t CountWholeValues(const unsigned char* bytes, uint32_t size,
                                                                uint32_t count, uint32_t* end) {
    uint32_t position = 0;
    uint32_t whole = 0;
    for (; whole < count && position < size; ++whole) {
        uint64_t valueBytes = kValueCodes.m_bytes[bytes[position]];
        if (valueBytes == kLengthPrefixed) {
            if (size - position < 5) {
                break;
            }
            valueBytes = 5 + uint64_t{KFbxByteCursor::DecodeU32(bytes + position + 1, kBigEndian)};
        }
        if (valueBytes > size - position) {
            break;  // an unknown code is larger than any list
        }
        position += static_cast<uint32_t>(valueBytes);
    }
    *end = position;
    return whole;
}

template <bool kBigEndian>
uint32_t CountWholeValues(const unsigned char* bytes, uint32_t size, uint32_t count) {
    uint32_t end = 0;
    return CountWholeValues<kBigEndian>(bytes, size, count, &end);
}

/// The double, and the float, whose bits are `bits`.
inline double DoubleFromBits(uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline float FloatFromBits(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// The bytes of the whole value whose code byte is at `value`, code byte included.
inline uint32_t WholeValueBytes(const char* value, bool bigEndian) {
    uint32_t bytes = kValueCodes.m_bytes[static_cast<unsigned char>(value[0])];
    return bytes != kLengthPrefixed ? bytes : 5 + KFbxByteCursor::DecodeU32(value + 1, bigEndian);
}

/// A walk over a binary value list in order, from one of its whole values on, in one byte order
/// (set: big-endian): each read gives what the record's getter of that type gives for the value
/// (`KFbxFieldValues::GetC`, `GetD`, `GetLL`, `GetType`) and moves past it, whatever its type;
/// past the last whole value the type is 'S', the reads give 0 and nothing moves. A reader holds
/// it for one record (a few registers, none of the record's bookkeeping per value): for long
/// lists whose values decide what follows them, such as curve keys (`KFbxFile::FieldReadWalk`).
template <bool kBigEndian>
class KFbxValueWalk {
public:
    /// `left` whole values from the code byte at `offset` of `list`.
    KFbxValueWalk(const char* list, uint32_t offset, uint32_t left) : m_list(list), m_offset(offset), m_left(left) {}

    /// Values not yet read.
    uint32_t Remain() const { return m_left; }
    /// Where the next value's code byte lies (past the last value: the end of the values).
    uint32_t Offset() const { return m_offset; }
    /// Type code of the next value; 'S' past the last.
    char Type() const { return m_left != 0 ? m_list[m_offset] : 'S'; }
    /// The byte of a 'C' value, 0 for other codes.
    char C() {
        const char* data = Take('C', 2);
        return data != nullptr ? data[0] : 0;
    }
    /// A 'D' value, or an 'F' value widened; 0 for other codes.
    double D() {
        if (m_left == 0) {
            return 0.0;
        }
        const char* value = m_list + m_offset;
        if (value[0] == 'D') {
            Past(9);
            return DoubleFromBits(KFbxByteCursor::DecodeU64(value + 1, kBigEndian));
        }
        if (value[0] == 'F') {
            Past(5);
            return static_cast<double>(FloatFromBits(KFbxByteCursor::DecodeU32(value + 1, kBigEndian)));
        }
        Skip();
        return 0.0;
    }
    /// An 'L' value; 0 for other codes.
    int64_t LL() {
        const char* data = Take('L', 9);
        return data != nullptr ? static_cast<int64_t>(KFbxByteCursor::DecodeU64(data, kBigEndian)) : 0;
    }
    /// Moves past the next value, whatever its type.
    void Skip() {
        if (m_left != 0) {
            Past(WholeValueBytes(m_list + m_offset, kBigEndian));
        }
    }

private:
    void Past(uint32_t bytes) {
        m_offset += bytes;
        --m_left;
    }
    // The data of the next value when its code is `code` (`bytes` long, code byte included),
    // moving past it; null past the last value, or (the value stepped over) for another code.
    const char* Take(char code, uint32_t bytes) {
        if (m_left == 0) {
            return nullptr;
        }
        const char* value = m_list + m_offset;
        if (value[0] != code) {
            Skip();
            return nullptr;
        }
        Past(bytes);
        return value + 1;
    }

    const char* m_list;
    uint32_t m_offset;
    uint32_t m_left;
};

/// One ASCII token: `m_length` bytes at `m_start` of the text its record views, or of its
/// store's pool of copies.
struct KFbxTokenSpan {
    uint32_t m_start;
    uint32_t m_length;
};

/// The ASCII tokens of the records of one level in one array, each record holding where its run
/// begins and how long it is, and the texts of copied tokens, each zero-terminated, in one pool:
/// no record carries room for tokens of its own. A run grows at the array's end (a record whose
/// run is not the last moves it there first).
class KFbxTokenStore {
public:
    uint32_t Size() const { return m_size; }
    bool HasRoom() const { return m_size < m_capacity; }
    const KFbxTokenSpan& operator[](uint32_t i) const { return m_spans[i]; }
    KFbxTokenSpan& operator[](uint32_t i) { return m_spans[i]; }
    /// Appends `span`; needs room (HasRoom, or Reserve before).
    void Push(KFbxTokenSpan span) { m_spans[m_size++] = span; }
    /// Appends `span`, growing when full (which may throw std::bad_alloc with nothing changed).
    void Add(KFbxTokenSpan span) {
        if (m_size == m_capacity) {
            Reserve(size_t{m_size} + 1);
        }
        Push(span);
    }
    /// Room for `count` spans in all (at least double the room so far, when it grows);
    /// throws std::bad_alloc with nothing changed.
    void Reserve(size_t count);
    /// Room for `count` spans in all, no more; throws like `Reserve`.
    void ReserveExactly(size_t count);
    /// Gives back the room past the spans held when it is well beyond them (nothing when the
    /// smaller room cannot be had).
    void ShrinkToFit();
    /// Empties the store for another level; room beyond a few thousand spans and 8 KB of texts
    /// is given back (all of it when `keepRoom` is false), so that a long level does not stay
    /// held.
    void Reset(bool keepRoom = true) {
        // Inline: every block parse empties its store, nearly always a small one.
        m_size = 0;
        m_text.clear();
        if (!keepRoom || m_capacity > kKeptSpans || m_text.capacity() > kKeptText) {
            GiveBackRoom(keepRoom);
        }
    }

    /// The copies' texts.
    std::vector<char> m_text;

private:
    static constexpr uint32_t kKeptSpans = 4096;
    static constexpr size_t kKeptText = 8 * 1024;
    void GiveBackRoom(bool keepRoom);
    std::unique_ptr<KFbxTokenSpan[]> m_spans;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

/// What a level's records share: the room of the texts they hand out and their ASCII tokens.
struct KFbxRecordRoom {
    KFbxTextArena m_texts;
    KFbxTokenStore m_tokens;
};

}  // namespace detail

/// One record (an instance of a field). A binary instance keeps the record's value list (each
/// value a type code byte and its data), checked whole when it is taken and decoded when asked:
/// values are read mostly in order, so the instance remembers where the value after the last one
/// read lies and reads it there; an index of every value's offset is built only when a long
/// list is read backwards. An ASCII instance keeps each text token as the file writes it (a view
/// of the file's text or a copy), its escapes decoded when it is read as a text. An instance is
/// binary exactly when a value list has been taken into it (`ParseBinaryValues`), even when that
/// list turned out to hold no value.
///
/// Getters never read outside the value list: an index outside 0 to count - 1, or a value of
/// another type code, gives the neutral result named on each getter.
class KFbxFieldValues {
public:
    KFbxFieldValues() : m_hasTokens(false), m_ownsRoom(false) {}
    /// Frees the token copies, the offsets and the value list when this instance owns it.
    ~KFbxFieldValues();

    KFbxFieldValues(const KFbxFieldValues&) = delete;
    KFbxFieldValues& operator=(const KFbxFieldValues&) = delete;

    /// Back to the state after construction (an owned value list, text room and offset index
    /// are freed; the token arrays keep their room), so that a block can reuse its records.
    void Clear() {
        // Inline: a block empties every record it reuses, most of which own nothing.
        if (m_ownsList || m_hasTokens || m_ownsRoom || m_index != nullptr) {
            ReleaseRoom();
        }
        m_subBlockOffset = 0;
        m_damageOffset = 0;
        m_readCursor = 0;
        m_list = nullptr;
        m_listLength = 0;
        m_readable = 0;
        m_count = 0;
        m_atIndex = 0;
        m_atOffset = 0;
        m_readOffset = kNoOffset;
        m_ownsList = false;
        m_binary = false;
        m_result = nullptr;
        m_resultRoom = 0;
    }

    /// Number of values (binary: the whole values of the list; ASCII: the tokens).
    int GetCount() const {
        return static_cast<int>(m_binary ? m_count : m_tokenCount);
    }

    /// ASCII instances: appends a copy of the zero-terminated `text` as the next token (a null
    /// text counts as empty). Ignored by binary instances.
    void AddAsciiValue(const char* text);
    /// The same for the `length` bytes at `text` (a zero byte among them ends the token's text).
    void AddAsciiValue(const char* text, int length);
    /// ASCII instances without tokens, of a block that fills its token store itself: the
    /// instance's tokens are the `count` spans of its store from `first` on, views of `base` (a
    /// file's text in memory, which the caller keeps alive and unchanged while the instance
    /// lives), read there when asked, never copied. Ignored by binary instances.
    void SetAsciiViews(const char* base, uint32_t first, uint32_t count) {
        if (!m_binary && count != 0) {
            m_list = base;
            m_firstToken = first;
            m_tokenCount = count;
            m_hasTokens = true;
        }
    }

    /// Type code of value `i`: 'C', 'I', 'F', 'D', 'L', 'S' or 'R'. 'S' for every ASCII token and
    /// for an index outside 0 to count - 1.
    char GetType(int i) const {
        // Inline: a reader asks for it before every value. Only a binary instance counts
        // values in m_count.
        return static_cast<uint32_t>(i) < m_count ? m_list[ValueAt(static_cast<uint32_t>(i))] : 'S';
    }

    /// Binary: the byte of a 'C' value, 0 for other codes. ASCII: the first character of the
    /// text `GetS` gives (an escape at the token's start read as what it stands for). 0 outside
    /// the range.
    char GetC(int i) const {
        if (m_binary) {
            const char* data = TakeData(i, 'C', 2);
            return data != nullptr ? data[0] : 0;
        }
        return GetAsciiC(i);
    }

    /// Binary: the text of an 'S' value up to its first zero byte; a text stored as name, 0x00,
    /// 0x01, kind reads as kind, "::", name. ASCII: token `i` (up to a zero byte) with its
    /// escapes decoded ("&quot;", "&lf;", "&cr;": `KFbxAsciiTokenizer::MatchEscape`). The empty
    /// text for other codes, out of range or an empty value; never null. The pointer stays valid
    /// until the next `GetS` on this instance or until the instance is deleted.
    const char* GetS(int i, bool swap);
    /// `GetS` of text `i` where the record holds it as GetS gives it (a binary text with no zero
    /// byte, an ASCII token with no escape up to its first zero byte): its bytes where they lie,
    /// not copied nor terminated, in `view`, which stays valid while the record's bytes do.
    /// False otherwise, `view` left as it is.
    bool GetSInPlace(int i, std::string_view& view) const {
        if (static_cast<uint32_t>(i) < m_count) {
            return BinarySInPlace(static_cast<uint32_t>(i), view);
        }
        return !m_binary && GetAsciiSInPlace(i, view);
    }
    /// `GetSInPlace` of the value at the read cursor, the cursor moving on past it when it
    /// applies; nothing moves otherwise.
    bool TakeSInPlace(std::string_view& view) {
        // Inline: readers take every text of a property entry so. One bound serves the binary
        // lists, whose whole values alone m_count counts (0 for ASCII instances).
        const uint32_t i = static_cast<uint32_t>(m_readCursor);
        if (i < m_count) {
            if (!BinarySInPlace(i, view)) {
                return false;
            }
        } else {
            // Apart, so that the caller's view need not live in memory for the call.
            std::string_view token;
            if (m_binary || !GetAsciiSInPlace(m_readCursor, token)) {
                return false;
            }
            view = token;
        }
        m_readCursor = static_cast<int>(i) + 1;
        return true;
    }
    /// `GetS` of the usual binary text (under 32 bytes, no zero byte) where it costs no
    /// allocation: copied into the room this instance holds, or takes from its arena's chunk in
    /// use. Null when that does not apply; `GetS` then gives the text (and may allocate).
    const char* GetShortS(int i) {
        if (static_cast<uint32_t>(i) >= m_count) {
            return nullptr;
        }
        uint32_t at = ValueAt(static_cast<uint32_t>(i));
        const char* value = m_list + at;
        if (value[0] != 'S') {
            return nullptr;
        }
        uint32_t length = detail::KFbxByteCursor::DecodeU32(value + 1, m_bigEndian);
        if (length >= kShortText) {
            return nullptr;
        }
        // Whole words, as the copy writes them, from the arena when it has them at hand: a
        // record's first text takes no more room than it needs, a longer one after it room for
        // every short text (the room before is left unused, so at most two are taken).
        size_t room = (length + 8) & ~size_t{7};
        if (room > m_resultRoom) {
            size_t wanted = m_resultRoom == 0 ? room : kShortText;
            char* taken = m_room != nullptr ? m_room->m_texts.TryTake(wanted) : nullptr;
            if (taken == nullptr) {
                return nullptr;
            }
            m_result = taken;
            m_resultRoom = static_cast<uint32_t>(wanted);
        }
        const char* text = value + 5;
        if (!detail::CopyShortText(text, length, static_cast<size_t>(m_list + m_readable - text), m_result)) {
            return nullptr;
        }
        MovePast(static_cast<uint32_t>(i), at, at + 5 + length);
        return m_result;
    }

    /// Binary: the 32-bit integer of an 'I' value, 0 for other codes. ASCII: the decimal integer
    /// at the start of token `i`, clamped to the 32-bit range (0 when it is not a number).
    /// 0 outside the range.
    int GetI(int i, bool swap) const {
        if (m_binary) {
            const char* data = TakeData(i, 'I', 5);
            return data != nullptr ? static_cast<int32_t>(detail::KFbxByteCursor::DecodeU32(data, swap)) : 0;
        }
        bool number = true;
        return GetAsciiI(i, &number);
    }

    /// Binary: the 64-bit integer of an 'L' value, 0 for other codes. ASCII: the decimal integer
    /// at the start of token `i`, clamped to the 64-bit range; 0 when it is not a number.
    /// 0 outside the range.
    int64_t GetLL(int i, bool swap) const {
        if (m_binary) {
            const char* data = TakeData(i, 'L', 9);
            return data != nullptr ? static_cast<int64_t>(detail::KFbxByteCursor::DecodeU64(data, swap)) : 0;
        }
        bool number = true;
        return GetAsciiLL(i, &number);
    }

    /// Binary: a 'D' value, or an 'F' value widened; 0 for other codes. ASCII: the number at the
    /// start of token `i` read under the C locale (plain decimal numbers exactly and in place),
    /// where a non-zero value whose binary exponent is below -1021 reads as 0; the spellings of
    /// old Windows writers read as infinity ("1.#INF") or NaN ("1.#IND", "1.#NAN", "1.#QNAN",
    /// "1.#SNAN"), sign kept. 0 outside the
    /// range or when the token is not a number. With `kIntegers`, a binary 'I' or 'L' value
    /// reads as the integer it holds: writers store integer-valued numbers so, limits among
    /// them, which a read of a double alone would take for 0.
    template <bool kIntegers = false>
    double GetD(int i, bool swap) const {
        if (static_cast<uint32_t>(i) < m_count) {
            return BinaryD<kIntegers>(static_cast<uint32_t>(i), swap);
        }
        bool number = true;
        return m_binary ? 0.0 : GetAsciiD(i, &number);
    }
    /// Binary: `GetD` of the value at the read cursor, the cursor moving on past it (a cursor
    /// past the last value stays, the read giving 0). ASCII instances are read by `GetD`.
    template <bool kIntegers = false>
    double TakeD(bool swap) {
        // Inline: readers take every number of a property entry so.
        const uint32_t i = static_cast<uint32_t>(m_readCursor);
        if (i < m_count) {
            m_readCursor = static_cast<int>(i) + 1;
            return BinaryD<kIntegers>(i, swap);
        }
        return GetD<kIntegers>(TakeReadIndex(), swap);
    }

    /// ASCII: `GetI`, `GetLL` and `GetD` of token `i`, `*number` cleared when the token begins
    /// with no number at all (a word, an empty text: the read gives 0) and left as it is
    /// otherwise, out of range included. For readers that tell a word among numbers as damage.
    int GetAsciiI(int i, bool* number) const;
    int64_t GetAsciiLL(int i, bool* number) const;
    double GetAsciiD(int i, bool* number) const;
    /// ASCII: token `i`'s bytes, zero bytes kept, and its length; false out of range and for a
    /// binary instance. The bytes lie in the file's text when the tokens view it.
    bool GetAsciiToken(int i, const char** text, size_t* length) const;

    /// Binary: the bytes of an 'R' value with a non-zero length, `length` receiving that length.
    /// Null (and length 0) for other codes, an empty value, out of range and for ASCII
    /// instances. The bytes stay valid while the value list lives. `length` may be null.
    const char* GetR(int i, bool swap, int* length) const;

    /// Binary: `groups` groups of `width` values from value `first` on, each read as GetD reads
    /// it, value k of group g into out[g * stride + k]; the `stride - width` slots after each
    /// group become 0, and values past the count read as 0. One pass over the list: a reader
    /// of a long array gets it decoded straight where it goes. Needs first >= 0 and
    /// stride >= width.
    void GetDoubles(int first, int groups, int width, int stride, bool swap, double* out) const;
    /// Binary: `count` values from value `first` on, each read as GetI reads it, into out.
    void GetInts(int first, int count, bool swap, int* out) const;

    /// Takes the binary value list of `listLength` bytes at `list` holding `count` values in
    /// the byte order that `swap` gives (set: big-endian), checking that every value is whole.
    /// Keeps the list (and frees it with the instance when `ownsList` is set, as an array of
    /// char), also on failure. Returns false, keeping the values before the fault readable and
    /// counted, when `count` is more than the list could hold, a type code is unknown, or a
    /// value runs past the list. `readableAfter` bytes after the list may be read as well (the
    /// next record's, when the list lies in a file's memory): a short text at the list's end
    /// is then copied as a whole word too. `valuesEnd`, when given, receives where in the list
    /// the whole values end (the list's length when they fill it).
    bool ParseBinaryValues(int count, int listLength, const char* list, bool swap, bool ownsList,
                           uint32_t readableAfter = 0, uint32_t* valuesEnd = nullptr) {
        // Inline: the record parse calls it for every record, nearly always on an emptied one.
        if (m_ownsList || m_hasTokens || m_index != nullptr) {
            DropValues();
        }
        m_binary = true;
        m_bigEndian = swap;
        m_list = list;
        m_ownsList = ownsList && list != nullptr;
        m_listLength = list != nullptr && listLength > 0 ? static_cast<uint32_t>(listLength) : 0;
        m_readable = list != nullptr ? m_listLength + (readableAfter < 8 ? readableAfter : 8) : 0;
        m_count = 0;
        m_atIndex = 0;
        m_atOffset = 0;
        m_readOffset = kNoOffset;
        uint32_t end = 0;
        if (valuesEnd == nullptr) {
            valuesEnd = &end;
        }
        *valuesEnd = 0;
        if (count <= 0) {
            return count == 0;
        }
        // A count the list could not hold is refused before the list is looked at.
        if (static_cast<uint32_t>(count) > m_listLength / KFbxBinaryFormat::kSmallestValueSize) {
            return false;
        }
        // The count is that of the whole values, also when a value turns out to be cut short.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_list);
        uint32_t wanted = static_cast<uint32_t>(count);
        m_count = swap ? detail::CountWholeValues<true>(bytes, m_listLength, wanted, valuesEnd)
                       : detail::CountWholeValues<false>(bytes, m_listLength, wanted, valuesEnd);
        return m_count == wanted;
    }

    /// Texts that `GetS` hands out are put in `room`'s arena and ASCII tokens in its store,
    /// shared by the records of a level (kept alive by the caller while this instance lives, the
    /// store emptied by it only with every record that uses it). Set on an instance without
    /// tokens; an instance given none makes a room of its own when it first needs one.
    void SetRoom(detail::KFbxRecordRoom* room) {
        if (m_ownsRoom) {
            delete m_room;
            m_ownsRoom = false;
        }
        m_room = room;
    }

    /// True once a binary value list was taken into this instance.
    bool IsBinary() const { return m_binary; }

    /// Where the values lie: a binary list's first byte, an ASCII token's first byte in the text
    /// it views; null when there is none, or for ASCII tokens that were copied.
    const char* GetFirstBytes() const {
        if (m_binary) {
            return m_list;
        }
        return m_list != nullptr && m_tokenCount != 0 ? m_list + m_room->m_tokens[m_firstToken].m_start : nullptr;
    }

    /// File offset where the record's nested records (binary) or its sub-block text (ASCII)
    /// begin; 0 when the record has none.
    int64_t GetSubBlockOffset() const { return m_subBlockOffset; }
    void SetSubBlockOffset(int64_t offset) { m_subBlockOffset = offset; }

    /// Binary: the file offset where a damaged record begins, one whose bytes do not hold the
    /// values its header claims (a value count above what its list holds, a value cut short at
    /// the list's end, or a list longer than the record): it keeps the whole values they do
    /// hold. 0 for a record that is whole.
    int64_t GetDamageOffset() const { return m_damageOffset; }
    void SetDamageOffset(int64_t offset) {
        // Records end within 4 GiB (their end offsets are 32-bit); no further is kept.
        m_damageOffset = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(offset, 0), UINT32_MAX));
    }
    /// Binary: the offset in the value list right after its whole values.
    uint32_t GetWholeValuesEnd() const;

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

    /// Binary: a walk over the values from the read cursor on (`detail::KFbxValueWalk`), each
    /// read in the byte order `kBigEndian` gives.
    template <bool kBigEndian>
    detail::KFbxValueWalk<kBigEndian> WalkFromReadCursor() const {
        const uint32_t first = m_readCursor > 0 ? static_cast<uint32_t>(m_readCursor) : 0;
        if (first >= m_count) {
            return detail::KFbxValueWalk<kBigEndian>(m_list, 0, 0);
        }
        return detail::KFbxValueWalk<kBigEndian>(m_list, ValueAt(first), m_count - first);
    }
    /// Binary: the read cursor moves to where `walk`, made by WalkFromReadCursor, stopped.
    template <typename Walk>
    void SetReadCursorAfter(const Walk& walk) {
        const uint32_t next = m_count - walk.Remain();
        if (static_cast<int>(next) > m_readCursor) {
            m_readCursor = static_cast<int>(next);
            m_atIndex = next;
            m_atOffset = walk.Offset();
            m_readOffset = kNoOffset;
        }
    }

private:
    // Binary, `i` below m_count: GetSInPlace of value `i`.
    bool BinarySInPlace(uint32_t i, std::string_view& view) const {
        const uint32_t at = ValueAt(i);
        if (m_list[at] != 'S') {
            return false;
        }
        // Taking the list checked that the text's bytes are all in it.
        const uint32_t length = detail::KFbxByteCursor::DecodeU32(m_list + at + 1, m_bigEndian);
        const char* text = m_list + at + 5;
        // A short text is checked a word at a time, as GetShortS copies it.
        const size_t readable = static_cast<size_t>(m_list + m_readable - text);
        const bool checked = length < kShortText && detail::CopyShortText<false>(text, length, readable, nullptr);
        if (!checked && std::memchr(text, 0, length) != nullptr) {
            return false;
        }
        MovePast(i, at, at + 5 + length);
        view = std::string_view(text, length);
        return true;
    }
    // Binary, `i` below m_count: GetD of value `i`.
    template <bool kIntegers>
    double BinaryD(uint32_t i, bool swap) const {
        const uint32_t at = ValueAt(i);
        const char* value = m_list + at;
        if (value[0] == 'D') {
            MovePast(i, at, at + 9);
            return detail::DoubleFromBits(detail::KFbxByteCursor::DecodeU64(value + 1, swap));
        }
        if (value[0] == 'F') {
            MovePast(i, at, at + 5);
            return static_cast<double>(detail::FloatFromBits(detail::KFbxByteCursor::DecodeU32(value + 1, swap)));
        }
        if constexpr (kIntegers) {
            if (value[0] == 'I') {
                MovePast(i, at, at + 5);
                return static_cast<int32_t>(detail::KFbxByteCursor::DecodeU32(value + 1, swap));
            }
            if (value[0] == 'L') {
                MovePast(i, at, at + 9);
                return static_cast<double>(static_cast<int64_t>(detail::KFbxByteCursor::DecodeU64(value + 1, swap)));
            }
        }
        return 0.0;
    }
    // Binary: the data of value `i` (its code byte right before it) when its code is `code`
    // and it is `bytes` long in all, the value after it becoming the one known; null out of
    // range or for another code. Taking the list checked that a value's data bytes are all in
    // the list, as many as its code holds.
    const char* TakeData(int i, char code, uint32_t bytes) const {
        if (static_cast<uint32_t>(i) >= m_count) {
            return nullptr;
        }
        uint32_t at = ValueAt(static_cast<uint32_t>(i));
        if (m_list[at] != code) {
            return nullptr;
        }
        MovePast(static_cast<uint32_t>(i), at, at + bytes);
        return m_list + at + 1;
    }
    // Binary: the offset of whole value `i`'s code byte (i below m_count). A value read moves
    // the known one on to the value after it, so that reading in order finds each value there;
    // others are sought.
    uint32_t ValueAt(uint32_t i) const { return i == m_atIndex ? m_atOffset : SeekValue(i); }
    // Value `i`, whose code byte is at `at` and the next value's at `next`, was read.
    void MovePast(uint32_t i, uint32_t at, uint32_t next) const {
        m_atIndex = i + 1;
        m_atOffset = next;
        m_readOffset = at;
    }
    // The bytes of the whole value whose code byte is at `offset`, code byte included.
    uint32_t ValueBytes(uint32_t offset) const { return detail::WholeValueBytes(m_list + offset, m_bigEndian); }
    // ValueAt for a value other than the one known.
    uint32_t SeekValue(uint32_t i) const;
    char GetAsciiC(int i) const;
    bool GetAsciiSInPlace(int i, std::string_view& view) const;

    // Binary helper: value `i`'s data span (after its code byte).
    bool ValueSpan(int i, uint32_t* begin, uint32_t* end) const {
        if (static_cast<uint32_t>(i) >= m_count) {
            return false;
        }
        uint32_t at = ValueAt(static_cast<uint32_t>(i));
        *begin = at + 1;
        *end = at + ValueBytes(at);
        MovePast(static_cast<uint32_t>(i), at, *end);
        return true;
    }
    // Empties the token members (the instance becomes binary).
    void DropTokens();
    // The room texts and tokens go to: the shared one, or the instance's own (made on first
    // use, which may throw std::bad_alloc).
    detail::KFbxRecordRoom& Room();
    // Appends `span` to the run, moving the run to the store's end first when it is not there;
    // throws std::bad_alloc with nothing changed.
    void AppendToken(detail::KFbxTokenSpan span);
    // Frees an owned list and the offset index and empties the token members, before a value
    // list is taken.
    void DropValues();
    // Frees what Clear must not keep: an owned list, tokens, long arrays; empties an own room.
    void ReleaseRoom();
    // ASCII token `i`'s bytes up to its first zero byte; false out of range.
    bool TokenView(int i, const char** text, size_t* length) const;
    // The same with the zero bytes kept: the number readers stop at a zero byte by themselves.
    bool TokenBytes(int i, const char** text, size_t* length) const;

    // What a walk over the values touches comes first, in as few cache lines as it fits.
    // Binary value list, the number of its whole values (0 for ASCII instances), and a value
    // whose place is known (the one after the last read, or the last sought): its index and the
    // offset of its code byte (the list's end past the last value). ASCII: m_list is the text the
    // tokens view, null when they are copies in the store (a record is one or the other).
    const char* m_list = nullptr;
    uint32_t m_listLength = 0;
    // Bytes that may be read at m_list: the list's and up to eight after it.
    uint32_t m_readable = 0;
    uint32_t m_count = 0;
    mutable uint32_t m_atIndex = 0;
    mutable uint32_t m_atOffset = 0;
    // The code byte offset of the value before the one known, kNoOffset when not known: a value
    // is often read again right after it was read.
    mutable uint32_t m_readOffset = kNoOffset;
    int m_readCursor = 0;
    bool m_ownsList = false;
    bool m_binary = false;
    // The list's byte order (set: big-endian).
    bool m_bigEndian = false;
    // Set once a token was added: the token members may hold something to empty. (These two
    // share a byte, and the damage offset takes 32 bits: a record is 8 bytes smaller, and a
    // level holds many.)
    bool m_hasTokens : 1;
    // Set when m_room is the instance's own.
    bool m_ownsRoom : 1;
    // The bytes at m_result, the text GetS handed out last.
    uint32_t m_resultRoom = 0;
    // ASCII tokens: a run of m_tokenCount spans from m_firstToken on in the room's token store,
    // of the file's text in memory (m_list set) or of the store's zero-terminated copies.
    uint32_t m_firstToken = 0;
    uint32_t m_tokenCount = 0;
    uint32_t m_damageOffset = 0;
    int64_t m_subBlockOffset = 0;
    // The code byte offset of every value of a long list, built by the first read before the
    // value known (null until then, for shorter lists, which are walked from their start, or
    // when there was no room for it).
    mutable std::unique_ptr<uint32_t[]> m_index;
    static constexpr uint32_t kNoOffset = UINT32_MAX;
    static constexpr uint32_t kIndexedCount = 16;

    // Where GetS puts the text it hands out when it is not a pool copy: room taken from the
    // arena of the block's room (SetRoom), or else of the instance's own.
    char* ResultRoom(size_t size);
    char* SetResult(const char* first, size_t firstLength, const char* second = nullptr, size_t secondLength = 0,
                    const char* third = nullptr, size_t thirdLength = 0);
    // The least room GetS takes for a text; GetShortS copies texts shorter than kShortText.
    static constexpr size_t kFirstResultRoom = 16;
    static constexpr size_t kShortText = 32;
    detail::KFbxRecordRoom* m_room = nullptr;
    char* m_result = nullptr;
};
