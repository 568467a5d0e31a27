// Tests of KFbxTexture: defaults, mapping and use tables, transform defaults and equality.
#include "scene/KFbxTexture.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"

#include "tests/scene/SceneNodeFixture.h"

namespace {

using TextureTest = scenetest::NodeFixture;

TEST_F(TextureTest, NewTextureDefaults) {
    KFbxTexture* texture = m_manager->CreateTexture("Wood");
    ASSERT_NE(texture, nullptr);
    // The name comes back with the prefix "Texture::", while the manager's look-up below takes the
    // bare "Wood".
    EXPECT_STREQ(texture->GetName(), "Texture::Wood");
    EXPECT_EQ(m_manager->FindTexture("Wood"), texture);
    EXPECT_STREQ(texture->GetTypeName().Buffer(), "TextureVideoClip");
    EXPECT_EQ(texture->GetMappingType(), KFbxTexture::kUV);
    EXPECT_EQ(texture->GetScaleU(), 1.0);
    EXPECT_EQ(texture->GetTranslationV(), 0.0);
    EXPECT_EQ(texture->GetDefaultAlpha(), 1.0);
    EXPECT_EQ(texture->GetMaterialUse(), 1);
    KFbxTextureProperties* set = texture->GetProperties();
    // A new set holds exactly the texture's own entries; entries that a file adds come on top of
    // this count.
    EXPECT_EQ(set->GetPropertyCount(), KFbxTextureProperties::kPropertyCount);
    EXPECT_EQ(set->m_blendMode.GetCachedValue(), 1);
    // An empty or null file name is refused with false.
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_FALSE(texture->SetRelativeFileName(nullptr));
    EXPECT_EQ(texture->GetVideo(), nullptr);
}

TEST_F(TextureTest, MappingTypeAndTextureUse) {
    KFbxTexture* texture = m_manager->CreateTexture("T");
    ASSERT_NE(texture, nullptr);
    KPropertyInt& current = texture->GetProperties()->m_currentMappingType;
    // Each row gives the mapping type, the planar normal set before it and the value expected in
    // the current mapping property.
    struct Case {
        int type;
        int normal;
        int current;
    };
    // For planar mapping the normal picks the value, and not in rising order: normals 0, 1 and 2
    // give 2, 3 and 1. The type 42 still gives a value, 10.
    const Case cases[] = {{KFbxTexture::kPlanar, 0, 2}, {KFbxTexture::kPlanar, 1, 3}, {KFbxTexture::kPlanar, 2, 1},
                          {KFbxTexture::kSpherical, 0, 4}, {KFbxTexture::kBox, 0, 8}, {KFbxTexture::kUV, 0, 0},
                          {KFbxTexture::kEnvironment, 0, 6}, {42, 0, 10}};
    for (const Case& c : cases) {
        // One texture goes through all rows, so both settings are made anew before the check;
        // otherwise a row would see the normal or type left by the row before.
        texture->SetPlanarMappingNormal(c.normal);
        texture->SetMappingType(c.type);
        EXPECT_EQ(current.GetCachedValue(), c.current) << c.type << " " << c.normal;
    }
    // A planar normal outside 0 to 2 leaves the property as it was.
    texture->SetMappingType(KFbxTexture::kPlanar);
    // The last row left the normal at 0, so planar mapping has just given 2, and the 9 must not
    // disturb it.
    texture->SetPlanarMappingNormal(9);
    EXPECT_EQ(current.GetCachedValue(), 2);
    // Pairs of the use passed in and the number stored in the property, which differ for some
    // uses: 3 is stored as 1, yet reads back as 3. A use of 6 is stored as 0 and so reads back as
    // 0.
    const int uses[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 2}, {5, 5}, {6, 0}};
    for (const auto& use : uses) {
        texture->SetTextureUse(use[0]);
        EXPECT_EQ(texture->GetProperties()->m_textureTypeUse.GetCachedValue(), use[1]);
        EXPECT_EQ(texture->GetTextureUse(), use[0] == 6 ? 0 : use[0]);
    }
}

// A file's property block adds its own entries to the set after the texture's: the setters and
// the mapping update go on working.
TEST_F(TextureTest, SettersWorkAfterAFileAddsProperties) {
    KFbxTexture* texture = m_manager->CreateTexture("T");
    ASSERT_NE(texture, nullptr);
    KFbxTextureProperties* set = texture->GetProperties();
    ASSERT_NE(set->CreateProperty("UVSet Weight", 4, KDataType::FindByName("Number"), false, false), nullptr);
    // The texture has to count as complete with an entry beyond its own.
    EXPECT_TRUE(texture->IsComplete());
    texture->SetSwapUV(true);
    // The values set here differ from the defaults where the first test shows them (material use
    // 1, blend mode 1), so a setter that did nothing would fail.
    texture->SetMaterialUse(0);
    texture->SetTextureUse(1);
    texture->SetWrapMode(1, 1);
    texture->SetBlendMode(3);
    texture->SetMappingType(KFbxTexture::kSpherical);
    EXPECT_TRUE(texture->GetSwapUV());
    EXPECT_EQ(texture->GetMaterialUse(), 0);
    // The getter gives back the use passed in, 1, although the property stores it as 3.
    EXPECT_EQ(texture->GetTextureUse(), 1);
    EXPECT_EQ(set->m_wrapModeU.GetCachedValue(), 1);
    EXPECT_EQ(set->m_blendMode.GetCachedValue(), 3);
    EXPECT_EQ(set->m_currentMappingType.GetCachedValue(), 4);
}

TEST_F(TextureTest, TransformDefaultsReachCurvesAndProperties) {
    KFbxTexture* texture = m_manager->CreateTexture("T");
    ASSERT_NE(texture, nullptr);
    texture->SetTranslation(0.5, 0.25);
    texture->SetRotation(10.0, 20.0, 30.0);
    texture->SetScale(2.0, 3.0);
    texture->SetDefaultAlpha(0.5);
    EXPECT_EQ(texture->GetTranslationU(), 0.5);
    EXPECT_EQ(texture->GetRotationW(), 30.0);
    EXPECT_EQ(texture->GetScaleV(), 3.0);
    EXPECT_EQ(texture->GetDefaultAlpha(), 0.5);
    KFbxVector4 translation;
    // Reads the property directly instead of through the texture's getters; index 1 is the V
    // value.
    ASSERT_TRUE(texture->GetProperties()->m_translation->Get(translation));
    EXPECT_EQ(translation[1], 0.25);
}

TEST_F(TextureTest, Equality) {
    KFbxTexture* a = m_manager->CreateTexture("Wood 12");
    KFbxTexture* b = m_manager->CreateTexture("Wood");
    KFbxTexture* c = m_manager->CreateTexture("Stone");
    ASSERT_TRUE(a && b && c);
    // Trailing digits and spaces do not count.
    EXPECT_TRUE(a->IsEqual(b));
    EXPECT_FALSE(a->IsEqual(c));
    b->SetCropping(1, 0, 0, 0);
    EXPECT_FALSE(a->IsEqual(b));
    // With the cropping back at zero, the next comparison also shows that a different blend mode
    // does not make textures unequal.
    b->SetCropping(0, 0, 0, 0);
    b->SetBlendMode(3);
    EXPECT_TRUE(a->IsEqual(b));
    b->SetFileName("x.png");
    EXPECT_FALSE(a->IsEqual(b));
}

}  // namespace
