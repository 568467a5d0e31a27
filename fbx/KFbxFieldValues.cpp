// The values of one FBX record: typed binary values read in place, or ASCII text tokens.
#include "fbx/KFbxFieldValues.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KFbxByteCursor.h"
#include "platform/KCFormat.h"

namespace {

// The spellings of infinity and NaN that old Windows C libraries printed: C-locale blanks, a
// sign, digits, ".#", then INF (infinity) or IND, NAN, QNAN, SNAN (NaN), in any letter case,
// the sign kept; what follows (the digits those libraries padded with) is ignored, as strtod
// ignores what follows a number. False, `value` unchanged, for any other text.
bool ParseWindowsSpecial(const char* text, size_t length, double* value) {
    const char* end = text + length;
    const char* p = text;
    while (p != end && platform::IsCSpace(*p)) {
        ++p;
    }
    bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) {
        ++p;
    }
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') {
        ++p;
    }
    if (p == digits || end - p < 2 || p[0] != '.' || p[1] != '#') {
        return false;
    }
    p += 2;
    auto startsWith = [&](const char* word) {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n) {
            return false;
        }
        for (size_t k = 0; k < n; ++k) {
            char c = p[k];
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c != word[k]) {
                return false;
            }
        }
        return true;
    };
    double magnitude = 0.0;
    if (startsWith("INF")) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (startsWith("IND") || startsWith("NAN") || startsWith("QNAN") || startsWith("SNAN")) {
        magnitude = std::numeric_limits<double>::quiet_NaN();
    } else {
        return false;
    }
    *value = std::copysign(magnitude, negative ? -1.0 : 1.0);
    return true;
}

// Exact powers of ten, as many as a short token can need.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The number at the start of a text as strtod reads it under the C locale, where values below the
// normal range, which some exporters write as noise, read as 0. Short tokens (most of what files
// hold: "0", "1.5", "-90") are read digit by digit: eight characters or fewer and no exponent
// make an exact integer and an exact power of ten, whose quotient is the correctly rounded value.
// Other plain decimal numbers go through from_chars; the old Windows spellings of infinity and NaN ("1.#INF", which strtod reads as 1)
// are read apart, and what from_chars does not take (leading blanks, a '+' sign, hexadecimal,
// infinities, a value out of range) goes through strtod on a copy. `*number` is cleared when the
// text begins with no number at all (a word, an empty text), which reads as 0.
double ParseDouble(const char* text, size_t length, bool* number) {
    const char* end = text + length;
    const char* p = text;
    if (p != end && *p == '-') {
        ++p;
    }
    if (length <= 8) {
        const char* q = p;
        uint64_t digits = 0;
        int count = 0;
        int fraction = 0;
        for (; q != end && *q >= '0' && *q <= '9'; ++q, ++count) {
            digits = digits * 10 + static_cast<uint64_t>(*q - '0');
        }
        if (q != end && *q == '.') {
            for (++q; q != end && *q >= '0' && *q <= '9'; ++q, ++fraction) {
                digits = digits * 10 + static_cast<uint64_t>(*q - '0');
            }
        }
        if (count + fraction > 0 && (q == end || !(*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X' || *q == '#'))) {
            const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
            return p != text ? -value : value;
        }
    }
    double value = 0.0;
    const bool decimal = p != end && ((*p >= '0' && *p <= '9') || *p == '.');
    const bool hex = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    bool read = false;
    if (decimal && !hex) {
        const std::from_chars_result result = std::from_chars(text, end, value);
        read = result.ec == std::errc();
        if (read && result.ptr != end && *result.ptr == '#') {
            ParseWindowsSpecial(text, length, &value);
        }
    }
    if (!read) {
        // strtod converts nothing, and gives 0, unless blanks and a sign are followed by a digit,
        // a point or the first letter of "inf" or "nan": names and words need no copy.
        p = text;
        while (p != end && platform::IsCSpace(*p)) {
            ++p;
        }
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end || !((*p >= '0' && *p <= '9') || *p == '.' || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) {
            *number = false;
            return 0.0;
        }
        if (!ParseWindowsSpecial(text, length, &value)) {
            const std::string copy(text, length);
            char* stop = nullptr;
            value = platform::ParseDoubleC(copy.c_str(), &stop);
            if (stop == copy.c_str()) {
                *number = false;
            }
        }
    }
    // A binary exponent below -1021 is a magnitude below 2^-1021.
    return value != 0.0 && std::fabs(value) < 0x1p-1021 ? 0.0 : value;
}

}  // namespace

void detail::KFbxTokenStore::Reserve(size_t count) {
    if (count > m_capacity) {
        // Room grown by one span at a time at least doubles, so that spans are copied few times.
        const size_t doubled = std::max<size_t>({count, size_t{m_capacity} * 2, 64});
        ReserveExactly(count > UINT32_MAX ? count : std::min<size_t>(doubled, UINT32_MAX));
    }
}

void detail::KFbxTokenStore::ReserveExactly(size_t count) {
    if (count <= m_capacity) {
        return;
    }
    if (count > UINT32_MAX) {
        throw std::bad_alloc();
    }
    const size_t capacity = count;
    std::unique_ptr<KFbxTokenSpan[]> spans(new KFbxTokenSpan[capacity]);
    if (m_size != 0) {
        std::memcpy(spans.get(), m_spans.get(), m_size * sizeof(KFbxTokenSpan));
    }
    m_spans = std::move(spans);
    m_capacity = static_cast<uint32_t>(capacity);
}

void detail::KFbxTokenStore::ShrinkToFit() {
    if (m_capacity - m_size <= m_size / 8 + 64) {
        return;  // little to gain for a copy
    }
    KFbxTokenSpan* spans = m_size != 0 ? new (std::nothrow) KFbxTokenSpan[m_size] : nullptr;
    if (spans == nullptr && m_size != 0) {
        return;
    }
    if (m_size != 0) {
        std::memcpy(spans, m_spans.get(), m_size * sizeof(KFbxTokenSpan));
    }
    m_spans.reset(spans);
    m_capacity = m_size;
}

void detail::KFbxTokenStore::GiveBackRoom(bool keepRoom) {
    if (m_capacity > (keepRoom ? kKeptSpans : 0)) {
        m_spans.reset();
        m_capacity = 0;
    }
    if (m_text.capacity() > (keepRoom ? kKeptText : 0)) {
        std::vector<char>().swap(m_text);
    }
}

KFbxFieldValues::~KFbxFieldValues() {
    if (m_ownsList) {
        delete[] m_list;
    }
    if (m_ownsRoom) {
        delete m_room;
    }
}

void KFbxFieldValues::ReleaseRoom() {
    if (m_ownsList) {
        delete[] m_list;
        m_list = nullptr;
        m_ownsList = false;
    }
    // Room of a long record is given back: a reused record that once held a long array would
    // keep it for the rest of the file.
    if (m_hasTokens) {
        DropTokens();
        m_hasTokens = false;
    }
    m_index.reset();
    if (m_ownsRoom) {
        m_room->m_texts.Reset(0);
    }
}

uint32_t KFbxFieldValues::GetWholeValuesEnd() const {
    uint32_t at = 0;
    for (uint32_t k = 0; k < m_count; ++k) {
        at += ValueBytes(at);
    }
    return at;
}

uint32_t KFbxFieldValues::SeekValue(uint32_t i) const {
    uint32_t at = 0;
    if (i == 0) {
        at = 0;  // a record read again from its start
    } else if (i + 1 == m_atIndex && m_readOffset != kNoOffset) {
        at = m_readOffset;  // the value just read, read again
    } else if (m_index != nullptr) {
        at = m_index[i];
    } else if (i > m_atIndex) {
        at = m_atOffset;
        for (uint32_t k = m_atIndex; k < i; ++k) {
            at += ValueBytes(at);
        }
    } else {
        // Before the value known: a long list finds every value's offset once. A short one, or
        // one without room for the index, is walked from its start, which reads the same.
        if (m_count >= kIndexedCount) {
            m_index.reset(new (std::nothrow) uint32_t[m_count]);
        }
        if (m_index != nullptr) {
            uint32_t walked = 0;
            for (uint32_t k = 0; k < m_count; ++k) {
                m_index[k] = walked;
                walked += ValueBytes(walked);
            }
            at = m_index[i];
        } else {
            for (uint32_t k = 0; k < i; ++k) {
                at += ValueBytes(at);
            }
        }
    }
    m_atIndex = i;
    m_atOffset = at;
    m_readOffset = kNoOffset;
    return at;
}

void KFbxFieldValues::DropValues() {
    if (m_ownsList) {
        delete[] m_list;
        m_list = nullptr;
        m_ownsList = false;
    }
    m_index.reset();
    if (m_hasTokens) {
        DropTokens();
    }
}

void KFbxFieldValues::DropTokens() {
    if (!m_binary) {
        m_list = nullptr;
    }
    m_firstToken = 0;
    m_tokenCount = 0;
    // A shared store is emptied by its owner, with every record that uses it.
    if (m_ownsRoom) {
        m_room->m_tokens.Reset();
    }
}

detail::KFbxRecordRoom& KFbxFieldValues::Room() {
    if (m_room == nullptr) {
        m_room = new detail::KFbxRecordRoom;
        m_ownsRoom = true;
    }
    return *m_room;
}

void KFbxFieldValues::AppendToken(detail::KFbxTokenSpan span) {
    detail::KFbxTokenStore& store = Room().m_tokens;
    const uint32_t size = store.Size();
    const bool last = m_tokenCount == 0 || m_firstToken + m_tokenCount == size;
    store.Reserve(size_t{size} + (last ? 0 : m_tokenCount) + 1);
    if (m_tokenCount == 0) {
        m_firstToken = size;
    } else if (!last) {
        // Another record's tokens came after this one's: the run moves to the end, whole.
        for (uint32_t k = 0; k < m_tokenCount; ++k) {
            store.Push(store[m_firstToken + k]);
        }
        m_firstToken = size;
    }
    store.Push(span);
    ++m_tokenCount;
}

void KFbxFieldValues::AddAsciiValue(const char* text) {
    AddAsciiValue(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

void KFbxFieldValues::AddAsciiValue(const char* text, int length) {
    if (IsBinary()) {
        return;
    }
    if (text == nullptr || length < 0) {
        length = 0;
    }
    detail::KFbxTokenStore& store = Room().m_tokens;
    std::vector<char>& pool = store.m_text;
    // Both grow before either changes: a failed allocation leaves the instance as it was.
    const uint32_t size = store.Size();
    const bool last = m_tokenCount == 0 || m_firstToken + m_tokenCount == size;
    size_t bytes = pool.size() + static_cast<size_t>(length) + 1;
    if (m_list != nullptr) {
        for (uint32_t k = 0; k < m_tokenCount; ++k) {
            bytes += size_t{store[m_firstToken + k].m_length} + 1;
        }
    }
    if (bytes > pool.capacity()) {
        pool.reserve(std::max(bytes, pool.capacity() * 2));
    }
    store.Reserve(size_t{size} + (last ? 0 : m_tokenCount) + 1);
    m_hasTokens = true;
    if (m_list != nullptr) {
        // Spans of a text in memory so far: they become copies, so that every span has one base.
        for (uint32_t k = 0; k < m_tokenCount; ++k) {
            detail::KFbxTokenSpan& span = store[m_firstToken + k];
            const uint32_t start = static_cast<uint32_t>(pool.size());
            pool.insert(pool.end(), m_list + span.m_start, m_list + span.m_start + span.m_length);
            pool.push_back('\0');
            span.m_start = start;
        }
        m_list = nullptr;
    }
    const uint32_t start = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), text, text + length);
    pool.push_back('\0');
    AppendToken(detail::KFbxTokenSpan{start, static_cast<uint32_t>(length)});
}

bool KFbxFieldValues::TokenView(int i, const char** text, size_t* length) const {
    if (!TokenBytes(i, text, length)) {
        return false;
    }
    // A zero byte ends a token's text, as it ends the copy's.
    const void* zero = std::memchr(*text, 0, *length);
    if (zero != nullptr) {
        *length = static_cast<size_t>(static_cast<const char*>(zero) - *text);
    }
    return true;
}

bool KFbxFieldValues::TokenBytes(int i, const char** text, size_t* length) const {
    if (IsBinary() || i < 0 || static_cast<uint32_t>(i) >= m_tokenCount) {
        return false;
    }
    const detail::KFbxTokenSpan& span = m_room->m_tokens[m_firstToken + static_cast<uint32_t>(i)];
    *text = (m_list != nullptr ? m_list : m_room->m_tokens.m_text.data()) + span.m_start;
    *length = span.m_length;
    return true;
}

char KFbxFieldValues::GetAsciiC(int i) const {
    const char* text = nullptr;
    size_t length = 0;
    // A one-byte token (a letter of a key list) is its character: no escape is that short.
    if (TokenBytes(i, &text, &length) && length == 1) {
        return text[0];
    }
    if (!TokenView(i, &text, &length) || length == 0) {
        return 0;
    }
    // The first character of the text as GetS gives it: an escape there is what it stands for.
    char decoded = text[0];
    if (decoded == '&') {
        (void)KFbxAsciiTokenizer::MatchEscape(text, length, &decoded);
    }
    return decoded;
}

char* KFbxFieldValues::ResultRoom(size_t size) {
    if (size > m_resultRoom) {
        // The room grows at least twofold, so that a record read over and over stays bounded.
        size_t room = std::max(size, std::max<size_t>(size_t{m_resultRoom} * 2, kFirstResultRoom));
        m_result = Room().m_texts.Take(room);
        // Room past 32 bits is not kept for the next text (which takes room anew).
        m_resultRoom = room <= UINT32_MAX ? static_cast<uint32_t>(room) : 0;
    }
    return m_result;
}

char* KFbxFieldValues::SetResult(const char* first, size_t firstLength, const char* second, size_t secondLength,
                                 const char* third, size_t thirdLength) {
    char* out = ResultRoom(firstLength + secondLength + thirdLength + 1);
    std::memcpy(out, first, firstLength);
    out += firstLength;
    if (secondLength > 0) {
        std::memcpy(out, second, secondLength);
        out += secondLength;
    }
    if (thirdLength > 0) {
        std::memcpy(out, third, thirdLength);
        out += thirdLength;
    }
    *out = '\0';
    return m_result;
}

const char* KFbxFieldValues::GetS(int i, bool swap) {
    (void)swap;  // lengths were checked in the list's own byte order when it was indexed
    if (!IsBinary()) {
        const char* text = nullptr;
        size_t length = 0;
        // A zero byte ends the text, and so it ends what is handed out, a terminated copy of
        // the token's bytes: it needs no search of its own, nor does an escape after it.
        if (!TokenBytes(i, &text, &length)) {
            return "";
        }
        // Texts hold escapes only where they hold an '&': one search passes over all others.
        const void* ampersand = std::memchr(text, '&', length);
        if (ampersand == nullptr) {
            if (m_list == nullptr && m_ownsRoom) {
                return text;  // the copies of a store of its own are terminated, and stay
            }
            return SetResult(text, length);
        }
        char* out = ResultRoom(length + 1);
        size_t first = static_cast<size_t>(static_cast<const char*>(ampersand) - text);
        out[KFbxAsciiTokenizer::DecodeEscapes(text, length, out, first)] = '\0';
        return out;
    }
    uint32_t begin = 0;
    uint32_t end = 0;
    if (!ValueSpan(i, &begin, &end) || m_list[begin - 1] != 'S') {
        return "";
    }
    const char* text = m_list + begin + 4;
    uint32_t length = end - begin - 4;
    const void* zero = std::memchr(text, 0, length);
    if (zero == nullptr) {
        char* out = ResultRoom(size_t{length} + 1);
        if (!detail::CopyShortText(text, length, static_cast<size_t>(m_list + m_readable - text), out)) {
            std::memcpy(out, text, length);
            out[length] = '\0';
        }
        return out;
    }
    uint32_t nameLength = static_cast<uint32_t>(static_cast<const char*>(zero) - text);
    if (nameLength + 1 < length && text[nameLength + 1] == '\x01') {
        // Object references are stored name first: name, 00, 01, kind.
        const char* kind = text + nameLength + 2;
        uint32_t kindRoom = length - nameLength - 2;
        const void* kindZero = std::memchr(kind, 0, kindRoom);
        uint32_t kindLength = kindZero != nullptr
                                  ? static_cast<uint32_t>(static_cast<const char*>(kindZero) - kind)
                                  : kindRoom;
        return SetResult(kind, kindLength, "::", 2, text, nameLength);
    }
    return SetResult(text, nameLength);  // the text up to its first zero byte
}

bool KFbxFieldValues::GetAsciiSInPlace(int i, std::string_view& view) const {
    const char* text = nullptr;
    size_t length = 0;
    if (!TokenBytes(i, &text, &length)) {
        return false;
    }
    // Most tokens hold neither a zero byte (which ends the text) nor an '&' (which may begin an
    // escape): words of eight bytes tell, the last one overlapping those before. A shorter token
    // fills a word with two overlapping halves, or (under four bytes) with its first, middle and
    // last bytes, the rest of the word bytes that are neither.
    constexpr uint64_t kAmpersands = 0x2626262626262626ull;
    auto plainWord = [](uint64_t word) {
        return !detail::HasZeroByte(word) && !detail::HasZeroByte(word ^ kAmpersands);
    };
    bool plain = true;
    if (length >= 8) {
        uint64_t word = 0;
        for (size_t k = 0; plain && k + 8 < length; k += 8) {
            std::memcpy(&word, text + k, sizeof word);
            plain = plainWord(word);
        }
        std::memcpy(&word, text + length - 8, sizeof word);
        plain = plain && plainWord(word);
    } else if (length >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, text, sizeof first);
        std::memcpy(&last, text + length - 4, sizeof last);
        plain = plainWord(first | uint64_t{last} << 32);
    } else if (length > 0) {
        auto byte = [&](size_t k, int shift) { return uint64_t{static_cast<unsigned char>(text[k])} << shift; };
        plain = plainWord(0x0101010101000000ull | byte(0, 0) | byte(length / 2, 8) | byte(length - 1, 16));
    }
    if (plain) {
        view = std::string_view(text, length);
        return true;
    }
    // Else the first of the two decides: an '&' before any zero byte leaves the text to GetS.
    size_t stop = 0;
    while (stop < length && text[stop] != '\0' && text[stop] != '&') {
        ++stop;
    }
    if (stop < length && text[stop] == '&') {
        return false;
    }
    view = std::string_view(text, stop);
    return true;
}

int KFbxFieldValues::GetAsciiI(int i, bool* number) const {
    const char* text = nullptr;
    size_t length = 0;
    if (!TokenBytes(i, &text, &length)) {
        return 0;
    }
    int64_t value = platform::ParseInt64C(text, length, number);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

int64_t KFbxFieldValues::GetAsciiLL(int i, bool* number) const {
    const char* text = nullptr;
    size_t length = 0;
    return TokenBytes(i, &text, &length) ? platform::ParseInt64C(text, length, number) : 0;
}

double KFbxFieldValues::GetAsciiD(int i, bool* number) const {
    const char* text = nullptr;
    size_t length = 0;
    if (!TokenBytes(i, &text, &length)) {
        return 0.0;
    }
    return ParseDouble(text, length, number);
}

bool KFbxFieldValues::GetAsciiToken(int i, const char** text, size_t* length) const {
    return !m_binary && TokenBytes(i, text, length);
}

namespace {

// What an array read of a binary list goes through: the list's bytes, its whole values, the value
// to read next and where it lies, and the last one read.
struct ListWalk {
    const char* m_list;
    uint32_t m_count;
    uint32_t m_index;
    uint32_t m_at;
    uint32_t m_lastAt;
};

// `groups` groups of kWidth values into kStride slots each (kWidth 0: `width` and `stride` as
// given), each value as GetD reads it (0 past the count), the padding slots 0; `bytesOf` gives
// the size of a value of another code.
template <bool kSwap, int kWidth, int kStride, typename BytesOf>
void DoubleGroups(ListWalk& walk, int groups, int width, int stride, double* out, BytesOf bytesOf) {
    const int w = kWidth != 0 ? kWidth : width;
    const int s = kWidth != 0 ? kStride : stride;
    const char* list = walk.m_list;
    const uint32_t count = walk.m_count;
    uint32_t index = walk.m_index;
    uint32_t at = walk.m_at;
    uint32_t lastAt = walk.m_lastAt;
    for (int g = 0; g < groups; ++g, out += s) {
        for (int k = 0; k < w; ++k, ++index) {
            double value = 0.0;
            if (index < count) {
                const char* data = list + at;
                lastAt = at;
                if (data[0] == 'D') {
                    const uint64_t bits = detail::KFbxByteCursor::DecodeU64(data + 1, kSwap);
                    std::memcpy(&value, &bits, sizeof value);
                    at += 9;
                } else if (data[0] == 'F') {
                    const uint32_t bits = detail::KFbxByteCursor::DecodeU32(data + 1, kSwap);
                    float single = 0.0f;
                    std::memcpy(&single, &bits, sizeof single);
                    value = static_cast<double>(single);
                    at += 5;
                } else {
                    at += bytesOf(at);
                }
            }
            out[k] = value;
        }
        for (int k = w; k < s; ++k) {
            out[k] = 0.0;
        }
    }
    walk.m_index = index;
    walk.m_at = at;
    walk.m_lastAt = lastAt;
}

template <bool kSwap, typename BytesOf>
void DoubleGroupsOf(ListWalk& walk, int groups, int width, int stride, double* out, BytesOf bytesOf) {
    // The shapes geometry arrays come in get loops of their own.
    if (width == 3 && stride == 4) {
        DoubleGroups<kSwap, 3, 4>(walk, groups, width, stride, out, bytesOf);
    } else if (width == stride && width > 0 && groups <= INT_MAX / width) {
        DoubleGroups<kSwap, 1, 1>(walk, groups * width, 1, 1, out, bytesOf);
    } else {
        DoubleGroups<kSwap, 0, 0>(walk, groups, width, stride, out, bytesOf);
    }
}

}  // namespace

void KFbxFieldValues::GetDoubles(int first, int groups, int width, int stride, bool swap, double* out) const {
    ListWalk walk{m_list, m_count, static_cast<uint32_t>(first), 0, kNoOffset};
    walk.m_at = walk.m_index < m_count ? ValueAt(walk.m_index) : 0;
    auto bytesOf = [this](uint32_t at) { return ValueBytes(at); };
    if (swap) {
        DoubleGroupsOf<true>(walk, groups, width, stride, out, bytesOf);
    } else {
        DoubleGroupsOf<false>(walk, groups, width, stride, out, bytesOf);
    }
    if (walk.m_lastAt != kNoOffset) {
        MovePast((walk.m_index < m_count ? walk.m_index : m_count) - 1, walk.m_lastAt, walk.m_at);
    }
}

void KFbxFieldValues::GetInts(int first, int count, bool swap, int* out) const {
    const char* list = m_list;
    const uint32_t values = m_count;
    uint32_t i = static_cast<uint32_t>(first);
    uint32_t at = i < values ? ValueAt(i) : 0;
    uint32_t lastAt = kNoOffset;
    for (int k = 0; k < count; ++k, ++i) {
        int value = 0;
        if (i < values) {
            const char* data = list + at;
            lastAt = at;
            if (data[0] == 'I') {
                value = static_cast<int32_t>(detail::KFbxByteCursor::DecodeU32(data + 1, swap));
                at += 5;
            } else {
                at += ValueBytes(at);
            }
        }
        out[k] = value;
    }
    if (lastAt != kNoOffset) {
        MovePast((i < values ? i : values) - 1, lastAt, at);
    }
}

const char* KFbxFieldValues::GetR(int i, bool swap, int* length) const {
    (void)swap;  // lengths were checked in the list's own byte order when it was indexed
    if (length != nullptr) {
        *length = 0;
    }
    uint32_t begin = 0;
    uint32_t end = 0;
    if (!ValueSpan(i, &begin, &end) || m_list[begin - 1] != 'R') {
        return nullptr;
    }
    uint32_t size = end - begin - 4;
    if (size == 0) {
        return nullptr;
    }
    if (length != nullptr) {
        *length = static_cast<int>(size);
    }
    return m_list + begin + 4;
}

