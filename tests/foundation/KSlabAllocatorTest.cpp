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
    // Slot sizes whose pages are 2 KB, 1 KB and 512 B: the large chunks hold several pages, and
    // no block may cover the word that ends each page.
    for (size_t slotSize : {168, 240, 32}) {
        KSlabAllocator slab(slotSize);
        int count = 5;
        for (size_t held = 0; held < 3; ++held) {
            ASSERT_GT(slab.GetSlotsPerChunk(held), 0);
            count += slab.GetSlotsPerChunk(held);
        }
        EXPECT_LT(slab.GetSlotsPerChunk(0), slab.GetSlotsPerChunk(2)) << "the first chunks are small";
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
        // Every other block back, then the rest: chunks go only when emptied, and blocks freed
        // in full chunks are handed out again.
        for (int i = 0; i < count; i += 2) {
            slab.Free(blocks[static_cast<size_t>(i)], slotSize);
        }
        EXPECT_EQ(4u, slab.GetChunkCount());
        std::vector<unsigned char*> again;
        for (int i = 0; i < count; i += 2) {
            again.push_back(static_cast<unsigned char*>(slab.AllocateNoThrow(slotSize)));
        }
        EXPECT_EQ(4u, slab.GetChunkCount()) << "the freed blocks were enough";
        for (unsigned char* block : again) {
            slab.Free(block, slotSize);
        }
        for (int i = 1; i < count; i += 2) {
            slab.Free(blocks[static_cast<size_t>(i)], slotSize);
        }
        EXPECT_EQ(0u, slab.GetChunkCount());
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
        {KSlabAllocator::kChunkBytes, KSlabAllocator::kChunkBytes},  // no room for one slot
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
