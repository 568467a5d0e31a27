// Tests of KSparseSlots: the slots held answer as a standard ordered map's would through runs of
// holds, drops and filtered drops, and are walked by increasing index.
#include "foundation/KSparseSlots.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

TEST(KSparseSlots, AnswersAsAnOrderedMapThroughHoldsAndDrops) {
    std::mt19937 random(11);
    KSparseSlots<int> slots;
    std::map<int, int> expected;
    for (int step = 0; step < 20000; ++step) {
        const int index = static_cast<int>(random() % 200);
        switch (random() % 5) {
        case 0:
        case 1: {
            // A slot held already keeps its value; a new one starts as T().
            int* value = slots.Hold(index);
            ASSERT_NE(nullptr, value);
            EXPECT_EQ(expected[index], *value);
            *value = step;
            expected[index] = step;
            break;
        }
        case 2:
            slots.Drop(index);
            expected.erase(index);
            break;
        case 3: {
            // Each slot seen once, in order; the odd values go.
            std::vector<int> seen;
            slots.DropIf([&seen](int at, int& value) {
                seen.push_back(at);
                return value % 2 != 0;
            });
            std::vector<int> want;
            for (auto at = expected.begin(); at != expected.end();) {
                want.push_back(at->first);
                at = at->second % 2 != 0 ? expected.erase(at) : std::next(at);
            }
            ASSERT_EQ(want, seen);
            break;
        }
        default:
            break;
        }
        const KSparseSlots<int>& held = slots;
        const int* found = held.Find(index);
        const auto want = expected.find(index);
        ASSERT_EQ(want != expected.end(), found != nullptr) << "index " << index << " step " << step;
        if (found) {
            ASSERT_EQ(want->second, *found);
        }
    }
    std::vector<std::pair<int, int>> walked;
    for (const auto& slot : slots) {
        walked.emplace_back(slot.m_index, slot.m_value);
    }
    const std::vector<std::pair<int, int>> want(expected.begin(), expected.end());
    EXPECT_EQ(want, walked);
    slots.Clear();
    EXPECT_EQ(slots.begin(), slots.end());
    EXPECT_EQ(nullptr, slots.Find(0));
}

}  // namespace
