// Tests of the plug handle pool: entries taken on first need, serials, blocks, entry reuse,
// retired entries, start and stop.
#include "foundation/KPlugHandlePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/KPlug.h"

namespace {

// Runs first: nothing in this binary has made a plug before it.
TEST(KPlugHandlePool, TheFirstPlugOfTheProcessGetsSerialOne) {
    ASSERT_EQ(0u, KPlugHandlePool::GetLastSerial());
    KPlug first;
    KPlug second;
    EXPECT_EQ(1u, first.GetHandle().GetSerial());
    EXPECT_EQ(2u, second.GetHandle().GetSerial());
    EXPECT_NE(first.GetHandle().GetEntry(), second.GetHandle().GetEntry());
}

TEST(KPlugHandlePool, APlugTakesItsEntryAndSerialWhenItsHandleIsFirstNeeded) {
    ASSERT_FALSE(KPlugHandlePool::IsStarted());
    const uint64_t before = KPlugHandlePool::GetLastSerial();
    KPlug first;
    KPlug second;
    KPlug never;
    EXPECT_EQ(3, KPlugHandlePool::GetLivePlugCount());
    EXPECT_FALSE(KPlugHandlePool::IsStarted()) << "plugs nobody refers to need no pool";
    EXPECT_EQ(before, KPlugHandlePool::GetLastSerial());

    const KPlugHandle secondHandle(&second);
    EXPECT_EQ(before + 1, secondHandle.GetSerial());
    EXPECT_EQ(before + 2, first.GetHandle().GetSerial());
    EXPECT_TRUE(second.GetHandle().IsSameHandle(secondHandle)) << "the entry is taken once";
    EXPECT_EQ(&second, secondHandle.GetPlug());
    EXPECT_EQ(1, KPlugHandlePool::GetBlockCount());
}

TEST(KPlugHandlePool, LivePlugsKeepThePoolAndTheLastOneStopsIt) {
    ASSERT_FALSE(KPlugHandlePool::IsStarted());
    std::vector<KPlug*> plugs;
    for (int i = 0; i < KPlugHandlePool::kEntriesPerBlock; ++i) {
        plugs.push_back(new KPlug);
        plugs.back()->GetHandle();
    }
    plugs.push_back(new KPlug);
    EXPECT_EQ(KPlugHandlePool::kEntriesPerBlock + 1, KPlugHandlePool::GetLivePlugCount());
    EXPECT_EQ(1, KPlugHandlePool::GetBlockCount());
    plugs.back()->GetHandle();
    EXPECT_EQ(2, KPlugHandlePool::GetBlockCount()) << "the 1025th entry needs a second block";

    const KPlugHandle last(plugs.back());
    for (KPlug* plug : plugs) {
        delete plug;
    }
    EXPECT_EQ(0, KPlugHandlePool::GetLivePlugCount());
    EXPECT_FALSE(KPlugHandlePool::IsStarted());
    EXPECT_EQ(0, KPlugHandlePool::GetBlockCount());
    // Handles into a pool that is gone resolve to nothing.
    EXPECT_FALSE(last.IsValid());
}

TEST(KPlugHandlePool, AHeldStartKeepsBlocksAcrossIdleTimes) {
    ASSERT_TRUE(KPlugHandlePool::Start());
    ASSERT_TRUE(KPlugHandlePool::Start());
    KPlugHandle stale;
    {
        KPlug plug;
        stale.Set(&plug);
    }
    EXPECT_TRUE(KPlugHandlePool::IsStarted());
    EXPECT_EQ(1, KPlugHandlePool::GetBlockCount());
    KPlugHandlePool::Stop();
    EXPECT_TRUE(KPlugHandlePool::IsStarted());

    // A plug alive at the last stop keeps the pool until it goes, once it has taken an entry.
    KPlug* plug = new KPlug;
    const KPlugHandle handle(plug);
    KPlugHandlePool::Stop();
    EXPECT_TRUE(KPlugHandlePool::IsStarted());
    EXPECT_TRUE(handle.IsValid());
    delete plug;
    EXPECT_FALSE(KPlugHandlePool::IsStarted());
    EXPECT_FALSE(stale.IsValid());
    KPlugHandlePool::Stop();  // ignored
    EXPECT_FALSE(KPlugHandlePool::IsStarted());
}

TEST(KPlugHandlePool, AReusedEntryTakesANewSerial) {
    ASSERT_TRUE(KPlugHandlePool::Start());
    KPlug* first = new KPlug;
    const KPlugHandle firstHandle(first);
    delete first;
    KPlug second;
    // The freed entry is the first one handed out again.
    EXPECT_EQ(firstHandle.GetEntry(), second.GetHandle().GetEntry());
    EXPECT_GT(second.GetHandle().GetSerial(), firstHandle.GetSerial());
    EXPECT_EQ(nullptr, KPlugHandlePool::Resolve(firstHandle));
    EXPECT_EQ(&second, KPlugHandlePool::Resolve(second.GetHandle()));
    KPlugHandlePool::Stop();
}

TEST(KPlugHandlePool, SerialsSkipZeroAndTheFreeEntrySerial) {
    ASSERT_TRUE(KPlugHandlePool::Start());
    KPlugHandlePool::SetLastSerial(KPlugHandlePool::kFreeEntrySerial - 1);
    {
        KPlug plug;
        EXPECT_EQ(KPlugHandlePool::kFreeEntrySerial + 1, plug.GetHandle().GetSerial());
    }
    KPlugHandlePool::SetLastSerial(UINT64_MAX - 1);
    KPlug last;
    KPlug wrapped;
    EXPECT_EQ(UINT64_MAX, last.GetHandle().GetSerial());
    EXPECT_EQ(1u, wrapped.GetHandle().GetSerial());
    KPlugHandlePool::Stop();
}

TEST(KPlugHandlePool, ACounterThatComesRoundNeverRevivesAStaleHandle) {
    ASSERT_TRUE(KPlugHandlePool::Start());
    KPlugHandlePool::SetLastSerial(1000);
    KPlug* old = new KPlug;
    const KPlugHandle stale(old);
    ASSERT_EQ(1001u, stale.GetSerial());
    delete old;

    // The counter comes back to the stale serial: the entry that carried it is retired
    // rather than handed out with a serial it has already had.
    KPlugHandlePool::SetLastSerial(1000);
    KPlug reuse;
    EXPECT_EQ(1001u, reuse.GetHandle().GetSerial());
    EXPECT_NE(stale.GetEntry(), reuse.GetHandle().GetEntry());
    EXPECT_FALSE(stale.IsValid());
    EXPECT_TRUE(reuse.GetHandle().IsValid());
    KPlugHandlePool::Stop();
}

}  // namespace
