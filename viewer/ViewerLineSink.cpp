// The line sink: where the viewer's display functions append their lines (a tree control, a text).
#include "viewer/ViewerLineSink.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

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

bool IsUtf8(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    // Most lines are ASCII: eight bytes at a time up to the first byte with its high bit set.
    while (left >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
        at += 8;
        left -= 8;
    }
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

}  // namespace

std::string_view ToDisplayUtf8(std::string_view bytes, std::string& scratch) noexcept {
    if (IsUtf8(bytes)) {
        // An empty text may come with no data at all; a null data pointer is kept for failures.
        return bytes.data() ? bytes : std::string_view("");
    }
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

LineId LineSink::Add(const LineId* parent, std::string_view bytes) noexcept {
    try {
        const std::string_view utf8 = ToDisplayUtf8(bytes, m_decoded);
        if (utf8.data()) {
            return parent ? DoAppendLine(*parent, utf8) : DoAddRoot(utf8);
        }
    } catch (const std::bad_alloc&) {
        // The sink's own storage (blocks, a tree control's item): the line is not there.
    }
    m_lostLines = true;
    return LineId();
}

LineId LineSink::AddRoot(const char* text) { return Add(nullptr, text ? text : ""); }

LineId LineSink::AppendLine(LineId parent, const char* text) {
    return AppendLine(parent, std::string_view(text ? text : ""));
}

LineId LineSink::AppendLine(LineId parent, std::string_view text) {
    if (!parent.IsOk()) {
        return LineId();
    }
    return Add(&parent, text);
}

LineId LineSink::AppendLine(LineId parent, const LineText& text) {
    if (!parent.IsOk()) {
        return LineId();
    }
    if (text.Failed()) {
        m_lostLines = true;
        return LineId();
    }
    return Add(&parent, text.View());
}

LineId LineSink::AppendFormat(LineId parent, const char* format, ...) {
    if (!parent.IsOk()) {
        return LineId();
    }
    LineText text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    return AppendLine(parent, text);
}

// ---- TextLineSink ------------------------------------------------------------------------------

namespace {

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

}  // namespace

LineId TextLineSink::Add(size_t parent, std::string_view utf8) {
    if (m_lineCount >= UINT32_MAX || utf8.size() >= UINT32_MAX) {
        return LineId();
    }
    if (utf8.size() > m_textLeft) {
        const size_t size = std::max(utf8.size(), kTextBlockBytes);
        m_textBlocks.push_back(std::make_unique<char[]>(size));
        m_textAt = m_textBlocks.back().get();
        m_textLeft = size;
    }
    if (m_lineCount % kLinesPerBlock == 0) {
        m_lineBlocks.push_back(std::make_unique<Line[]>(kLinesPerBlock));
    }
    Line& added = m_lineBlocks.back()[m_lineCount % kLinesPerBlock];
    const auto line = static_cast<uint32_t>(++m_lineCount);
    if (!utf8.empty()) {
        std::memcpy(m_textAt, utf8.data(), utf8.size());
    }
    added.m_text = m_textAt;
    added.m_length = static_cast<uint32_t>(utf8.size());
    m_textAt += utf8.size();
    m_textLeft -= utf8.size();
    m_textBytes += utf8.size();

    Line& above = parent == 0 ? m_roots : At(parent);
    added.m_depth = parent == 0 ? 0 : above.m_depth + 1;
    char mark[16];
    m_indentBytes += IndentBlanks(added.m_depth) + DeepLevelMark(added.m_depth, mark);
    if (above.m_lastChild == 0) {
        above.m_firstChild = line;
    } else {
        At(above.m_lastChild).m_nextSibling = line;
    }
    above.m_lastChild = line;
    return LineId{line};
}

LineId TextLineSink::DoAddRoot(std::string_view utf8) { return Add(0, utf8); }

LineId TextLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    if (parent.m_value > m_lineCount) {
        return LineId();
    }
    return Add(parent.m_value, utf8);
}

std::string TextLineSink::Text() const {
    try {
        std::string text;
        text.reserve(m_textBytes + m_indentBytes + m_lineCount);
        // Depth-first: `ancestors` holds the open lines above the current one.
        std::vector<size_t> ancestors;
        size_t line = m_roots.m_firstChild;
        char mark[16];
        while (line != 0) {
            const Line& current = At(line);
            text.append(IndentBlanks(current.m_depth), ' ');
            text.append(mark, DeepLevelMark(current.m_depth, mark));
            text.append(current.m_text, current.m_length);
            text += '\n';
            if (current.m_firstChild != 0) {
                ancestors.push_back(line);
                line = current.m_firstChild;
                continue;
            }
            line = current.m_nextSibling;
            while (line == 0 && !ancestors.empty()) {
                line = At(ancestors.back()).m_nextSibling;
                ancestors.pop_back();
            }
        }
        return text;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // Longer than a string can be: no text either.
    }
    return std::string();
}

}  // namespace viewer
