// Tests of KMemoryPool: size classes, alignment, caching and retention, purge, refused sizes.
#include "foundation/KMemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/KLibrary.h"

namespace {

// Heap allocator that records what it hands out and takes back; it refuses sizes above a
// limit, so refused requests can be told from ones that reached it.
class CountingAllocator : public KMemoryAllocator {
public:
    // Records the size and counts the call before testing the limit, so a request refused here
    // still shows in mallocs. A request the pool turns down itself leaves both unchanged.
    void* Malloc(size_t size) override {
        lastSize = size;
        ++mallocs;
        if (size > limit) {
            return nullptr;
        }
        void* block = std::malloc(size);
        live.insert(block);
        return block;
    }
    // The pool has to resize by allocating, copying and freeing; a call that arrives here fails
    // the test.
    void* Realloc(void*, size_t) override {
        ADD_FAILURE() << "pools never reallocate through the allocator";
        return nullptr;
    }
    // The pool must hand back the start of the block, not the user pointer behind its header. A
    // shifted pointer or a second free is not found in live and fails the test.
    void Free(void* pointer) override {
        ++frees;
        EXPECT_EQ(1u, live.erase(pointer)) << "freed a pointer that Malloc did not hand out";
        std::free(pointer);
    }

    size_t limit = SIZE_MAX;
    size_t lastSize = 0;
    int mallocs = 0;
    int frees = 0;
    // Blocks handed out and not yet returned through Free. Purged blocks stay listed, since Purge
    // bypasses this allocator, unless a test removes them.
    std::set<void*> live;
};

TEST(KMemoryPool, SizeClassesOfTheDefaultParameters) {
    struct Case {
        size_t size;
        size_t blockSize;
        bool cached;
    };
    // Need = size + 8 rounded up to a multiple of 4; the maximum itself is not cached.
    const Case cases[] = {
        {0, 8, true},           {1, 12, true},         {4, 12, true},
        {5, 16, true},          {100, 108, true},      {131056, 131064, true},
        {131063, 131072, false}, {131064, 131072, false}, {200000, 200008, false},
    };
    for (const Case& c : cases) {
        // A new pool and allocator for each case keep counts and cached blocks from carrying over.
        // For size 5 the need is 13, rounded up to 16; for 131063 it is 131071, rounded up to the
        // maximum of 131072, so that block is not cached.
        KMemoryPool pool(KMemoryPool::kDefaultMaxBlockSize, KMemoryPool::kDefaultClassShift, 0, 0);
        CountingAllocator heap;
        void* first = pool.Allocate(heap, c.size);
        ASSERT_NE(nullptr, first) << c.size;
        EXPECT_EQ(c.blockSize, heap.lastSize) << c.size;
        EXPECT_EQ(c.blockSize, pool.GetBytesHeld()) << c.size;
        EXPECT_EQ(1u, pool.GetBlocksHeld());
        std::memset(first, 0xAB, c.size);

        pool.Free(heap, first);
        // A cached block is not returned to the allocator and still counts as held; an uncached
        // one goes back at once and the count drops to 0.
        EXPECT_EQ(c.cached ? 0 : 1, heap.frees) << c.size;
        EXPECT_EQ(c.cached ? c.blockSize : 0, pool.GetBytesHeld()) << c.size;

        // A cached block comes back for any size of its class, without the allocator.
        void* again = pool.Allocate(heap, c.size);
        EXPECT_EQ(c.cached ? 1 : 2, heap.mallocs) << c.size;
        if (c.cached) {
            EXPECT_EQ(first, again) << c.size;
        }
        pool.Free(heap, again);
    }
}

TEST(KMemoryPool, UserPointersFollowTheAlignmentShift) {
    for (int shift : {0, 3, 4, 6, 8}) {
        // Maximum 0: every block goes back to the allocator, which checks the block start.
        for (uint32_t maxBlockSize : {0u, 0x20000u}) {
            KMemoryPool pool(maxBlockSize, 2, shift, 0);
            CountingAllocator heap;
            std::vector<void*> blocks;
            for (size_t size = 0; size < 300; size += 7) {
                void* p = pool.Allocate(heap, size);
                ASSERT_NE(nullptr, p);
                const uintptr_t alignment = uintptr_t{1} << shift;
                // Shifts 0 and 3 both expect 8-byte alignment, because a smaller alignment is
                // raised to 8; shift 6 expects 64.
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % (alignment < 8 ? 8 : alignment))
                    << "shift " << shift << " size " << size;
                // Writes the full size while the earlier blocks are still held, so an overlap
                // could damage a header that Free reads later.
                std::memset(p, 0x5A, size);
                blocks.push_back(p);
            }
            for (void* p : blocks) {
                pool.Free(heap, p);
            }
            pool.Purge();
            EXPECT_EQ(0u, pool.GetBytesHeld());
            EXPECT_EQ(0u, pool.GetBlocksHeld());
            // With maximum 0 every block must have come back through Free. With caching, Purge
            // released the blocks behind the allocator's back, so live may still list them.
            EXPECT_TRUE(heap.live.empty() || maxBlockSize != 0);
        }
    }
}

TEST(KMemoryPool, FreeOfNullDoesNothing) {
    KMemoryPool pool(0x20000, 2, 0, 0);
    CountingAllocator heap;
    void* p = pool.Allocate(heap, 10);
    pool.Free(heap, nullptr);
    KMemoryPool::FreeDirect(heap, nullptr);
    EXPECT_EQ(0, heap.frees);
    // The one block in use is still counted, so freeing null did not touch the counters.
    EXPECT_EQ(1u, pool.GetBlocksHeld());
    pool.Free(heap, p);
}

TEST(KMemoryPool, RefusesSizesTheHeaderCannotHold) {
    KMemoryPool pool(0x20000, 2, 0, 0);
    CountingAllocator heap;
    heap.limit = 0;  // anything that reaches the allocator fails
    // Adding the 8-byte header to SIZE_MAX wraps round to 7, so a check on the wrapped sum would
    // let it pass. The smallest size here, 0xFFFFFFF5, needs 0xFFFFFFFD, which rounds up to one
    // more than 32 bits can hold.
    for (size_t size : {size_t{SIZE_MAX}, size_t{SIZE_MAX} - 7, size_t{UINT32_MAX},
                        size_t{UINT32_MAX} - 8, size_t{0xFFFFFFF5}}) {
        EXPECT_EQ(nullptr, pool.Allocate(heap, size)) << size;
    }
    EXPECT_EQ(0, heap.mallocs);
    // The largest size whose block still fits 32 bits reaches the allocator.
    EXPECT_EQ(nullptr, pool.Allocate(heap, 0xFFFFFFF4));
    EXPECT_EQ(1, heap.mallocs);
    // 0xFFFFFFF4 + 8 is 0xFFFFFFFC, already a multiple of 4, so no rounding pushes it over.
    EXPECT_EQ(0xFFFFFFFCu, heap.lastSize);
    // Alignment padding counts too.
    KMemoryPool aligned(0x20000, 2, 8, 0);
    // The same size is refused before the allocator is asked, so the malloc count stays at 1.
    EXPECT_EQ(nullptr, aligned.Allocate(heap, 0xFFFFFFF4));
    EXPECT_EQ(1, heap.mallocs);
    // The request that the allocator failed must not have been counted as held.
    EXPECT_EQ(0u, pool.GetBytesHeld());
}

TEST(KMemoryPool, RetentionLimitSendsBlocksBackWhileAboveIt) {
    KMemoryPool pool(0x20000, 2, 0, 64);
    CountingAllocator heap;
    void* blocks[4];
    for (void*& p : blocks) {
        p = pool.Allocate(heap, 16);  // 24-byte blocks
    }
    EXPECT_EQ(96u, pool.GetBytesHeld());
    // Four blocks of 24 bytes make 96, above the limit of 64. The first free finds 96 and returns
    // its block, leaving 72; the second finds 72 and leaves 48. The last two find 48, not above
    // the limit, so their blocks are cached and still count as held.
    const size_t heldAfterEachFree[] = {72, 48, 48, 48};
    const int freesAfterEachFree[] = {1, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        pool.Free(heap, blocks[i]);
        EXPECT_EQ(heldAfterEachFree[i], pool.GetBytesHeld()) << i;
        EXPECT_EQ(freesAfterEachFree[i], heap.frees) << i;
    }
    EXPECT_EQ(2u, pool.GetBlocksHeld());
}

TEST(KMemoryPool, PurgeFreesOnlyCachedBlocksAndLowersCountersByThem) {
    KMemoryPool pool(0x20000, 2, 0, 0);
    CountingAllocator heap;
    void* cached = pool.Allocate(heap, 40);  // 48 bytes
    void* inUse = pool.Allocate(heap, 100);  // 108 bytes
    pool.Free(heap, cached);
    heap.live.erase(cached);  // Purge gives cached blocks to the C heap, not to the allocator
    pool.Purge();
    EXPECT_EQ(108u, pool.GetBytesHeld());
    EXPECT_EQ(1u, pool.GetBlocksHeld());

    // The purged size goes to the allocator again; the pool stays usable.
    void* fresh = pool.Allocate(heap, 40);
    // The third malloc shows that the purged block is no longer offered; a cache hit would have
    // left the count at 2.
    EXPECT_EQ(3, heap.mallocs);
    // 108 bytes still in use plus the new block of 48.
    EXPECT_EQ(156u, pool.GetBytesHeld());
    pool.Free(heap, fresh);
    pool.Free(heap, inUse);
    heap.live.clear();
    pool.Purge();
    EXPECT_EQ(0u, pool.GetBytesHeld());
    EXPECT_EQ(0u, pool.GetBlocksHeld());
}

TEST(KMemoryPool, ReallocateCopiesWhatFitsAndKeepsTheOldBlockOnFailure) {
    KMemoryPool pool(0x20000, 2, 4, 0);
    CountingAllocator heap;
    // A null old pointer makes this a plain allocation.
    char* p = static_cast<char*>(pool.Reallocate(heap, nullptr, 10));
    ASSERT_NE(nullptr, p);
    std::memcpy(p, "0123456789", 10);

    char* grown = static_cast<char*>(pool.Reallocate(heap, p, 5000));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(0, std::memcmp(grown, "0123456789", 10));
    // Fills the grown block to its end, 10 + 4990 = 5000 bytes, to show that all of it is usable.
    std::memset(grown + 10, 'x', 4990);

    char* shrunk = static_cast<char*>(pool.Reallocate(heap, grown, 4));
    ASSERT_NE(nullptr, shrunk);
    EXPECT_EQ(0, std::memcmp(shrunk, "0123", 4));

    heap.limit = 0;
    // No block of this size has been freed before, so the cache cannot serve the request and it
    // must reach the allocator, which now refuses.
    EXPECT_EQ(nullptr, pool.Reallocate(heap, shrunk, 100000));
    EXPECT_EQ(0, std::memcmp(shrunk, "0123", 4));  // still ours
    pool.Free(heap, shrunk);
    heap.live.clear();
}

TEST(KMemoryPool, ThreadsShareOnePool) {
    KMemoryPool pool(0x20000, 2, 0, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the thread may
        // be running. Each thread has its own allocator, so the pool is the only thing they share.
        workers.emplace_back([&pool, t] {
            KHeapAllocator heap;
            std::vector<void*> held;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 0 to 63 and are shifted by the thread number, so the threads
                // compete for the same size classes.
                const size_t size = static_cast<size_t>((i * 13 + t) % 64);
                void* p = pool.Allocate(heap, size);
                std::memset(p, t, size);
                held.push_back(p);
                // Every third pass frees a block from the middle of the list, which mixes frees
                // with allocations and lets a block cached by one thread serve another.
                if (i % 3 == 2) {
                    pool.Free(heap, held[held.size() / 2]);
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2));
                }
            }
            for (void* p : held) {
                pool.Free(heap, p);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    pool.Purge();
    // The counters reach zero only if no thread's update was lost.
    EXPECT_EQ(0u, pool.GetBytesHeld());
    EXPECT_EQ(0u, pool.GetBlocksHeld());
}

TEST(KMemoryPool, RegistryLivesBetweenStartAndStop) {
    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x20000, 2, 0, 0));
    EXPECT_EQ(nullptr, KMemoryPool::GetDefaultPool());
    // Kept for a relative comparison, since an earlier test in the same process may already have
    // started the library.
    const unsigned generation = KMemoryPool::GetGeneration();

    ASSERT_TRUE(KFbxStartLibrary());
    EXPECT_EQ(generation + 1, KMemoryPool::GetGeneration());
    KMemoryPool* defaults = KMemoryPool::GetDefaultPool();
    ASSERT_NE(nullptr, defaults);
    EXPECT_EQ(0x20000u, defaults->GetMaxBlockSize());
    // One class for each multiple of 4 below the maximum: 0x20000 / 4 = 32768.
    EXPECT_EQ(32768u, defaults->GetClassCount());
    EXPECT_EQ(2, defaults->GetClassShift());
    EXPECT_EQ(0, defaults->GetAlignmentShift());
    EXPECT_EQ(0u, defaults->GetRetentionLimit());

    // Shifts the header cannot describe are refused.
    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x20000, 2, 9, 0));
    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x20000, 32, 0, 0));
    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x20000, -1, 0, 0));

    // Registered pools and their cached blocks go with the stop (the leak checker watches).
    KMemoryPool* pool = KMemoryPool::CreatePool(0x1000, 3, 4, 0);
    ASSERT_NE(nullptr, pool);
    KHeapAllocator heap;
    pool->Free(heap, pool->Allocate(heap, 100));
    defaults->Free(heap, defaults->Allocate(heap, 10));
    void* survivor = pool->Allocate(heap, 50);
    KMemoryPool::PurgeAll();
    // PurgeAll removed the cached 100-byte request's block from this pool, so only the survivor is
    // counted. The default pool had nothing in use and drops to 0.
    EXPECT_EQ(1u, pool->GetBlocksHeld());
    EXPECT_EQ(0u, defaults->GetBlocksHeld());
    // Both pool pointers are dead after this call and must not be used again.
    KFbxStopLibrary();

    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x20000, 2, 0, 0));
    // A block in use outlives its pool and goes back to the heap directly.
    std::memset(survivor, 1, 50);
    KMemoryPool::FreeDirect(heap, survivor);
}

}  // namespace
