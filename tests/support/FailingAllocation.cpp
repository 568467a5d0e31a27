// Test helper: a replaced global operator new that can be made to fail the Nth allocation.
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// One thread runs the tests; the counts are plain.
std::size_t g_count = 0;
std::size_t g_failAt = 0;  // the count at which an allocation fails; 0: none armed
// Outlives the scope that armed the failure, so it can still be asked afterwards; the next arming
// clears it.
bool g_happened = false;

// Counts the attempt before deciding, so a failed allocation uses up its number too. The
// comparison is for equality, which is why just one allocation fails: the count has moved past
// g_failAt by the next call.
bool NextAllocationFails() {
    ++g_count;
    if (g_failAt != 0 && g_count == g_failAt) {
        g_happened = true;
        return true;
    }
    return false;
}

// A size of 0 asks for one byte, because malloc(0) may return null and that would look like a
// failed allocation.
void* Allocate(std::size_t size) {
    return NextAllocationFails() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (NextAllocationFails()) {
        return nullptr;
    }
    // For alignment 32, a size of 40 becomes (40 + 31) / 32 * 32 = 64, and a size of 0 becomes 32.
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
    return std::aligned_alloc(align, rounded);
}

// Turns null into the exception whether the failure was armed or malloc really ran out; g_happened
// is set only by the armed one.
void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    void* block = AllocateAligned(size, alignment);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// The nothrow forms go straight to the functions that return null: an exception leaving a noexcept
// function would end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Blocks come from malloc or aligned_alloc, and free releases both, so the delete forms need
// neither size nor alignment. None of them touches the count.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace testsupport {

// The count only grows, so a caller measures a stretch of code by the difference of two readings.
std::size_t AllocationCount() { return g_count; }

bool AllocationFailureHappened() { return g_happened; }

ScopedAllocationFailure::ScopedAllocationFailure(std::size_t nth) {
    g_happened = false;
    // The target is an absolute count: with g_count at 100 and nth 3, g_failAt is 103, so two
    // allocations succeed and the third fails. An nth of 0 arms nothing.
    g_failAt = nth == 0 ? 0 : g_count + nth;
}

// Disarms even when the failure never came, or it would strike some later allocation outside the
// scope. It does not restore an earlier arming, so these scopes must not be nested.
ScopedAllocationFailure::~ScopedAllocationFailure() { g_failAt = 0; }

bool ScopedAllocationFailure::Happened() const { return g_happened; }

namespace {

// Runs `body` once to count its allocations, then again with allocation 1, 1 + stride, ...
// failing; `strideFor` picks the stride from the count.
std::size_t ForAllocationFailures(const std::function<void()>& body,
                                  const std::function<std::size_t(std::size_t)>& strideFor) {
    // The unarmed run sets the range of the loop below, so the body should allocate alike from run
    // to run; a run with fewer than nth allocations passes without a failure.
    const std::size_t before = g_count;
    body();
    const std::size_t allocations = g_count - before;
    const std::size_t stride = strideFor(allocations);
    // With 10 allocations and a stride of 3, the failing ones are 1, 4, 7 and 10.
    for (std::size_t nth = 1; nth <= allocations; nth += stride) {
        bool escaped = false;
        try {
            // Lives inside the try block, so unwinding disarms it before the handler runs, and the
            // test framework's own allocations while reporting are not hit.
            ScopedAllocationFailure failure(nth);
            body();
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
        if (escaped) {
            ADD_FAILURE() << "allocation " << nth << " of " << allocations << ": std::bad_alloc escaped";
        }
    }
    return allocations;
}

}  // namespace

std::size_t ForEachAllocationFailure(const std::function<void()>& body) {
    return ForAllocationFailures(body, [](std::size_t) { return std::size_t{1}; });
}

std::size_t ForSpreadAllocationFailures(const std::function<void()>& body, std::size_t runs) {
    const char* full = std::getenv("VELMORA_FULL_ALLOCATION_SWEEP");
    const bool every = full && *full == '1';
    // Odd, so the failures do not fall on one allocation of a loop of even period each time.
    return ForAllocationFailures(body, [every, runs](std::size_t allocations) {
        // 1000 allocations and 25 runs give 40, made odd as 41, which again means 25 failing runs.
        // With fewer allocations than runs the quotient is 0 and becomes 1, so the loop still
        // advances. Zero runs is tested first, which avoids dividing by it.
        return every || runs == 0 ? std::size_t{1} : (allocations / runs) | 1;
    });
}

}  // namespace testsupport
