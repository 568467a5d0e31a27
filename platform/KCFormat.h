// Number formatting and parsing under the C locale's rules, whatever the process locale is.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace platform {

/// printf-style formatting into `buffer` of `size` bytes, always with a '.' decimal point.
/// Returns what vsnprintf returns: the length the full text needs, or -1 on a format error.
/// The text is always terminated when `size` > 0.
int FormatC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatC(char* buffer, size_t size, const char* format, va_list args);

/// Formats like VFormatC into a text of any length and hands (text, length) to `write`.
/// Returns what `write` returns, or 0 when the text cannot be formatted or held in memory.
template <typename Write>
int VFormatAndWrite(const char* format, va_list args, Write&& write) {
    // Most texts fit on the stack; a longer one is formatted again into a block of its size.
    char local[1024];
    va_list again;
    va_copy(again, args);
    const int length = VFormatC(local, sizeof local, format, args);
    int written = 0;
    if (length >= 0 && static_cast<size_t>(length) < sizeof local) {
        written = write(local, length);
    } else if (length >= 0 && length < INT_MAX) {
        char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (block) {
            VFormatC(block, static_cast<size_t>(length) + 1, format, again);
            written = write(block, length);
            std::free(block);
        }
    }
    va_end(again);
    return written;
}

/// Decimal text of a signed 64-bit integer; returns its length. `size` >= 21 always suffices.
int FormatInt64(char* buffer, size_t size, int64_t value);

/// strtod under the C locale: "1.5" reads as 1.5 even where the locale writes "1,5".
double ParseDoubleC(const char* text, char** end);

/// White space as the C locale's strtoll, strtod and scanf skip it.
inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// The decimal integer at the start of the `length` bytes at `text`, as strtoll reads it in base
/// 10 under the C locale (leading white space, a sign, digits; clamped on overflow), without
/// needing a terminator. 0 for no number, `*number` then cleared (else left as it is). Inline:
/// the ASCII reader reads every integer through it.
inline int64_t ParseInt64C(const char* text, size_t length, bool* number) {
    size_t i = 0;
    while (i < length && IsCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == length || text[i] < '0' || text[i] > '9') {
        *number = false;
    }
    uint64_t magnitude = 0;
    // Eighteen digits cannot pass the limit: they need no check (times in ticks have about 12).
    const size_t unchecked = length - i > 18 ? i + 18 : length;
    for (; i < unchecked && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    bool clamped = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (clamped || magnitude > (limit - digit) / 10) {
            clamped = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (clamped) {
        return negative ? INT64_MIN : INT64_MAX;
    }
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace platform
