// Test helper: how many bytes the process has had from files, to tell that a file is read once.
#pragma once

#include <cstdint>
#include <cstdio>

namespace testsupport {

/// The bytes this process has had from read calls so far, as the system counts them (the
/// "rchar" line of /proc/self/io), whatever read them; -1 where the system does not tell.
inline int64_t BytesReadSoFar() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) {
        return -1;
    }
    long long bytes = -1;
    char line[128];
    while (std::fgets(line, sizeof line, io) != nullptr) {
        if (std::sscanf(line, "rchar: %lld", &bytes) == 1) {
            break;
        }
    }
    std::fclose(io);
    return bytes;
}

/// How far a count of `BytesReadBy` may be off: asking costs a few bytes more once the count
/// has one more digit.
constexpr int64_t kCountSlack = 64;

/// The bytes that `road` has from files, less what asking for the count costs; -1 where the
/// system does not tell.
template <typename Road>
int64_t BytesReadBy(Road&& road) {
    const int64_t first = BytesReadSoFar();
    const int64_t asking = BytesReadSoFar() - first;
    const int64_t start = BytesReadSoFar();
    road();
    const int64_t end = BytesReadSoFar();
    if (first < 0 || end < 0) {
        return -1;
    }
    return end - start - asking > 0 ? end - start - asking : 0;
}

}  // namespace testsupport
