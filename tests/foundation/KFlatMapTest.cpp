// Tests of KFlatMap: every look-up answers as a standard map's would through long runs of
// inserts and erases, with keys made to share homes (the moves that erasing does).
#include "foundation/KFlatMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

TEST(KFlatMap, AnswersAsAStandardMapThroughInsertsAndErases) {
    // Few distinct keys (so that erases hit), spread or packed (so that runs are long).
    for (const uint64_t spread : {uint64_t{1}, uint64_t{1} << 32, uint64_t{0x10}}) {
        std::mt19937_64 random(7);
        KFlatMap<uint64_t, int> map;
        std::unordered_map<uint64_t, int> expected;
        for (int step = 0; step < 40000; ++step) {
            const uint64_t key = (random() % 300) * spread;
            switch (random() % 4) {
            case 0:
                EXPECT_EQ(expected.emplace(key, step).second, map.Insert(key, step));
                break;
            case 1:
                map[key] += 1;
                expected[key] += 1;
                break;
            case 2:
                EXPECT_EQ(expected.erase(key) > 0, map.Erase(key));
                break;
            default:
                break;
            }
            ASSERT_EQ(expected.size(), map.size());
            const int* found = map.Find(key);
            const auto want = expected.find(key);
            ASSERT_EQ(want != expected.end(), found != nullptr) << "key " << key << " step " << step;
            if (found) {
                ASSERT_EQ(want->second, *found);
            }
        }
        for (const auto& [key, value] : expected) {
            const int* found = map.Find(key);
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(value, *found);
        }
        map.clear();
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(nullptr, map.Find(0));
        EXPECT_FALSE(map.Erase(0));
    }
}

TEST(KFlatMap, KeysAPointerAndZero) {
    int objects[3] = {};
    KFlatMap<const int*, int> places;
    EXPECT_TRUE(places.Insert(&objects[1], 1));
    EXPECT_FALSE(places.Insert(&objects[1], 5));
    EXPECT_EQ(1, *places.Find(&objects[1]));
    EXPECT_EQ(nullptr, places.Find(&objects[0]));
    KFlatMap<uint64_t, int> counts;
    EXPECT_EQ(nullptr, counts.Find(0));
    counts[0] = 3;
    EXPECT_EQ(3, *counts.Find(0));
    EXPECT_TRUE(counts.Erase(0));
    EXPECT_FALSE(counts.Erase(0));
}

}  // namespace
