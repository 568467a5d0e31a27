// Tests of KSparseBitSet: lowest free index, chunk widening and fusing, searches, sharing.
#include "foundation/KSparseBitSet.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "foundation/KLibrary.h"

namespace {

class KSparseBitSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

// The entity lists' index allocation: the first clear bit, else one past the highest set bit.
int TakeLowestFree(KSparseBitSet& set) {
    int index = -1;
    if (set.FindFirst(&index, 0, KSparseBitSet::kNoBound, 0)) {
        int highest = -1;
        index = set.FindLast(&highest) ? highest + 1 : 0;
    }
    EXPECT_TRUE(set.SetBit(index)) << index;
    return index;
}

using Range = std::pair<int, int>;  // first word, word count

std::vector<Range> Chunks(const KSparseBitSet& set) {
    std::vector<Range> chunks;
    for (int slot = 0; slot < set.GetSlotCount(); ++slot) {
        int first = 0;
        int count = 0;
        if (set.GetChunkRange(slot, &first, &count)) {
            chunks.emplace_back(first, count);
        }
    }
    return chunks;
}

std::vector<int> SetBits(const KSparseBitSet& set) {
    std::vector<int> bits;
    int bit = -1;
    while (!set.FindFirst(&bit, bit + 1) && bit >= 0) {
        bits.push_back(bit);
        if (bit == INT_MAX) {
            break;
        }
    }
    return bits;
}

TEST_F(KSparseBitSetTest, LowestFreeIndexAcrossWordEdgesAndAfterClearing) {
    KSparseBitSet set;
    int found = 7;
    EXPECT_TRUE(set.FindFirst(&found, 0, KSparseBitSet::kNoBound, 0));  // empty: none
    EXPECT_EQ(-1, found);
    for (int expected : {0, 1, 2, 3}) {
        EXPECT_EQ(expected, TakeLowestFree(set));
    }
    EXPECT_TRUE(set.ClearBit(1));
    EXPECT_EQ(1, TakeLowestFree(set));
    for (int i = 4; i < 32; ++i) {
        EXPECT_EQ(i, TakeLowestFree(set));
    }
    EXPECT_EQ(32, TakeLowestFree(set));  // word 0 full, nothing behind it
    EXPECT_EQ((std::vector<Range>{{0, 2}}), Chunks(set));

    // Clearing keeps the chunk; the freed bit is found first, then the run continues.
    EXPECT_TRUE(set.ClearBit(31));
    EXPECT_TRUE(set.ClearBit(5));
    EXPECT_EQ((std::vector<Range>{{0, 2}}), Chunks(set));
    EXPECT_EQ(5, TakeLowestFree(set));
    EXPECT_EQ(31, TakeLowestFree(set));
    EXPECT_EQ(33, TakeLowestFree(set));
}

TEST_F(KSparseBitSetTest, FarBitsGetTheirOwnChunkNearOnesWidenIt) {
    KSparseBitSet set;
    ASSERT_TRUE(set.SetBit(0));
    ASSERT_TRUE(set.SetBit(1000));  // word 31: too far from word 0
    EXPECT_EQ((std::vector<Range>{{0, 1}, {31, 1}}), Chunks(set));
    ASSERT_TRUE(set.SetBit(300));  // word 9: within reach of word 0
    EXPECT_EQ((std::vector<Range>{{0, 10}, {31, 1}}), Chunks(set));
    EXPECT_EQ((std::vector<int>{0, 300, 1000}), SetBits(set));

    // Filling words 0 to 9 makes the next free index the gap bit behind them.
    for (int bit = 0; bit < 320; ++bit) {
        ASSERT_TRUE(set.SetBit(bit));
    }
    EXPECT_EQ(320, TakeLowestFree(set));
    EXPECT_EQ((std::vector<Range>{{0, 11}, {31, 1}}), Chunks(set));
}

TEST_F(KSparseBitSetTest, ABridgingWordFusesNeighbouringChunks) {
    KSparseBitSet set;
    ASSERT_TRUE(set.SetBit(0 * 32 + 3));
    ASSERT_TRUE(set.SetBit(20 * 32 + 7));
    ASSERT_TRUE(set.SetBit(11 * 32 + 1));  // widens the chunk of word 20 down to word 11
    EXPECT_EQ((std::vector<Range>{{0, 1}, {11, 10}}), Chunks(set));
    ASSERT_TRUE(set.SetBit(9 * 32));  // reaches both: one chunk, every bit kept
    EXPECT_EQ((std::vector<Range>{{0, 21}}), Chunks(set));
    EXPECT_EQ((std::vector<int>{3, 9 * 32, 11 * 32 + 1, 20 * 32 + 7}), SetBits(set));
}

TEST_F(KSparseBitSetTest, FindFirstOverGapsAndBounds) {
    KSparseBitSet fullWords;
    for (int bit = 0; bit < 64; ++bit) {
        ASSERT_TRUE(fullWords.SetBit(bit));
    }
    KSparseBitSet wordFive;
    ASSERT_TRUE(wordFive.SetBit(170));
    ASSERT_TRUE(wordFive.ClearBit(170));  // word 5 stays a chunk, all clear
    ASSERT_TRUE(wordFive.SetBit(175));

    struct Case {
        const KSparseBitSet* set;
        int start;
        int bound;
        int value;
        int expected;  // -1: none
    };
    const int none = KSparseBitSet::kNoBound;
    const Case cases[] = {
        {&fullWords, 40, none, 0, -1},  // nothing clear in the chunk, nothing behind it
        {&fullWords, 40, none, 1, 40},
        {&fullWords, 64, none, 1, -1},
        {&wordFive, 40, none, 0, 40},   // a gap bit before the chunk
        {&wordFive, 170, none, 0, 170}, // a clear bit inside the chunk
        {&wordFive, 175, none, 0, 176},
        {&wordFive, 0, none, 1, 175},
        {&wordFive, 176, none, 1, -1},
        {&wordFive, 0, 100, 1, -1},     // the bound's word ends before the chunk
        {&wordFive, 0, 160, 1, 175},    // ... or holds the bit
        {&wordFive, 50, 40, 1, -1},     // start past the bound
        {&wordFive, -1, none, 1, -1},   // negative start refused
        {&wordFive, INT_MAX, none, 0, -1},
    };
    for (const Case& c : cases) {
        int bit = 12345;
        const bool notFound = c.set->FindFirst(&bit, c.start, c.bound, c.value);
        EXPECT_EQ(c.expected < 0, notFound) << c.start << " " << c.bound << " " << c.value;
        EXPECT_EQ(c.expected, bit) << c.start << " " << c.bound << " " << c.value;
    }
}

TEST_F(KSparseBitSetTest, NegativeBitsAreRefusedAndTheTopBitWorks) {
    KSparseBitSet set;
    EXPECT_FALSE(set.SetBit(-1));
    EXPECT_FALSE(set.SetBit(INT_MIN));
    EXPECT_FALSE(set.ClearBit(-32));
    EXPECT_FALSE(set.IsBitSet(-1));
    EXPECT_EQ(0, set.GetSlotCount());

    ASSERT_TRUE(set.SetBit(INT_MAX));
    ASSERT_TRUE(set.SetBit(INT_MAX - 40));
    EXPECT_TRUE(set.IsBitSet(INT_MAX));
    int bit = -1;
    EXPECT_FALSE(set.FindFirst(&bit, INT_MAX - 3));
    EXPECT_EQ(INT_MAX, bit);
    EXPECT_TRUE(set.FindLast(&bit));
    EXPECT_EQ(INT_MAX, bit);
    EXPECT_FALSE(set.FindFirst(&bit, INT_MAX - 3, KSparseBitSet::kNoBound, 0));
    EXPECT_EQ(INT_MAX - 3, bit);
    // The chunk ends at the last bit: no clear bit follows the top bit.
    EXPECT_TRUE(set.FindFirst(&bit, INT_MAX, KSparseBitSet::kNoBound, 0));
    EXPECT_EQ((std::vector<int>{INT_MAX - 40, INT_MAX}), SetBits(set));
    EXPECT_TRUE(set.ClearBit(INT_MAX));
    EXPECT_TRUE(set.FindLast(&bit));
    EXPECT_EQ(INT_MAX - 40, bit);
}

TEST_F(KSparseBitSetTest, ManySparseChunksStayInOrderInASmallDirectory) {
    KSparseBitSet ascending;
    KSparseBitSet descending;
    std::vector<int> bits;
    const int chunks = 70;
    for (int i = 0; i < chunks; ++i) {
        // Words 313 apart, each chunk holding one bit somewhere inside its word.
        const int down = chunks - 1 - i;
        bits.push_back(i * 313 * 32 + i % 32);
        ASSERT_TRUE(ascending.SetBit(bits.back())) << i;
        ASSERT_TRUE(descending.SetBit(down * 313 * 32 + down % 32)) << i;
    }
    for (const KSparseBitSet* set : {&ascending, &descending}) {
        EXPECT_EQ(bits, SetBits(*set));
        const std::vector<Range> ranges = Chunks(*set);
        ASSERT_EQ(static_cast<size_t>(chunks), ranges.size());
        for (int i = 0; i < chunks; ++i) {
            EXPECT_EQ(Range(i * 313, 1), ranges[static_cast<size_t>(i)]);
        }
        EXPECT_LE(set->GetSlotCount(), 2 * chunks);
        int last = -1;
        EXPECT_TRUE(set->FindLast(&last));
        EXPECT_EQ(bits.back(), last);
    }
}

TEST_F(KSparseBitSetTest, CopiesShareUntilOneOfThemWrites) {
    KSparseBitSet original;
    for (int bit : {3, 20 * 32 + 7, 11 * 32 + 1, 5000}) {
        ASSERT_TRUE(original.SetBit(bit));
    }
    const std::vector<int> before = SetBits(original);
    const std::vector<Range> chunksBefore = Chunks(original);

    KSparseBitSet copy(original);
    EXPECT_EQ(before, SetBits(copy));
    ASSERT_TRUE(copy.SetBit(9 * 32));  // fuses chunks in the copy only
    ASSERT_TRUE(copy.ClearBit(3));
    ASSERT_TRUE(copy.SetBit(100000));
    EXPECT_EQ(before, SetBits(original));
    EXPECT_EQ(chunksBefore, Chunks(original));
    EXPECT_EQ((std::vector<int>{9 * 32, 11 * 32 + 1, 20 * 32 + 7, 5000, 100000}), SetBits(copy));

    KSparseBitSet assigned;
    ASSERT_TRUE(assigned.SetBit(77));
    assigned = original;
    const KSparseBitSet& alias = assigned;
    assigned = alias;
    ASSERT_TRUE(original.ClearBit(5000));  // the original writes now; the assigned copy keeps it
    EXPECT_EQ(before, SetBits(assigned));
    EXPECT_FALSE(original.IsBitSet(5000));

    // Copies of copies, written in turn: every one sees only its own writes.
    KSparseBitSet second(assigned);
    KSparseBitSet third(second);
    ASSERT_TRUE(third.SetBit(4));
    ASSERT_TRUE(second.ClearBit(11 * 32 + 1));
    EXPECT_TRUE(assigned.IsBitSet(11 * 32 + 1));
    EXPECT_FALSE(second.IsBitSet(11 * 32 + 1));
    EXPECT_TRUE(third.IsBitSet(11 * 32 + 1));
    EXPECT_TRUE(third.IsBitSet(4));
    EXPECT_FALSE(assigned.IsBitSet(4));
}

TEST_F(KSparseBitSetTest, FindLastSetPerSlot) {
    KSparseBitSet set;
    ASSERT_TRUE(set.SetBit(33));
    ASSERT_TRUE(set.SetBit(5000));
    ASSERT_TRUE(set.ClearBit(5000));
    int bit = 0;
    EXPECT_TRUE(set.FindLastSet(0, &bit));
    EXPECT_EQ(33, bit);
    EXPECT_FALSE(set.FindLastSet(1, &bit));  // a chunk with every bit clear
    EXPECT_EQ(-1, bit);
    EXPECT_FALSE(set.FindLastSet(-1, &bit));
    EXPECT_FALSE(set.FindLastSet(set.GetSlotCount(), &bit));
    EXPECT_TRUE(set.FindLast(&bit));
    EXPECT_EQ(33, bit);
}

// Without a started library there is no pool: writes fail and leave the set as it was.
TEST(KSparseBitSetStopped, WritesNeedTheLibrary) {
    KSparseBitSet set;
    EXPECT_FALSE(set.SetBit(1));
    EXPECT_EQ(0, set.GetSlotCount());
    EXPECT_TRUE(set.ClearBit(1));
}

// A set that outlives a stop keeps its bits, takes new storage after a restart and gives
// everything back when destroyed (the leak checker watches).
TEST(KSparseBitSetStopped, SetsOutliveARestart) {
    ASSERT_TRUE(KFbxStartLibrary());
    KSparseBitSet outlives;
    ASSERT_TRUE(outlives.SetBit(10));
    KFbxStopLibrary();
    EXPECT_TRUE(outlives.IsBitSet(10));
    EXPECT_FALSE(outlives.SetBit(5000));  // needs a new chunk, and there is no pool

    ASSERT_TRUE(KFbxStartLibrary());
    ASSERT_TRUE(outlives.SetBit(5000));
    ASSERT_TRUE(outlives.SetBit(11));
    EXPECT_EQ((std::vector<int>{10, 11, 5000}), SetBits(outlives));
    {
        KSparseBitSet inner;
        ASSERT_TRUE(inner.SetBit(1));
    }
    KFbxStopLibrary();
}

}  // namespace
