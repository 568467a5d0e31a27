// Tests of layers and the layer container: layers on demand, material and texture answers,
// searches, texture counts and scene-list registration.
#include "scene/KFbxLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

// The container alone, as a geometry kind of its own.
class TestContainer : public KFbxLayerContainer {
public:
    explicit TestContainer(KFbxManager* manager) : KFbxLayerContainer(manager) {}
    // The kind is borrowed from meshes, but the object is no KFbxMesh: a static_cast to one on the
    // strength of this answer would be undefined behaviour.
    int GetAttributeType() const override { return kMesh; }
};

// Gives each test a fresh material "Skin" and texture "Wood". Both come from the fixture's
// manager, and the tests hold them as plain pointers that they don't delete.
class LayerTest : public scenetest::NodeFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since m_manager is used on the next line.
        NodeFixture::SetUp();
        m_material = m_manager->CreateMaterial("Skin");
        m_texture = m_manager->CreateTexture("Wood");
        // A fatal failure in SetUp keeps the test body from running, so the tests use both
        // pointers without checking them again.
        ASSERT_TRUE(m_material && m_texture);
    }
    KFbxMaterial* m_material = nullptr;
    KFbxTexture* m_texture = nullptr;
};

TEST_F(LayerTest, MaterialAndTextureAnswers) {
    TestContainer container(m_manager.get());
    // Asking for layer 2 of an empty container makes layers 0, 1 and 2, but only layer 2 gets a
    // material element. The result is the index within that element, not the layer number.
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
    // A texture element made on demand starts as kIndexToDirect, whereas the material element
    // above starts as kDirect, so code that reads them can't assume one mode for both.
    EXPECT_EQ(textures->GetReferenceMode(), KFbxLayerElement::kIndexToDirect);
    EXPECT_EQ(textures->GetBlendMode(), KFbxLayerElementTexture::kTranslucent);
    EXPECT_EQ(textures->GetAlpha(), 1.0);
    // A negative layer number and one past kMaxLayerNumber are refused before any layer is made,
    // which the unchanged count of 3 shows.
    EXPECT_EQ(container.AddTexture(m_texture, -1), -1);
    EXPECT_EQ(container.AddTexture(m_texture, KFbxLayerContainer::kMaxLayerNumber + 1), -1);
    EXPECT_EQ(container.GetLayerCount(), 3);
    EXPECT_EQ(container.GetMaterialIndex("Skin", 2), 0);
    // A null name and a layer that doesn't exist both answer -1, the same as a name that isn't
    // found.
    EXPECT_EQ(container.GetMaterialIndex(nullptr, 2), -1);
    EXPECT_EQ(container.GetTextureIndex("Wood", 2), 0);
    EXPECT_EQ(container.GetTextureIndex("Wood", 7), -1);
}

TEST_F(LayerTest, LayersOfType) {
    TestContainer container(m_manager.get());
    for (int i = 0; i < 3; ++i) {
        container.CreateLayer();
    }
    // The layer takes over the raw pointer, so nothing here deletes the elements.
    container.GetLayer(0)->SetUVs(new KFbxLayerElementUV);
    container.GetLayer(2)->SetUVs(new KFbxLayerElementUV);
    // A slot setter frees the element it replaces.
    container.GetLayer(2)->SetUVs(new KFbxLayerElementUV);
    // Layers 0 and 2 have UVs and layer 1 has none. The index of GetLayerOfType counts matching
    // layers only, so match 1 is layer 2 and match 2 doesn't exist.
    EXPECT_EQ(container.GetLayerCountOfType(KFbxLayer::kUVs), 2);
    EXPECT_EQ(container.GetLayerOfType(1, KFbxLayer::kUVs), container.GetLayer(2));
    EXPECT_EQ(container.GetLayerOfType(2, KFbxLayer::kUVs), nullptr);
    EXPECT_EQ(container.GetLayer(-1), nullptr);
    EXPECT_EQ(container.GetLayer(3), nullptr);
    // Type codes 0 and 7 name no element slot and give null.
    EXPECT_EQ(container.GetLayer(0)->GetLayerElementOfType(0), nullptr);
    EXPECT_EQ(container.GetLayer(0)->GetLayerElementOfType(7), nullptr);
}

TEST_F(LayerTest, TextureCountInIndexModeTakesTheSmaller) {
    // The container is on the heap because it is attached to a node and must be detached and
    // deleted by hand at the end.
    TestContainer* container = new TestContainer(m_manager.get());
    KFbxNode* node = Node("Body");
    node->SetNodeAttribute(container);
    ASSERT_EQ(container->GetNode(), node);
    container->AddTexture(m_texture, 0);
    KFbxLayerElementTexture* element = container->GetLayer(0)->GetTextures();
    element->SetReferenceMode(KFbxLayerElement::kIndex);
    // Four indices with three distinct values, 0, 1 and 3. The repeated 1 must not count twice,
    // and the gap at 2 must not be counted either.
    for (int index : {0, 1, 1, 3}) {
        element->AddIndex(index);
    }
    for (int i = 0; i < 2; ++i) {
        KFbxTexture* texture = m_manager->CreateTexture("T");
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    }
    // In index mode the answer is the smaller of the distinct indices and the textures connected
    // to the node: 3 against 2 gives 2. Once three more are connected, 3 against 5 gives 3.
    EXPECT_EQ(container->GetTextureCount(0), 2);
    for (int i = 0; i < 3; ++i) {
        KFbxTexture* texture = m_manager->CreateTexture("T");
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler()));
    }
    EXPECT_EQ(container->GetTextureCount(0), 3);
    // In direct mode the connections no longer matter: only the one texture put into the element
    // by AddTexture counts.
    element->SetReferenceMode(KFbxLayerElement::kDirect);
    EXPECT_EQ(container->GetTextureCount(0), 1);
    // The node lets go first; deleting the container while it is attached would leave the node
    // pointing at freed memory.
    node->SetNodeAttribute(nullptr);
    delete container;
}

TEST_F(LayerTest, SceneListsCountEveryUse) {
    KFbxSceneLists first(m_manager.get());
    KFbxSceneLists second(m_manager.get());
    TestContainer container(m_manager.get());
    // A container that was never given lists has nothing to take back, so the answer is 0.
    EXPECT_EQ(container.ReleaseSceneLists(), 0);
    container.AddMaterial(m_material, 0);
    // The same material sits in two layers. The lists show it once but have to remember both uses.
    container.AddMaterial(m_material, 1);
    container.AddTexture(m_texture, 0);
    container.SetSceneLists(&first);
    EXPECT_EQ(first.GetMaterialCount(), 1);
    EXPECT_EQ(first.GetTextureCount(), 1);
    // Setting the same lists again must not add uses. If it did, the move to the second lists
    // would leave some behind and the first would not drop to 0.
    container.SetSceneLists(&first);
    container.SetSceneLists(&second);
    EXPECT_EQ(first.GetMaterialCount(), 0);
    EXPECT_EQ(first.GetTextureCount(), 0);
    EXPECT_EQ(second.GetMaterialCount(), 1);
    // The 2 stands for one material and one texture: the material counts once although two layers
    // hold it.
    EXPECT_EQ(container.ReleaseSceneLists(), 2);
    EXPECT_EQ(second.GetMaterialCount(), 0);
}

// A layer of many objects, added one by one and again, and changed in between through its
// array (an item overwritten with another already there, one cleared, the array cut short):
// every answer is that of a pass over the array as it stands.
TEST_F(LayerTest, ALongLayerAnswersAsAPassOverItsArrayAsItStands) {
    KFbxSceneLists lists(m_manager.get());
    TestContainer container(m_manager.get());
    // The lists are set while the container is empty, so each object is registered as it is added
    // and not in one pass afterwards.
    container.SetSceneLists(&lists);
    std::vector<KFbxMaterial*> materials;
    std::vector<KFbxTexture*> textures;
    for (int i = 0; i < 100; ++i) {
        materials.push_back(m_manager->CreateMaterial(("M" + std::to_string(i)).c_str()));
        textures.push_back(m_manager->CreateTexture(("T" + std::to_string(i)).c_str()));
        ASSERT_EQ(container.AddMaterial(materials.back(), 0), i);
        ASSERT_EQ(container.AddTexture(textures.back(), 0), i);
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(container.AddMaterial(materials[static_cast<size_t>(i)], 0), -1);
        ASSERT_EQ(container.AddTexture(textures[static_cast<size_t>(i)], 0), i);
    }
    // The second round of adds was refused or answered from the array, so it brought no new
    // entries into the lists.
    EXPECT_EQ(lists.GetMaterialCount(), 100);
    EXPECT_EQ(lists.GetTextureCount(), 100);

    // Writing through this reference goes past AddTexture. An index remembered from an earlier add
    // can therefore be out of date and has to be checked against the array before it is given out.
    KArray<KFbxTexture*>& direct = container.GetLayer(0)->GetTextures()->GetDirectArray();
    direct[10] = textures[50];  // now first at 10
    direct[20] = nullptr;       // no longer there
    // textures[50] now stands at both 10 and 50, and the first place answers. textures[20] and
    // textures[10] are gone from the array, so they are appended at 100 and 101; the cleared slot
    // 20 is not filled again.
    EXPECT_EQ(container.AddTexture(textures[50], 0), 10);
    EXPECT_EQ(container.AddTexture(textures[20], 0), 100);
    EXPECT_EQ(container.AddTexture(textures[10], 0), 101);
    KArray<KFbxMaterial*>& materialArray = container.GetLayer(0)->GetMaterials()->GetDirectArray();
    // Cutting to 40 keeps materials 0 to 39. So 39 is still refused as present, while 60 is new
    // again, goes in at index 40 and is refused the next time.
    ASSERT_TRUE(materialArray.SetCount(40));
    EXPECT_EQ(container.AddMaterial(materials[39], 0), -1);
    EXPECT_EQ(container.AddMaterial(materials[60], 0), 40);
    EXPECT_EQ(container.AddMaterial(materials[60], 0), -1);
    container.ReleaseSceneLists();
}

TEST_F(LayerTest, FillFromConnections) {
    KFbxMaterial* m[3] = {m_material, m_manager->CreateMaterial("B"), m_manager->CreateMaterial("C")};
    KArray<KFbxMaterial*> connected;
    for (KFbxMaterial* material : m) {
        connected.Add(material);
    }
    // Direct: completed past what it already lists.
    KFbxLayerElementMaterial direct;
    direct.AddDirect(m[0]);
    // Position 0 is taken as already filled, so only connections 1 and 2 are appended.
    ASSERT_TRUE(detail::FillFromConnections(direct, connected));
    ASSERT_EQ(direct.GetDirectArray().GetCount(), 3);
    EXPECT_EQ(direct.GetDirectArray()[2], m[2]);
    struct Case {
        // How many entries the direct array holds before the fill; each is material B, that is
        // m[1].
        int prefilled;
        // Before the fill the indices are positions in the connection list, not in the direct
        // array.
        int indices[3];
        // After the fill they are positions in the direct array. Used connections are appended in
        // connection order: {2, 2, 0} adds m[0], then m[2], giving {1, 1, 0}. One entry already
        // there shifts this to {2, 2, 1}. In {1, 0, 7} the B already present is not reused: m[0]
        // goes to 1 and a second B to 2.
        int remapped[3];
    };
    // With an empty direct array, and with one entry already there.
    // Indices naming no connection (negative, past the last) stay as they are.
    const Case cases[] = {{0, {2, 2, 0}, {1, 1, 0}}, {1, {2, 2, 0}, {2, 2, 1}}, {1, {1, 0, 7}, {2, 1, 7}},
                          {1, {-1, 2, 2}, {-1, 1, 1}}};
    for (const Case& c : cases) {
        KFbxLayerElementMaterial element;
        element.SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        for (int i = 0; i < c.prefilled; ++i) {
            element.AddDirect(m[1]);
        }
        for (int index : c.indices) {
            element.AddIndex(index);
        }
        ASSERT_TRUE(detail::FillFromConnections(element, connected));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(element.GetIndexArray()[i], c.remapped[i]) << c.prefilled << " " << i;
            const int index = element.GetIndexArray()[i];
            // Looks up only indices that were remapped. An untouched -1 or 7 names no entry, and
            // the last condition keeps the read of m within its three items.
            if (index >= 0 && index < element.GetDirectArray().GetCount() && c.indices[i] < 3) {
                EXPECT_EQ(element.GetDirectArray()[index], m[c.indices[i]]);
            }
        }
    }
}

TEST_F(LayerTest, SceneFillsMaterialLayersOfItsMeshes) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxNode* node = Node("Body");
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_TRUE(scene && node && mesh);
    ASSERT_TRUE(scene->GetRootNode()->AddChild(node));
    node->SetNodeAttribute(mesh);
    KFbxMaterial* m[3] = {m_material, m_manager->CreateMaterial("B"), m_manager->CreateMaterial("C")};
    for (KFbxMaterial* material : m) {
        // The materials are connected to the node and not added to the mesh, so the element starts
        // without direct entries and the fill has to fetch them from the connections.
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(material->GetPropertyHandler()));
    }
    ASSERT_TRUE(mesh->InitMaterialIndices(KFbxLayerElement::kByPolygon));
    KFbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    for (int index : {2, 2, 0}) {
        element->AddIndex(index);
    }
    ASSERT_TRUE(scene->FillMaterialLayers());
    // Indices 2, 2, 0 use two of the three connected materials. B is left out, C moves from 2 to
    // 1, and the index array is rewritten to match.
    ASSERT_EQ(element->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(element->GetDirectArray()[0], m[0]);
    EXPECT_EQ(element->GetDirectArray()[1], m[2]);
    EXPECT_EQ(element->GetIndexArray()[0], 1);
    EXPECT_EQ(element->GetIndexArray()[2], 0);
    // The mesh has no texture element; having nothing to fill counts as success.
    EXPECT_TRUE(scene->FillTextureLayers());
}

TEST_F(LayerTest, ADestroyedMaterialOrTextureLeavesNoPointerBehind) {
    // Both kinds go through the same steps. The lambdas below pick the material or the texture
    // call, so a step added here covers both.
    for (const bool material : {true, false}) {
        SCOPED_TRACE(material ? "material" : "texture");
        KFbxScene* scene = m_manager->CreateScene();
        KFbxNode* node = Node("Body");
        KFbxMesh* mesh = m_manager->CreateMesh();
        KFbxShape* shape = m_manager->CreateShape();
        KFbxMaterial* doomedMaterial = m_manager->CreateMaterial("Doomed");
        KFbxTexture* doomedTexture = m_manager->CreateTexture("Doomed");
        ASSERT_TRUE(scene && node && mesh && shape && doomedMaterial && doomedTexture);
        KFbxTakeNodeContainer* doomed = material ? static_cast<KFbxTakeNodeContainer*>(doomedMaterial)
                                                 : static_cast<KFbxTakeNodeContainer*>(doomedTexture);
        auto add = [&](KFbxLayerContainer* container, int layer) {
            return material ? container->AddMaterial(doomedMaterial, layer)
                            : container->AddTexture(doomedTexture, layer);
        };
        // The element's first object: the doomed one wherever it was added.
        auto first = [material](KFbxLayerContainer* container, int layer) -> void* {
            KFbxLayer* found = container->GetLayer(layer);
            return material ? static_cast<void*>(found->GetMaterials()->GetDirectArray()[0])
                            : static_cast<void*>(found->GetTextures()->GetDirectArray()[0]);
        };
        auto listed = [&] {
            KFbxSceneLists* lists = scene->GetSceneLists();
            return material ? lists->GetMaterialCount() : lists->GetTextureCount();
        };
        ASSERT_EQ(add(mesh, 0), 0);
        ASSERT_EQ(add(mesh, 1), 0);
        // Layer 1 is switched to index mode so that the clean-up is also tried on an element whose
        // mode doesn't read the direct array.
        mesh->GetLayer(1)->GetLayerElementOfType(material ? KFbxLayer::kMaterials : KFbxLayer::kTextures)
            ->SetReferenceMode(KFbxLayerElement::kIndex);
        // The shape holds the object as well and is tied to the scene only through the mesh, so
        // the clean-up has to go beyond the mesh's own layers.
        ASSERT_EQ(add(shape, 0), 0);
        ASSERT_GE(mesh->AddShape(shape, "Bulge"), 0);
        ASSERT_TRUE(scene->GetRootNode()->AddChild(node));
        node->SetNodeAttribute(mesh);
        ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(doomed->GetPropertyHandler()));
        // Several layers and a connection use the object, yet the scene lists show it once.
        ASSERT_EQ(listed(), 1);

        ASSERT_TRUE(material ? m_manager->DestroyMaterial(doomedMaterial) : m_manager->DestroyTexture(doomedTexture));
        // The entry is set to null and not removed: slot 0 can still be read, and the indices of
        // other entries would keep their meaning.
        EXPECT_EQ(first(mesh, 0), nullptr);
        EXPECT_EQ(first(mesh, 1), nullptr);
        EXPECT_EQ(first(shape, 0), nullptr);
        EXPECT_EQ(listed(), 0);
        // Leaving the scene and going away read only what is left.
        ASSERT_TRUE(scene->GetRootNode()->RemoveChild(node));
        EXPECT_TRUE(m_manager->DestroyNodeAttribute(mesh));
        EXPECT_TRUE(m_manager->DestroyScene(scene));
        // Destroys the object of the kind this pass left alone, so that neither "Doomed" object is
        // left over.
        EXPECT_TRUE(material ? m_manager->DestroyTexture(doomedTexture) : m_manager->DestroyMaterial(doomedMaterial));
    }
}

// An element of values held by three layers: read, it is one element; a change through one layer
// reaches that layer's own copy, made with the element's modes and arrays, and no other layer.
TEST_F(LayerTest, AChangeThroughOneLayerOfASharedElementStaysInThatLayer) {
    // The element comes in as a shared pointer by value. When the lambda returns its own copy is
    // gone, and the three layers are the only holders.
    auto share = [](KFbxLayer* layers, auto element) {
        element->SetMappingMode(KFbxLayerElement::kByPolygon);
        element->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        element->GetIndexArray().Add(4);
        element->GetIndexArray().Add(5);
        element->GetDirectArray().SetCount(6);
        for (int l = 0; l < 3; ++l) {
            layers[l].ShareElement(element);
        }
    };
    for (int kind = KFbxLayer::kNormals; kind <= KFbxLayer::kVertexColors; ++kind) {
        SCOPED_TRACE(kind);
        KFbxLayer layers[3];
        switch (kind) {
            case KFbxLayer::kNormals: share(layers, std::make_shared<KFbxLayerElementNormal>()); break;
            case KFbxLayer::kPolygonGroups: share(layers, std::make_shared<KFbxLayerElementPolygonGroup>()); break;
            case KFbxLayer::kUVs: share(layers, std::make_shared<KFbxLayerElementUV>()); break;
            case KFbxLayer::kVertexColors: share(layers, std::make_shared<KFbxLayerElementColor>()); break;
            default: continue;  // material and texture elements are one layer's
        }
        // The const getter only reads and gives the shared element itself. Without std::as_const
        // the other overload would be chosen and would make a copy.
        const KFbxLayerElement* read = std::as_const(layers[0]).GetLayerElementOfType(kind);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::as_const(layers[1]).GetLayerElementOfType(kind), read);
        // The non-const getter separates the layer from the others at once, before anything is
        // written, so pointers read from it earlier no longer name its element.
        KFbxLayerElement* written = layers[1].GetLayerElementOfType(kind);
        ASSERT_NE(written, nullptr);
        EXPECT_NE(written, read);
        written->GetIndexArray()[0] = 9;
        written->SetMappingMode(KFbxLayerElement::kAllSame);
        for (int l : {0, 2}) {
            const KFbxLayerElement* other = std::as_const(layers[l]).GetLayerElementOfType(kind);
            EXPECT_EQ(other, read) << l;
            EXPECT_EQ(other->GetIndexArray()[0], 4) << l;
            EXPECT_EQ(other->GetMappingMode(), KFbxLayerElement::kByPolygon) << l;
        }
        EXPECT_EQ(written->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(written->GetIndexArray()[1], 5);
        EXPECT_EQ(written->GetReferenceMode(), KFbxLayerElement::kIndexToDirect);
        // The layer's own from then on: asked again, the same element.
        EXPECT_EQ(layers[1].GetLayerElementOfType(kind), written);
        EXPECT_EQ(std::as_const(layers[1]).GetLayerElementOfType(kind), written);
    }
    // The copy holds the direct array as it was.
    KFbxLayer normals[2];
    auto element = std::make_shared<KFbxLayerElementNormal>();
    element->AddDirect(KFbxVector4(1.0, 2.0, 3.0, 4.0));
    normals[0].ShareElement(element);
    normals[1].ShareElement(element);
    // The local pointer counts as a holder too. If it were kept, layer 0 would not be the last
    // holder below and would be given a copy.
    element.reset();
    // This first non-const call gives layer 1 its copy; the calls after it return that same copy,
    // so the write of zeros stays there.
    ASSERT_EQ(normals[1].GetNormals()->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(normals[1].GetNormals()->GetDirectArray()[0], KFbxVector4(1.0, 2.0, 3.0, 4.0));
    normals[1].GetNormals()->GetDirectArray()[0] = KFbxVector4(0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(std::as_const(normals[0]).GetNormals()->GetDirectArray()[0], KFbxVector4(1.0, 2.0, 3.0, 4.0));
    // The last holder changes the element in place.
    const KFbxLayerElementNormal* last = std::as_const(normals[0]).GetNormals();
    EXPECT_EQ(normals[0].GetNormals(), last);
}

}  // namespace
