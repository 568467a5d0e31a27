// Tests of KFbxSceneInfo: texts and the shared thumbnail.
#include "scene/KFbxSceneInfo.h"

#include <gtest/gtest.h>

#include "scene/KFbxThumbnail.h"

namespace {

// Copies scene information that points at a thumbnail and checks that texts and pointer come
// across, that a copy from null changes nothing, and that clearing the copy drops its own pointer
// while the source keeps the shared thumbnail.
TEST(SceneInfoTest, CopySharesTheThumbnailAndClearForgetsIt) {
    KFbxThumbnail thumbnail;
    KFbxSceneInfo info;
    EXPECT_EQ(info.GetSceneThumbnail(), nullptr);
    info.m_title = "Title";
    info.m_comment = "Comment";
    info.SetSceneThumbnail(&thumbnail);
    KFbxSceneInfo copy;
    copy.Copy(&info);
    copy.Copy(nullptr);
    EXPECT_STREQ(copy.m_title.Buffer(), "Title");
    EXPECT_STREQ(copy.m_comment.Buffer(), "Comment");
    EXPECT_EQ(copy.GetSceneThumbnail(), &thumbnail);
    copy.Clear();
    EXPECT_STREQ(copy.m_title.Buffer(), "");
    EXPECT_EQ(copy.GetSceneThumbnail(), nullptr);
    EXPECT_EQ(info.GetSceneThumbnail(), &thumbnail);
}

}  // namespace
