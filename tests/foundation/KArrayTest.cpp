// Tests of KArray: the typed view over KBaseArray, at block edges, with an item type that counts.
#include "foundation/KArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Counts its own constructions and destructions: the array copies bytes and must add none.
struct Counted {
    static int s_constructed;
    static int s_destroyed;

    explicit Counted(int value) : m_value(value), m_check(~value) { ++s_constructed; }
    Counted(const Counted& other) : m_value(other.m_value), m_check(other.m_check) { ++s_constructed; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { ++s_destroyed; }

    bool Intact(int expected) const { return m_value == expected && m_check == ~expected; }

    int m_value;
    int m_check;
};

int Counted::s_constructed = 0;
int Counted::s_destroyed = 0;

class KArrayEdges : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Counted::s_constructed = Counted::s_destroyed = 0; }
};

// Fill across three block edges from the back and the front, then empty from the middle; at every
// count the capacity is the next whole block and every item reads back intact.
TEST_P(KArrayEdges, ItemsSurviveEveryReallocation) {
    const int blockSize = GetParam();
    KArray<Counted> array(blockSize);
    std::vector<int> model;
    const int total = 3 * blockSize + 1;
    int made = 0;
    for (int i = 0; i < total; ++i) {
        const Counted item(i);
        ++made;
        const int at = i % 2 == 0 ? array.GetCount() : 0;
        ASSERT_EQ(at, array.InsertAt(at, item));
        model.insert(model.begin() + at, i);
        const int blocks = (array.GetCount() + blockSize - 1) / blockSize;
        ASSERT_EQ(blocks * blockSize, array.GetCapacity()) << "count " << array.GetCount();
        for (int k = 0; k < array.GetCount(); ++k) {
            ASSERT_TRUE(array[k].Intact(model[k])) << "item " << k << " at count " << array.GetCount();
        }
    }
    while (array.GetCount() > 0) {
        const int at = array.GetCount() / 2;
        array.RemoveAt(at);
        model.erase(model.begin() + at);
        for (int k = 0; k < array.GetCount(); ++k) {
            ASSERT_TRUE(array[k].Intact(model[k]));
        }
    }
    EXPECT_EQ(((total + blockSize - 1) / blockSize) * blockSize, array.GetCapacity());
    EXPECT_EQ(made, Counted::s_constructed);
    EXPECT_EQ(made, Counted::s_destroyed);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, KArrayEdges, ::testing::Values(1, 4, 16));

TEST(KArray, PointerItemsAndCheckedAccess) {
    int a = 1;
    int b = 2;
    KArray<int*> array;
    EXPECT_EQ(16, array.GetBlockSize());
    EXPECT_EQ(static_cast<int>(sizeof(int*)), array.GetItemSize());
    EXPECT_EQ(0, array.Add(&a));
    EXPECT_EQ(1, array.Add(&b));
    EXPECT_EQ(0, array.InsertAt(0, &b));
    EXPECT_EQ(&b, array.GetAt(0));
    EXPECT_EQ(&a, array.GetAt(1));
    EXPECT_EQ(nullptr, array.GetAt(3));
    EXPECT_EQ(nullptr, array.GetAt(-1));
    EXPECT_EQ(1, array.Find(&a));
    EXPECT_EQ(0, array.Find(&b));
    EXPECT_EQ(-1, array.Find(nullptr));
    EXPECT_EQ(-1, array.InsertAt(-1, &a));
    EXPECT_EQ(3, array.GetCount());
}

TEST(KArray, GrowGivesZeroRecords) {
    struct Polygon {
        int m_index;
        int m_size;
        int m_group;
    };
    KArray<Polygon> polygons(256);
    polygons.Add(Polygon{5, 6, 7});
    ASSERT_TRUE(polygons.SetCount(300));
    EXPECT_EQ(512, polygons.GetCapacity());
    EXPECT_EQ(6, polygons[0].m_size);
    EXPECT_EQ(0, polygons[299].m_index + polygons[299].m_size + polygons[299].m_group);
    EXPECT_EQ(0, polygons.GetAt(300).m_size);
}

// Items appended to be written once hold what the filler wrote, across a block edge and over old
// content; growth after them still zero-fills; a growth that cannot be had calls no filler.
TEST(KArray, AppendFilledWritesEachItemOnce) {
    KArray<int> array(4);
    ASSERT_TRUE(array.SetCount(6));
    for (int i = 0; i < 6; ++i) {
        array[i] = 100 + i;
    }
    ASSERT_TRUE(array.SetCount(1));
    int calls = 0;
    ASSERT_TRUE(array.AppendFilled(5, [&calls](int* out) {
        ++calls;
        for (int i = 0; i < 5; ++i) {
            out[i] = -i;
        }
    }));
    EXPECT_EQ(1, calls);
    ASSERT_EQ(6, array.GetCount());
    EXPECT_EQ(8, array.GetCapacity());
    EXPECT_EQ((std::vector<int>{100, 0, -1, -2, -3, -4}), std::vector<int>(array.GetArray(), array.GetArray() + 6));
    ASSERT_TRUE(array.SetCount(8));
    EXPECT_EQ(0, array[6] | array[7]);

    EXPECT_TRUE(array.AppendFilled(0, [&calls](int*) { ++calls; }));
    EXPECT_TRUE(array.AppendFilled(-2, [&calls](int*) { ++calls; }));
    EXPECT_FALSE(array.AppendFilled(INT_MAX, [&calls](int*) { ++calls; }));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(8, array.GetCount());
}

}  // namespace
