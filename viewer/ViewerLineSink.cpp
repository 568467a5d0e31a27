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

// What a text is when it is shown: plain ASCII, without control characters, shown as it is;
// other valid UTF-8, whose control characters are shown escaped; or bytes to decode.
enum class TextForm { kPlain, kUtf8, kOther };

TextForm FormOf(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    // Most lines are plain: sixteen bytes at a time up to the first byte that is not (past ASCII,
    // below the blank, or DEL), the last sixteen (which may overlap those before) in one step
    // too. Taken as signed, a byte past ASCII is negative: one comparison finds it or a control.
#if defined(__SSE2__)
    if (left >= 16) {
        const __m128i blank = _mm_set1_epi8(0x20);
        const __m128i del = _mm_set1_epi8(0x7F);
        const auto plain = [&blank, &del](const unsigned char* block) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(chunk, blank), _mm_cmpeq_epi8(chunk, del))) == 0;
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
    // A byte below the blank borrows into its high bit, DEL carries into it, and a byte past
    // ASCII has it set already (what the others then do to their neighbours does not matter).
    const auto plainWord = [](uint64_t word) {
        return ((word | (word + 0x0101010101010101u) | ((word - 0x2020202020202020u) & ~word)) & 0x8080808080808080u) == 0;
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
    if (std::all_of(at, at + left, [](unsigned char byte) { return byte >= 0x20 && byte < 0x7F; })) {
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

// A line's entry in the arena: its level and its text.
struct Entry {
    uint32_t m_depth = 0;  // 0 for a root
    std::string_view m_text;
};

Entry EntryAt(const std::string& arena, uint64_t at) {
    uint32_t header[2];
    std::memcpy(header, arena.data() + at, sizeof header);
    return Entry{header[0], std::string_view(arena.data() + at + sizeof header, header[1])};
}

// The slots where a line's entry is looked for among the earlier ones.
constexpr unsigned kSlotBits = 10;

// The slot of a line's entry: by its level, its text's length and the text's first and last
// (up to) eight bytes.
size_t SlotOf(uint32_t depth, std::string_view text) {
    uint64_t head = 0;
    uint64_t tail = 0;
    if (text.size() >= sizeof head) {
        std::memcpy(&head, text.data(), sizeof head);
        std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
    } else {
        for (const char c : text) {
            head = head << 8 | static_cast<unsigned char>(c);
        }
    }
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ (text.size() << 32 | depth);
    return static_cast<size_t>(mixed * 0x9E3779B97F4A7C15ull >> (64 - kSlotBits));
}

// What stands before a line at `depth` after its blanks: nothing within the indented levels,
// else "[depth] ". Returns its length; `mark` holds it.
size_t DeepLevelMark(uint32_t depth, char (&mark)[16]) {
    if (depth <= TextLineSink::kIndentLevels) {
        return 0;
    }
    char* at = mark;
    *at++ = '[';
    at = std::to_chars(at, std::end(mark) - 2, depth).ptr;  // room for "] "
    *at++ = ']';
    *at++ = ' ';
    return static_cast<size_t>(at - mark);
}

size_t IndentBlanks(uint32_t depth) { return size_t{std::min(depth, TextLineSink::kIndentLevels)} * 2; }

}  // namespace

LineId TextLineSink::Add(uint32_t parent, std::string_view utf8) {
    if (m_lineCount >= UINT32_MAX || utf8.size() >= UINT32_MAX) {
        return LineId();
    }
    const auto line = static_cast<uint32_t>(m_lineCount + 1);
    const uint32_t depth = parent == 0 ? 0 : EntryAt(m_arena, NodeOf(parent).m_entry).m_depth + 1;
    if (m_slots.empty()) {
        m_slots.resize(size_t{1} << kSlotBits);
        m_arena.reserve(64 * 1024);  // a usual listing's entries, without growing through small sizes
    }
    uint64_t& slot = m_slots[SlotOf(depth, utf8)];
    const uint32_t header[2] = {depth, static_cast<uint32_t>(utf8.size())};
    const bool shared = slot != 0 && std::memcmp(m_arena.data() + slot - 1, header, sizeof header) == 0 &&
                        std::memcmp(m_arena.data() + slot - 1 + sizeof header, utf8.data(), utf8.size()) == 0;
    // Room for the node, then the entry: when memory runs out nothing refers to what was added.
    if (m_lineCount == m_blocks.size() << kBlockBits) {
        m_blocks.push_back(std::unique_ptr<Node[]>(new Node[kBlockMask + 1]));
    }
    const uint64_t entry = shared ? slot - 1 : m_arena.size();
    if (!shared) {
        m_arena.append(reinterpret_cast<const char*>(header), sizeof header);
        m_arena.append(utf8);
    }
    m_lineCount = line;
    Node& added = NodeOf(line);
    added = Node{entry, 0, line};
    slot = added.m_entry + 1;
    Node& above = parent == 0 ? m_roots : NodeOf(parent);
    if (above.m_lastChild != 0) {
        added.m_next = NodeOf(above.m_lastChild).m_next;
        NodeOf(above.m_lastChild).m_next = line;
    }
    above.m_lastChild = line;
    char mark[16];
    m_textBytes += IndentBlanks(depth) + DeepLevelMark(depth, mark) + utf8.size() + 1;
    return LineId{line};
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
        const std::string_view head = HasLostLines() ? LostLinesLine(GetLostLineCount(), lost) : std::string_view();
        // Made of blanks, so that a line's indent is there already.
        std::string text(head.size() + (head.empty() ? 0 : 1) + m_textBytes, ' ');
        char* out = text.data();
        if (!head.empty()) {
            out = std::copy(head.begin(), head.end(), out);
            *out++ = '\n';
        }
        // Depth first: `ancestors` holds the lines above the current one.
        std::vector<uint32_t> ancestors;
        uint32_t line = m_roots.m_lastChild == 0 ? 0 : NodeOf(m_roots.m_lastChild).m_next;
        while (line != 0) {
            const Node& node = NodeOf(line);
            const Entry entry = EntryAt(m_arena, node.m_entry);
            out += IndentBlanks(entry.m_depth);
            char mark[16];
            const size_t markBytes = DeepLevelMark(entry.m_depth, mark);
            out = std::copy(mark, mark + markBytes, out);
            out = std::copy(entry.m_text.begin(), entry.m_text.end(), out);
            *out++ = '\n';
            if (node.m_lastChild != 0) {
                ancestors.push_back(line);
                line = NodeOf(node.m_lastChild).m_next;
                continue;
            }
            // Past the last child of a line, on to that line's next sibling.
            for (;;) {
                const Node& above = ancestors.empty() ? m_roots : NodeOf(ancestors.back());
                if (line != above.m_lastChild) {
                    line = NodeOf(line).m_next;
                    break;
                }
                if (ancestors.empty()) {
                    line = 0;
                    break;
                }
                line = ancestors.back();
                ancestors.pop_back();
            }
        }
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
