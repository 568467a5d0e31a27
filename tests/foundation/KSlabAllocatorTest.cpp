// Tests of KSlabAllocator: blocks carved from shared chunks, reuse, chunks given back, other sizes.
#include "foundation/KSlabAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(KSlabAllocator, BlocksOfTheSlotSizeShareAChunkThatGoesBackWithTheLastOne) {
    KSlabAllocator slab(56);
    void* first = slab.AllocateNoThrow(56);
    void* second = slab.Allocate(56);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1u, slab.GetChunkCount());
    // Slots are rounded up to 16 bytes and follow one another.
    EXPECT_EQ(64, static_cast<unsigned char*>(second) - static_cast<unsigned char*>(first));
    slab.Free(first, 56);
    EXPECT_EQ(1u, slab.GetChunkCount()) << "a block is still in use";
    EXPECT_EQ(first, slab.AllocateNoThrow(56)) << "a freed block is the next one handed out";
    slab.Free(first, 56);
    slab.Free(second, 56);
    EXPECT_EQ(0u, slab.GetChunkCount()) << "nothing is held while no block is in use";
    slab.Free(nullptr, 56);
}

TEST(KSlabAllocator, ManyBlocksSpreadOverChunksStayDistinctAndWhole) {
    // Slot sizes whose pages are 2 KB, 512 B, 1 KB and, past a run, 4 KB and 32 KB of their own:
    // no block may cover a page's header.
    for (size_t slotSize : {128, 32, 96, 320, 2432}) {
        KSlabAllocator slab(slotSize);
        ASSERT_GT(slab.GetSlotsPerChunk(), 0);
        const int count = 3 * slab.GetSlotsPerChunk() + 1;  // a fourth chunk begun
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < count; ++i) {
            auto* block = static_cast<unsigned char*>(slab.AllocateNoThrow(slotSize));
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
            std::memset(block, i & 0xFF, slotSize);
            blocks.push_back(block);
        }
        EXPECT_EQ(4u, slab.GetChunkCount()) << slotSize;
        EXPECT_EQ(static_cast<size_t>(count), std::set<unsigned char*>(blocks.begin(), blocks.end()).size());
        for (int i = 0; i < count; ++i) {
            for (size_t b = 0; b < slotSize; ++b) {
                ASSERT_EQ(i & 0xFF, blocks[static_cast<size_t>(i)][b]) << "block " << i << " overwritten";
            }
        }
        // Every other block back (the last one, alone in its chunk, kept), then the rest: chunks
        // go only when emptied, and blocks freed in full chunks are handed out again.
        const auto kept = [count](int i) { return i % 2 == 1 || i == count - 1; };
        int freed = 0;
        for (int i = 0; i < count; ++i) {
            if (!kept(i)) {
                slab.Free(blocks[static_cast<size_t>(i)], slotSize);
                ++freed;
            }
        }
        EXPECT_EQ(4u, slab.GetChunkCount());
        std::vector<unsigned char*> again;
        for (int i = 0; i < freed; ++i) {
            again.push_back(static_cast<unsigned char*>(slab.AllocateNoThrow(slotSize)));
        }
        EXPECT_EQ(4u, slab.GetChunkCount()) << "the freed blocks were enough";
        for (unsigned char* block : again) {
            slab.Free(block, slotSize);
        }
        for (int i = 0; i < count; ++i) {
            if (kept(i)) {
                slab.Free(blocks[static_cast<size_t>(i)], slotSize);
            }
        }
        EXPECT_EQ(0u, slab.GetChunkCount());
    }
}

TEST(KSlabAllocator, KindsSharePagesOfOneRunThatAreWholeAgainOnceFree) {
    // Pages of 512 B (slots 32 and 48) and of 1 KB (slot 96): the three first pages of a pool
    // with nothing held fill one run, and a page freed and asked for again is the same one.
    KSlabAllocator small(32), other(48), large(96);
    KSlabAllocator* slabs[] = {&small, &other, &large};
    const size_t sizes[] = {32, 48, 96};
    for (int round = 0; round < 2; ++round) {
        void* blocks[3];
        for (int i = 0; i < 3; ++i) {
            blocks[i] = slabs[i]->AllocateNoThrow(sizes[i]);
            ASSERT_NE(nullptr, blocks[i]);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) / KSlabAllocator::kRunBytes,
                      reinterpret_cast<uintptr_t>(blocks[i]) / KSlabAllocator::kRunBytes) << round << " " << i;
            std::memset(blocks[i], 0x5A, sizes[i]);
        }
        // The middle page out and in again, then all out, in another order each round.
        other.Free(blocks[1], 48);
        EXPECT_EQ(blocks[1], other.AllocateNoThrow(48));
        for (int i = 0; i < 3; ++i) {
            const int at = round == 0 ? i : 2 - i;
            slabs[at]->Free(blocks[at], sizes[at]);
        }
    }
}

TEST(KSlabAllocator, OtherSizesGoToTheGlobalOperators) {
    struct Case {
        size_t slotSize;
        size_t request;
    };
    const Case cases[] = {
        {56, 80},                              // a derived class, larger
        {56, 0},                               // nothing asked for
        {KSlabAllocator::kLargestPage, KSlabAllocator::kLargestPage},  // no room for one slot
    };
    for (const Case& c : cases) {
        KSlabAllocator slab(c.slotSize);
        void* block = slab.AllocateNoThrow(c.request);
        ASSERT_NE(nullptr, block);
        void* thrown = slab.Allocate(c.request);
        ASSERT_NE(nullptr, thrown);
        EXPECT_EQ(0u, slab.GetChunkCount()) << c.slotSize << " / " << c.request;
        slab.Free(block, c.request);
        slab.Free(thrown, c.request);
    }
}

}  // namespace
