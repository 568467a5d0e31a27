// Tests of KStringMap: lazy sorting, both key comparisons, positions in sorted order, removal.
#include "foundation/KStringMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks KStringMap, which maps copied text keys to untyped pointers, with small integers cast to
// pointers standing as values that are compared but never dereferenced. Additions only append; a
// look-up or an access by position first puts the pairs in order under the current comparison,
// then halves or indexes. Positions therefore mean sorted places, and they shift when a pair is
// added or removed or the comparison changes. Keys() reads a map through GetAt, so it shows that
// order and triggers the sort.
void* Value(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

std::vector<std::string> Keys(KStringMap& map) {
    std::vector<std::string> keys;
    for (int i = 0; i < map.GetCount(); ++i) {
        const char* key = nullptr;
        map.GetAt(i, &key);
        keys.push_back(key ? key : "<null>");
    }
    return keys;
}

TEST(KStringMap, IgnoresCaseUnlessSetCaseSensitive) {
    KStringMap map;
    map.Add("Node", Value(1));
    EXPECT_EQ(Value(1), map.Find("NODE"));
    map.SetCaseSensitive(true);
    EXPECT_EQ(nullptr, map.Find("NODE"));
    EXPECT_EQ(Value(1), map.Find("Node"));

    KStringMap exact(20, true);
    exact.Add("Node", Value(1));
    EXPECT_TRUE(exact.IsCaseSensitive());
    EXPECT_EQ(nullptr, exact.Find("node"));
}

// Folding to lower case puts "_" (0x5F) before letters; byte order puts it between the cases.
TEST(KStringMap, SortedOrderFollowsTheComparison) {
    struct Case {
        bool caseSensitive;
        std::vector<std::string> expected;
    };
    // Byte order is B (0x42), _ (0x5F), a (0x61), z (0x7A); folding turns B into b (0x62), behind
    // a. 0xE9 comes last in both, so bytes have to compare as unsigned: as a signed char it would
    // be negative and sort first.
    const Case cases[] = {{false, {"_", "a", "B", "z", "\xE9"}}, {true, {"B", "_", "a", "z", "\xE9"}}};
    for (const Case& c : cases) {
        KStringMap map(3, c.caseSensitive);
        for (const char* key : {"\xE9", "a", "z", "_", "B"}) {
            map.Add(key, Value(1));
        }
        EXPECT_EQ(c.expected, Keys(map)) << c.caseSensitive;
    }
}

// A sorted map re-sorts when its comparison changes, or halving would miss keys.
TEST(KStringMap, SwitchingTheComparisonResorts) {
    KStringMap map;
    for (const char* key : {"a", "B", "_"}) {
        map.Add(key, Value(key[0]));
    }
    EXPECT_EQ((std::vector<std::string>{"_", "a", "B"}), Keys(map));
    map.SetCaseSensitive(true);
    int index = -1;
    // In the old order _, a, B, halving by bytes would start at "a", go left to "_" and miss "B".
    // Find has to sort again by itself, as nothing else touches the map after the switch.
    EXPECT_EQ(Value('B'), map.Find("B", &index));
    EXPECT_EQ(0, index);
    EXPECT_EQ((std::vector<std::string>{"B", "_", "a"}), Keys(map));
}

TEST(KStringMap, PositionsAreInSortedOrder) {
    KStringMap map;
    // Add returns the new count, not a position.
    EXPECT_EQ(1, map.Add("b", Value(2)));
    EXPECT_EQ(2, map.Add("a", Value(1)));
    EXPECT_EQ(3, map.Add("c", Value(3)));
    const char* key = nullptr;
    EXPECT_EQ(Value(1), map.GetAt(0, &key));
    EXPECT_STREQ("a", key);
    for (int index : {3, -1}) {
        // Preset to a non-null text to show that an index out of range also sets the key pointer
        // to null.
        key = "untouched";
        EXPECT_EQ(nullptr, map.GetAt(index, &key)) << index;
        EXPECT_EQ(nullptr, key);
    }
    int index = 7;
    EXPECT_EQ(Value(3), map.Find("c", &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(nullptr, map.Find("d", &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(nullptr, map.Find(nullptr, &index));
    EXPECT_EQ(-1, index);

    // An addition after a look-up is sorted in before the next one.
    map.Add("B0", Value(4));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "B0", "c"}), Keys(map));
}

TEST(KStringMap, KeysAreCopied) {
    KStringMap map;
    char key[] = "Texture";
    map.Add(key, Value(5));
    // Changes only the caller's buffer, now "Xexture"; the map must still answer to the old text
    // and not to the new.
    key[0] = 'X';
    EXPECT_EQ(Value(5), map.Find("texture"));
    EXPECT_EQ(nullptr, map.Find(key));
    EXPECT_EQ(-1, map.Add(nullptr, Value(1)));
    EXPECT_EQ(1, map.GetCount());
}

TEST(KStringMap, DuplicateKeysAndRemovalByKey) {
    KStringMap map;
    map.Add("x", Value(1));
    map.Add("x", Value(2));
    map.Add("empty", nullptr);
    EXPECT_EQ(3, map.GetCount());
    EXPECT_TRUE(map.Remove("X"));
    EXPECT_EQ(2, map.GetCount());
    void* left = map.Find("x");
    // Equal keys are both kept, and Remove takes one of them. Which one goes is left open, so
    // either value passes.
    EXPECT_TRUE(left == Value(1) || left == Value(2));
    // A null value looks like a miss, so such a pair is never removed by key.
    EXPECT_FALSE(map.Remove("empty"));
    EXPECT_FALSE(map.Remove("missing"));
    EXPECT_EQ(2, map.GetCount());
}

TEST(KStringMap, RemoveAtChecksItsIndex) {
    KStringMap map(2);
    for (const char* key : {"d", "b", "a", "c"}) {
        map.Add(key, Value(key[0]));
    }
    for (int index : {-1, 4, 100}) {
        // RemoveAt returns the count left, so 4 means that no pair was removed.
        EXPECT_EQ(4, map.RemoveAt(index)) << index;
    }
    // Sorted, the keys are a, b, c, d, so index 1 is "b" although "d" was added first.
    EXPECT_EQ(3, map.RemoveAt(1));
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), Keys(map));
    EXPECT_EQ(2, map.RemoveAt(2));
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Keys(map));
    EXPECT_EQ(Value('c'), map.Find("c"));
}

TEST(KStringMap, ValueRefReplacesInPlaceAndChecksItsIndex) {
    KStringMap map;
    map.Add("b", Value(2));
    map.Add("a", Value(1));
    map.GetValueRef(1) = Value(20);
    EXPECT_EQ(Value(20), map.Find("b"));
    for (int index : {-1, 2}) {
        // An index out of range yields a spare slot that is set to null on each call, so the 99
        // written here neither reaches a pair nor shows up in the next call.
        void*& spare = map.GetValueRef(index);
        EXPECT_EQ(nullptr, spare);
        spare = Value(99);
    }
    EXPECT_EQ(nullptr, map.GetValueRef(5));
    EXPECT_EQ(Value(1), map.GetAt(0));
    EXPECT_EQ(Value(20), map.GetAt(1));
}

// Many pairs over many small blocks, added in scrambled order: each is found at its sorted place.
TEST(KStringMap, ManyPairsAcrossBlockEdges) {
    KStringMap map(3);
    const int total = 200;
    for (int i = 0; i < total; ++i) {
        // 37 and 200 share no factor, so the numbers 0, 37, 74 and so on hit each value below 200
        // once.
        const int n = (i * 37) % total;
        char key[16];
        std::snprintf(key, sizeof key, "key%03d", n);
        // One is added because key000 would otherwise hold a null value, which Find can't tell
        // from a miss.
        map.Add(key, Value(n + 1));
    }
    ASSERT_EQ(total, map.GetCount());
    for (int n = 0; n < total; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "KEY%03d", n);
        int index = -1;
        EXPECT_EQ(Value(n + 1), map.Find(key, &index));
        // The zero-padded digits make text order equal number order, so key n sits at position n.
        EXPECT_EQ(n, index);
    }
    map.Clear();
    EXPECT_EQ(0, map.GetCount());
    EXPECT_EQ(nullptr, map.Find("key000"));
    map.Add("again", Value(1));
    EXPECT_EQ(Value(1), map.Find("AGAIN"));
}

}  // namespace
