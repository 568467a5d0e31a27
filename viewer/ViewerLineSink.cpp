// The line sink: where the viewer's display functions append their lines (a tree control, a text).
#include "viewer/ViewerLineSink.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/KTextEncoding.h"
#include "viewer/ViewerLineText.h"

namespace viewer {

namespace {

// Length of the well-formed UTF-8 sequence at `at`, 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF included).
size_t Utf8SequenceLength(const unsigned char* at, size_t left) {
    const unsigned char lead = at[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || at[1] < low || at[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (at[i] < 0x80 || at[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Whether the bytes are valid UTF-8 past their leading ASCII run, which `FormOf` has stepped.
bool IsUtf8Sequences(const unsigned char* at, size_t left) {
    while (left > 0) {
        const size_t length = Utf8SequenceLength(at, left);
        if (length == 0) {
            return false;
        }
        at += length;
        left -= length;
    }
    return true;
}

// What a text is when it is shown: plain ASCII, with no byte of 0x0D or less (where the line
// feed, carriage return and tab lie), shown as it is; other valid UTF-8, whose line breaks are
// shown escaped; or bytes to decode.
enum class TextForm { kPlain, kUtf8, kOther };

TextForm FormOf(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    // Most lines are plain: sixteen bytes at a time up to the first byte that is not (past ASCII,
    // or 0x0D or less), the last sixteen (which may overlap those before) in one step too. Taken
    // as signed, a byte past ASCII is negative: one comparison finds either.
#if defined(__SSE2__)
    if (left >= 16) {
        const __m128i low = _mm_set1_epi8(0x0E);
        const auto plain = [&low](const unsigned char* block) {
            return _mm_movemask_epi8(_mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), low)) == 0;
        };
        const bool plainTail = plain(at + left - 16);
        while (left >= 16 && plain(at)) {
            at += 16;
            left -= 16;
        }
        if (left < 16 && plainTail) {
            return TextForm::kPlain;
        }
    }
#endif
    // A byte below 0x0E borrows into its high bit; a byte past ASCII has it set already.
    const auto plainWord = [](uint64_t word) {
        return ((word | ((word - 0x0E0E0E0E0E0E0E0Eu) & ~word)) & 0x8080808080808080u) == 0;
    };
    if (left >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, at + left - sizeof word, sizeof word);
        const bool plainTail = plainWord(word);
        while (left >= 8) {
            std::memcpy(&word, at, sizeof word);
            if (!plainWord(word)) {
                break;
            }
            at += 8;
            left -= 8;
        }
        if (left < 8 && plainTail) {
            return TextForm::kPlain;
        }
    }
    if (std::all_of(at, at + left, [](unsigned char byte) { return byte >= 0x0E && byte < 0x80; })) {
        return TextForm::kPlain;
    }
    return IsUtf8Sequences(at, left) ? TextForm::kUtf8 : TextForm::kOther;
}

// The decoded text of bytes that are not UTF-8, in `scratch`.
__attribute__((noinline)) std::string_view DecodeToUtf8(std::string_view bytes, std::string& scratch) noexcept {
    try {
        scratch.clear();
        if (!platform::AppendCp932AsUtf8(bytes.data(), bytes.size(), scratch)) {
            scratch.clear();
            for (const char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    scratch += c;
                } else {
                    scratch += static_cast<char>(0xC0 | (byte >> 6));
                    scratch += static_cast<char>(0x80 | (byte & 0x3F));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        scratch.clear();
        return std::string_view();
    }
    return scratch;
}

}  // namespace

std::string_view ToDisplayUtf8(std::string_view bytes, std::string& scratch) noexcept {
    switch (FormOf(bytes)) {
        case TextForm::kPlain:
            // An empty text may come with no data at all; a null data pointer is kept for failures.
            return bytes.data() ? bytes : std::string_view("");
        case TextForm::kUtf8:
            return EscapeLineControls(bytes, scratch);
        case TextForm::kOther:
            break;
    }
    const std::string_view decoded = DecodeToUtf8(bytes, scratch);
    return decoded.data() ? EscapeLineControls(decoded, scratch) : decoded;
}

std::string_view LostLinesLine(size_t count, char (&buffer)[64]) noexcept {
    const int length = std::snprintf(buffer, sizeof buffer, "Error: %zu %s lost for lack of memory", count,
                                     count == 1 ? "line" : "lines");
    return std::string_view(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

inline LineId LineSink::Lose() noexcept {
    ++m_lostLines;
    return LineId{LineId::kLost};
}

inline LineId LineSink::Add(const LineId* parent, std::string_view bytes) noexcept {
    try {
        const std::string_view utf8 = ToDisplayUtf8(bytes, m_decoded);
        if (utf8.data()) {
            return parent ? DoAppendLine(*parent, utf8) : DoAddRoot(utf8);
        }
    } catch (const std::bad_alloc&) {
        // The sink's own storage (blocks, a tree control's item): the line is not there.
    }
    return Lose();
}

LineId LineSink::AddRoot(const char* text) { return Add(nullptr, text ? text : ""); }

LineId LineSink::AppendLine(LineId parent, const char* text) {
    return AppendLine(parent, std::string_view(text ? text : ""));
}

LineId LineSink::AppendLine(LineId parent, std::string_view text) {
    if (!parent.IsOk()) {
        return parent.IsLost() ? Lose() : LineId();
    }
    return Add(&parent, text);
}

LineId LineSink::AppendLine(LineId parent, const LineText& text) {
    if (!parent.IsOk()) {
        return parent.IsLost() ? Lose() : LineId();
    }
    if (text.Failed()) {
        return Lose();
    }
    return Add(&parent, text.View());
}

LineId LineSink::AppendFormat(LineId parent, const char* format, ...) {
    if (!parent.IsOk()) {
        return parent.IsLost() ? Lose() : LineId();
    }
    LineText text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    return AppendLine(parent, text);
}

void LineSink::ShowLostLines(LineId branch, size_t count) noexcept {
    if (count == 0) {
        return;
    }
    char buffer[64];
    try {
        DoShowLostLines(branch, LostLinesLine(count, buffer));
    } catch (const std::bad_alloc&) {
        // The error line was the last thing the listing could still say.
    }
}

void LineSink::DoShowLostLines(LineId /*branch*/, std::string_view /*utf8*/) {}

// ---- TextLineSink ------------------------------------------------------------------------------

namespace {

// A record: its level and a tag as varints (at most five bytes each), then the text, or the place
// of the same text in an earlier record. The tag is the text's length shifted by one, its low bit
// set for a text held earlier.
constexpr size_t kMostHeaderBytes = 10;
// Texts at least this long are looked for among the earlier ones: a place costs eight bytes.
constexpr size_t kSharedFrom = 10;

char* PutVarint(char* at, uint64_t value) {
    while (value >= 0x80) {
        *at++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

const char* GetVarint(const char* at, uint64_t& value) {
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) {
            return at;
        }
    }
}

struct Record {
    uint32_t m_depth = 0;  // 0 for a root
    std::string_view m_text;
    const char* m_end = nullptr;
};

Record ReadRecord(const char* at) {
    Record record;
    uint64_t depth = 0;
    uint64_t tag = 0;
    at = GetVarint(GetVarint(at, depth), tag);
    record.m_depth = static_cast<uint32_t>(depth);
    const auto length = static_cast<size_t>(tag >> 1);
    if ((tag & 1) != 0) {
        const char* text = nullptr;
        std::memcpy(&text, at, sizeof text);
        record.m_text = std::string_view(text, length);
        record.m_end = at + sizeof text;
    } else {
        record.m_text = std::string_view(at, length);
        record.m_end = at + length;
    }
    return record;
}

// Where a text of at least kSharedFrom bytes is looked for among the earlier ones: its length and
// its first and last eight bytes.
size_t SharedSlot(std::string_view text) {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ text.size();
    return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15ull) >> 54);
}

// What stands before a line at `depth` after its blanks: nothing within the indented levels,
// else "[depth] ". Returns its length; `mark` holds it.
size_t DeepLevelMark(uint32_t depth, char (&mark)[16]) {
    if (depth <= TextLineSink::kIndentLevels) {
        return 0;
    }
    char* at = mark;
    *at++ = '[';
    at = std::to_chars(at, std::end(mark), depth).ptr;
    *at++ = ']';
    *at++ = ' ';
    return static_cast<size_t>(at - mark);
}

size_t IndentBlanks(uint32_t depth) { return size_t{std::min(depth, TextLineSink::kIndentLevels)} * 2; }

// Writes one line of the text at `out`: its indent, its level mark past the indented levels,
// its text and a line feed. Returns the end of what it wrote.
char* WriteLine(char* out, const Record& record) {
    const size_t blanks = IndentBlanks(record.m_depth);
    std::memset(out, ' ', blanks);
    out += blanks;
    if (record.m_depth > TextLineSink::kIndentLevels) {
        char mark[16];
        const size_t length = DeepLevelMark(record.m_depth, mark);
        std::memcpy(out, mark, length);
        out += length;
    }
    if (!record.m_text.empty()) {
        std::memcpy(out, record.m_text.data(), record.m_text.size());
        out += record.m_text.size();
    }
    *out++ = '\n';
    return out;
}

// Gathers the lines of `Text` in a buffer of its own and appends them to the text a buffer at a
// time, so that the text is written once (sized first, it would be filled with zeros first).
class TextWriter {
public:
    explicit TextWriter(std::string& text) : m_text(text) {}

    void Write(const Record& record) {
        char mark[16];
        const size_t markBytes = DeepLevelMark(record.m_depth, mark);
        const size_t bytes = IndentBlanks(record.m_depth) + markBytes + record.m_text.size() + 1;
        if (bytes > kBufferBytes - m_used) {
            Flush();
            if (bytes > kBufferBytes) {
                m_text.append(IndentBlanks(record.m_depth), ' ');
                m_text.append(mark, markBytes);
                m_text.append(record.m_text);
                m_text += '\n';
                return;
            }
        }
        m_used = static_cast<size_t>(WriteLine(m_buffer + m_used, record) - m_buffer);
    }
    void Flush() {
        m_text.append(m_buffer, m_used);
        m_used = 0;
    }

private:
    static constexpr size_t kBufferBytes = 4096;
    std::string& m_text;
    char m_buffer[kBufferBytes];
    size_t m_used = 0;
};

}  // namespace

// Once per sink, out of the way of each line's own work.
__attribute__((noinline)) bool TextLineSink::MakeSharedSlots() {
    m_shared.reset(new (std::nothrow) SharedText[kSharedSlots]);
    return m_shared != nullptr;  // else every text in its own record
}

inline TextLineSink::SharedText* TextLineSink::SlotOf(std::string_view utf8) {
    if (utf8.size() < kSharedFrom || (!m_shared && !MakeSharedSlots())) {
        return nullptr;
    }
    return &m_shared[SharedSlot(utf8)];
}

LineId TextLineSink::Add(uint32_t parent, std::string_view utf8) {
    if (m_lineCount >= UINT32_MAX || utf8.size() >= UINT32_MAX) {
        return LineId();
    }
    const auto line = static_cast<uint32_t>(m_lineCount + 1);
    // The new line's level. In listing order its parent is an open line (these go up in line
    // number); any other parent turns the records into a tree.
    uint32_t depth = 0;
    if (parent != 0 && m_nodes.empty()) {
        // Mostly the last line or one of its nearest ancestors (a heading's next detail or
        // section); the others are searched.
        auto open = m_openLines.end() - 1;
        for (int step = 0; step < 3 && *open > parent && open != m_openLines.begin(); ++step) {
            --open;
        }
        if (*open > parent) {
            open = std::lower_bound(m_openLines.begin(), open, parent);
        }
        if (open != m_openLines.end() && *open == parent) {
            depth = static_cast<uint32_t>(open - m_openLines.begin()) + 1;
        } else {
            BuildTree();
        }
    }
    if (parent != 0 && !m_nodes.empty()) {
        depth = ReadRecord(m_nodes[parent - 1].m_record).m_depth + 1;
    }

    // Room first (each step undone or harmless when a later one runs out of memory), then the
    // line, which cannot fail.
    SharedText* const slot = SlotOf(utf8);
    const char* const shared = slot && slot->m_length == utf8.size() &&
                                       std::memcmp(slot->m_text, utf8.data(), utf8.size()) == 0
                                   ? slot->m_text
                                   : nullptr;
    const size_t recordBytes = kMostHeaderBytes + (shared ? sizeof shared : utf8.size());
    if (m_blocks.empty() || m_blocks.back().m_size - m_blocks.back().m_used < recordBytes) {
        const size_t size = std::max(recordBytes, kBlockBytes);
        m_blocks.push_back(Block{std::unique_ptr<char[]>(new char[size]), size, 0});
    }
    if (m_nodes.empty()) {
        if (depth < m_openLines.size()) {
            m_openLines.resize(depth);  // the push below then has its room
        }
        m_openLines.push_back(line);
    } else {
        m_nodes.emplace_back();
    }

    Block& block = m_blocks.back();
    char* const record = block.m_bytes.get() + block.m_used;
    char* at = PutVarint(PutVarint(record, depth), uint64_t{utf8.size()} << 1 | (shared ? 1 : 0));
    if (shared) {
        std::memcpy(at, &shared, sizeof shared);
        at += sizeof shared;
    } else if (!utf8.empty()) {
        std::memcpy(at, utf8.data(), utf8.size());
        if (slot) {
            *slot = SharedText{at, utf8.size()};
        }
        at += utf8.size();
    }
    block.m_used = static_cast<size_t>(at - block.m_bytes.get());
    m_lineCount = line;
    char mark[16];
    m_textBytes += IndentBlanks(depth) + DeepLevelMark(depth, mark) + utf8.size() + 1;
    if (!m_nodes.empty()) {
        m_nodes.back().m_record = record;
        Link(m_nodes, parent == 0 ? m_roots : m_nodes[parent - 1], line);
    }
    return LineId{line};
}

template <typename Visit>
void TextLineSink::ForEachRecord(Visit visit) const {
    for (const Block& block : m_blocks) {
        for (const char* at = block.m_bytes.get(); at != block.m_bytes.get() + block.m_used;) {
            at = visit(at);
        }
    }
}

void TextLineSink::Link(std::vector<Node>& nodes, Node& above, uint32_t line) {
    if (above.m_lastChild == 0) {
        above.m_firstChild = line;
    } else {
        nodes[above.m_lastChild - 1].m_nextSibling = line;
    }
    above.m_lastChild = line;
}

void TextLineSink::BuildTree() {
    std::vector<Node> nodes;
    nodes.reserve(m_lineCount);
    Node roots;
    std::vector<uint32_t> lastOfLevel;  // the last line met on each level
    ForEachRecord([&](const char* at) {
        const Record record = ReadRecord(at);
        const auto line = static_cast<uint32_t>(nodes.size() + 1);
        nodes.push_back(Node{at, 0, 0, 0});  // within the room reserved
        Link(nodes, record.m_depth == 0 ? roots : nodes[lastOfLevel[record.m_depth - 1] - 1], line);
        lastOfLevel.resize(record.m_depth);
        lastOfLevel.push_back(line);
        return record.m_end;
    });
    m_nodes = std::move(nodes);
    m_roots = roots;
    std::vector<uint32_t>().swap(m_openLines);
}

LineId TextLineSink::DoAddRoot(std::string_view utf8) { return Add(0, utf8); }

LineId TextLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    if (parent.m_value > m_lineCount) {
        return LineId();
    }
    return Add(static_cast<uint32_t>(parent.m_value), utf8);
}

std::string TextLineSink::Text() const {
    char lost[64];
    try {
        // `m_textBytes` is what the lines take.
        std::string text;
        const std::string_view head = HasLostLines() ? LostLinesLine(GetLostLineCount(), lost) : std::string_view();
        text.reserve(head.size() + 1 + m_textBytes);
        if (!head.empty()) {
            text.append(head);
            text += '\n';
        }
        TextWriter out(text);
        if (m_nodes.empty()) {
            ForEachRecord([&out](const char* at) {
                const Record record = ReadRecord(at);
                out.Write(record);
                return record.m_end;
            });
            out.Flush();
            return text;
        }
        // Depth-first: `ancestors` holds the open lines above the current one.
        std::vector<uint32_t> ancestors;
        uint32_t line = m_roots.m_firstChild;
        while (line != 0) {
            const Node& current = m_nodes[line - 1];
            out.Write(ReadRecord(current.m_record));
            if (current.m_firstChild != 0) {
                ancestors.push_back(line);
                line = current.m_firstChild;
                continue;
            }
            line = current.m_nextSibling;
            while (line == 0 && !ancestors.empty()) {
                line = m_nodes[ancestors.back() - 1].m_nextSibling;
                ancestors.pop_back();
            }
        }
        out.Flush();
        return text;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // Longer than a string can be: no text either.
    }
    // No memory for the text: it says that every line is lost.
    try {
        std::string text(LostLinesLine(m_lineCount + GetLostLineCount(), lost));
        text += '\n';
        return text;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace viewer
