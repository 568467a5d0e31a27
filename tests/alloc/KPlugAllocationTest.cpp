// Plugs whose handle-pool entry, taken when first needed, cannot be had: the operation that
// needed it fails and records nothing, and a later one takes the entry.
#include "foundation/KEntityList.h"
#include "foundation/KLibrary.h"
#include "foundation/KPlug.h"
#include "foundation/KPlugHandlePool.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Takes handles until the pool has no free entry: the next one needs a new block.
void FillThePool(std::vector<std::unique_ptr<KPlug>>& holders) {
    const int blocks = KPlugHandlePool::GetBlockCount();
    while (KPlugHandlePool::GetBlockCount() == blocks) {
        holders.push_back(std::make_unique<KPlug>());
        holders.back()->GetHandle();
    }
    for (int i = 1; i < KPlugHandlePool::kEntriesPerBlock; ++i) {
        holders.push_back(std::make_unique<KPlug>());
        holders.back()->GetHandle();
    }
}

TEST(KPlugAllocationTest, AnEndWithoutRoomForItsHandleFailsTheConnection) {
    ASSERT_TRUE(KFbxStartLibrary());
    {
        std::vector<std::unique_ptr<KPlug>> holders;
        FillThePool(holders);
        KPlug source;
        KPlug destination;
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_FALSE(source.ConnectDst(&destination));
            EXPECT_TRUE(failure.Happened());
        }
        EXPECT_EQ(0, source.GetDstCount());
        EXPECT_EQ(0, destination.GetSrcCount());
        EXPECT_TRUE(source.ConnectDst(&destination)) << "the next call takes the entries";
        EXPECT_EQ(&source, destination.GetSrc(0));
        EXPECT_EQ(&destination, source.GetDst(0));
    }
    KFbxStopLibrary();
}

TEST(KPlugAllocationTest, AnObjectWithoutRoomForItsHandleIsNotEnteredInAnEntityList) {
    ASSERT_TRUE(KFbxStartLibrary());
    {
        KEntityList* list = new KEntityList;
        KObject first;
        KObject second;
        // The list's own storage is made first, so that the handle is the next allocation.
        ASSERT_EQ(0, list->AddEntity(&first));
        list->RemoveEntity(&first);
        std::vector<std::unique_ptr<KPlug>> holders;
        FillThePool(holders);
        {
            testsupport::ScopedAllocationFailure failure(1);
            EXPECT_EQ(-1, list->AddEntity(&second));
            EXPECT_TRUE(failure.Happened());
        }
        EXPECT_EQ(nullptr, second.GetEntityList());
        EXPECT_FALSE(list->IsObjectIndexUsed(0));
        EXPECT_EQ(0, list->AddEntity(&second)) << "the next call takes the entry";
        EXPECT_EQ(&second, list->GetObjectAt(0));
        list->Destroy();
    }
    KFbxStopLibrary();
}

}  // namespace
