// Conversion of texts in the Japanese code page (932) into UTF-8, through the C library's iconv.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

/// Appends the UTF-8 form of `size` bytes of code page 932 (Shift JIS with its Windows
/// extensions) to `out`. Returns false, with `out` unchanged, when the bytes are not a whole
/// valid code page 932 text or the system has no converter for it.
bool AppendCp932AsUtf8(const char* bytes, size_t size, std::string& out);

}  // namespace platform
