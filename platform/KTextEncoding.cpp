// Conversion of texts in the Japanese code page (932) into UTF-8, through the C library's iconv.
#include "platform/KTextEncoding.h"

#include <iconv.h>

namespace platform {

bool AppendCp932AsUtf8(const char* bytes, size_t size, std::string& out) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const size_t start = out.size();
    // Every code page 932 character (one or two bytes) takes at most three bytes in UTF-8.
    out.resize(start + size * 3);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* to = out.data() + start;
    size_t toLeft = size * 3;
    const bool whole = iconv(converter, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    out.resize(whole ? start + (size * 3 - toLeft) : start);
    return whole;
}

}  // namespace platform
