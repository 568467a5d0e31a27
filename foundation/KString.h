// KString: the library's byte string, with inline storage for short texts and an invalid state.
#pragma once

/// A run of bytes followed by a zero byte. Up to 23 characters live inside the object; longer
/// texts get a heap block of exactly length + 1 bytes. A string turns *invalid* when it is given a
/// null text or a negative count, or when memory runs out; an invalid string reads as "" but the
/// state spreads through copies, assignments and concatenations, so a caller can build a text in
/// several steps and test IsOK() once. Nothing throws. Strings are values: nothing is shared.
class KString {
public:
    KString();
    /// Copy; an invalid source gives an invalid copy. Out of memory: invalid.
    KString(const KString& other);
    /// Takes the other's characters (its heap block, when it has one) and leaves it empty; an
    /// invalid source gives an invalid string. Nothing is shared and nothing allocated.
    KString(KString&& other) noexcept;
    /// Copy of a zero-terminated text; null gives an invalid string.
    KString(const char* text);
    /// Copy of exactly `count` bytes at `text` (zero bytes among them included); a null pointer or
    /// a negative count gives an invalid string, count 0 an empty one.
    KString(const char* text, int count);
    /// `count` copies of `c`; a negative count gives an invalid string.
    KString(char c, int count);
    /// The integer in decimal ("%d").
    explicit KString(int value);
    /// The float widened to double, six digits after the point ("%f"), whatever the locale.
    explicit KString(float value);
    /// Frees the heap block, if any.
    ~KString();

    /// Copies the other's characters; an invalid source (or no memory) makes this string invalid.
    KString& operator=(const KString& other);
    /// Takes the other's characters as the move constructor does, freeing this string's own.
    KString& operator=(KString&& other) noexcept;
    /// Copies a zero-terminated text, which may lie inside this string; null makes it invalid.
    KString& operator=(const char* text);
    /// One character; the length is 1 even for the zero character.
    KString& operator=(char c);
    /// The integer in decimal ("%d").
    KString& operator=(int value);
    /// The float in "%f" form, whatever the locale.
    KString& operator=(float value);

    /// Appends a zero-terminated text (it may lie inside this string); null makes this string
    /// invalid. Appending to an invalid string leaves it invalid and unchanged.
    KString& operator+=(const char* text);
    /// Appends the other's characters (it may be this string); an invalid operand makes this
    /// string invalid.
    KString& operator+=(const KString& other);
    KString& operator+=(char c);
    /// Appends the integer in decimal ("%d").
    KString& operator+=(int value);
    /// Appends the float in "%f" form, whatever the locale.
    KString& operator+=(float value);

    /// The characters as a zero-terminated text; never null ("" for an empty or invalid string).
    const char* Buffer() const { return m_buffer; }
    /// Number of characters (0 for an invalid string).
    int GetLen() const { return m_length; }
    /// True for length 0, an invalid string included.
    bool IsEmpty() const { return m_length == 0; }
    /// False exactly when the string is invalid.
    bool IsOK() const;
    /// The character at `index`. Any index outside 0 .. length - 1 gives a shared zero character,
    /// reset to zero before each such return, so a write through it never shows.
    char& operator[](int index);
    /// The character at `index`, or 0 outside 0 .. length - 1.
    char operator[](int index) const;
    /// Frees the heap block and returns to the empty, valid state.
    KString& Clear();

    /// -1, 0 or 1 by unsigned bytes up to the first zero byte; null compares as "".
    int Compare(const char* text) const;
    /// Compare() with the ASCII letters of both sides upper-cased; null compares as "".
    int CompareNoCase(const char* text) const;
    bool operator==(const KString& other) const { return Compare(other.m_buffer) == 0; }
    bool operator!=(const KString& other) const { return Compare(other.m_buffer) != 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }

    /// Index of the first occurrence of `pattern` at or after `start`, or -1. A start beyond the
    /// length (negative ones included) searches the empty tail. A null pattern gives 0.
    int Find(const char* pattern, int start = 0) const;
    /// Index of the first character at or after `start` that occurs in `set`, or -1 (also for a
    /// null set).
    int FindOneOf(const char* set, int start = 0) const;
    /// Index of the last occurrence of `c`, or -1; the zero character gives the length.
    int ReverseFind(char c) const;
    /// Replaces the first occurrence of `search` at or after `start` by `replacement`, in place,
    /// whatever the lengths. False, string unchanged, when there is none or either text is null;
    /// false with the string invalid when memory runs out.
    bool FindAndReplace(const char* search, const char* replacement, int start = 0);

    /// The characters from `start` on; start == length gives "", a start beyond it (negative ones
    /// included) an invalid string.
    KString Mid(int start) const;
    /// The first `count` characters (all when count exceeds the length); negative: invalid.
    KString Left(int count) const;
    /// The last `count` characters (all when count exceeds the length); negative: invalid.
    KString Right(int count) const;
    /// Copy with a-z turned into A-Z; other bytes unchanged.
    KString Upper() const;
    /// Copy with A-Z turned into a-z; other bytes unchanged.
    KString Lower() const;
    /// Copy without white space (space, 9 to 13) at the end (mode 0), the start (mode 1) or both
    /// (any other mode). An invalid string gives an invalid copy.
    KString Trim(int mode = 2) const;

    /// Number of maximal runs of characters not in `delimiters`; 0 for an empty or invalid
    /// string. A null set counts as empty.
    int GetTokenCount(const char* delimiters) const;
    /// Token number `index` (from 0); "" when the index is out of range.
    KString GetToken(int index, const char* delimiters) const;

private:
    // Buffer primitives. The int results are 0 on success and 1 on failure.
    void Init();
    void Invalidate();
    void DetachBuffer(char*& old);
    void FreeBuffer();
    // Takes `other`'s buffer (its inline characters copied) and leaves it empty; this string holds
    // no heap block.
    void TakeBuffer(KString& other);
    [[nodiscard]] int AllocBuffer(int count, char*& old);
    [[nodiscard]] int AllocBuffer(int count);
    [[nodiscard]] int AssignCopy(int count, const char* source);
    [[nodiscard]] int ConcatCopy(int firstCount, const char* first, int secondCount,
                                 const char* second);
    [[nodiscard]] int ConcatInPlace(int count, const char* text);
    [[nodiscard]] int CopySubstring(KString& target, int count, int start) const;
    static bool IsCharInSet(char c, const char* set);

    bool IsHeap() const;
    bool IsInInline(const char* p) const;

    // Room for the names most objects have, zero byte included: every object holds a string.
    static constexpr int kInlineSize = 24;

    char* m_buffer;
    int m_length;
    int m_allocatedLength;
    char m_inline[kInlineSize];
};

/// Left characters, then right; invalid when either operand is invalid (or memory runs out).
KString operator+(const KString& left, const KString& right);
/// The string plus a one-character string.
KString operator+(const KString& left, char c);
/// The string plus a string made from `text`: a null text gives an invalid result.
KString operator+(const KString& left, const char* text);

namespace detail {
/// ASCII A to Z folded to a to z, every other byte as it is: the C locale's tolower, whatever
/// locale the process runs in.
constexpr unsigned char FoldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}
/// -1, 0 or 1 as the texts order as unsigned bytes after FoldAscii; equal bytes pass unfolded.
inline int CompareNoCaseAscii(const char* left, const char* right) {
    for (;; ++left, ++right) {
        if (*left == *right) {
            if (*left == '\0') {
                return 0;
            }
            continue;
        }
        const unsigned char a = FoldAscii(*left);
        const unsigned char b = FoldAscii(*right);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
}
}  // namespace detail
