// Growth by one whole block for the maps' pair arrays, refusing sizes that would overflow
// (internal to the foundation layer).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace detail {

/// Makes room for one more pair when `count` has reached the storage held. The pair count must
/// stay within a signed 32-bit int and the bytes within the address space; on any failure the
/// storage is left as it was and false comes back.
template <typename Pair>
[[nodiscard]] bool GrowPairsForOneMore(Pair*& items, int count, int& blockCount, int blockSize) {
    if (count < blockCount * blockSize) {
        return true;
    }
    const long long capacity = (static_cast<long long>(blockCount) + 1) * blockSize;
    if (capacity > INT_MAX || static_cast<unsigned long long>(capacity) > PTRDIFF_MAX / sizeof(Pair)) {
        return false;
    }
    void* grown = std::realloc(items, static_cast<size_t>(capacity) * sizeof(Pair));
    if (!grown) {
        return false;
    }
    items = static_cast<Pair*>(grown);
    ++blockCount;
    return true;
}

}  // namespace detail
