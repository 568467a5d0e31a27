// KString: buffer management, operators, search, substrings and tokens.
#include "foundation/KString.h"

#include "platform/KCFormat.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The two shared zero bytes: where a string's buffer points tells empty from invalid. Neither is
// ever written (empty appends return before touching the buffer).
char gEmptyText[1] = {0};
// An invalid string has length 0 and still points at a terminated text, so comparing, searching
// and copying code can read it as "" without a null check. Only the address tells it from an empty
// string.
char gInvalidText[1] = {0};

// Returned by operator[] out of range; zeroed before each return so writes through it never show.
char gOutOfRangeChar = 0;

bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Bytes outside a to z pass through unchanged, so the bytes of a multi-byte UTF-8 character stay
// intact.
unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The largest length a string can have: length + 1 must still fit the int fields.
constexpr int64_t kMaxLength = INT_MAX - 1;

}  // namespace

// ---- buffer primitives ------------------------------------------------------------------------

void KString::Init() {
    // Overwrites the fields without freeing anything. A heap block must already have been
    // released, handed on or saved by the caller.
    m_buffer = gEmptyText;
    m_length = 0;
    m_allocatedLength = 0;
}

bool KString::IsHeap() const {
    // Only a malloc block passes all three tests. A new kind of buffer would have to be excluded
    // here too, or it would end up in free().
    return m_buffer != gEmptyText && m_buffer != gInvalidText && m_buffer != m_inline;
}

bool KString::IsInInline(const char* p) const {
    // Compared as addresses: the pointer may belong to any object.
    const auto address = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(m_inline);
    return address >= begin && address < begin + kInlineSize;
}

// Hands ownership of the heap block to the caller, who must free it, and leaves this string empty.
// `old` becomes null for inline and shared text, which free() accepts.
void KString::DetachBuffer(char*& old) {
    old = IsHeap() ? m_buffer : nullptr;
    Init();
}

void KString::FreeBuffer() {
    char* old = nullptr;
    DetachBuffer(old);
    std::free(old);
}

// Reads none of this string's own fields, so the move constructor can call it before anything is
// set up; any other caller must free its buffer first. Inline text has to be copied, with its
// terminator, because a pointer to it would lead into the other object. A heap block changes
// owner, and the final Init keeps the source from freeing it as well. An invalid source passes its
// invalid state on and becomes empty.
void KString::TakeBuffer(KString& other) {
    if (other.m_buffer == other.m_inline) {
        std::memcpy(m_inline, other.m_inline, static_cast<size_t>(other.m_length) + 1);
        m_buffer = m_inline;
    } else {
        m_buffer = other.m_buffer;  // a heap block, or one of the shared texts
    }
    m_length = other.m_length;
    m_allocatedLength = other.m_allocatedLength;
    other.Init();
}

void KString::Invalidate() {
    // Freeing first also resets both lengths to 0, which the invalid state relies on.
    FreeBuffer();
    m_buffer = gInvalidText;
}

// Gives the string room for exactly `count` characters plus the terminator. The characters are
// left unset for the caller to fill. Returns 0 on success, or 1 with the string invalid. The
// previous heap block comes back in `old`, so that text being copied out of it stays readable; the
// caller frees it after copying, on failure too.
int KString::AllocBuffer(int count, char*& old) {
    old = nullptr;
    if (count == 0) {
        DetachBuffer(old);
        m_buffer = m_inline;
        m_inline[0] = '\0';
        return 0;
    }
    if (count < 0 || count > kMaxLength) {
        Invalidate();
        return 1;
    }
    // Once detached, the old block belongs to `old` alone. If malloc then fails, Invalidate finds
    // no heap buffer here and the block is not freed twice.
    DetachBuffer(old);
    // Strictly less, because the terminator needs a byte: the longest inline text has kInlineSize
    // - 1 characters.
    if (count < kInlineSize) {
        m_buffer = m_inline;
    } else {
        char* block = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
        if (!block) {
            Invalidate();
            return 1;
        }
        m_buffer = block;
    }
    m_length = count;
    m_allocatedLength = count;
    m_buffer[count] = '\0';
    return 0;
}

// For callers that don't copy from the old text: the previous block is gone when this returns.
int KString::AllocBuffer(int count) {
    char* old = nullptr;
    const int result = AllocBuffer(count, old);
    std::free(old);
    return result;
}

// A source inside the old heap block stays alive because AllocBuffer hands that block back instead
// of freeing it. A source inside the inline buffer would be overwritten when the new buffer is the
// inline buffer again, so such pieces are first set aside on the stack.
int KString::AssignCopy(int count, const char* source) {
    char saved[kInlineSize];
    if (count > 0 && IsInInline(source)) {
        std::memcpy(saved, source, static_cast<size_t>(count));
        source = saved;
    }
    char* old = nullptr;
    const int result = AllocBuffer(count, old);
    if (result == 0 && count > 0) std::memcpy(m_buffer, source, static_cast<size_t>(count));
    std::free(old);
    return result;
}

int KString::ConcatCopy(int firstCount, const char* first, int secondCount, const char* second) {
    // The sum is taken in 64 bits because two valid lengths can overflow an int: 2,000,000,000 +
    // 200,000,000 is above INT_MAX. Past this test the plain int addition below cannot overflow.
    if (firstCount < 0 || secondCount < 0 ||
        static_cast<int64_t>(firstCount) + secondCount > kMaxLength) {
        Invalidate();
        return 1;
    }
    // Either piece may lie in the inline buffer, and both do when a short string is appended to
    // itself. With "abc" += "abc" the 6 characters go back into the same buffer that holds both
    // sources, so each gets its own copy.
    char savedFirst[kInlineSize];
    char savedSecond[kInlineSize];
    if (firstCount > 0 && IsInInline(first)) {
        std::memcpy(savedFirst, first, static_cast<size_t>(firstCount));
        first = savedFirst;
    }
    if (secondCount > 0 && IsInInline(second)) {
        std::memcpy(savedSecond, second, static_cast<size_t>(secondCount));
        second = savedSecond;
    }
    const int total = firstCount + secondCount;
    char* old = nullptr;
    const int result = AllocBuffer(total, old);
    if (result == 0 && total > 0) {
        if (firstCount > 0) std::memcpy(m_buffer, first, static_cast<size_t>(firstCount));
        if (secondCount > 0) {
            std::memcpy(m_buffer + firstCount, second, static_cast<size_t>(secondCount));
        }
    }
    // Freed only now, since `first` or `second` may have pointed into this block.
    std::free(old);
    return result;
}

int KString::ConcatInPlace(int count, const char* text) {
    // An invalid string stays invalid through appends, so a chain of += can be checked once at its
    // end with IsOK. Assigning a valid text or calling Clear makes it usable again.
    if (!IsOK() || count < 0) return 1;
    // Every allocation is exact, so only an empty append fits the current buffer; it changes
    // nothing (and must not write into the shared empty text).
    if (count == 0) return 0;
    // ConcatCopy keeps the old heap block alive while copying and sets inline pieces aside, so
    // the appended text may be this string's own characters.
    return ConcatCopy(m_length, m_buffer, count, text);
}

// Shared by Mid, Left and Right. A start equal to the length is allowed and gives a valid empty
// string. A start beyond it, a negative start or count, or an invalid source makes the target
// invalid. As unsigned, a negative start becomes a huge number, so one comparison catches both
// ends.
int KString::CopySubstring(KString& target, int count, int start) const {
    if (static_cast<unsigned>(start) > static_cast<unsigned>(m_length) || !IsOK() || count < 0) {
        target.Invalidate();
        return 1;
    }
    // Clips the count to what is left: with length 5, start 2 and count 5, the sum 7 exceeds 5 and
    // the count becomes 3. The 64-bit sum keeps a count near INT_MAX from overflowing.
    if (static_cast<int64_t>(start) + count > m_length) count = m_length - start;
    return target.AssignCopy(count, m_buffer + start);
}

bool KString::IsCharInSet(char c, const char* set) {
    return set && c != '\0' && std::strchr(set, c);  // strchr would match the terminator
}

// ---- construction and assignment --------------------------------------------------------------

KString::KString() { Init(); }

KString::KString(const KString& other) {
    // Assignment examines m_buffer to decide whether there is a block to free, so the fields need
    // defined values first. The other constructors that end in an assignment depend on this as
    // well.
    Init();
    *this = other;
}

KString::KString(KString&& other) noexcept { TakeBuffer(other); }

KString::KString(const char* text) {
    Init();
    *this = text;
}

KString::KString(const char* text, int count) {
    Init();
    // A null text is invalid even with a count of 0. Exactly `count` bytes are taken, with no
    // search for a terminator, so zero bytes inside the text are kept.
    if (!text || count < 0) {
        Invalidate();
    } else if (count > 0) {
        (void)AssignCopy(count, text);
    }
}

KString::KString(char c, int count) {
    Init();
    if (count < 0) {
        Invalidate();
    } else if (count > 0 && AllocBuffer(count) == 0) {
        std::memset(m_buffer, c, static_cast<size_t>(count));
    }
}

KString::KString(int value) {
    Init();
    *this = value;
}

KString::KString(float value) {
    Init();
    *this = value;
}

KString::~KString() { FreeBuffer(); }

// Assigning a string to itself needs no test here: AssignCopy keeps a heap source alive and sets
// an inline one aside until the copy is done.
KString& KString::operator=(const KString& other) {
    if (!other.IsOK()) {
        Invalidate();
    } else {
        (void)AssignCopy(other.m_length, other.m_buffer);
    }
    return *this;
}

KString& KString::operator=(KString&& other) noexcept {
    // Without this test a self-move would free the text before taking it over.
    if (this != &other) {
        FreeBuffer();
        TakeBuffer(other);
    }
    return *this;
}

KString& KString::operator=(const char* text) {
    const size_t length = text ? std::strlen(text) : SIZE_MAX;  // a null text invalidates too
    if (length > static_cast<size_t>(kMaxLength)) {
        Invalidate();
    } else {
        (void)AssignCopy(static_cast<int>(length), text);
    }
    return *this;
}

KString& KString::operator=(char c) {
    (void)AssignCopy(1, &c);
    return *this;
}

KString& KString::operator=(int value) {
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    const int length = platform::FormatC(text, sizeof text, "%d", value);
    (void)AssignCopy(length, text);
    return *this;
}

KString& KString::operator=(float value) {
    // "%f" of the largest float needs 46 characters; ask for the length rather than trust that.
    char text[64];
    const int length = platform::FormatC(text, sizeof text, "%f", static_cast<double>(value));
    // A length of 64 or more means the text was cut off, as the terminator needs the last byte; it
    // is then formatted again into a string of exactly that length.
    if (length < static_cast<int>(sizeof text)) {
        (void)AssignCopy(length, text);
    } else {
        KString wide(' ', length);
        if (wide.IsOK()) {
            platform::FormatC(wide.m_buffer, static_cast<size_t>(length) + 1, "%f",
                              static_cast<double>(value));
        }
        *this = wide;
    }
    return *this;
}

// ---- appending --------------------------------------------------------------------------------

KString& KString::operator+=(const char* text) {
    const size_t length = text ? std::strlen(text) : SIZE_MAX;  // a null text invalidates too
    if (length > static_cast<size_t>(kMaxLength)) {
        Invalidate();
    } else {
        (void)ConcatInPlace(static_cast<int>(length), text);
    }
    return *this;
}

KString& KString::operator+=(const KString& other) {
    if (!other.IsOK()) {
        Invalidate();
    } else {
        (void)ConcatInPlace(other.m_length, other.m_buffer);
    }
    return *this;
}

KString& KString::operator+=(char c) {
    (void)ConcatInPlace(1, &c);
    return *this;
}

KString& KString::operator+=(int value) { return *this += KString(value); }

KString& KString::operator+=(float value) { return *this += KString(value); }

// If either side is invalid, so is the result. The overloads below turn their right side into a
// KString first, so adding a null text also gives an invalid string.
KString operator+(const KString& left, const KString& right) {
    KString result(left);
    result += right;
    return result;
}

KString operator+(const KString& left, char c) { return left + KString(c, 1); }

KString operator+(const KString& left, const char* text) { return left + KString(text); }

// ---- access and state -------------------------------------------------------------------------

bool KString::IsOK() const { return m_buffer != gInvalidText; }

char& KString::operator[](int index) {
    // The unsigned comparison rejects negative indexes too. An index equal to the length also
    // counts as out of range, so the terminator cannot be overwritten through the returned
    // reference.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_length)) {
        gOutOfRangeChar = '\0';
        return gOutOfRangeChar;
    }
    return m_buffer[index];
}

char KString::operator[](int index) const {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_length)) return '\0';
    return m_buffer[index];
}

KString& KString::Clear() {
    // Ends in the valid empty state, so this also brings an invalid string back into use.
    FreeBuffer();
    return *this;
}

// ---- comparison -------------------------------------------------------------------------------

int KString::Compare(const char* text) const {
    // Bytes compare as unsigned, so those above 127 sort after ASCII whether or not char is
    // signed. A null text compares as "", and so does an invalid string.
    const auto* a = reinterpret_cast<const unsigned char*>(m_buffer);
    const auto* b = reinterpret_cast<const unsigned char*>(text ? text : gEmptyText);
    for (;; ++a, ++b) {
        // Testing for a difference first also settles unequal lengths: for "ab" against "abc" the
        // terminator meets 'c' and the result is -1. Equal zero bytes then mean both texts ended.
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

int KString::CompareNoCase(const char* text) const {
    // Byte by byte on upper-cased bytes: the same order as comparing two upper-cased copies,
    // without allocating them.
    const auto* a = reinterpret_cast<const unsigned char*>(m_buffer);
    const auto* b = reinterpret_cast<const unsigned char*>(text ? text : gEmptyText);
    for (;; ++a, ++b) {
        const unsigned char ua = UpperAscii(*a);
        const unsigned char ub = UpperAscii(*b);
        // Folding to upper case affects the order as well as equality: '_' (95) sorts after every
        // letter here, while folding to lower case would put it before them.
        if (ua != ub) return ua < ub ? -1 : 1;
        if (ua == 0) return 0;
    }
}

// ---- search -----------------------------------------------------------------------------------

int KString::Find(const char* pattern, int start) const {
    if (!pattern) return 0;
    // A start that is negative or past the end moves to the terminator, where only an empty
    // pattern matches. A negative start therefore does not search from the beginning.
    if (static_cast<unsigned>(start) > static_cast<unsigned>(m_length)) start = m_length;
    const char* found = std::strstr(m_buffer + start, pattern);
    return found ? static_cast<int>(found - m_buffer) : -1;
}

int KString::FindOneOf(const char* set, int start) const {
    if (!set) return -1;
    if (static_cast<unsigned>(start) > static_cast<unsigned>(m_length)) start = m_length;
    const char* found = std::strpbrk(m_buffer + start, set);
    return found ? static_cast<int>(found - m_buffer) : -1;
}

int KString::ReverseFind(char c) const {
    // strrchr counts the terminator as part of the text, so searching for '\0' gives the position
    // of the end instead of -1.
    const char* found = std::strrchr(m_buffer, c);
    return found ? static_cast<int>(found - m_buffer) : -1;
}

bool KString::FindAndReplace(const char* search, const char* replacement, int start) {
    // An invalid string stays invalid: it has nothing to replace in.
    if (!search || !replacement || !IsOK()) return false;
    // Only the first match at or after `start` is replaced. In "abcabc", replacing "bc" by "X"
    // from 2 finds index 4, leaves an empty tail and gives "abcaX". An empty search text matches
    // at `start`, so the replacement is inserted there.
    const int index = Find(search, start);
    if (index < 0) return false;
    const size_t searchLength = std::strlen(search);
    const size_t replacementLength = std::strlen(replacement);
    const int64_t tailStart = static_cast<int64_t>(index) + static_cast<int64_t>(searchLength);
    const int64_t tailLength = m_length - tailStart;
    if (static_cast<int64_t>(index) + static_cast<int64_t>(replacementLength) + tailLength >
        kMaxLength) {
        return false;
    }
    // Built aside and then assigned, so the replacement may be this string's own characters.
    KString result;
    if (result.ConcatCopy(index, m_buffer, static_cast<int>(replacementLength), replacement) != 0 ||
        result.ConcatInPlace(static_cast<int>(tailLength), m_buffer + tailStart) != 0) {
        return false;
    }
    *this = result;
    // The assignment makes a fresh copy and can run out of memory, which leaves this string
    // invalid. The earlier false returns leave it unchanged.
    return IsOK();
}

// ---- substrings and converted copies ----------------------------------------------------------

KString KString::Mid(int start) const {
    KString result;
    (void)CopySubstring(result, m_length, start);
    return result;
}

KString KString::Left(int count) const {
    KString result;
    (void)CopySubstring(result, count, 0);
    return result;
}

KString KString::Right(int count) const {
    KString result;
    // With length 5, a count of 2 starts at 3. A count of 9 starts at 0 and is clipped to 5 by
    // CopySubstring. A negative count also lands on 0, and CopySubstring then makes the result
    // invalid.
    const int start =
        static_cast<unsigned>(count) > static_cast<unsigned>(m_length) ? 0 : m_length - count;
    (void)CopySubstring(result, count, start);
    return result;
}

KString KString::Upper() const {
    KString result(*this);
    // If the copy failed, the length is 0 and the loop writes nothing, so the shared invalid text
    // stays untouched.
    std::transform(result.m_buffer, result.m_buffer + result.m_length, result.m_buffer,
                   [](char c) { return static_cast<char>(UpperAscii(static_cast<unsigned char>(c))); });
    return result;
}

KString KString::Lower() const {
    KString result(*this);
    std::transform(result.m_buffer, result.m_buffer + result.m_length, result.m_buffer,
                   [](char c) { return static_cast<char>(detail::FoldAscii(c)); });
    return result;
}

KString KString::Trim(int mode) const {
    if (!IsOK()) return *this;
    const char* begin = m_buffer;
    const char* end = m_buffer + m_length;
    // Mode 0 trims only the end, mode 1 only the beginning, and other values trim both. On a text
    // of nothing but white space the two pointers meet, which gives a valid empty string.
    if (mode != 1) {
        while (end > begin && IsWhiteSpace(static_cast<unsigned char>(end[-1]))) --end;
    }
    if (mode != 0) {
        while (begin < end && IsWhiteSpace(static_cast<unsigned char>(*begin))) ++begin;
    }
    return KString(begin, static_cast<int>(end - begin));
}

// ---- tokens -----------------------------------------------------------------------------------

int KString::GetTokenCount(const char* delimiters) const {
    // Counts runs of non-delimiters, so neighbouring, leading and trailing delimiters produce no
    // empty tokens: ",a,,b," split at "," has 2. With null or empty delimiters a non-empty string
    // is one token.
    int count = 0;
    int i = 0;
    while (i < m_length) {
        if (IsCharInSet(m_buffer[i], delimiters)) {
            ++i;
            continue;
        }
        ++count;
        while (i < m_length && !IsCharInSet(m_buffer[i], delimiters)) ++i;
    }
    return count;
}

KString KString::GetToken(int index, const char* delimiters) const {
    // An index out of range gives a valid empty string. Real tokens have at least one character,
    // so an empty result with IsOK true means there was no such token.
    if (index < 0) return KString();
    int current = 0;
    int i = 0;
    while (i < m_length) {
        if (IsCharInSet(m_buffer[i], delimiters)) {
            ++i;
            continue;
        }
        const int tokenStart = i;
        while (i < m_length && !IsCharInSet(m_buffer[i], delimiters)) ++i;
        // The scan must split exactly as GetTokenCount does, so that indexes 0 to count - 1 all
        // exist. In ",a,,b," token 1 starts at 4 and ends before 5, giving "b". Each call scans
        // from the beginning, so fetching all tokens of a long string one by one takes quadratic
        // time.
        if (current == index) return KString(m_buffer + tokenStart, i - tokenStart);
        ++current;
    }
    return KString();
}
