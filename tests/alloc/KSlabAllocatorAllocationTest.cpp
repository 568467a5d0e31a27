// KSlabAllocator when its chunk cannot be had: the nothrow form answers null, the other throws,
// and blocks of a chunk or pages of a run already held need no allocation at all.
#include "foundation/KSlabAllocator.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(KSlabAllocatorAllocation, ARefusedChunkIsTheCallersFailure) {
    KSlabAllocator slab(48);
    KSlabAllocator other(96);  // pages of 1 KB, where the first slab's are 512 B
    for (int round = 0; round < 2; ++round) {  // the second finds the run given back
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_EQ(nullptr, slab.AllocateNoThrow(48));
            EXPECT_TRUE(failure.Happened()) << round;
        }
        EXPECT_EQ(0u, slab.GetChunkCount());
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_THROW(slab.Allocate(48), std::bad_alloc);
        }
        EXPECT_EQ(0u, slab.GetChunkCount()) << "nothing kept from the failed requests";

        void* first = slab.AllocateNoThrow(48);
        ASSERT_NE(nullptr, first);
        const std::size_t before = testsupport::AllocationCount();
        void* second = nullptr;
        void* large = nullptr;
        {
            testsupport::ScopedAllocationFailure failure(1);
            second = slab.AllocateNoThrow(48);
            large = other.AllocateNoThrow(96);
            EXPECT_FALSE(failure.Happened()) << "the held chunk had room, the held run a page";
        }
        EXPECT_NE(nullptr, second);
        EXPECT_NE(nullptr, large);
        EXPECT_EQ(before, testsupport::AllocationCount());
        slab.Free(second, 48);
        slab.Free(first, 48);
        other.Free(large, 96);
        EXPECT_EQ(0u, slab.GetChunkCount());
    }
}

TEST(KSlabAllocatorAllocation, ARefusedPageOfItsOwnIsTheCallersFailure) {
    KSlabAllocator slab(2432);  // pages of 32 KB, each an allocation of its own
    {
        testsupport::ScopedAllocationFailure failure(1);
        EXPECT_EQ(nullptr, slab.AllocateNoThrow(2432));
        EXPECT_TRUE(failure.Happened());
    }
    EXPECT_EQ(0u, slab.GetChunkCount());
    void* block = slab.AllocateNoThrow(2432);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1u, slab.GetChunkCount());
    slab.Free(block, 2432);
    EXPECT_EQ(0u, slab.GetChunkCount());
}

}  // namespace
