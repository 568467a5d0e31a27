// The line sink: where the viewer's display functions append their lines (a tree control, a text).
#include "viewer/ViewerLineSink.h"

#include <cstdarg>
#include <utility>

#include "platform/KCFormat.h"
#include "platform/KTextEncoding.h"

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

std::string_view ToDisplayUtf8(std::string_view bytes, std::string& scratch) {
    if (IsUtf8(bytes)) {
        return bytes;
    }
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
    return scratch;
}

LineId LineSink::AddRoot(const char* text) {
    return DoAddRoot(ToDisplayUtf8(text ? text : "", m_decoded));
}

LineId LineSink::AppendLine(LineId parent, const char* text) {
    if (!parent.IsOk()) {
        return LineId();
    }
    return DoAppendLine(parent, ToDisplayUtf8(text ? text : "", m_decoded));
}

LineId LineSink::AppendFormat(LineId parent, const char* format, ...) {
    if (!parent.IsOk()) {
        return LineId();
    }
    LineId line;
    va_list args;
    va_start(args, format);
    const int written = platform::VFormatAndWrite(format, args, [&](const char* text, int length) {
        line = DoAppendLine(parent, ToDisplayUtf8(std::string_view(text, static_cast<size_t>(length)), m_decoded));
        return 1;
    });
    va_end(args);
    return written ? line : DoAppendLine(parent, std::string_view());
}

// ---- TextLineSink ------------------------------------------------------------------------------

LineId TextLineSink::Add(std::string_view utf8) {
    m_lines.push_back(Line{std::string(utf8), {}});
    return LineId{m_lines.size()};
}

LineId TextLineSink::DoAddRoot(std::string_view utf8) {
    const LineId line = Add(utf8);
    m_roots.push_back(line.m_value - 1);
    return line;
}

LineId TextLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    if (parent.m_value > m_lines.size()) {
        return LineId();
    }
    const LineId line = Add(utf8);
    m_lines[parent.m_value - 1].m_children.push_back(line.m_value - 1);
    return line;
}

std::string TextLineSink::Text() const {
    std::string text;
    // Depth-first walk with an explicit stack: (line, depth), children pushed last-first.
    std::vector<std::pair<size_t, size_t>> stack;
    for (auto root = m_roots.rbegin(); root != m_roots.rend(); ++root) {
        stack.emplace_back(*root, 0);
    }
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        text.append(depth * 2, ' ');
        text += m_lines[index].m_text;
        text += '\n';
        const std::vector<size_t>& children = m_lines[index].m_children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            stack.emplace_back(*child, depth + 1);
        }
    }
    return text;
}

}  // namespace viewer
