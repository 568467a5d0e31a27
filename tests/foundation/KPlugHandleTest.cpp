// Tests of KPlugHandle: the empty handle, resolution, sameness, and handles of destroyed plugs.
#include "foundation/KPlugHandle.h"

#include <gtest/gtest.h>

#include "foundation/KLibrary.h"
#include "foundation/KPlug.h"

namespace {

// Plugs a test holds as locals are destroyed when its body ends, so they are gone before the
// library stops.
class KPlugHandleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KPlugHandleTest, TheEmptyHandleResolvesToNothing) {
    const KPlugHandle& empty = KPlugHandle::GetEmpty();
    EXPECT_EQ(0u, empty.GetSerial());
    EXPECT_EQ(KPlugHandle::kNoEntry, empty.GetEntry());
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(nullptr, empty.GetPlug());
    EXPECT_TRUE(KPlugHandle().IsSameHandle(empty));
    EXPECT_TRUE(KPlugHandle(nullptr).IsSameHandle(empty));
}

TEST_F(KPlugHandleTest, AHandleResolvesToItsPlugUntilThePlugIsDestroyed) {
    KPlug* plug = new KPlug;
    // A second live plug, so that sameness is also checked against a handle that is valid but
    // different.
    KPlug other;
    KPlugHandle handle(plug);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(plug, handle.GetPlug());
    EXPECT_TRUE(handle.IsSameHandle(plug->GetHandle()));
    EXPECT_FALSE(handle.IsSameHandle(other.GetHandle()));

    plug->Destroy();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(nullptr, handle.GetPlug());

    // Its entry goes to the next plug, which the old handle still does not reach.
    KPlug* next = new KPlug;
    // The entry number is in use again while the old handle resolves to nothing, so an entry
    // number alone does not identify a plug.
    EXPECT_EQ(handle.GetEntry(), next->GetHandle().GetEntry());
    EXPECT_EQ(nullptr, handle.GetPlug());
    handle.Set(next);
    EXPECT_EQ(next, handle.GetPlug());
    // Setting null gives the empty handle itself, not merely one that fails to resolve.
    handle.Set(nullptr);
    EXPECT_TRUE(handle.IsSameHandle(KPlugHandle::GetEmpty()));
    next->Destroy();
}

}  // namespace
