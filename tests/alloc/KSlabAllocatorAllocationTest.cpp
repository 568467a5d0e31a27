// KSlabAllocator when its chunk cannot be had: the nothrow form answers null, the other throws,
// and blocks of a chunk or pages of a run already held need no allocation at all.
#include "foundation/KSlabAllocator.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(KSlabAllocatorAllocation, ARefusedChunkIsTheCallersFailure) {
    KSlabAllocator slab(64);
    KSlabAllocator other(320);  // pages of 1 KB, where the first slab's are 512 B
    for (int round = 0; round < 2; ++round) {  // the second finds the run given back
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_EQ(nullptr, slab.AllocateNoThrow(64));
            EXPECT_TRUE(failure.Happened()) << round;
        }
        EXPECT_EQ(0u, slab.GetChunkCount());
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_THROW(slab.Allocate(64), std::bad_alloc);
        }
        EXPECT_EQ(0u, slab.GetChunkCount()) << "nothing kept from the failed requests";

        void* first = slab.AllocateNoThrow(64);
        ASSERT_NE(nullptr, first);
        const std::size_t before = testsupport::AllocationCount();
        void* second = nullptr;
        void* large = nullptr;
        {
            testsupport::ScopedAllocationFailure failure(1);
            second = slab.AllocateNoThrow(64);
            large = other.AllocateNoThrow(320);
            EXPECT_FALSE(failure.Happened()) << "the held chunk had room, the held run a page";
        }
        EXPECT_NE(nullptr, second);
        EXPECT_NE(nullptr, large);
        EXPECT_EQ(before, testsupport::AllocationCount());
        slab.Free(second, 64);
        slab.Free(first, 64);
        other.Free(large, 320);
        EXPECT_EQ(0u, slab.GetChunkCount());
    }
}

}  // namespace
