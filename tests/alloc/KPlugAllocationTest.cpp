// Plugs whose handle-pool entry, taken when first needed, cannot be had: the operation that
// needed it fails and records nothing, and a later one takes the entry.
#include "foundation/KLibrary.h"
#include "foundation/KPlug.h"
#include "foundation/KPlugHandlePool.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(KPlugAllocationTest, AnEndWithoutRoomForItsHandleFailsTheConnection) {
    ASSERT_TRUE(KFbxStartLibrary());
    {
        // Handles taken until a block is started, then its other entries: the pool has none free.
        std::vector<std::unique_ptr<KPlug>> holders;
        const int blocks = KPlugHandlePool::GetBlockCount();
        while (KPlugHandlePool::GetBlockCount() == blocks) {
            holders.push_back(std::make_unique<KPlug>());
            holders.back()->GetHandle();
        }
        for (int i = 1; i < KPlugHandlePool::kEntriesPerBlock; ++i) {
            holders.push_back(std::make_unique<KPlug>());
            holders.back()->GetHandle();
        }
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

}  // namespace
