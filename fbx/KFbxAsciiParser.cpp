// KFbxAsciiParser: reads one scope of an ASCII FBX file as names, values and sub-block positions.
#include "fbx/KFbxAsciiParser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KStreamWrapper.h"
#include "foundation/KString.h"
#include "platform/KCFormat.h"

namespace {

// Sub-block positions are 32-bit file offsets; text past this offset is not read.
constexpr int64_t kMaxOffset = UINT32_MAX;

// What a byte is to the token walk over memory. The classes that continue a bare word come
// first, so that one comparison tells a word's end.
enum EByteClass : unsigned char {
    eWordByte = 0,   // any byte of a bare word
    eSemicolon,      // ';': a word byte, unless it begins a comment
    eFirstWordStop,  // the classes below end a bare word
    eBlankByte = eFirstWordStop,  // blank, tab, carriage return
    eLineFeed,
    eSeparator,      // ',' or ':'
    eQuote,
    eOpenBrace,
    eCloseBrace,
};
struct ByteClasses {
    unsigned char m_class[256] = {};
    constexpr ByteClasses() {
        m_class[static_cast<unsigned char>(';')] = eSemicolon;
        m_class[static_cast<unsigned char>(' ')] = eBlankByte;
        m_class[static_cast<unsigned char>('\t')] = eBlankByte;
        m_class[static_cast<unsigned char>('\r')] = eBlankByte;
        m_class[static_cast<unsigned char>('\n')] = eLineFeed;
        m_class[static_cast<unsigned char>(',')] = eSeparator;
        m_class[static_cast<unsigned char>(':')] = eSeparator;
        m_class[static_cast<unsigned char>('"')] = eQuote;
        m_class[static_cast<unsigned char>('{')] = eOpenBrace;
        m_class[static_cast<unsigned char>('}')] = eCloseBrace;
    }
    unsigned char operator()(char c) const { return m_class[static_cast<unsigned char>(c)]; }
};
constexpr ByteClasses kByteClass;

// The characters that end a run of plain text in a scope line: quote, line feed, braces, and
// ';', which may begin a comment.
bool IsTextSpecial(char c) {
    unsigned char kind = kByteClass(c);
    return kind == eSemicolon || kind == eLineFeed || kind >= eQuote;
}

// The bytes of `word` equal to `c`, each marked by its high bit. The lowest mark is always a
// true match (a false one can only follow a true one), which is all the walk below uses.
uint64_t ByteMarks(uint64_t word, char c) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
}

#if defined(__SSE2__)
// Where the bytes of a 64-byte stretch are quotes, line feeds, braces, semicolons and blanks
// (blank, tab, carriage return), one bit per byte, the first byte lowest.
struct StretchMarks {
    uint64_t m_quotes = 0;
    uint64_t m_lineFeeds = 0;
    uint64_t m_braces = 0;
    uint64_t m_semicolons = 0;
    uint64_t m_blanks = 0;
};

StretchMarks MarkStretch(const char* bytes) {
    StretchMarks marks;
    for (int part = 0; part < 4; ++part) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        auto bits = [&](__m128i hits) {
            return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * part);
        };
        marks.m_quotes |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')));
        marks.m_lineFeeds |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n')));
        marks.m_braces |= bits(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('{')), _mm_cmpeq_epi8(b, _mm_set1_epi8('}'))));
        marks.m_semicolons |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(';')));
        marks.m_blanks |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))),
                                            _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))));
    }
    return marks;
}
#endif

// The offset of the first special byte at or after `p`, or `end`; eight bytes at a time while
// none of them is special (most text of a line is plain).
int64_t SkipPlainText(const char* data, int64_t p, int64_t end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the instructions for it (every x86-64).
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i semicolon = _mm_set1_epi8(';');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, lineFeed)),
                                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                                                 _mm_cmpeq_epi8(bytes, semicolon)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
#endif
    while (end - p >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
        uint64_t marks = ByteMarks(word, '"') | ByteMarks(word, '\n') | ByteMarks(word, '{') | ByteMarks(word, '}') |
                         ByteMarks(word, ';');
        if (marks != 0) {
            // The first byte in memory is the lowest of the word.
            return p + (__builtin_ctzll(marks) >> 3);
        }
#else
        if ((ByteMarks(word, '"') | ByteMarks(word, '\n') | ByteMarks(word, '{') | ByteMarks(word, '}') |
             ByteMarks(word, ';')) != 0) {
            break;
        }
#endif
        p += 8;
    }
    while (p < end && !IsTextSpecial(data[p])) {
        ++p;
    }
    return p;
}

// The offset of the first byte at or after `p` that is (kIn) or is not (!kIn) `first` or `second`,
// or `end`: sixteen bytes at a time where the machine has SSE2.
template <bool kIn>
int64_t FindByteOfTwo(const char* data, int64_t p, int64_t end, char first, char second) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(first);
    const __m128i other = _mm_set1_epi8(second);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, one), _mm_cmpeq_epi8(bytes, other))));
        mask = kIn ? mask : ~mask & 0xFFFFu;
        if (mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
#endif
    while (p < end && (data[p] == first || data[p] == second) != kIn) {
        ++p;
    }
    return p;
}

// Where a quoted text ends: the first quote or line feed at or after `p`, or `end`.
int64_t FindQuoteOrLineFeed(const char* data, int64_t p, int64_t end) {
    return FindByteOfTwo<true>(data, p, end, '"', '\n');
}

// The first byte at or after `p` that is not a blank or tab, or `end`: lines are indented by runs
// of them, which a byte at a time would cost the token walk dearly.
int64_t SkipBlanks(const char* data, int64_t p, int64_t end) {
    return FindByteOfTwo<false>(data, p, end, ' ', '\t');
}

// A table of the bytes of `stops`, for walks that stop at any of them.
struct ByteSet {
    bool m_in[256] = {};
    constexpr explicit ByteSet(const char* stops) {
        for (; *stops != 0; ++stops) {
            m_in[static_cast<unsigned char>(*stops)] = true;
        }
    }
    bool operator()(char c) const { return m_in[static_cast<unsigned char>(c)]; }
};
// What ends a bare word at a scope's own level: a quote, a separator, a blank or line break,
// or a brace (which ends the run of the line that is the scope's).
constexpr ByteSet kWordStops("\",:\n\r \t{}");
// What ends the search for the colon after a name that holds blanks (';' only where it begins
// a comment, after a blank).
constexpr ByteSet kColonStops(":\",@\n\r{};");

// The offset of the first byte at or after `p` that ends a bare word (kWordStops), or `end`.
int64_t FindWordStop(const char* data, int64_t p, int64_t end) {
    // Most words are short (numbers, names): a few bytes by the table before sixteen at a time.
    for (int64_t shortEnd = std::min(end, p + 8); p < shortEnd; ++p) {
        if (kByteClass(data[p]) >= eFirstWordStop) {
            return p;
        }
    }
#if defined(__SSE2__)
    while (end - p >= 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), _mm_cmpeq_epi8(b, _mm_set1_epi8(','))),
                         _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(':')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8(' '))),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(b, _mm_set1_epi8('{'))),
                                      _mm_cmpeq_epi8(b, _mm_set1_epi8('}')))));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
#endif
    while (p < end && !kWordStops(data[p])) {
        ++p;
    }
    return p;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool EqualsNoCase(const std::string& text, const char* word) {
    return text.size() == std::strlen(word) && detail::CompareNoCaseAscii(text.c_str(), word) == 0;
}

// Converts the header line as scanf's "%c", " ", "%s" and "%d" would, within the line's bounds;
// a number too large for 32 bits saturates instead of overflowing.
class HeaderScanner {
public:
    HeaderScanner(const char* text, size_t length) : m_next(text), m_end(text + length) {}

    bool Char(char* out) {
        if (m_next == m_end) {
            return false;
        }
        *out = *m_next++;
        return true;
    }

    void Space() {
        while (m_next != m_end && platform::IsCSpace(*m_next)) {
            ++m_next;
        }
    }

    bool Word(std::string* out) {
        Space();
        const char* begin = m_next;
        while (m_next != m_end && !platform::IsCSpace(*m_next)) {
            ++m_next;
        }
        out->assign(begin, m_next);
        return m_next != begin;
    }

    bool Int(int32_t* out) {
        Space();
        const char* p = m_next;
        bool negative = false;
        if (p != m_end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (p == m_end || !IsDigit(*p)) {
            return false;
        }
        int64_t value = 0;
        for (; p != m_end && IsDigit(*p); ++p) {
            if (value <= INT32_MAX) {
                value = value * 10 + (*p - '0');
            }
        }
        value = negative ? -value : value;
        *out = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        m_next = p;
        return true;
    }

private:
    const char* m_next;
    const char* m_end;
};

struct HeaderFields {
    char m_lead = 0;
    std::string m_product;
    int32_t m_major = 0;
    char m_separator1 = 0;
    int32_t m_minor = 0;
    char m_separator2 = '.';
    int32_t m_revision = 0;
    std::string m_word1;
    std::string m_word2;
};

// "%c %s %d%c%d%c%d %s %s" (withRevision) or "%c %s %d%c%d %s %s": the number of items converted.
int ScanHeader(const char* line, size_t length, bool withRevision, HeaderFields* fields) {
    HeaderScanner scan(line, length);
    int items = 0;
    if (!scan.Char(&fields->m_lead)) return items;
    ++items;
    if (!scan.Word(&fields->m_product)) return items;
    ++items;
    if (!scan.Int(&fields->m_major)) return items;
    ++items;
    if (!scan.Char(&fields->m_separator1)) return items;
    ++items;
    if (!scan.Int(&fields->m_minor)) return items;
    ++items;
    if (withRevision) {
        if (!scan.Char(&fields->m_separator2)) return items;
        ++items;
        if (!scan.Int(&fields->m_revision)) return items;
        ++items;
    }
    if (!scan.Word(&fields->m_word1)) return items;
    ++items;
    if (!scan.Word(&fields->m_word2)) return items;
    return items + 1;
}

// The product word of the format's oldest files; their two-part versions map to fixed numbers.
constexpr char kOldProductWord[] = {0x46, 0x69, 0x6C, 0x6D, 0x62, 0x6F, 0x78};

struct OldVersion {
    int32_t m_major;
    int32_t m_minor;
    int m_version;
};

constexpr OldVersion kOldVersions[] = {
    {1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000}, {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050},
};

}  // namespace

KFbxAsciiParser::KFbxAsciiParser(KStreamWrapper* stream, int64_t startOffset)
    : m_stream(stream), m_startOffset(startOffset) {}

KFbxAsciiParser::~KFbxAsciiParser() = default;

void KFbxAsciiParser::SetMemory(const char* data, int64_t size, BlockEnds* blockEnds, bool record) {
    m_memory = data;
    m_memoryEnd = data != nullptr ? std::min<int64_t>(std::max<int64_t>(size, 0), kMaxOffset) : 0;
    m_blockEnds = blockEnds;
    m_recordBlockEnds = record && blockEnds != nullptr;
}

void KFbxAsciiParser::Start() {
    m_started = true;
    m_chunkOffset = m_startOffset;
    if (m_memory != nullptr) {
        m_memoryPosition = m_startOffset;
        if (m_startOffset < 0 || m_startOffset >= m_memoryEnd) {
            m_dataEnded = true;
            return;
        }
        m_memoryInsideLine = m_startOffset > 0 && m_memory[m_startOffset - 1] != '\n';
        return;
    }
    if (m_stream == nullptr || !m_stream->IsOpen() || m_startOffset < 0 || m_startOffset >= kMaxOffset) {
        m_dataEnded = true;
        return;
    }
    if (m_startOffset > 0) {
        // A sub-block starts inside a line (after its brace): that first piece of a line is no
        // comment even when it begins with ';', as it was none for the parent either.
        char before = 0;
        bool known = m_stream->SeekTo(m_startOffset - 1) && m_stream->Read(&before, 1) == 1;
        m_insideLine = known && before != '\n';
    }
    if (!m_stream->SeekTo(m_startOffset)) {
        m_dataEnded = true;
    }
}

bool KFbxAsciiParser::FillChunk() {
    if (m_dataEnded) {
        return false;
    }
    int64_t next = m_chunkOffset + static_cast<int64_t>(m_chunkRead);
    if (next >= kMaxOffset) {
        m_dataEnded = true;
        return false;
    }
    int want = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_chunkWanted), kMaxOffset - next));
    m_chunkWanted = std::min(kChunkSize, m_chunkWanted * 2);
    int got = m_stream->Read(m_chunk, want);
    if (got <= 0) {
        m_dataEnded = true;
        return false;
    }
    m_chunkOffset = next;
    m_chunkRead = static_cast<size_t>(got);
    m_chunkUsed = 0;
    return true;
}

void KFbxAsciiParser::AddPiece(size_t begin, size_t end, int64_t subBlock) {
    if (subBlock < 0) {
        size_t k = begin;
        const char* line = LineText();
        while (k < end && (KFbxAsciiTokenizer::IsBlank(line[k]) || KFbxAsciiTokenizer::IsLineBreak(line[k]))) {
            ++k;
        }
        if (k == end) {
            return;  // nothing but blanks
        }
    }
    m_pieces.push_back(Piece{begin, end, subBlock});
}

KFbxAsciiParser::EStep KFbxAsciiParser::Step(char c, size_t i, int64_t after, LineState* line) {
    if (line->m_state == eComment) {
        return c == '\n' ? eLineDone : eNext;
    }
    if (line->m_state == eLeadingBlanks) {
        if (c == '\n') {
            return eLineDone;  // a blank line
        }
        if (KFbxAsciiTokenizer::IsBlank(c) || c == '\r') {
            return eNext;
        }
        if (c == ';' && !line->m_insideLine) {
            line->m_state = eComment;
            return eNext;
        }
        line->m_state = eText;
        line->m_segment = i;
    }
    if (c == '"') {
        line->m_quoted = !line->m_quoted;
    } else if (c == '\n') {
        return eLineBreak;
    } else if (line->m_quoted) {
        return eNext;
    } else if (c == ';' && KFbxAsciiTokenizer::BeginsComment(LineText(), static_cast<int64_t>(i))) {
        // A comment after the line's values: they end here, and braces and quotes in it do
        // not count.
        if (m_depth == 0) {
            AddPiece(line->m_segment, i, -1);
        }
        line->m_state = eComment;
    } else if (c == '{') {
        if (m_depth == 0) {
            AddPiece(line->m_segment, i, after);
        }
        ++m_depth;
        line->m_segment = i + 1;
    } else if (c == '}') {
        if (m_depth == 0) {
            // The scope's own closing brace: the text before it is still the scope's.
            AddPiece(line->m_segment, i, -1);
            m_closingBrace = after - 1;
            m_scopeEnded = true;
            return eLineDone;
        }
        --m_depth;  // the text before it belonged to the nested block
        line->m_segment = i + 1;
    }
    return eNext;
}

void KFbxAsciiParser::StartLine(LineState* line) {
    m_pieces.clear();
    m_pieceIndex = 0;
    m_piecePosition = 0;
    m_subBlockDone = false;
    m_colonSearchedTo = -1;
    *line = LineState();
    line->m_insideLine = m_insideLine;
    m_insideLine = false;
}

int64_t KFbxAsciiParser::FindBlockEnd(const BlockEnds& ends, int64_t after) {
    if (after > INT32_MAX) {
        return -1;
    }
    auto found = std::lower_bound(ends.begin(), ends.end(), std::make_pair(static_cast<int32_t>(after), INT32_MIN));
    return found != ends.end() && found->first == after && found->second >= after ? found->second : -1;
}

void KFbxAsciiParser::OpenRecordedBlock(int64_t after) {
    // The text is under 2 GiB (else nothing is recorded), so positions and links fit.
    m_blockEnds->emplace_back(static_cast<int32_t>(after), static_cast<int32_t>(-2 - m_innermostOpen));
    m_innermostOpen = static_cast<int64_t>(m_blockEnds->size()) - 1;
}

void KFbxAsciiParser::CloseRecordedBlock(int64_t brace) {
    if (m_innermostOpen >= 0) {
        std::pair<int32_t, int32_t>& block = (*m_blockEnds)[static_cast<size_t>(m_innermostOpen)];
        m_innermostOpen = -2 - int64_t{block.second};
        block.second = static_cast<int32_t>(brace);
    }
}

int64_t KFbxAsciiParser::StepOverNestedBlock(int64_t after) {
    const char* data = m_memory;
    const int64_t end = m_memoryEnd;
    if (m_recordBlockEnds) {
        m_innermostOpen = -1;
        OpenRecordedBlock(after);
    } else if (m_blockEnds != nullptr) {
        const int64_t found = FindBlockEnd(*m_blockEnds, after);
        if (found >= 0) {
            return found + 1;  // an earlier pass found where it ends
        }
    }
    // The block's lines follow the scope's own rules: comments, quotes, and braces in neither.
    ELineState state = eText;
    bool quoted = false;
    int64_t depth = 1;
    int64_t p = after;
    while (p < end) {
#if defined(__SSE2__)
        // Most stretches hold no comment: only their braces outside quotes, the quote state and
        // the line state at their end matter, and all follow from the positions of quotes and
        // line feeds (a quote is open at a byte when the quotes since its line's start, or the
        // stretch's, are odd in number, the state at the stretch's start counted).
        if (state != eComment && end - p >= 64) {
            StretchMarks marks = MarkStretch(data + p);
            if (marks.m_semicolons == 0) {
                for (uint64_t braces = marks.m_braces; braces != 0; braces &= braces - 1) {
                    const int at = __builtin_ctzll(braces);
                    uint64_t since = (uint64_t{1} << at) - 1;  // the bytes before it
                    bool inQuote = quoted;
                    if ((marks.m_lineFeeds & since) != 0) {
                        const int lineFeed = 63 - __builtin_clzll(marks.m_lineFeeds & since);
                        since &= ~uint64_t{0} << (lineFeed + 1);
                        inQuote = false;
                    }
                    if (inQuote != ((__builtin_popcountll(marks.m_quotes & since) & 1) != 0)) {
                        continue;
                    }
                    const int64_t brace = p + at;
                    if (data[brace] == '{') {
                        if (m_recordBlockEnds) {
                            OpenRecordedBlock(brace + 1);
                        }
                        ++depth;
                        continue;
                    }
                    if (m_recordBlockEnds) {
                        CloseRecordedBlock(brace);
                    }
                    if (--depth == 0) {
                        return brace + 1;
                    }
                }
                uint64_t tail = ~uint64_t{0};  // the bytes after the stretch's last line feed
                if (marks.m_lineFeeds != 0) {
                    int last = 63 - __builtin_clzll(marks.m_lineFeeds);
                    tail = last == 63 ? 0 : ~uint64_t{0} << (last + 1);
                    quoted = false;
                    state = eLeadingBlanks;
                }
                quoted = quoted != ((__builtin_popcountll(marks.m_quotes & tail) & 1) != 0);
                if ((~marks.m_blanks & tail) != 0) {
                    state = eText;
                }
                p += 64;
                continue;
            }
        }
#endif
        if (state == eText) {
            p = SkipPlainText(data, p, end);
        } else if (state == eLeadingBlanks) {
            while (p < end && (KFbxAsciiTokenizer::IsBlank(data[p]) || data[p] == '\r')) {
                ++p;
            }
        } else {
            const void* lineFeed = std::memchr(data + p, '\n', static_cast<size_t>(end - p));
            p = lineFeed != nullptr ? static_cast<const char*>(lineFeed) - data : end;
        }
        if (p == end) {
            break;
        }
        char c = data[p++];
        if (state == eComment) {
            state = eLeadingBlanks;  // the comment's line feed
            continue;
        }
        if (state == eLeadingBlanks) {
            if (c == '\n') {
                continue;
            }
            if (c == ';') {
                state = eComment;
                continue;
            }
            state = eText;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            state = eLeadingBlanks;
            quoted = false;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            if (KFbxAsciiTokenizer::BeginsComment(data, p - 1)) {
                state = eComment;
            }
        } else if (c == '{') {
            if (m_recordBlockEnds) {
                OpenRecordedBlock(p);
            }
            ++depth;
        } else if (c == '}') {
            if (m_recordBlockEnds) {
                CloseRecordedBlock(p - 1);
            }
            if (--depth == 0) {
                return p;
            }
        }
    }
    // A block left open ends with the data, and so does the scope.
    if (m_openAtEnd < 0) {
        m_openAtEnd = after - 1;
    }
    return end;
}

int KFbxAsciiParser::ScanMemoryTokens(Token* tokens, int capacity) {
    // The walk's state lives in locals for the whole run: the bytes read are chars, which may
    // alias any member, so members would be loaded and stored again around every byte.
    const char* const data = m_memory;
    const int64_t end = m_dataEnded ? m_memoryPosition : m_memoryEnd;
    int64_t p = m_memoryPosition;
    ELineState line = m_memoryLine;
    bool insideLine = m_memoryInsideLine;
    int64_t colonSearchedTo = m_colonSearchedTo;
    int count = 0;
    while (count < capacity) {
        // Between tokens: blanks, line breaks, separators with no token before them, comments.
        if (p >= end) {
            if (m_nested && m_openAtEnd < 0) {
                m_openAtEnd = m_startOffset - 1;  // the scope's own brace is never closed
            }
            p = m_memoryEnd;
            m_scopeEnded = true;
            break;
        }
        char c = data[p];
        unsigned char kind = kByteClass(c);
        if (kind == eBlankByte) {
            ++p;  // mostly a lone blank after a separator
            continue;
        }
        if (kind == eLineFeed) {
            line = eLeadingBlanks;
            insideLine = false;
            p = SkipBlanks(data, p + 1, end);  // the next line's indent, a run at once
            continue;
        }
        if (line == eLeadingBlanks) {
            if (c == ';' && !insideLine) {
                // A comment line runs to its line feed; the next line starts after it.
                const void* lineFeed = std::memchr(data + p, '\n', static_cast<size_t>(end - p));
                p = lineFeed != nullptr ? static_cast<const char*>(lineFeed) - data + 1 : end;
                insideLine = false;
                continue;
            }
            line = eText;
        }
        if (kind == eSeparator) {
            ++p;
            continue;
        }
        if (kind == eOpenBrace) {
            Token& token = tokens[count++];
            token.m_kind = eSubBlock;
            token.m_text = "";
            token.m_length = 0;
            token.m_offset = p + 1;
            p = StepOverNestedBlock(p + 1);
            continue;
        }
        if (kind == eCloseBrace) {
            m_closingBrace = p++;  // the scope's own closing brace
            m_scopeEnded = true;
            break;
        }
        if (kind == eSemicolon && KFbxAsciiTokenizer::BeginsComment(data, p)) {
            // A comment after the line's values runs to its line feed, which is read next.
            const void* lineFeed = std::memchr(data + p, '\n', static_cast<size_t>(end - p));
            p = lineFeed != nullptr ? static_cast<const char*>(lineFeed) - data : end;
            continue;
        }

        // A token: the word or quoted text from p to its separator.
        int64_t start = p;
        int64_t tokenEnd = -1;  // set by a quoted text, else the separator's index
        bool quotedEmpty = false;
        bool inWord = false;
        char found = KFbxAsciiTokenizer::kBlank;
        int64_t next = -1;  // where the scan goes on, when not just past the separator
        int64_t i = p;
        while (i < end) {
            c = data[i];
            kind = kByteClass(c);
            if (kind < eFirstWordStop) {
                inWord = true;
                i = FindWordStop(data, i + 1, end);
                continue;
            }
            if (kind == eQuote) {
                int64_t close = FindQuoteOrLineFeed(data, i + 1, end);
                start = i + 1;
                inWord = true;
                if (close < end && data[close] == '"') {
                    tokenEnd = close;
                    quotedEmpty = tokenEnd == start;
                    i = close + 1;
                    continue;
                }
                // A quote left open ends with its line; its line break is no part of the text.
                next = close < end ? close + 1 : end;
                tokenEnd = next;
                while (tokenEnd > start && KFbxAsciiTokenizer::IsLineBreak(data[tokenEnd - 1])) {
                    --tokenEnd;
                }
                quotedEmpty = tokenEnd == start;
                i = next;
                if (close < end) {
                    line = eLeadingBlanks;
                    insideLine = false;
                }
                break;
            }
            if (kind == eSeparator) {
                found = c;
            } else if (kind == eOpenBrace || kind == eCloseBrace) {
                next = i;  // the run of the line ends; the brace is read next
            } else if (kind == eLineFeed) {
                line = eLeadingBlanks;
                insideLine = false;
                next = SkipBlanks(data, i + 1, end);
            } else if (c == '\r') {
                // a line break: the token ends there
            } else if (!inWord) {
                start = i + 1;  // blanks before the word belong to no token
                ++i;
                continue;
            } else if (colonSearchedTo < i) {
                // A name may hold blanks: "Lcl Translation:" is one name.
                int64_t k = i;
                while (k < end &&
                       (!kColonStops(data[k]) || (data[k] == ';' && !KFbxAsciiTokenizer::IsBlank(data[k - 1])))) {
                    ++k;
                }
                if (k < end && data[k] == ':') {
                    found = ':';
                    i = k;
                    colonSearchedTo = -1;
                } else {
                    colonSearchedTo = k;
                }
            }
            break;
        }
        p = next >= 0 ? next : std::min(i + 1, end);
        if (tokenEnd < 0) {
            tokenEnd = i;
        }
        if (start > tokenEnd) {
            start = tokenEnd;  // a text of blanks only
        }
        if (found != ':' && tokenEnd == start && !quotedEmpty) {
            continue;  // a blank before a comma adds no value
        }
        Token& token = tokens[count++];
        token.m_kind = found == ':' ? eName : eValue;
        token.m_text = data + start;
        token.m_length = static_cast<int>(std::min<int64_t>(tokenEnd - start, INT_MAX));
        token.m_offset = -1;
    }
    m_memoryPosition = p;
    m_memoryLine = line;
    m_memoryInsideLine = insideLine;
    m_colonSearchedTo = colonSearchedTo;
    return count;
}

bool KFbxAsciiParser::ReadScopeLine() {
    if (m_memory != nullptr) {
        return false;  // tokens from memory come from NextTokenInMemory alone
    }
    m_line.clear();
    LineState line;
    StartLine(&line);
    if (m_chunkUsed == m_chunkRead && !FillChunk()) {
        return false;
    }
    m_lineOffset = m_chunkOffset + static_cast<int64_t>(m_chunkUsed);

    // The line is read whole, however long (a value is never cut in two), but no further than
    // the scope's closing brace: what follows it belongs to the enclosing scope.
    for (;;) {
        bool lineBreak = false;
        while (m_chunkUsed < m_chunkRead && !lineBreak) {
            char c = m_chunk[m_chunkUsed++];
            size_t i = m_line.size();
            if (line.m_state != eComment) {
                m_line.push_back(c);  // comment lines are not kept
            }
            switch (Step(c, i, m_lineOffset + static_cast<int64_t>(i) + 1, &line)) {
            case eNext: break;
            case eLineBreak: lineBreak = true; break;
            case eLineDone: return true;
            }
        }
        if ((!m_line.empty() && m_line.back() == '\n') || !FillChunk()) {
            break;  // the file's last line may have no line feed
        }
    }
    if (line.m_state == eText && m_depth == 0) {
        AddPiece(line.m_segment, m_line.size(), -1);
    }
    return true;
}

bool KFbxAsciiParser::ReadAsciiScope() {
    if (!m_started) {
        Start();
    }
    while (!m_scopeEnded) {
        if (!ReadScopeLine()) {
            m_scopeEnded = true;  // a scope left open ends with the data
            break;
        }
        if (!m_pieces.empty()) {
            return true;
        }
    }
    m_pieces.clear();
    m_pieceIndex = 0;
    return false;
}

int KFbxAsciiParser::NextTokens(Token* tokens, int capacity) {
    if (tokens == nullptr || capacity <= 0) {
        return 0;
    }
    if (m_memory == nullptr) {
        return NextToken(tokens) ? 1 : 0;  // its text is the parser's until the next call
    }
    if (!m_started) {
        Start();
    }
    if (m_scopeEnded) {
        return 0;  // the scope's closing brace ended an earlier run
    }
    return ScanMemoryTokens(tokens, capacity);
}

bool KFbxAsciiParser::NextToken(Token* token) {
    if (token == nullptr) {
        return false;
    }
    if (m_memory != nullptr) {
        return NextTokens(token, 1) == 1;
    }
    for (;;) {
        if (m_pieceIndex >= m_pieces.size()) {
            if (!ReadAsciiScope()) {
                return false;
            }
            continue;
        }
        const Piece& piece = m_pieces[m_pieceIndex];
        const char* text = LineText() + piece.m_begin;
        size_t length = piece.m_end - piece.m_begin;
        while (m_piecePosition < length && (KFbxAsciiTokenizer::IsBlank(text[m_piecePosition]) ||
                                            KFbxAsciiTokenizer::IsLineBreak(text[m_piecePosition]))) {
            ++m_piecePosition;
        }
        if (m_piecePosition < length) {
            const char* rest = text + m_piecePosition;
            int restLength = static_cast<int>(std::min<size_t>(length - m_piecePosition, INT_MAX));
            int64_t searched = m_colonSearchedTo - static_cast<int64_t>(m_piecePosition);
            int searchedTo = searched >= 0 && searched <= restLength ? static_cast<int>(searched) : -1;
            int start = 0;
            int end = 0;
            char separator = KFbxAsciiTokenizer::kBlank;
            bool emptyQuoted = false;
            int used = KFbxAsciiTokenizer::ScanAsciiToken(rest, restLength, &start, &end, &separator, &emptyQuoted,
                                                          &searchedTo);
            m_colonSearchedTo = searchedTo >= 0 ? static_cast<int64_t>(m_piecePosition) + searchedTo : -1;
            m_piecePosition += static_cast<size_t>(used) + 1;
            if (used == 0) {
                continue;  // a separator with no token before it: ",," or a bare colon
            }
            if (separator != ':' && end == start && !emptyQuoted) {
                continue;  // a blank before a comma adds no value
            }
            token->m_kind = separator == ':' ? eName : eValue;
            if (m_memory != nullptr) {
                // The text where it lies in the file: no copy.
                token->m_text = rest + start;
                token->m_length = end - start;
            } else {
                m_tokenText.assign(rest + start, static_cast<size_t>(end - start));
                token->m_text = m_tokenText.c_str();
                token->m_length = static_cast<int>(m_tokenText.size());
            }
            token->m_offset = -1;
            return true;
        }
        if (piece.m_subBlock >= 0 && !m_subBlockDone) {
            m_subBlockDone = true;
            token->m_kind = eSubBlock;
            token->m_text = "";
            token->m_length = 0;
            token->m_offset = piece.m_subBlock;
            return true;
        }
        ++m_pieceIndex;
        m_piecePosition = 0;
        m_subBlockDone = false;
        m_colonSearchedTo = -1;
    }
}

bool KFbxAsciiParser::ParseHeaderLine(const char* line, int* version) {
    if (line == nullptr || version == nullptr) {
        return false;
    }
    // The line is read into a buffer of kHeaderLineSize bytes: nothing after that counts.
    size_t length = strnlen(line, kHeaderLineSize - 1);
    HeaderFields fields;
    bool withRevision = true;
    if (ScanHeader(line, length, true, &fields) != 9) {
        fields = HeaderFields();
        withRevision = false;
        if (ScanHeader(line, length, false, &fields) != 7) {
            return false;
        }
    }
    if (fields.m_lead != ';' || fields.m_separator1 != '.' || fields.m_separator2 != '.' ||
        !EqualsNoCase(fields.m_word1, "project") || !EqualsNoCase(fields.m_word2, "file")) {
        return false;
    }
    if (!withRevision && fields.m_product == std::string(kOldProductWord, sizeof kOldProductWord)) {
        for (const OldVersion& old : kOldVersions) {
            if (old.m_major == fields.m_major && old.m_minor == fields.m_minor) {
                *version = old.m_version;
                return true;
            }
        }
    }
    // The format reduces the major number modulo 4294966 as an unsigned value; the sum wraps
    // as unsigned arithmetic does instead of overflowing.
    uint32_t major = static_cast<uint32_t>(fields.m_major) % 4294966u;
    uint32_t sum = major * 1000u + static_cast<uint32_t>((fields.m_minor % 10) * 100) +
                   static_cast<uint32_t>(fields.m_revision % 100);
    *version = static_cast<int>(sum);
    return true;
}

bool KFbxAsciiParser::ReadHeaderLine(KStreamWrapper* stream, int* version) {
    if (stream == nullptr || version == nullptr || !stream->IsOpen()) {
        return false;
    }
    int64_t position = stream->Tell();
    char line[kHeaderLineSize];
    char* got = stream->ReadLine(line, static_cast<int>(sizeof line));
    stream->SeekTo(position);
    if (got == nullptr) {
        return false;
    }
    return ParseHeaderLine(line, version);
}

void KFbxAsciiParser::LastLine::Feed(const char* bytes, size_t count) {
    // The line rules of the scope reader, as far as they tell how the line ends.
    for (size_t k = 0; k < count && !m_ended; ++k, ++m_next) {
        const char c = bytes[k];
        if (m_quoted) {
            m_quoted = c != '"';
            m_quote = m_quoted ? m_quote : -1;
            continue;
        }
        if (KFbxAsciiTokenizer::IsBlank(c) || c == '\r') {
            m_blankSince = m_lastText != 0;
            if (m_plain && m_lastText != 0 && m_fieldName.size() < 255) {
                m_fieldName += ' ';  // a name may hold blanks
            }
            continue;
        }
        if (m_textStart < 0) {
            m_textStart = m_next;
            m_ended = c == ';';  // a comment line
            m_startsName = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        } else if (c == ';' && (m_lastText == ',' || m_lastText == ':' || m_blankSince)) {
            m_ended = true;  // a comment after the line's values
        }
        if (c == '{' || c == '}') {
            m_ended = true;
        } else if (c == '"') {
            m_quoted = true;
            m_quote = m_next;
            m_plain = false;
        } else if (c == ',' || c == ':') {
            // The line's name is the text before a colon that nothing else comes before.
            if (c == ':' && m_plain) {
                m_named = true;
                while (!m_fieldName.empty() && KFbxAsciiTokenizer::IsBlank(m_fieldName.back())) {
                    m_fieldName.pop_back();
                }
            }
            m_plain = false;
        }
        if (m_plain && m_fieldName.size() < 255) {
            m_fieldName += c;
        }
        m_lastText = c;
        m_blankSince = false;
    }
}
