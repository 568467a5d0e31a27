// The text of one listing line, built in place: texts, numbers and printf-style formats, without
// the C library's printf for the conversions the listing uses and without an allocation for a
// line of usual length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace viewer {

/// A line's text: room for a usual line inside the object (on the caller's stack), a block of
/// its own only for a longer one. Numbers are written exactly as printf writes them, with a '.'
/// decimal point whatever the locale.
class LineText {
public:
    LineText() = default;
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    LineText& Append(std::string_view text) {
        // Most texts fit the room left: copied here, the rest through `Reserve`.
        if (!m_failed && text.size() <= m_capacity - m_size) {
            if (!text.empty()) {
                std::memcpy(m_data + m_size, text.data(), text.size());
                m_size += text.size();
            }
            return *this;
        }
        return AppendLong(text);
    }
    /// A null text appends nothing.
    LineText& Append(const char* text) { return Append(std::string_view(text ? text : "")); }
    LineText& Append(char c) { return Append(std::string_view(&c, 1)); }
    /// printf's "%*.*f": `value` with `decimals` decimals, right-aligned in `width` characters.
    LineText& AppendFixed(double value, int decimals = 6, int width = 0);
    /// printf's "%d" (or "%0*d" with `zeroPad`), right-aligned in `width` characters.
    LineText& AppendInteger(int64_t value, int width = 0, bool zeroPad = false);
    /// printf-style formatting: the flag '0', a width and a precision given as digits, and the
    /// conversions d, i, u, f and s are written here; any other form is handed to the C library
    /// (under the C locale). A format the C library refuses appends nothing.
    LineText& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    LineText& AppendFormatV(const char* format, va_list args);

    /// The text; empty after an allocation failed.
    std::string_view View() const { return m_failed ? std::string_view() : std::string_view(m_data, m_size); }
    /// Whether memory for a longer text ran out: the text is then incomplete (View is empty).
    bool Failed() const { return m_failed; }
    /// A copy of the text; "" when memory ran out, for this text or for the copy.
    std::string ToString() const noexcept;
    size_t Size() const { return m_size; }
    /// Empties the text, keeping its room.
    void Clear() {
        m_size = 0;
        m_failed = false;
    }

private:
    // Room for `extra` more bytes at the end; null when it cannot be had.
    char* Reserve(size_t extra);
    // `Append` of a text that needs more room (or after a failure).
    LineText& AppendLong(std::string_view text);
    // Drops the text after `size` (a format given back to the C library starts again there).
    void Truncate(size_t size) { m_size = size; }
    // `digits` (a sign, if any, first) right-aligned in `width`, with zeros after the sign when `zero`.
    void AppendPadded(std::string_view digits, int width, bool zero);
    // Formats through the C library what the formatter does not write itself.
    void AppendWithCLibrary(const char* format, va_list args);

    static constexpr size_t kInlineBytes = 512;
    char m_inline[kInlineBytes];
    char* m_data = m_inline;
    size_t m_size = 0;
    size_t m_capacity = kInlineBytes;
    std::unique_ptr<char[]> m_block;
    bool m_failed = false;
};

/// `utf8` as a listing line shows it, in the tree and in the text alike: each control character
/// (below the blank, and DEL) written as an escape, a line feed, carriage return and tab as "\n",
/// "\r" and "\t", any other as "\x" and two hex digits ("\x01", "\x7f"), so that a line is one
/// row of the font's height (the scene keeps its texts as they are). `utf8` itself when it holds
/// none of them; else the written text in `scratch`. `utf8` is another text or the whole of
/// `scratch`. A view with a null `data()` when memory for the text runs out. `ToDisplayUtf8`
/// calls it for the texts its own pass does not find plain.
std::string_view EscapeLineControls(std::string_view utf8, std::string& scratch) noexcept;

}  // namespace viewer
