// Tests of KIntMap: lazy sorting by unsigned key, positions in sorted order, range checks.
#include "foundation/KIntMap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Stores small integers as pointers, so that a result identifies its pair without any allocation;
// nothing dereferences them. The tests add keys out of order and then read by position or by key,
// expecting positions to follow the sorted order.
void* Value(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

TEST(KIntMap, OrdersKeysAsUnsignedNumbers) {
    KIntMap map;
    EXPECT_EQ(0, map.Add(0xFFFFFFFFu, Value(1)));
    EXPECT_EQ(0, map.Add(1, Value(2)));
    EXPECT_EQ(0, map.Add(0x80000000u, Value(3)));
    uint32_t key = 0;
    EXPECT_EQ(Value(2), map.GetAt(0, &key));
    EXPECT_EQ(1u, key);
    EXPECT_EQ(Value(3), map.GetAt(1, &key));
    EXPECT_EQ(0x80000000u, key);
    EXPECT_EQ(Value(1), map.GetAt(2, &key));
    EXPECT_EQ(0xFFFFFFFFu, key);
}

TEST(KIntMap, LookUpsOutOfRangeOrMissingGiveNull) {
    KIntMap map;
    int index = 5;
    EXPECT_EQ(nullptr, map.Find(3, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(nullptr, map.GetAt(0));
    map.Add(3, Value(30));
    uint32_t key = 77;
    for (int position : {-1, 1, 1000}) {
        EXPECT_EQ(nullptr, map.GetAt(position, &key)) << position;
    }
    // A failed GetAt leaves the caller's key untouched, whereas a failed Find sets the index to
    // -1.
    EXPECT_EQ(77u, key);
    EXPECT_EQ(nullptr, map.Find(4, &index));
    EXPECT_EQ(-1, index);
}

TEST(KIntMap, ManyPairsAcrossBlockEdgesAndDuplicates) {
    KIntMap map(1);
    const uint32_t total = 150;
    for (uint32_t i = 0; i < total; ++i) {
        // 61 and 150 share no factor, so each k from 0 to 149 comes up once, in scattered order:
        // 0, 61, 122, 33.
        const uint32_t k = (i * 61) % total;
        map.Add(k * 1000u, Value(static_cast<int>(k) + 1));
    }
    ASSERT_EQ(static_cast<int>(total), map.GetCount());
    for (uint32_t k = 0; k < total; ++k) {
        int index = -1;
        // Values are k + 1 so that the pair for key 0 is not mistaken for a null result.
        EXPECT_EQ(Value(static_cast<int>(k) + 1), map.Find(k * 1000u, &index));
        EXPECT_EQ(static_cast<int>(k), index);
    }
    map.Add(5000, Value(-1));
    EXPECT_EQ(static_cast<int>(total) + 1, map.GetCount());
    void* found = map.Find(5000);
    // Key 5000 already holds Value(6), from k = 5. Duplicates are both kept, and which one Find
    // returns is left open.
    EXPECT_TRUE(found == Value(6) || found == Value(-1));
    map.Clear();
    EXPECT_EQ(0, map.GetCount());
    EXPECT_EQ(nullptr, map.Find(0));
}

}  // namespace
