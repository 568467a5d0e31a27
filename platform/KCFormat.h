// Number formatting and parsing under the C locale's rules, whatever the process locale is.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace platform {

/// printf-style formatting into `buffer` of `size` bytes, always with a '.' decimal point.
/// Returns what vsnprintf returns: the length the full text needs, or -1 on a format error.
/// The text is always terminated when `size` > 0.
int FormatC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatC(char* buffer, size_t size, const char* format, va_list args);

/// Decimal text of a signed 64-bit integer; returns its length. `size` >= 21 always suffices.
int FormatInt64(char* buffer, size_t size, int64_t value);

/// strtod under the C locale: "1.5" reads as 1.5 even where the locale writes "1,5".
double ParseDoubleC(const char* text, char** end);

}  // namespace platform
