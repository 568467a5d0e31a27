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

}  // namespace platform
