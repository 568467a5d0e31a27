// Tests of the failing-allocation helper itself: which allocation fails, and how each form fails.
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// An alignment of 64 exceeds what plain operator new guarantees on common platforms, so allocating
// this type selects the align_val_t overloads.
struct alignas(64) Wide {
    char bytes[64];
};

TEST(FailingAllocation, OnlyTheArmedAllocationFailsAndEachFormFailsItsOwnWay) {
    {
        // Counting starts here: the first int is allocation 1 and succeeds, the second is
        // allocation 2 and returns null.
        testsupport::ScopedAllocationFailure failure(2);
        std::unique_ptr<int> first(new (std::nothrow) int(1));
        EXPECT_NE(nullptr, first);
        EXPECT_FALSE(failure.Happened());
        std::unique_ptr<int> second(new (std::nothrow) int(2));
        EXPECT_EQ(nullptr, second);
        EXPECT_TRUE(failure.Happened());
        std::unique_ptr<int> third(new (std::nothrow) int(3));
        EXPECT_NE(nullptr, third) << "allocations after the failing one succeed";
    }
    {
        testsupport::ScopedAllocationFailure failure(1);
        EXPECT_THROW((void)std::vector<int>(10), std::bad_alloc);
    }
    {
        testsupport::ScopedAllocationFailure failure(1);
        // If the allocation succeeded, the delete would free it, so a failed expectation leaks
        // nothing.
        EXPECT_THROW(delete new Wide, std::bad_alloc);
    }
    {
        testsupport::ScopedAllocationFailure failure(1);
        // The array form with both alignment and nothrow must return null instead of throwing.
        EXPECT_EQ(nullptr, new (std::nothrow) Wide[2]);
    }
    std::unique_ptr<Wide> wide(new Wide);
    // A successful aligned allocation must still honour the alignment.
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(wide.get()) % 64);
    // Disarmed: nothing fails.
    std::vector<int> many(1000);
    EXPECT_EQ(1000u, many.size());
}

TEST(FailingAllocation, ForEachAllocationFailureFailsEveryAllocationOnce) {
    int runs = 0;
    int nulls = 0;
    const std::size_t count = testsupport::ForEachAllocationFailure([&] {
        ++runs;
        std::unique_ptr<int> a(new (std::nothrow) int(1));
        std::unique_ptr<int> b(new (std::nothrow) int(2));
        std::unique_ptr<int> c(new (std::nothrow) int(3));
        nulls += (a ? 0 : 1) + (b ? 0 : 1) + (c ? 0 : 1);
    });
    // Runs 1 to 3 fail a, b and c in turn, one null each; run 4 meets no failure and ends the
    // loop, so it is not counted.
    EXPECT_EQ(3u, count);
    EXPECT_EQ(4, runs);
    EXPECT_EQ(3, nulls);
}

}  // namespace
