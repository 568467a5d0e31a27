// Tests of KFbxVector4Array: insertion, copies out, and searches by IsEqual3.
#include "foundation/KFbxVector4Array.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(KFbxVector4Array, InsertsAddsAndKeepsItemsAcrossBlocks) {
    KFbxVector4Array array;
    EXPECT_EQ(32, array.GetItemSize());
    EXPECT_EQ(16, array.GetBlockSize());
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(i, array.Add(KFbxVector4(i, -i, 2 * i, 1)));
    }
    EXPECT_EQ(32, array.GetCapacity());
    EXPECT_EQ(17, array.InsertAt(100, KFbxVector4(99, 0, 0, 0)));  // clamped to the count
    EXPECT_EQ(0, array.InsertAt(0, KFbxVector4(-1, 0, 0, 0)));
    EXPECT_EQ(19, array.GetCount());

    EXPECT_EQ(-1.0, array.GetAt(0)[0]);
    EXPECT_EQ(16.0, array.GetAt(17)[0]);
    EXPECT_EQ(32.0, array.GetAt(17)[2]);
    EXPECT_EQ(99.0, array.GetAddress(18)->operator[](0));
    array.GetAddress(1)->SetAt(3, 7);
    EXPECT_EQ(7.0, array.GetAt(1)[3]);
}

TEST(KFbxVector4Array, FindAfterSkipsToTheNextMatch) {
    KFbxVector4Array array(4);
    array.Add(KFbxVector4(1, 2, 3, 0));
    array.Add(KFbxVector4(4, 5, 6, 0));
    array.Add(KFbxVector4(1, 2, 3.0000005, 9));  // equal to item 0 by x, y, z
    array.Add(KFbxVector4(1, 2, 3, 1));

    const KFbxVector4 probe(1, 2, 3, 42);
    EXPECT_EQ(0, array.Find(probe));
    EXPECT_EQ(0, array.FindAfter(-1, probe));
    EXPECT_EQ(2, array.FindAfter(0, probe));
    EXPECT_EQ(3, array.FindAfter(2, probe));
    EXPECT_EQ(-1, array.FindAfter(3, probe));
    EXPECT_EQ(-1, array.Find(KFbxVector4(1, 2, 3.00001, 0)));
    // Indices outside the array neither read outside it nor overflow.
    EXPECT_EQ(0, array.FindAfter(-50, probe));
    EXPECT_EQ(-1, array.FindAfter(INT_MAX, probe));
    EXPECT_EQ(-1, KFbxVector4Array().Find(probe));
}

}  // namespace
