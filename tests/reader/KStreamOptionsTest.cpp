// KStreamOptionsFbx: defaults, bounds of the flags and counts, reset, class tests.
#include "reader/KStreamOptions.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/KClassId.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTakeInfo.h"

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Flags 0 to 10 are expected on and those from 11 up off, so a flag added at the end of the table
// must start off or the bound here must move with it.
TEST(KStreamOptionsFbxTest, NewOptionsReadEverythingButPostProcessing) {
    Options options(KStreamOptionsFbx::Create());
    ASSERT_NE(nullptr, options);
    for (int flag = 0; flag < KStreamOptionsFbx::kFlagCount; ++flag) {
        EXPECT_EQ(flag <= 10, options->GetFlag(flag)) << flag;
    }
    EXPECT_EQ(0, options->GetTakeCount());
    // With no takes, index 0 is already past the end, and the answer must be null.
    EXPECT_EQ(nullptr, options->GetTakeInfo(0));
    for (int count = 0; count < KStreamOptionsFbx::kCountCount; ++count) {
        EXPECT_EQ(0, options->GetInt(count));
    }
    EXPECT_EQ(nullptr, options->m_sceneInfo);
    EXPECT_FALSE(options->m_passwordProtected);
    EXPECT_FALSE(options->m_template);
}

TEST(KStreamOptionsFbxTest, IndicesOutsideTheTablesAreIgnored) {
    Options options(KStreamOptionsFbx::Create());
    // 13 and -1 lie just outside the flag table on either side. Reading them back as false shows
    // that the true written there was not kept.
    options->SetFlag(13, true);
    options->SetFlag(-1, true);
    EXPECT_FALSE(options->GetFlag(13));
    EXPECT_FALSE(options->GetFlag(-1));
    // 6 is the first count past the end and 5 the last valid one. The refused write comes first,
    // and slot 5 must still take its own value afterwards.
    options->SetInt(6, 5);
    options->SetInt(5, 4);
    EXPECT_EQ(0, options->GetInt(6));
    EXPECT_EQ(4, options->GetInt(5));
}

TEST(KStreamOptionsFbxTest, ResetEmptiesTheTakesButLeavesTheManagersSceneInfo) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    Options options(KStreamOptionsFbx::Create());
    KFbxSceneInfo* info = manager->CreateSceneInfo();
    options->m_sceneInfo = info;
    ASSERT_TRUE(options->AddTakeInfo(std::make_unique<KFbxTakeInfo>()));
    options->m_currentTakeName = "Take 001";
    options->m_password = "secret";
    // One flag is moved away from its default in each direction: 11 starts off and 2 starts on. A
    // Reset that merely cleared or set all flags would fail one of the two checks below.
    options->SetFlag(11, true);
    options->SetFlag(2, false);
    options->SetInt(0, 3);
    options->Reset();
    EXPECT_EQ(0, options->GetTakeCount());
    EXPECT_TRUE(options->m_currentTakeName.IsEmpty());
    EXPECT_TRUE(options->m_password.IsEmpty());
    EXPECT_EQ(nullptr, options->m_sceneInfo);
    EXPECT_TRUE(options->GetFlag(2));
    EXPECT_FALSE(options->GetFlag(11));
    EXPECT_EQ(0, options->GetInt(0));
    // Reset drops the pointer only. The manager that made the scene info must still list the same
    // object, so the options must not destroy it.
    EXPECT_EQ(1, manager->GetSceneInfoCount());
    EXPECT_EQ(info, manager->GetSceneInfo(0));
}

TEST(KStreamOptionsFbxTest, ClassTestsFollowTheRegistry) {
    Options options(KStreamOptionsFbx::Create());
    EXPECT_TRUE(options->IsA(KClassIds::KStreamOptionsFbx));
    EXPECT_TRUE(options->IsA(KClassIds::KStreamOptions));
    EXPECT_TRUE(options->IsA(KClassIds::KObject));
    EXPECT_TRUE(options->IsA(KClassIds::KPlug));
    // KStreamOptionsBase is a sibling here, not an ancestor: both classes answer to
    // KStreamOptions, but neither answers to the other.
    EXPECT_FALSE(options->IsA(KClassIds::KStreamOptionsBase));
    EXPECT_STREQ("KStreamOptionsFbx", options->GetClassName());
}

TEST(KStreamOptionsBaseTest, SlotsOneToSeventeenAnswerAndTakeNamesAreNotTaken) {
    std::unique_ptr<KStreamOptionsBase, detail::OptionsDestroyer> options(new KStreamOptionsBase());
    // 1 and 17 are the ends of the valid range, 0 and 18 their neighbours outside it. All four are
    // written alike, so only the range check can make the answers differ.
    for (int index : {0, 1, 17, 18}) {
        options->SetValue(index, 5);
        options->SetLabel(index, "label");
    }
    EXPECT_EQ(0, options->GetValue(0));
    EXPECT_EQ(5, options->GetValue(1));
    EXPECT_EQ(5, options->GetValue(17));
    EXPECT_EQ(0, options->GetValue(18));
    EXPECT_STREQ("", options->GetLabel(0));
    EXPECT_STREQ("label", options->GetLabel(17));
    options->SetTakeName("Take");
    EXPECT_TRUE(options->GetTakeName().IsEmpty());
    EXPECT_TRUE(options->IsA(KClassIds::KStreamOptions));
    EXPECT_FALSE(options->IsA(KClassIds::KStreamOptionsFbx));
}

}  // namespace
