// Tests of KFbxStartLibrary and KFbxStopLibrary: nesting, and stops without a start.
#include "foundation/KLibrary.h"

#include <gtest/gtest.h>

#include "foundation/KMemoryPool.h"

namespace {

bool Started() { return KMemoryPool::GetDefaultPool() != nullptr; }

TEST(KLibrary, OnlyTheFirstStartAndTheLastStopAct) {
    ASSERT_FALSE(Started());
    ASSERT_TRUE(KFbxStartLibrary());
    KMemoryPool* pool = KMemoryPool::GetDefaultPool();
    ASSERT_NE(nullptr, pool);
    ASSERT_TRUE(KFbxStartLibrary());
    EXPECT_EQ(pool, KMemoryPool::GetDefaultPool());  // the nested start made nothing new

    KFbxStopLibrary();
    EXPECT_TRUE(Started());
    EXPECT_NE(nullptr, KMemoryPool::CreatePool(0x100, 2, 0, 0));

    KFbxStopLibrary();
    EXPECT_FALSE(Started());
    EXPECT_EQ(nullptr, KMemoryPool::CreatePool(0x100, 2, 0, 0));
}

TEST(KLibrary, StopsWithoutAStartAreIgnored) {
    ASSERT_FALSE(Started());
    KFbxStopLibrary();
    KFbxStopLibrary();
    // Had the stops counted below zero, this start would not bring the pools up.
    ASSERT_TRUE(KFbxStartLibrary());
    EXPECT_TRUE(Started());
    KFbxStopLibrary();
    EXPECT_FALSE(Started());

    // The library starts again after a full stop.
    ASSERT_TRUE(KFbxStartLibrary());
    EXPECT_TRUE(Started());
    KFbxStopLibrary();
    EXPECT_FALSE(Started());
}

}  // namespace
