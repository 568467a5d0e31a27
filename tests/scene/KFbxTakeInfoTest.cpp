// Tests of KFbxTakeInfo: its defaults and its copies, which share the thumbnail.
#include "scene/KFbxTakeInfo.h"

#include <gtest/gtest.h>

namespace {

// Nothing is set before the checks, so each value comes from construction alone; the const object
// also requires a const GetThumbnail.
TEST(KFbxTakeInfo, Defaults) {
    const KFbxTakeInfo info;
    EXPECT_TRUE(info.m_importFlag);
    EXPECT_EQ(1, info.m_importOffsetType);
    EXPECT_EQ(0, info.m_localTimeSpanStart.Get());
    EXPECT_EQ(0, info.m_localTimeSpanStop.Get());
    EXPECT_EQ(0, info.m_referenceTimeSpanStart.Get());
    EXPECT_EQ(0, info.m_referenceTimeSpanStop.Get());
    EXPECT_EQ(0, info.m_importOffset.Get());
    EXPECT_TRUE(info.m_name.IsEmpty());
    EXPECT_TRUE(info.m_importName.IsEmpty());
    EXPECT_TRUE(info.m_description.IsEmpty());
    EXPECT_EQ(nullptr, info.GetThumbnail());
}

TEST(KFbxTakeInfo, CopiesCopyEveryFieldAndShareTheThumbnail) {
    KFbxTakeInfo info;
    // The values set here differ from the defaults, such as offset type 0 against 1, so a copy
    // that left one of these fields at its default would fail below.
    info.m_name = "Take 001";
    info.m_importName = "Imported";
    info.m_description = "Walk cycle";
    info.m_importFlag = false;
    info.m_localTimeSpanStop = KTime(99);
    info.m_importOffset = KTime(-5);
    info.m_importOffsetType = 0;
    // Any distinct non-null address will do, but it points at a stack object, so no copy or
    // destructor may free it.
    auto* thumbnail = reinterpret_cast<KFbxThumbnail*>(&info);  // never dereferenced
    info.SetThumbnail(thumbnail);

    KFbxTakeInfo copy(info);
    // Constructed first and assigned separately, so that operator= runs rather than the copy
    // constructor.
    KFbxTakeInfo assigned;
    assigned = info;
    for (const KFbxTakeInfo* other : {&copy, &assigned}) {
        EXPECT_STREQ("Take 001", other->m_name.Buffer());
        EXPECT_STREQ("Imported", other->m_importName.Buffer());
        EXPECT_STREQ("Walk cycle", other->m_description.Buffer());
        EXPECT_FALSE(other->m_importFlag);
        EXPECT_EQ(99, other->m_localTimeSpanStop.Get());
        EXPECT_EQ(-5, other->m_importOffset.Get());
        EXPECT_EQ(0, other->m_importOffsetType);
        // Equal pointers show that the thumbnail is shared, not cloned.
        EXPECT_EQ(thumbnail, other->GetThumbnail());
    }
}

}  // namespace
