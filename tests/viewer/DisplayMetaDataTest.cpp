// The meta-data section: the document's texts and its thumbnail.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxThumbnail.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Checks the meta-data section for a scene without scene information, for one with texts but no
// thumbnail, and for thumbnails of several formats and sizes. MetaData() renders the section under
// a File line on each call, so a test edits the scene information and then asks for the text
// again.
class DisplayMetaDataTest : public testsupport::SceneListingTest {
protected:
    std::string MetaData() {
        return Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayMetaData(sink, parent, scene);
        });
    }
};

TEST_F(DisplayMetaDataTest, SceneWithoutSceneInformationListsNotAvailable) {
    EXPECT_EQ("File\n  Meta-Data: N/A\n", MetaData());
}

TEST_F(DisplayMetaDataTest, TextsAreListedAsTheyAreAndAMissingThumbnailIsNotAvailable) {
    // Subject, keywords and revision stay unset and must still be listed, with nothing after the
    // colon and space. The percent sign must arrive unchanged, so the texts must not be used as a
    // printf format.
    KFbxSceneInfo* info = m_manager->CreateSceneInfo();
    info->m_title = "A title";
    info->m_author = "Someone";
    info->m_comment = "100% done";
    m_scene->SetSceneInfo(info);
    EXPECT_EQ("File\n"
              "  Meta-Data\n"
              "    Title : A title\n"
              "    Subject : \n"
              "    Author : Someone\n"
              "    Keywords : \n"
              "    Revision : \n"
              "    Comment : 100% done\n"
              "    Thumbnail: N/A\n",
              MetaData());
}

TEST_F(DisplayMetaDataTest, ThumbnailListsItsFormatAndSize) {
    // The byte count is width times height times bytes per pixel: 64 x 64 x 3 = 12288 for RGB and
    // 128 x 128 x 4 = 65536 for RGBA. An unknown size drops the Size line and an unknown format
    // drops the Format line; format 7 is still counted at three bytes, giving 12288.
    const struct {
        int format;
        int size;
        const char* lines;
    } cases[] = {
        {KFbxThumbnail::kRGB, KFbxThumbnail::k64x64, "      Format: RGB\n      Size: 64 x 64 pixels (12288 bytes)\n"},
        {KFbxThumbnail::kRGBA, KFbxThumbnail::k128x128,
         "      Format: RGBA\n      Size: 128 x 128 pixels (65536 bytes)\n"},
        {KFbxThumbnail::kRGB, KFbxThumbnail::kNotSet, "      Format: RGB\n      Size: no dimensions specified (0 bytes)\n"},
        {KFbxThumbnail::kRGBA, 32, "      Format: RGBA\n"},
        {7, KFbxThumbnail::k64x64, "      Size: 64 x 64 pixels (12288 bytes)\n"},
    };
    KFbxSceneInfo* info = m_manager->CreateSceneInfo();
    m_scene->SetSceneInfo(info);
    for (const auto& c : cases) {
        KFbxThumbnail* thumbnail = m_manager->CreateThumbnail();
        ASSERT_TRUE(thumbnail->SetDataFormat(c.format));
        thumbnail->SetSize(c.size);
        info->SetSceneThumbnail(thumbnail);
        EXPECT_EQ(std::string("    Thumbnail:\n") + c.lines, testsupport::Section(MetaData(), "    Thumbnail:"))
            << c.format << " " << c.size;
    }
}

}  // namespace
