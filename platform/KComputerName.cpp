// The computer's network name over gethostname.
#include "platform/KComputerName.h"

#include <cstring>
#include <unistd.h>

namespace platform {

bool GetComputerName(char* buffer, size_t size) {
    if (!buffer || size == 0) {
        return false;
    }
    // Host names are at most 255 bytes; a truncated name may come back unterminated, so the last
    // byte is ours.
    char name[257] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    const size_t length = std::strlen(name);
    if (length == 0 || length >= size) {
        return false;
    }
    std::memcpy(buffer, name, length + 1);
    return true;
}

}  // namespace platform
