// Formatting under a fixed "C" locale object, switched in for the calling thread only.
#include "platform/KCFormat.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {

locale_t CLocale() {
    // Created once and kept for the life of the process: it is immutable and thread-safe to share.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Switches the calling thread to the C locale for one scope.
class ScopedCLocale {
public:
    ScopedCLocale() : m_previous(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

}  // namespace

int VFormatC(char* buffer, size_t size, const char* format, va_list args) {
    ScopedCLocale scope;
    return vsnprintf(buffer, size, format, args);
}

int FormatC(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = VFormatC(buffer, size, format, args);
    va_end(args);
    return length;
}

int FormatInt64(char* buffer, size_t size, int64_t value) {
    return snprintf(buffer, size, "%" PRId64, value);
}

double ParseDoubleC(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

}  // namespace platform
