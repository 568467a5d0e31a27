// Tests of KBaseArray: block growth, index clamping, zero-filled growth and refused sizes.
#include "foundation/KBaseArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

// Huge requests below must come back as null rather than abort the sanitized run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Reads the storage as int32_t, so it suits only arrays whose item size is 4. For an array without
// storage, both ends of the range are null and the result is an empty vector.
std::vector<int32_t> Items(const KBaseArray& array) {
    const int32_t* data = static_cast<const int32_t*>(array.GetArray());
    return std::vector<int32_t>(data, data + array.GetCount());
}

// Appends each value by inserting at the current count. The insert results are dropped, so a
// refused insert shows up only in the checks a test makes afterwards. Returns the same array, not
// a copy.
KBaseArray& Fill(KBaseArray& array, std::initializer_list<int32_t> values) {
    for (int32_t value : values) {
        array.InsertAt(array.GetCount(), &value);
    }
    return array;
}

TEST(KBaseArray, BlockSizeBelowOneActsAsOne) {
    for (int blockSize : {0, -5, INT_MIN}) {
        KBaseArray array(blockSize, 4);
        EXPECT_EQ(1, array.GetBlockSize());
        Fill(array, {7, 8});
        // Two items fill exactly two blocks of one, so a capacity of 2 confirms that growth uses
        // the corrected block size and not the one passed in.
        EXPECT_EQ(2, array.GetCapacity()) << blockSize;
        EXPECT_EQ((std::vector<int32_t>{7, 8}), Items(array));
    }
}

TEST(KBaseArray, GrowsByOneBlockAtEachEdge) {
    KBaseArray array(16, 4);
    EXPECT_EQ(nullptr, array.GetArray());
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(i, array.InsertAt(i, &i));
        // The expected capacity steps up only when an item starts a new block: item 15 still gives
        // (0 + 1) * 16 = 16, item 16 gives (1 + 1) * 16 = 32.
        EXPECT_EQ((i / 16 + 1) * 16, array.GetCapacity()) << "after item " << i;
    }
    for (int32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(i, Items(array)[i]);
    }
}

TEST(KBaseArray, InsertClampsToTheCountAndShiftsTheTail) {
    KBaseArray array(2, 4);
    Fill(array, {1, 2, 3});
    int32_t value = 9;
    // An index past the end becomes an append and the result is the index really used: 100 turns
    // into 3, giving {1, 2, 3, 9}. The insert at 0 then gives {9, 1, 2, 3, 9}, and the one at 2
    // moves the old 2, 3, 9 up by one.
    EXPECT_EQ(3, array.InsertAt(100, &value));
    EXPECT_EQ(0, array.InsertAt(0, &value));
    EXPECT_EQ(2, array.InsertAt(2, &value));
    EXPECT_EQ((std::vector<int32_t>{9, 1, 9, 2, 3, 9}), Items(array));
}

TEST(KBaseArray, RefusedInsertChangesNothing) {
    KBaseArray array(2, 4);
    Fill(array, {1, 2});  // full block: an accepted insert would have to grow
    int32_t value = 9;
    EXPECT_EQ(-1, array.InsertAt(-1, &value));
    EXPECT_EQ(-1, array.InsertAt(INT_MIN, &value));
    EXPECT_EQ(-1, array.InsertAt(0, nullptr));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Items(array));
    // With the only block full, a second block here would mean that storage had grown before the
    // arguments were checked.
    EXPECT_EQ(1, array.GetBlockCount());
}

TEST(KBaseArray, RemoveAtMovesTheTailDownAndKeepsStorage) {
    KBaseArray array(16, 4);
    Fill(array, {0, 1, 2, 3, 4});
    // The result is the count left, not the removed index. Removing 0 leaves {1, 2, 3, 4},
    // removing index 3 takes the last item and leaves {1, 2, 3}, and removing index 1 leaves {1,
    // 3}.
    EXPECT_EQ(4, array.RemoveAt(0));
    EXPECT_EQ(3, array.RemoveAt(3));
    EXPECT_EQ(2, array.RemoveAt(1));
    EXPECT_EQ((std::vector<int32_t>{1, 3}), Items(array));
    EXPECT_EQ(16, array.GetCapacity());
}

TEST(KBaseArray, RemoveAtOutOfRangeChangesNothing) {
    KBaseArray array(16, 4);
    Fill(array, {5, 6, 7});
    // Index 3 equals the count and is the first one out of range. A refusal returns the unchanged
    // count rather than -1, so callers must compare it with the earlier count to notice one.
    for (int index : {-1, 3, 4, INT_MIN, INT_MAX}) {
        EXPECT_EQ(3, array.RemoveAt(index)) << index;
        EXPECT_EQ((std::vector<int32_t>{5, 6, 7}), Items(array)) << index;
    }
    KBaseArray empty(16, 4);
    EXPECT_EQ(0, empty.RemoveAt(0));
}

TEST(KBaseArray, GrownItemsAreZeroEvenOverOldContent) {
    KBaseArray array(16, 4);
    ASSERT_TRUE(array.SetCount(10));
    for (int i = 0; i < 10; ++i) {
        // Nonzero values make leftovers visible: after the later shrink to 5, the old 105 to 109
        // must not reappear when the count grows again.
        static_cast<int32_t*>(array.GetArray())[i] = 100 + i;
    }
    ASSERT_TRUE(array.SetCount(20));
    ASSERT_TRUE(array.SetCount(5));
    EXPECT_EQ(32, array.GetCapacity());  // shrinking keeps the storage
    EXPECT_EQ(5, array.Grow(5));
    const std::vector<int32_t> items = Items(array);
    EXPECT_EQ((std::vector<int32_t>{100, 101, 102, 103, 104, 0, 0, 0, 0, 0}), items);
}

TEST(KBaseArray, GrowOfZeroOrLessChangesNothing) {
    KBaseArray array(16, 4);
    // Growing by zero succeeds with 0 and takes no storage, while a negative amount is an error
    // and gives -1.
    EXPECT_EQ(0, array.Grow(0));
    EXPECT_EQ(nullptr, array.GetArray());
    EXPECT_EQ(-1, array.Grow(-3));
    EXPECT_FALSE(array.SetCount(-1));
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(0, array.GetBlockCount());
}

// Sizes whose count or capacity would not fit the signed 32-bit count are refused, not wrapped.
TEST(KBaseArray, OverflowingSizesFail) {
    KBaseArray small(16, 4);
    Fill(small, {1, 2, 3});
    EXPECT_EQ(-1, small.Grow(INT_MAX));
    // INT_MAX rounded up to whole blocks of 16 is 2^31, one more than a signed 32-bit capacity can
    // hold.
    EXPECT_FALSE(small.SetCount(INT_MAX));  // fits the count, but not 16-item blocks
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Items(small));
    EXPECT_EQ(1, small.GetBlockCount());

    KBaseArray wide(1024, 4);
    // The count alone would fit here too; rounding INT_MAX - 10 up to a multiple of 1024 again
    // gives 2^31.
    EXPECT_EQ(-1, wide.Grow(INT_MAX - 10));
    EXPECT_EQ(0, wide.GetCount());
    EXPECT_EQ(nullptr, wide.GetArray());
}

TEST(KBaseArray, FailedAllocationLeavesTheArrayAsItWas) {
    const int itemSize = 1 << 20;
    KBaseArray array(1, itemSize);
    std::vector<char> item(itemSize, 'a');
    ASSERT_EQ(0, array.InsertAt(0, item.data()));
    item.assign(itemSize, 'b');
    ASSERT_EQ(1, array.InsertAt(1, item.data()));
    const void* data = array.GetArray();

    // 2^27 items of 1 MiB: 128 TiB, which no heap grants.
    EXPECT_EQ(-1, array.Grow(1 << 27));
    EXPECT_FALSE(array.SetCount(1 << 27));
    EXPECT_EQ(2, array.GetCount());
    EXPECT_EQ(2, array.GetBlockCount());
    EXPECT_EQ(data, array.GetArray());
    const char* bytes = static_cast<const char*>(array.GetArray());
    // The last byte of each item is checked, so a copy that stopped short of the full item size
    // would show.
    EXPECT_EQ('a', bytes[itemSize - 1]);
    EXPECT_EQ('b', bytes[2 * itemSize - 1]);

    // A single block is already 2^17 * 2^30 = 2^47 bytes, so the very first insert fails. The
    // source buffer holds just 1 MiB, so the refusal has to come before any item bytes are copied.
    KBaseArray hopeless(1 << 17, 1 << 30);
    EXPECT_EQ(-1, hopeless.InsertAt(0, item.data()));
    EXPECT_EQ(0, hopeless.GetCount());
    EXPECT_EQ(nullptr, hopeless.GetArray());
}

TEST(KBaseArray, NonPositiveItemSizeNeverAllocates) {
    for (int itemSize : {0, -4}) {
        KBaseArray array(16, itemSize);
        int32_t value = 1;
        // Index and pointer are both valid, which leaves the item size as the only ground for
        // refusal.
        EXPECT_EQ(-1, array.InsertAt(0, &value));
        EXPECT_EQ(-1, array.Grow(3));
        EXPECT_EQ(0, array.GetCount());
    }
}

TEST(KBaseArray, ClearFreesAndTheArrayIsReusable) {
    KBaseArray array(4, 4);
    Fill(array, {1, 2, 3, 4, 5});
    array.Clear();
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(0, array.GetBlockCount());
    EXPECT_EQ(nullptr, array.GetArray());
    Fill(array, {6});
    EXPECT_EQ((std::vector<int32_t>{6}), Items(array));
}

// Lent room holds the first items, zero fills stop at its end, the items move out when they
// outgrow it (by insertion or by a count), and the array never frees it.
TEST(KBaseArray, LentRoomHoldsTheFirstItemsUntilTheyOutgrowIt) {
    for (const bool byCount : {false, true}) {
        SCOPED_TRACE(byCount);
        struct {
            int32_t items[3];
            // The guard lies directly behind the three items, so a zero fill running past the lent
            // room would wipe the 77. The nines show that the zero in the third item was written
            // by the growth.
            int32_t guard;
        } room = {{9, 9, 9}, 77};
        KBaseArray array(16, 4);
        array.UseRoom(room.items, 3);
        EXPECT_EQ(3, array.GetCapacity());
        // Lent room counts towards the capacity but not as a block.
        EXPECT_EQ(0, array.GetBlockCount());
        Fill(array, {1, 2});
        EXPECT_EQ(room.items, array.GetArray());
        // Grow returns how many items it added, not the index of the first new one, which would be
        // 2 here.
        EXPECT_EQ(1, array.Grow(1));
        EXPECT_EQ(77, room.guard);
        if (byCount) {
            EXPECT_TRUE(array.SetCount(5));
        } else {
            Fill(array, {0, 0});
        }
        EXPECT_NE(room.items, array.GetArray());
        EXPECT_EQ(1, array.GetBlockCount());
        EXPECT_EQ((std::vector<int32_t>{1, 2, 0, 0, 0}), Items(array));
        EXPECT_EQ(77, room.guard);
    }
    int32_t room[2] = {};
    KBaseArray array(16, 4);
    array.UseRoom(room, 2);
    Fill(array, {5});
    array.Clear();
    // Clearing also gives up the lent room, while the 5 written there stays because the memory
    // belongs to the caller.
    EXPECT_EQ(nullptr, array.GetArray());
    EXPECT_EQ(5, room[0]);
    // An array that holds storage keeps it.
    Fill(array, {6});
    array.UseRoom(room, 2);
    EXPECT_NE(room, array.GetArray());
}

TEST(KBaseArray, ReserveRoomTakesWholeBlocksOnceAndKeepsTheItems) {
    int32_t room[2] = {};
    KBaseArray array(4, 4);
    array.UseRoom(room, 2);
    Fill(array, {1, 2});
    EXPECT_TRUE(array.ReserveRoom(2));  // held already: nothing moves
    EXPECT_EQ(room, static_cast<void*>(array.GetArray()));
    // Nine items need three blocks of 4, hence a capacity of 12; the count stays at 2, as
    // reserving adds no items.
    EXPECT_TRUE(array.ReserveRoom(9));  // out of the lent room, in whole blocks
    EXPECT_EQ(12, array.GetCapacity());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Items(array));
    const void* storage = array.GetArray();
    Fill(array, {3, 4, 5, 6, 7, 8, 9, 10});  // appends within the room taken stay put
    EXPECT_EQ(storage, array.GetArray());
    EXPECT_FALSE(array.ReserveRoom(INT_MAX));  // more than the counts hold: nothing changed
    EXPECT_EQ(12, array.GetCapacity());
    EXPECT_EQ(10, array.GetCount());
}

TEST(KBaseArray, InitIntArrayStartsOverWithIntItems) {
    KBaseArray array(16, 32);
    char wide[32] = {};
    array.InsertAt(0, wide);
    // The 32-byte item is dropped along with its size. The block size of 0 is raised to 1, as in
    // the constructor.
    array.InitIntArray(0);
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(1, array.GetBlockSize());
    EXPECT_EQ(4, array.GetItemSize());
    Fill(array, {3, 4});
    EXPECT_EQ((std::vector<int32_t>{3, 4}), Items(array));
}

}  // namespace
