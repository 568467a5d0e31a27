// The text of one listing line, built in place: texts, numbers and printf-style formats, without
// the C library's printf for the conversions the listing uses and without an allocation for a
// line of usual length.
#include "viewer/ViewerLineText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/KCFormat.h"

namespace viewer {

namespace {

// "%f" of the largest double is 316 characters; decimals beyond this go to the C library.
constexpr int kMostDecimals = 64;
constexpr size_t kNumberRoom = 400;
// A width beyond this goes to the C library, which knows its own limits.
constexpr int kMostWidth = 100000;

// Decimal digits at `at` as a number, `at` moved past them; -1 beyond kMostWidth.
int ReadCount(const char*& at) {
    int count = 0;
    while (*at >= '0' && *at <= '9') {
        if (count > kMostWidth) {
            return -1;
        }
        count = count * 10 + (*at++ - '0');
    }
    return count;
}

// One conversion's zero flag and sizes as read from the format.
struct Conversion {
    bool m_zero = false;
    int m_width = 0;
    int m_precision = -1;  // none given
    int m_longs = 0;       // 'l' count
    char m_size = 0;       // 'h' (also "hh"), 'z', 'j', 't', 'L' or 0
};

// printf's "%.*f" of a number of few decimals and a small scaled value, the most a listing shows
// that is not whole; null for any other (and for one that lies too near a tie), which the general
// conversion writes. Scaled by 10^decimals below 2^40, the value is rounded once, so it lies
// within 2^-14 of the exact product; away from a tie its nearest integer is then the exact
// rounding, whose digits are the text.
char* WriteShortFixed(char* out, char* end, double value, int decimals) {
    static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr uint64_t kDivisors[] = {1,         10,         100,         1000,         10000,
                                             100000,    1000000,    10000000,    100000000,    1000000000};
    if (decimals > 9 || end - out < 32) {
        return nullptr;
    }
    const double scaled = std::fabs(value) * kScales[decimals];
    if (!(scaled < 1099511627776.0)) {  // 2^40; also no NaN
        return nullptr;
    }
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1.0 / 1024) {
        return nullptr;
    }
    const uint64_t rounded = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (std::signbit(value)) {
        *out++ = '-';
    }
    out = std::to_chars(out, end, rounded / kDivisors[decimals]).ptr;
    if (decimals > 0) {
        *out = '.';
        uint64_t digits = rounded % kDivisors[decimals];
        for (int at = decimals; at > 0; --at) {
            out[at] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        }
        out += decimals + 1;
    }
    return out;
}

// printf's "%.*f" of `value` from `out` on, `end` leaving room for it; the end of the digits, or
// null when they cannot be written. A whole number (most of what a listing shows) is its
// integer's digits and zeros, the exact text, without the general conversion.
char* WriteFixed(char* out, char* end, double value, int decimals) {
    if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<int64_t>(value)) &&
        !(value == 0.0 && std::signbit(value)) && decimals <= end - out - 18) {
        out = std::to_chars(out, end, static_cast<int64_t>(value)).ptr;
        if (decimals > 0) {
            *out++ = '.';
            std::memset(out, '0', static_cast<size_t>(decimals));
            out += decimals;
        }
        return out;
    }
    if (char* shortEnd = WriteShortFixed(out, end, value, decimals)) {
        return shortEnd;
    }
    const std::to_chars_result written = std::to_chars(out, end, value, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? written.ptr : nullptr;
}

// Whether a line shows `c` escaped: every control character of ASCII (below the blank, and
// DEL), which a font would draw as a box taller than its letters.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The letter a line shows after a backslash for a line feed, carriage return or tab; 0 for the
// other control characters, shown as "\x" and two hex digits.
char EscapeLetter(char c) {
    return c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
}

}  // namespace

std::string_view EscapeLineControls(std::string_view utf8, std::string& scratch) noexcept {
    // Plain ASCII lines, most of a listing, do not come here (`ToDisplayUtf8` finds them in its
    // own pass): a byte at a time is enough, as every byte of a longer UTF-8 character is 0x80
    // or more, never taken for a control character.
    const size_t first = static_cast<size_t>(std::find_if(utf8.begin(), utf8.end(), IsControl) - utf8.begin());
    if (first == utf8.size()) {
        return utf8;
    }
    // Each escape adds one character ("\n") or three ("\x01") to the text.
    size_t extra = 0;
    for (const char c : utf8.substr(first)) {
        extra += !IsControl(c) ? 0 : EscapeLetter(c) ? 1 : 3;
    }
    try {
        const size_t size = utf8.size();
        if (utf8.data() != scratch.data()) {
            scratch.assign(utf8.data(), size);
        }
        // Written in place from the end: every character moves right by the escapes before it.
        scratch.resize(size + extra);
        char* const text = scratch.data();
        size_t to = size + extra;
        for (size_t from = size; from > first;) {
            const char c = text[--from];
            if (!IsControl(c)) {
                text[--to] = c;
                continue;
            }
            if (const char letter = EscapeLetter(c)) {
                text[--to] = letter;
            } else {
                static constexpr char kHexDigits[] = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(c);
                text[--to] = kHexDigits[byte & 0x0F];
                text[--to] = kHexDigits[byte >> 4];
                text[--to] = 'x';
            }
            text[--to] = '\\';
        }
    } catch (const std::bad_alloc&) {
        scratch.clear();
        return std::string_view();
    }
    return scratch;
}

char* LineText::Reserve(size_t extra) {
    if (m_failed) {
        return nullptr;
    }
    if (extra <= m_capacity - m_size) {
        return m_data + m_size;
    }
    if (extra > SIZE_MAX / 2 - m_size) {
        m_failed = true;
        return nullptr;
    }
    const size_t capacity = std::max(m_capacity * 2, m_size + extra);
    std::unique_ptr<char[]> block(new (std::nothrow) char[capacity]);
    if (!block) {
        m_failed = true;
        return nullptr;
    }
    std::memcpy(block.get(), m_data, m_size);
    m_block = std::move(block);
    m_data = m_block.get();
    m_capacity = capacity;
    return m_data + m_size;
}

std::string LineText::ToString() const noexcept {
    try {
        return std::string(View());
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

LineText& LineText::AppendLong(std::string_view text) {
    if (text.empty()) {
        return *this;
    }
    if (char* at = Reserve(text.size())) {
        std::memcpy(at, text.data(), text.size());
        m_size += text.size();
    }
    return *this;
}

void LineText::AppendPadded(std::string_view digits, int width, bool zero) {
    const size_t padding = width > 0 && static_cast<size_t>(width) > digits.size() ? static_cast<size_t>(width) - digits.size() : 0;
    if (padding == 0) {
        Append(digits);
        return;
    }
    char* at = Reserve(digits.size() + padding);
    if (!at) {
        return;
    }
    if (zero) {
        // Zeros go between the sign and the digits.
        const size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
        std::memcpy(at, digits.data(), sign);
        std::memset(at + sign, '0', padding);
        std::memcpy(at + sign + padding, digits.data() + sign, digits.size() - sign);
    } else {
        std::memset(at, ' ', padding);
        std::memcpy(at + padding, digits.data(), digits.size());
    }
    m_size += digits.size() + padding;
}

LineText& LineText::AppendFixed(double value, int decimals, int width) {
    decimals = std::min(std::max(decimals, 0), kMostDecimals);
    char digits[kNumberRoom];
    if (const char* written = WriteFixed(digits, digits + sizeof digits, value, decimals)) {
        AppendPadded(std::string_view(digits, static_cast<size_t>(written - digits)), width, false);
    }
    return *this;
}

LineText& LineText::AppendInteger(int64_t value, int width, bool zeroPad) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    AppendPadded(std::string_view(digits, static_cast<size_t>(written.ptr - digits)), width, zeroPad);
    return *this;
}

void LineText::AppendWithCLibrary(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = platform::VFormatC(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return;
    }
    if (char* at = Reserve(static_cast<size_t>(length) + 1)) {
        platform::VFormatC(at, static_cast<size_t>(length) + 1, format, args);
        m_size += static_cast<size_t>(length);
    }
}

LineText& LineText::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
    return *this;
}

LineText& LineText::AppendFormatV(const char* format, va_list args) {
    const size_t start = m_size;
    va_list whole;
    va_copy(whole, args);
    bool handed = false;
    const char* at = format;
    while (*at != '\0' && !handed) {
        const char* percent = std::strchr(at, '%');
        if (!percent) {
            Append(std::string_view(at));
            break;
        }
        Append(std::string_view(at, static_cast<size_t>(percent - at)));
        at = percent + 1;

        Conversion c;
        // Of the flags, the listing uses '0' alone: a format with another goes to the C library.
        for (; *at == '0'; ++at) {
            c.m_zero = true;
        }
        c.m_width = ReadCount(at);
        if (*at == '.') {
            ++at;
            c.m_precision = ReadCount(at);
        }
        for (;; ++at) {
            if (*at == 'l') {
                ++c.m_longs;
            } else if (*at == 'h' || *at == 'z' || *at == 'j' || *at == 't' || *at == 'L') {
                c.m_size = *at;
            } else {
                break;
            }
        }
        const char conversion = *at;
        // Forms written here; anything else ('*' widths, other flags and conversions) goes to
        // the C library as a whole.
        const bool plain = c.m_width >= 0 && c.m_precision >= -1;
        if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
            // Sizes past 'l' and 'z' (which read a long) are the C library's.
            if (!plain || c.m_precision >= 0 || (c.m_size != 0 && c.m_size != 'z') || c.m_longs > 1) {
                handed = true;
                break;
            }
            const bool wide = c.m_longs == 1 || c.m_size == 'z';
            char digits[24];
            char* const end = digits + sizeof digits;
            const std::to_chars_result written =
                conversion == 'u' ? std::to_chars(digits, end, wide ? va_arg(args, unsigned long) : va_arg(args, unsigned int))
                                  : std::to_chars(digits, end, wide ? va_arg(args, long) : va_arg(args, int));
            AppendPadded(std::string_view(digits, static_cast<size_t>(written.ptr - digits)), c.m_width, c.m_zero);
        } else if (conversion == 'f') {
            if (!plain || c.m_size != 0 || c.m_longs > 1 || c.m_precision > kMostDecimals) {
                handed = true;
                break;
            }
            const double value = va_arg(args, double);
            char digits[kNumberRoom];
            const char* written =
                WriteFixed(digits, digits + sizeof digits, value, c.m_precision >= 0 ? c.m_precision : 6);
            if (!written) {
                handed = true;
                break;
            }
            AppendPadded(std::string_view(digits, static_cast<size_t>(written - digits)), c.m_width,
                         c.m_zero && std::isfinite(value));
        } else if (conversion == 's') {
            if (!plain || c.m_zero || c.m_longs > 0 || c.m_size != 0) {
                handed = true;
                break;
            }
            const char* text = va_arg(args, const char*);
            if (!text) {
                handed = true;  // the C library's own text for a null pointer
                break;
            }
            const size_t length = c.m_precision >= 0 ? strnlen(text, static_cast<size_t>(c.m_precision)) : std::strlen(text);
            AppendPadded(std::string_view(text, length), c.m_width, false);
        } else {
            handed = true;
            break;
        }
        ++at;
    }
    if (handed) {
        Truncate(start);
        AppendWithCLibrary(format, whole);
    }
    va_end(whole);
    return *this;
}

}  // namespace viewer
