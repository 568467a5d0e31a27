// Tests of layers and the layer container: layers on demand, material and texture answers,
// searches, texture counts and scene-list registration.
#include "scene/KFbxLayer.h"

#include <gtest/gtest.h>

#include "scene/KFbxMaterial.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

// The container alone, as a geometry kind of its own.
class TestContainer : public KFbxLayerContainer {
public:
    explicit TestContainer(KFbxManager* manager) : KFbxLayerContainer(manager) {}
    int GetAttributeType() const override { return kMesh; }
};

class LayerTest : public scenetest::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        m_material = m_manager->CreateMaterial("Skin");
        m_texture = m_manager->CreateTexture("Wood");
        ASSERT_TRUE(m_material && m_texture);
    }
    KFbxMaterial* m_material = nullptr;
    KFbxTexture* m_texture = nullptr;
};

TEST_F(LayerTest, MaterialAndTextureAnswers) {
    TestContainer container(m_manager.get());
    EXPECT_EQ(container.AddMaterial(m_material, 2), 0);
    ASSERT_EQ(container.GetLayerCount(), 3);
    EXPECT_EQ(container.GetLayer(0)->GetMaterials(), nullptr);
    const KFbxLayerElementMaterial* materials = container.GetLayer(2)->GetMaterials();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::kNone);
    EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::kDirect);
    // On an existing layer: a material again is refused, a texture again keeps its index.
    EXPECT_EQ(container.AddMaterial(m_material, 2), -1);
    EXPECT_EQ(container.AddTexture(m_texture, 2), 0);
    EXPECT_EQ(container.AddTexture(m_texture, 2), 0);
    const KFbxLayerElementTexture* textures = container.GetLayer(2)->GetTextures();
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->GetReferenceMode(), KFbxLayerElement::kIndexToDirect);
    EXPECT_EQ(textures->GetBlendMode(), KFbxLayerElementTexture::kTranslucent);
    EXPECT_EQ(textures->GetAlpha(), 1.0);
    EXPECT_EQ(container.AddTexture(m_texture, -1), -1);
    EXPECT_EQ(container.AddTexture(m_texture, KFbxLayerContainer::kMaxLayerNumber + 1), -1);
    EXPECT_EQ(container.GetLayerCount(), 3);
    EXPECT_EQ(container.GetMaterialIndex("Skin", 2), 0);
    EXPECT_EQ(container.GetMaterialIndex(nullptr, 2), -1);
    EXPECT_EQ(container.GetTextureIndex("Wood", 2), 0);
    EXPECT_EQ(container.GetTextureIndex("Wood", 7), -1);
}

TEST_F(LayerTest, LayersOfType) {
    TestContainer container(m_manager.get());
    for (int i = 0; i < 3; ++i) {
        container.CreateLayer();
    }
    container.GetLayer(0)->SetUVs(new KFbxLayerElementUV);
    container.GetLayer(2)->SetUVs(new KFbxLayerElementUV);
    // A slot setter frees the element it replaces.
    container.GetLayer(2)->SetUVs(new KFbxLayerElementUV);
    EXPECT_EQ(container.GetLayerCountOfType(KFbxLayer::kUVs), 2);
    EXPECT_EQ(container.GetLayerOfType(1, KFbxLayer::kUVs), container.GetLayer(2));
    EXPECT_EQ(container.GetLayerOfType(2, KFbxLayer::kUVs), nullptr);
    EXPECT_EQ(container.GetLayer(-1), nullptr);
    EXPECT_EQ(container.GetLayer(3), nullptr);
    EXPECT_EQ(container.GetLayer(0)->GetLayerElementOfType(0), nullptr);
    EXPECT_EQ(container.GetLayer(0)->GetLayerElementOfType(7), nullptr);
}

TEST_F(LayerTest, TextureCountInIndexModeTakesTheSmaller) {
    TestContainer* container = new TestContainer(m_manager.get());
    KFbxNode* node = Node("Body");
    node->SetNodeAttribute(container);
    ASSERT_EQ(container->GetNode(), node);
    container->AddTexture(m_texture, 0);
    KFbxLayerElementTexture* element = container->GetLayer(0)->GetTextures();
    element->SetReferenceMode(KFbxLayerElement::kIndex);
    for (int index : {0, 1, 1, 3}) {
        element->AddIndex(index);
    }
    for (int i = 0; i < 2; ++i) {
        KFbxTexture* texture = m_manager->CreateTexture("T");
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    }
    EXPECT_EQ(container->GetTextureCount(0), 2);
    for (int i = 0; i < 3; ++i) {
        KFbxTexture* texture = m_manager->CreateTexture("T");
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    }
    EXPECT_EQ(container->GetTextureCount(0), 3);
    element->SetReferenceMode(KFbxLayerElement::kDirect);
    EXPECT_EQ(container->GetTextureCount(0), 1);
    node->SetNodeAttribute(nullptr);
    delete container;
}

TEST_F(LayerTest, SceneListsCountEveryUse) {
    KFbxSceneLists first(m_manager.get());
    KFbxSceneLists second(m_manager.get());
    TestContainer container(m_manager.get());
    EXPECT_EQ(container.ReleaseSceneLists(), 0);
    container.AddMaterial(m_material, 0);
    container.AddMaterial(m_material, 1);
    container.AddTexture(m_texture, 0);
    container.SetSceneLists(&first);
    EXPECT_EQ(first.GetMaterialCount(), 1);
    EXPECT_EQ(first.GetTextureCount(), 1);
    container.SetSceneLists(&first);
    container.SetSceneLists(&second);
    EXPECT_EQ(first.GetMaterialCount(), 0);
    EXPECT_EQ(first.GetTextureCount(), 0);
    EXPECT_EQ(second.GetMaterialCount(), 1);
    EXPECT_EQ(container.ReleaseSceneLists(), 2);
    EXPECT_EQ(second.GetMaterialCount(), 0);
}

}  // namespace
