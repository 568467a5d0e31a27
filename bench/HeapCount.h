// Benchmark helper: the malloc family taken over to count live heap bytes and their peak (include in one source file per binary).
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Memory: the library allocates through `operator new` and through malloc and realloc (arrays,
// strings, curves), so the whole malloc family is taken over here and handed on to the C
// library's own functions. While `g_counting` is on, the live bytes (as the allocator sizes each
// block) and their peak are kept; off, a call costs one test. The benchmarks run on one thread.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

bool g_counting = false;
int64_t g_liveBytes = 0;  // relative to the start of the count: frees of older blocks go below 0
int64_t g_peakBytes = 0;
int64_t g_allocationCount = 0;  // blocks handed out while counting (a realloc counts as one)

// Starts counting from zero.
inline void StartHeapCount() {
    g_liveBytes = 0;
    g_peakBytes = 0;
    g_allocationCount = 0;
    g_counting = true;
}

// Stops counting; the figures stay readable.
inline void StopHeapCount() { g_counting = false; }

void* Counted(void* block) {
    if (g_counting && block) {
        g_liveBytes += static_cast<int64_t>(malloc_usable_size(block));
        g_peakBytes = std::max(g_peakBytes, g_liveBytes);
        ++g_allocationCount;
    }
    return block;
}

void Uncount(void* block) {
    if (g_counting && block) {
        g_liveBytes -= static_cast<int64_t>(malloc_usable_size(block));
    }
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept { return Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) noexcept { return Counted(__libc_calloc(count, size)); }
void free(void* block) noexcept {
    Uncount(block);
    __libc_free(block);
}
void* realloc(void* block, size_t size) noexcept {
    // The old block is given up only when the new one is there (or when `size` frees it).
    const int64_t oldSize = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* grown = __libc_realloc(block, size);
    if (g_counting && (grown || size == 0)) {
        g_liveBytes -= oldSize;
        Counted(grown);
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
void* memalign(size_t alignment, size_t size) noexcept { return Counted(__libc_memalign(alignment, size)); }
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
