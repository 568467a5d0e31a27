// Benchmark helper: the whole malloc family taken over, so that a benchmark can count the live heap
// bytes, their peak and the number of allocations while it asks. Include in one source file of a
// benchmark program only (it defines the C library's allocation functions for the program).
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// The library allocates through `operator new` and through malloc and realloc (arrays, strings,
// curves), so every entry is taken here and handed on to the C library's own functions. While
// counting is on, the live bytes (as the allocator sizes each block), their peak and the count of
// allocations are kept; off, a call costs one test. The benchmarks run on one thread.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace benchsupport {

struct AllocationCount {
    bool m_counting = false;
    int64_t m_liveBytes = 0;  // relative to the start of the count: frees of older blocks go below 0
    int64_t m_peakBytes = 0;
    int64_t m_allocations = 0;

    /// Starts a count from zero.
    void Start() {
        m_liveBytes = 0;
        m_peakBytes = 0;
        m_allocations = 0;
        m_counting = true;
    }
    void Stop() { m_counting = false; }
};

inline AllocationCount g_allocations;

inline void* Counted(void* block) {
    if (g_allocations.m_counting && block) {
        g_allocations.m_liveBytes += static_cast<int64_t>(malloc_usable_size(block));
        g_allocations.m_peakBytes = std::max(g_allocations.m_peakBytes, g_allocations.m_liveBytes);
        ++g_allocations.m_allocations;
    }
    return block;
}

inline void Uncount(void* block) {
    if (g_allocations.m_counting && block) {
        g_allocations.m_liveBytes -= static_cast<int64_t>(malloc_usable_size(block));
    }
}

}  // namespace benchsupport

extern "C" {

void* malloc(size_t size) noexcept { return benchsupport::Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) noexcept { return benchsupport::Counted(__libc_calloc(count, size)); }
void free(void* block) noexcept {
    benchsupport::Uncount(block);
    __libc_free(block);
}
void* realloc(void* block, size_t size) noexcept {
    // The old block is given up only when the new one is there (or when `size` frees it); a
    // realloc counts as an allocation.
    const int64_t oldSize = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* grown = __libc_realloc(block, size);
    if (benchsupport::g_allocations.m_counting && (grown || size == 0)) {
        benchsupport::g_allocations.m_liveBytes -= oldSize;
        benchsupport::Counted(grown);
    }
    return grown;
}
void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}
void* memalign(size_t alignment, size_t size) noexcept {
    return benchsupport::Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
void* valloc(size_t size) noexcept { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }
void* pvalloc(size_t size) noexcept {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (!block) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

}  // extern "C"
