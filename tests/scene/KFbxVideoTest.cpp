// Tests of KFbxVideo: defaults, file names handed to textures and light gobos, registration.
#include "scene/KFbxVideo.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"

#include "scene/KFbxLight.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using VideoTest = scenetest::NodeFixture;

// A new video must already answer with usable defaults before anything is set on it; the calls
// that fail at the end must leave those defaults as they were.
TEST_F(VideoTest, NewVideoDefaults) {
    KFbxVideo* video = m_manager->CreateVideo("Clip1");
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->GetName(), "Video::Clip1");
    // The two names differ while unset: the file name is a null pointer, the relative one an empty
    // string, so a caller has to test only the first for null.
    EXPECT_EQ(video->GetFileName(), nullptr);
    EXPECT_STREQ(video->GetRelativeFileName(), "");
    EXPECT_STREQ(video->GetTypeName().Buffer(), "Clip");
    KStringList flags = video->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Clip");
    EXPECT_TRUE(video->GetOriginalFormat());
    KFbxVideoProperties* set = video->GetProperties();
    EXPECT_EQ(set->GetPropertyCount(), KFbxVideoProperties::kPropertyCount);
    EXPECT_EQ(set->m_playSpeed.GetCachedValue(), 1.0);
    EXPECT_EQ(set->m_width.GetCachedValue(), 0);
    EXPECT_STREQ(KFbxVideoProperties::AccessModeName(7), "Full Frame Odd/Even");
    // An index that has no name gives null, not an empty string.
    EXPECT_EQ(KFbxVideoProperties::InterlaceModeName(3), nullptr);
    // Null and empty names are both refused with false, and the name stays null afterwards, so a
    // refused call stores nothing.
    EXPECT_FALSE(video->SetFileName(nullptr));
    EXPECT_FALSE(video->SetFileName(""));
    EXPECT_EQ(video->GetFileName(), nullptr);
    EXPECT_TRUE(m_manager->DestroyVideo(video));
}

// Two textures take the same video as source, which makes the video the hub: a name set on it or
// on one texture must reach the others.
TEST_F(VideoTest, NamesReachTexturesBothWays) {
    KFbxVideo* video = m_manager->CreateVideo("Clip");
    KFbxTexture* first = m_manager->CreateTexture("A");
    KFbxTexture* second = m_manager->CreateTexture("B");
    ASSERT_TRUE(video && first && second);
    // Set before the connection, so that the check after it can tell a kept name from one wiped by
    // the nameless video.
    first->SetFileName("old.png");
    // A video without a file name leaves the texture's, but gives its full name.
    ASSERT_TRUE(first->GetPropertyHandler()->ConnectSrc(video->GetPropertyHandler()));
    EXPECT_STREQ(first->GetFileName(), "old.png");
    EXPECT_STREQ(first->GetMediaName().Buffer(), "Video::Clip");
    ASSERT_TRUE(second->GetPropertyHandler()->ConnectSrc(video->GetPropertyHandler()));
    EXPECT_EQ(first->GetVideo(), video);
    // This one call replaces the first texture's own "old.png" and fills in the second, which had
    // no name of its own.
    EXPECT_TRUE(video->SetFileName("new.png"));
    EXPECT_STREQ(first->GetFileName(), "new.png");
    EXPECT_STREQ(second->GetFileName(), "new.png");
    // A texture's name travels to the video and on to the other texture.
    EXPECT_TRUE(second->SetFileName("other.png"));
    EXPECT_STREQ(video->GetFileName(), "other.png");
    EXPECT_STREQ(first->GetFileName(), "other.png");
    EXPECT_TRUE(video->SetRelativeFileName("rel/other.png"));
    EXPECT_STREQ(second->GetRelativeFileName(), "rel/other.png");
    // The same name again changes nothing.
    EXPECT_TRUE(video->SetFileName("other.png"));
}

// The video is connected to the node, not to the light, so the name has to pass through the node
// to its attribute. It is set before the connection, which means the connecting itself must hand
// it over.
TEST_F(VideoTest, GoboOfALightNode) {
    KFbxVideo* video = m_manager->CreateVideo("Gobo");
    KFbxLight* light = m_manager->CreateLight();
    KFbxNode* node = Node("Lamp");
    ASSERT_TRUE(video && light && node);
    // The light must be the node's attribute before the video is connected, or the node would have
    // no light to pass the name to at that moment.
    node->SetNodeAttribute(light);
    ASSERT_EQ(node->GetLight(), light);
    ASSERT_TRUE(video->SetFileName("gobo.tif"));
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(video->GetPropertyHandler()));
    EXPECT_STREQ(light->GetGoboFileName(), "gobo.tif");
}

// The lists fill through connections: a node that has lists registers the texture connected to it,
// and that texture then registers its video.
TEST_F(VideoTest, ListedOnceWithTheFirstNodeUsingItsTexture) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* node = Node("Body");
    ASSERT_TRUE(node->SetSceneLists(&lists, false));
    KFbxTexture* texture = m_manager->CreateTexture("T");
    KFbxVideo* first = m_manager->CreateVideo("V");
    // A second object with the same name "V", so the list's single entry has to be told apart by
    // address.
    KFbxVideo* second = m_manager->CreateVideo("V");
    ASSERT_TRUE(texture && first && second);
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    EXPECT_EQ(lists.GetTextureCount(), 1);
    ASSERT_TRUE(texture->GetPropertyHandler()->ConnectSrc(first->GetPropertyHandler()));
    ASSERT_TRUE(texture->GetPropertyHandler()->ConnectSrc(second->GetPropertyHandler()));
    ASSERT_EQ(lists.GetVideoCount(), 1);
    EXPECT_EQ(lists.GetVideo(0), first);
    // The lists are a local of this body, while the node belongs to the fixture's manager and
    // outlives them, so the node is detached first.
    node->SetSceneLists(nullptr, false);
}

// Checks that objects can go away while still connected, first one from the middle of a chain,
// then the whole manager.
TEST_F(VideoTest, ManagerDeletedWithConnectedMaterialsTexturesVideos) {
    KFbxNode* node = Node("Body");
    KFbxMaterial* material = m_manager->CreateMaterial("M");
    KFbxTexture* texture = m_manager->CreateTexture("T");
    KFbxVideo* video = m_manager->CreateVideo("V");
    ASSERT_TRUE(node && material && texture && video);
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(material->GetPropertyHandler()));
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    ASSERT_TRUE(texture->GetPropertyHandler()->ConnectSrc(video->GetPropertyHandler()));
    // The texture sits between node and video, and both connections are still in place when it is
    // destroyed.
    EXPECT_TRUE(m_manager->DestroyTexture(texture));
    EXPECT_EQ(m_manager->FindTexture("T"), nullptr);
    m_manager->CreateTexture("Spare");
    // Ends the manager inside the test, with the material and the video still connected. The raw
    // pointers above are invalid from here on, and the fixture finds an empty pointer to clean up.
    m_manager.reset();
}

// A file's property block adds its own entries after the set's: the object stays complete.
TEST_F(VideoTest, CompleteAfterAFileAddsProperties) {
    auto* video = m_manager->CreateVideo("V");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->GetPropertyHandler()->CreateProperty("Extra", 4, KDataType::FindByName("Number"), false, false),
              nullptr);
    // A new video holds exactly kPropertyCount entries, so with one more added, completeness
    // cannot mean an exact match of that count.
    EXPECT_TRUE(video->IsComplete());
}

}  // namespace
