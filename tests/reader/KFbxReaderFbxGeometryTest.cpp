// KFbxReaderFbx, geometry: layers and layer elements, meshes of both layouts, NURBS and patches, and the test data's counts.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TestPaths.h"

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// A version-6 file with one model of `subtype` under the root.
std::string File6(const std::string& subtype, const std::string& body) {
    // The closing brace follows the body directly, so a body has to end with a newline or the
    // brace would join its last value. The connection puts the model under the scene's root, where
    // Read looks for it.
    return "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::G\", \"" + subtype + "\" {\n" + body +
           "}\n}\nConnections: {\nConnect: \"OO\", \"Model::G\", \"Model::Scene\"\n}\n";
}

// In the version 5 form the model stands at the top level, with no "Objects" block and no
// connection. Read still expects to find it below the root. The body must end with a newline here
// too.
std::string File5(const std::string& body) { return "; FBX 5.0.0 project file\nModel: \"Model::G\" {\n" + body + "}\n"; }

// Writes each polygon as its corners in brackets, so the list 0,1,-3,2,3,-5 shows as "(0 1 2)(2 3
// 4)". A mesh without polygons gives an empty string.
std::string Polygons(const KFbxMesh& mesh) {
    std::string text;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        text += "(";
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c) {
            text += (c ? " " : "") + std::to_string(mesh.GetPolygonVertex(p, c));
        }
        text += ")";
    }
    return text;
}

std::string Ints(const KArray<int>& values) {
    std::string text;
    for (int i = 0; i < values.GetCount(); ++i) {
        text += (i ? "," : "") + std::to_string(values[i]);
    }
    return text;
}

// Mapping/reference, then the direct count and the index array.
std::string Describe(const KFbxLayerElement* element, int directCount) {
    // The direct count comes in as an argument because this overload works on the base element,
    // whatever type its values have. For example "2/2 d3 [0,1,2]" is mapping 2 (ByPolygonVertex),
    // reference 2 (IndexToDirect), three direct values and three indices.
    if (!element) {
        return "none";
    }
    return std::to_string(element->GetMappingMode()) + "/" + std::to_string(element->GetReferenceMode()) + " d" +
           std::to_string(directCount) + " [" + Ints(element->GetIndexArray()) + "]";
}

// Takes the typed element, whose direct array can be counted, and passes it on with two arguments,
// which selects the overload above. A null element is checked before its array is touched and
// still comes out as "none".
template <typename T>
std::string Describe(const KFbxLayerElementTemplate<T>* element) {
    return Describe(element, element ? element->GetDirectArray().GetCount() : 0);
}

// Fixture for tests that write their own file text. Read overwrites m_scene without destroying the
// scene it held, so a test that reads more than once destroys the scene and sets the pointer to
// null before the next Read. Nodes, meshes and layers belong to that scene, so their pointers must
// not be used after it is destroyed.
class KFbxReaderFbxGeometryTest : public ::testing::Test {
protected:
    // Reads `text` into m_scene; the node "G"'s geometry through the node. The read's error
    // message goes to m_readMessage; `whole` says whether the read is to succeed.
    KFbxNode* Read(const std::string& text, bool whole = true) {
        const std::string path = m_folder.Path() + "/g.fbx";
        // The stream is a temporary: it is closed and flushed at the end of this statement, before
        // the reader opens the path. Binary mode keeps each newline as one byte, so an offset in
        // the text is also the offset in the file, which the damage messages are compared by.
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_TRUE(m_reader.FileOpen(path.c_str()));
        Options options(m_reader.GetReadOptionsFromFile(nullptr, true));
        m_scene = m_manager->CreateScene();
        // A failed read is a legitimate outcome here: the scene stays in m_scene with what was
        // read, and the tests of damaged files go on to inspect it.
        EXPECT_EQ(whole, m_reader.Read(m_scene, options.get())) << m_reader.GetLastErrorString();
        m_readMessage = m_reader.GetLastErrorString();
        // The scene file keeps an error separate from the reader's message. Both are copied into
        // members while the file is open, so that tests can look at them after the close below.
        m_fileError = m_reader.GetSceneFile()->GetError().GetErrorCode();
        m_fileMessage = m_reader.GetSceneFile()->GetError().GetMessage();
        m_reader.FileClose();
        KFbxNode* node = m_scene->GetRootNode()->FindChild("Model::G", true);
        // A function that returns a value cannot use a fatal assertion, so a missing node is
        // recorded as a failure and null is still returned.
        EXPECT_NE(nullptr, node);
        return node;
    }

    void TearDown() override {
        // Destroys the scene of the last Read, while the manager still exists. Tests that
        // destroyed it themselves have set the pointer to null, which keeps it from being
        // destroyed twice.
        if (m_scene) {
            m_manager->DestroyScene(m_scene);
        }
    }

    // Declared before m_reader, whose initializer takes the raw pointer: members are built in this
    // order and destroyed in the reverse one, so the manager outlives the reader.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
    KFbxScene* m_scene = nullptr;
    int m_fileError = -1;
    std::string m_fileMessage;
    std::string m_readMessage;
};

TEST(KFbxReaderFbxKeywords, MappingReferenceAndBlendModesMatchWholeWordsWithCase) {
    const struct {
        const char* text;
        int mapping;
        int reference;
        int blend;
    } cases[] = {
        {"ByVertice", 1, 0, 0},     {"ByPolygonVertex", 2, 0, 0}, {"ByPolygon", 3, 0, 0}, {"AllSame", 4, 0, 0},
        {"byVertice", 0, 0, 0},     {"ByVertices", 0, 0, 0},      {"Direct", 0, 0, 0},    {"Index", 0, 1, 0},
        {"IndexToDirect", 0, 2, 0}, {"Add", 0, 0, 1},             {"Modulate", 0, 0, 2},  {"Modulate2", 0, 0, 3},
        {"MaxBlend", 0, 0, 4},      {"", 0, 0, 0},                {nullptr, 0, 0, 0},
    };
    // Each word goes to all three parsers, which shows that a word of one kind is 0 for the other
    // two. Zero is also the answer for an unknown word, an empty one and null, so "Direct" and a
    // misspelt word give the same reference mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(c.mapping, KFbxReaderFbx::ParseMappingMode(c.text));
        EXPECT_EQ(c.reference, KFbxReaderFbx::ParseReferenceMode(c.text));
        EXPECT_EQ(c.blend, KFbxReaderFbx::ParseBlendMode(c.text));
    }
}

TEST_F(KFbxReaderFbxGeometryTest, PolygonsAndControlPointsOfTheVertexIndexList) {
    // A negative value ends a polygon and stands for the index -value - 1: -3 is point 2 and -5 is
    // point 4. The lowest int gives 2147483647, a result that negating it first could not reach
    // without overflow. Corners left over after the last negative value still form a polygon, as
    // the "(4)" shows, and that index is kept although the mesh has only points 0 to 2.
    const struct {
        const char* indices;
        const char* polygons;
    } cases[] = {
        {"0,1,-3,2,3,-5", "(0 1 2)(2 3 4)"},
        {"0,1,2", "(0 1 2)"},
        {"0,1,-3,4", "(0 1 2)(4)"},
        {"-2147483648", "(2147483647)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indices);
        // Ten values make three points of three values each; the tenth is left over and makes no
        // point.
        KFbxNode* node = Read(File6("Mesh", std::string("Vertices: 1,2,3,4,5,6,7,8,9,10\nPolygonVertexIndex: ") +
                                                c.indices + "\n"));
        KFbxMesh* mesh = node->GetMesh();
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(c.polygons, Polygons(*mesh));
        ASSERT_EQ(3, mesh->GetControlPointsCount());
        EXPECT_EQ(7.0, mesh->GetControlPoints()[2][0]);
        // The file gives a mesh point three values, and the fourth component is expected to be 0.
        EXPECT_EQ(0.0, mesh->GetControlPoints()[2][3]);
        m_manager->DestroyScene(m_scene);
        // Read overwrites the pointer without looking at it, but TearDown would destroy the scene
        // again if it still pointed to it after the last case.
        m_scene = nullptr;
    }
}

TEST_F(KFbxReaderFbxGeometryTest, LayerElementsGoWhereTheLayersNameThem) {
    // The element blocks come first and the "Layer" blocks then pick from them by type and
    // "TypedIndex". The blocks differ in mapping, reference, order and count, so that the
    // description of each slot shows which block filled it.
    const std::string body =
        "Vertices: 0,0,0,1,0,0,1,1,0\nPolygonVertexIndex: 0,1,-3\n"
        // Normals: 7 values are two normals.
        "LayerElementNormal: 0 {\nVersion: 101\nMappingInformationType: \"ByVertice\"\n"
        "ReferenceInformationType: \"Direct\"\nNormals: 0,0,1,0,1,0,5\n}\n"
        // Colour sets listed out of order: layer 0 wants the block numbered 0.
        "LayerElementColor: 1 {\nMappingInformationType: \"ByPolygonVertex\"\nReferenceInformationType: \"Index\"\n"
        "Colors: 1,0,0,1\nColorIndex: 0,0,0\n}\n"
        "LayerElementColor: 0 {\nMappingInformationType: \"byVertice\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "Colors: 0,1,0,1,0,0,1,1\nColorIndex: 1,0,1\n}\n"
        // A Direct texture element is dropped; the later one answers number 0 by position.
        "LayerElementTexture: 0 {\nMappingInformationType: \"AllSame\"\nReferenceInformationType: \"Direct\"\n"
        "TextureId: 0\n}\n"
        "LayerElementTexture: 1 {\nMappingInformationType: \"AllSame\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "BlendMode: \"Modulate\"\nTextureAlpha: 1.5\nTextureId: 0\n}\n"
        "LayerElementTexture: 2 {\nMappingInformationType: \"AllSame\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "TextureAlpha: -0.2\nTextureId: 3\n}\n"
        "LayerElementTexture: 3 {\nMappingInformationType: \"AllSame\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "TextureId: 4\n}\n"
        "LayerElementUV: 0 {\nMappingInformationType: \"ByPolygonVertex\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "UV: 0,0,1,0,1,1\nUVIndex: 0,1,2\n}\n"
        "LayerElementMaterial: 0 {\nMappingInformationType: \"AllSame\"\nReferenceInformationType: \"IndexToDirect\"\n"
        "Materials: 0\n}\n"
        "LayerElementPolygonGroup: 0 {\nMappingInformationType: \"ByPolygon\"\nReferenceInformationType: \"Index\"\n"
        "PolygonGroup: 7\n}\n"
        "Layer: 0 {\nVersion: 100\n"
        "LayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementColor\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementTexture\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementUV\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementMaterial\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementPolygonGroup\"\n}\n"
        "LayerElement:  {\nType: \"LayerElementSmoothing\"\nTypedIndex: 0\n}\n"
        "}\n"
        "Layer: 1 {\n"
        "LayerElement:  {\nType: \"LayerElementColor\"\nTypedIndex: 1\n}\n"
        "LayerElement:  {\nType: \"LayerElementTexture\"\nTypedIndex: 2\n}\n"
        "LayerElement:  {\nType: \"LayerElementUV\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 9\n}\n"
        "LayerElement:  {\nType: \"LayerElementMaterial\"\nTypedIndex: -1\n}\n"
        "}\n"
        // Numbers out of range build no layers.
        "Layer: -1 {\nLayerElement:  {\nType: \"LayerElementUV\"\nTypedIndex: 0\n}\n}\n"
        "Layer: 5000 {\nLayerElement:  {\nType: \"LayerElementUV\"\nTypedIndex: 0\n}\n}\n";
    KFbxMesh* mesh = Read(File6("Mesh", body))->GetMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2, mesh->GetLayerCount());
    const KFbxLayer* layer0 = mesh->GetLayer(0);
    const KFbxLayer* layer1 = mesh->GetLayer(1);
    // Seven values give 7 / 3 = 2 whole normals, and the leftover 5 is dropped. "Direct" needs no
    // indices, so the index array is empty.
    EXPECT_EQ("1/0 d2 []", Describe(layer0->GetNormals()));
    EXPECT_EQ(0.0, layer0->GetNormals()->GetDirectArray()[1][3]);
    // "byVertice" in the wrong case leaves the mapping at 0, but the rest of the block still
    // counts: two colours of four values and the indices 1,0,1.
    EXPECT_EQ("0/2 d2 [1,0,1]", Describe(layer0->GetVertexColors()));
    // With the reference "Index" the block's "ColorIndex" is not expected in the element, although
    // the file gives three values.
    EXPECT_EQ("2/1 d1 []", Describe(layer1->GetVertexColors()));
    // Texture elements hold their ids in the index array, so the direct count is 0. The id 0 and
    // the blend mode "Modulate", 2, below are those of the block numbered 1.
    EXPECT_EQ("4/2 d0 [0]", Describe(layer0->GetTextures()));
    EXPECT_EQ(2, layer0->GetTextures()->GetBlendMode());
    // Alpha is held to the range 0 to 1: 1.5 becomes 1 here, and the -0.2 of layer 1's texture
    // becomes 0.
    EXPECT_EQ(1.0, layer0->GetTextures()->GetAlpha());
    // A number that some block carries is matched before any position is. With block 0 dropped,
    // the blocks 1, 2 and 3 stand at positions 0, 1 and 2; the number 2 gives the block numbered 2
    // with id 3, not the one at position 2 with id 4.
    EXPECT_EQ("4/2 d0 [3]", Describe(layer1->GetTextures()));
    EXPECT_EQ(0.0, layer1->GetTextures()->GetAlpha());
    EXPECT_EQ("2/2 d3 [0,1,2]", Describe(layer0->GetUVs()));
    EXPECT_EQ("2/2 d3 [0,1,2]", Describe(layer1->GetUVs()));
    // Layer 1 asks for normals number 9 and, in the next check, for materials number -1. Neither
    // number finds an element, so the slots stay empty while the layer's other slots are filled.
    EXPECT_EQ("none", Describe(layer1->GetNormals()));
    EXPECT_EQ("none", Describe(layer1->GetMaterials()));
    // This layer entry has no "TypedIndex", which counts as 0. Group numbers are held in the index
    // array, so the direct count is 0 again.
    EXPECT_EQ("3/1 d0 [7]", Describe(layer0->GetPolygonGroups()));
    // A missing alpha is 0, not the element's initial 1; a layer number past the next one
    // makes the layers before it too.
    const std::string missingAlpha = File6("Mesh",
                                           "LayerElementTexture: 0 {\nReferenceInformationType: \"IndexToDirect\"\n"
                                           "TextureId: 0\n}\nLayer: 2 {\nLayerElement:  {\nType: \"LayerElementTexture\"\n}\n}\n");
    // The mesh and both layers go with the scene, so the checks on them have to come before this.
    // The mesh pointer is set anew from the next read.
    m_manager->DestroyScene(m_scene);
    m_scene = nullptr;
    mesh = Read(missingAlpha)->GetMesh();
    // The file has only the block "Layer: 2", so layers 0 and 1 are made empty to let it keep its
    // number.
    ASSERT_EQ(3, mesh->GetLayerCount());
    EXPECT_EQ(nullptr, mesh->GetLayer(1)->GetTextures());
    EXPECT_EQ(0.0, mesh->GetLayer(2)->GetTextures()->GetAlpha());

    // A slot named twice holds the last element named; an element of values two layers name is
    // one element they share; a name that finds no element leaves the slot as it was; of two
    // blocks of one number, the first answers.
    const std::string named = File6(
        "Mesh",
        "LayerElementNormal: 0 {\nMappingInformationType: \"AllSame\"\nNormals: 0,0,1\n}\n"
        "LayerElementNormal: 1 {\nMappingInformationType: \"AllSame\"\nNormals: 0,1,0\n}\n"
        "LayerElementNormal: 1 {\nMappingInformationType: \"AllSame\"\nNormals: 1,0,0\n}\n"
        "LayerElementMaterial: 0 {\nMappingInformationType: \"AllSame\"\nMaterials: 0\n}\n"
        "Layer: 0 {\nLayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 1\n}\n"
        "LayerElement:  {\nType: \"LayerElementMaterial\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 7\n}\n}\n"
        "Layer: 1 {\nLayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 0\n}\n"
        "LayerElement:  {\nType: \"LayerElementMaterial\"\nTypedIndex: 0\n}\n}\n"
        "Layer: 2 {\nLayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 7\n}\n}\n"
        "Layer: 3 {\nLayerElement:  {\nType: \"LayerElementNormal\"\nTypedIndex: 1\n}\n}\n");
    m_manager->DestroyScene(m_scene);
    m_scene = nullptr;
    mesh = Read(named)->GetMesh();
    ASSERT_EQ(4, mesh->GetLayerCount());
    const KFbxLayerElementNormal* numberedOne = mesh->GetLayer(3)->GetNormals();
    ASSERT_NE(nullptr, numberedOne);
    // Two blocks carry number 1, with normals (0, 1, 0) and (1, 0, 0). A y of 1 shows that the
    // first was taken.
    EXPECT_EQ(1.0, numberedOne->GetDirectArray()[0][1]);
    // Read through the layers as they stand: a change would give the layer its own.
    const KFbxLayerElementNormal* first = std::as_const(*mesh->GetLayer(0)).GetNormals();
    const KFbxLayerElementNormal* second = std::as_const(*mesh->GetLayer(1)).GetNormals();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(first, second);
    // Layer 0 names normals 1, then 0, then 7. Number 0 replaces number 1 and 7 finds nothing, so
    // the slot ends with (0, 0, 1), the same element that layer 1 names directly.
    for (const KFbxLayerElementNormal* normals : {first, second}) {
        ASSERT_EQ(1, normals->GetDirectArray().GetCount());
        EXPECT_EQ(1.0, normals->GetDirectArray()[0][2]);
        EXPECT_EQ(KFbxLayerElement::kAllSame, normals->GetMappingMode());
    }
    // Layer 2 names only number 7. The layer itself exists, but its slot was empty before the
    // failed lookup and stays so.
    EXPECT_EQ(nullptr, mesh->GetLayer(2)->GetNormals());
    // A material element is each layer's own: each layer's is filled from the connections.
    const KFbxLayerElementMaterial* materials0 = mesh->GetLayer(0)->GetMaterials();
    const KFbxLayerElementMaterial* materials1 = mesh->GetLayer(1)->GetMaterials();
    ASSERT_NE(nullptr, materials0);
    ASSERT_NE(nullptr, materials1);
    EXPECT_NE(materials0, materials1);
    for (const KFbxLayerElementMaterial* materials : {materials0, materials1}) {
        ASSERT_EQ(1, materials->GetIndexArray().GetCount());
        EXPECT_EQ(0, materials->GetIndexArray()[0]);
    }
}

TEST_F(KFbxReaderFbxGeometryTest, Version5MeshForms) {
    // Four points and two triangles, (0 1 2) and (0 2 3). This sets the counts the cases are
    // measured against: 4 values by point, 2 by polygon and 6 by corner.
    const std::string square = "Vertices: 0,0,0,1,0,0,1,1,0,0,1,0\nPolygonVertexIndex: 0,1,-3,0,2,-4\n";
    // Too few values have different results: one group for two polygons leaves no element, while
    // five colours for six corners leave an element with no values. UVs marked "ByPolygon" come
    // out mapped by corner, 2; without an index list they are numbered in order, so three UVs give
    // [0,1,2]. Two UVs mapped by point are made up to four, one for each point.
    const struct {
        const char* name;
        std::string body;
        const char* expected;
    } cases[] = {
        {"groups one short", square + "PolygonGroup: 5\n", "groups 0,0 none"},
        {"groups per polygon", square + "PolygonGroup: 5,6\n", "groups 5,6 3/1 d0 [5,6]"},
        {"colours direct", square + "VertexColorInfo: {\nMappingInformationType: \"ByPolygonVertex\"\n"
                                    "Colors: 1,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1\n}\n",
         "colours 2/0 d6 []"},
        {"colours short", square + "VertexColorInfo: {\nMappingInformationType: \"ByPolygonVertex\"\n"
                                   "Colors: 1,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1\n}\n",
         "colours 2/0 d0 []"},
        {"colours indexed", square + "VertexColorInfo: {\nMappingInformationType: \"ByVertice\"\n"
                                     "Colors: 1,0,0,1\nColorIndex: 0,0,0,0\n}\n",
         "colours 1/2 d1 [0,0,0,0]"},
        {"materials without a material", square + "MaterialAssignation: \"ByPolygon\"\nMaterials: 0,0\n",
         "materials none"},
        {"uvs per corner", square + "GeometryUVInfo: {\nMappingInformationType: \"ByPolygon\"\n"
                                    "TextureUV: 0,0,1,0,1,1,0,1\nTextureVertexIndex: 0,1,2,0,2,3\n}\n",
         "uvs 2/2 d4 [0,1,2,0,2,3]"},
        {"uvs per corner, counted", square + "MappingInformationType: \"ByPolygon\"\nTextureUV: 0,0,1,0,1,1\n",
         "uvs 2/2 d3 [0,1,2]"},
        {"uvs per point", square + "MappingInformationType: \"ByVertice\"\nTextureUV: 0,0,1,0\n", "uvs 1/0 d4 []"},
        {"normals per corner", square + "Normals: 0,0,1,0,0,1,0,0,1,0,0,1,0,0,1,0,0,1\n", "normals 2/0 d6 []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KFbxMesh* mesh = Read(File5(c.body))->GetMesh();
        ASSERT_NE(nullptr, mesh);
        const KFbxLayer* layer = mesh->GetLayer(0);
        // The first word of the expected text chooses which element is looked at. It is also put
        // at the front of the result, so the whole strings can be compared.
        const std::string what = std::string(c.expected).substr(0, std::string(c.expected).find(' '));
        std::string got = what + " ";
        // Groups are checked in two ways: through the mesh's answer for each polygon, which is 0
        // where no groups were kept, and through the layer element.
        if (what == "groups") {
            // The mesh may have no layer at all, so the layer is tested before use here and in the
            // branches below. No layer and an empty slot both read as "none".
            got += std::to_string(mesh->GetPolygonGroup(0)) + "," + std::to_string(mesh->GetPolygonGroup(1)) + " " +
                   Describe(layer ? layer->GetPolygonGroups() : nullptr);
        } else if (what == "colours") {
            got += Describe(layer ? layer->GetVertexColors() : nullptr);
        } else if (what == "materials") {
            got += Describe(layer ? layer->GetMaterials() : nullptr);
        } else if (what == "uvs") {
            got += Describe(layer ? layer->GetUVs() : nullptr);
        } else {
            got += Describe(layer ? layer->GetNormals() : nullptr);
        }
        EXPECT_EQ(c.expected, got);
        m_manager->DestroyScene(m_scene);
        m_scene = nullptr;
    }
}

TEST_F(KFbxReaderFbxGeometryTest, Version5TextureLayersOfASurface) {
    // UV mode 8 is for meshes only; mode 4 indices past the UVs read become 0.
    const std::string nurb =
        "Type: \"Nurb\"\nNurbOrder: 2,2\nDimensions: 2,2\nForm: \"Open\",\"Open\"\n"
        "Points: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,1\nMultiplicityU: 1,1\nMultiplicityV: 1,1\n"
        "KnotVectorU: 0,0,1,1\nKnotVectorV: 0,0,1,1\n"
        "GeometryLayer: {\nLayerTextureInfo: {\nTextureMode: 0\nUVMode: 8\nUVCount: 1\nUV: 0,0\n}\n}\n"
        "GeometryLayer: {\nLayerTextureInfo: {\nTextureMode: 2\nTextureBlendMode: 3\nUVMode: 4\nUVCount: 2\n"
        "UV: 0,0,1,1\nUVIdCount: 4\nUVId: 0,1,2,-1\n}\n}\n";
    KFbxNode* node = Read(File5(nurb));
    KFbxNurb* surface = node->GetNurb();
    ASSERT_NE(nullptr, surface);
    // "GeometryLayer" blocks carry no number, so they become layers in the order they stand in the
    // file.
    ASSERT_EQ(2, surface->GetLayerCount());
    // The UV element exists even though its mode does not apply to a surface, but it has neither
    // mapping nor values.
    EXPECT_EQ("0/0 d0 []", Describe(surface->GetLayer(0)->GetUVs()));
    EXPECT_EQ("0/2 d0 []", Describe(surface->GetLayer(0)->GetTextures()));
    // The four ids, one for each point of the 2 x 2 grid, are 0, 1, 2 and -1. With two UVs only 0
    // and 1 are valid, so the 2 and also the -1 become 0.
    EXPECT_EQ("1/2 d2 [0,1,0,0]", Describe(surface->GetLayer(1)->GetUVs()));
    // "TextureMode" 2 comes out as mapping 4, all the same, while mode 0 in the first layer comes
    // out as mapping 0. The blend mode 3 below is kept as the number the file gives.
    EXPECT_EQ("4/2 d0 []", Describe(surface->GetLayer(1)->GetTextures()));
    EXPECT_EQ(3, surface->GetLayer(1)->GetTextures()->GetBlendMode());
}

TEST_F(KFbxReaderFbxGeometryTest, NurbsFieldsAndTheirDataErrors) {
    // A direction with 4 points and order 4 has 4 + 4 = 8 knots, which is the length of both
    // vectors here.
    const std::string knots = "MultiplicityU: 1,1,1,1\nMultiplicityV: 1,1,1,1\n"
                              "KnotVectorU: 0,0,0,0,1,1,1,1\nKnotVectorV: 0,0,0,0,1,1,1,1\n";
    std::string points;
    for (int i = 0; i < 16; ++i) {
        // The x of each point is its own number, so an x of 15 for the last point shows that all
        // sixteen were read, in order.
        points += std::string(i ? "," : "") + std::to_string(i) + ",0,0,1";
    }
    // An error of -1 marks a row whose error is not compared. The form words match in either case,
    // and 2 stands for "Open"; a form that is missing or unknown is 0, without disturbing the
    // other direction. The point of zero weight is reported, yet its x of 3 is kept, whereas 17
    // points for a 4 x 4 grid leave 0 as the last x.
    const struct {
        const char* name;
        std::string body;
        int error;
        const char* message;
        int uForm;
        int vForm;
        double lastX;
        double lastKnot;
    } cases[] = {
        {"whole", "NurbOrder: 4,4\nForm: \"open\",\"OPEN\"\nDimensions: 4,4\nPoints: " + points + "\n" + knots, -1, "",
         2, 2, 15.0, 1.0},
        {"no form", "NurbOrder: 4,4\nDimensions: 4,4\nPoints: " + points + "\n", -1, "", 0, 0, 15.0, 0.0},
        {"unknown form", "NurbOrder: 4,4\nForm: \"Open\",\"Bent\"\nDimensions: 4,4\nPoints: " + points + "\n", 10,
         "Type of nurb unknown (invalid data).", 2, 0, 15.0, 0.0},
        {"68 point values", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\nDimensions: 4,4\nPoints: " + points +
                                ",16,0,0,1\n" + knots,
         9, "Control point definition error (wrong number of data).", 2, 2, 0.0, 1.0},
        {"zero weight", "NurbOrder: 2,2\nForm: \"Open\",\"Open\"\nDimensions: 1,1\nPoints: 3,0,0,0\n", 10,
         "Weight of control point must be greater than 0 (invalid data).", 2, 2, 3.0, 0.0},
        {"short knots", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\nDimensions: 4,4\nPoints: " + points +
                            "\nKnotVectorV: 0,1\n", 9,
         "V knot vector definition error (wrong number of data).", 2, 2, 15.0, 0.0},
        {"knots without dimensions", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\nKnotVectorU: 0,0,0,0\n", 9,
         "U knot vector definition error (wrong number of data).", 2, 2, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read is called with its default, so these data errors must not make the read fail. They
        // show only in the scene file's error, compared below.
        KFbxNurb* nurb = Read(File6("Nurb", c.body))->GetNurb();
        ASSERT_NE(nullptr, nurb);
        if (c.error >= 0) {
            EXPECT_EQ(c.error, m_fileError);
            EXPECT_EQ(c.message, m_fileMessage);
        }
        EXPECT_EQ(c.uForm, nurb->GetNurbUType());
        EXPECT_EQ(c.vForm, nurb->GetNurbVType());
        const int count = nurb->GetControlPointsCount();
        // Zero stands both for a surface without points and for a last point whose x is 0, so a
        // row expecting 0 does not tell the two apart.
        EXPECT_EQ(c.lastX, count ? nurb->GetControlPoints()[count - 1][0] : 0.0);
        const int knotCount = nurb->GetVKnotCount();
        // The knot vector can be null, for instance when no grid was made, and is tested before
        // its last entry is read. Short data, such as two values where V needs eight, leaves 0
        // here.
        EXPECT_EQ(c.lastKnot, nurb->GetVKnotVector() ? nurb->GetVKnotVector()[knotCount - 1] : 0.0);
        m_manager->DestroyScene(m_scene);
        m_scene = nullptr;
    }
}

TEST_F(KFbxReaderFbxGeometryTest, PatchTypesFlagsAndPointsOfWeightOne) {
    // The type words are in lower case and still have to match, unlike the mapping words of layer
    // elements. The twelve values of "Points" make the four points of a 2 x 2 grid, three values
    // to a point where a NURBS point has four.
    KFbxPatch* patch = Read(File6("Patch", "PatchVersion: 100\nPatchType: \"bspline\",\"linear\"\nDimensions: 2,2\n"
                                           "SurfaceDisplay: 4,3,5\nClosed: 1,0\nUCapped: 0,1\nVCapped: 1,1\n"
                                           "Points: 1,2,3,4,5,6,7,8,9,10,11,12\n"))
                           ->GetPatch();
    ASSERT_NE(nullptr, patch);
    EXPECT_EQ(KFbxPatch::kBSpline, patch->GetPatchUType());
    EXPECT_EQ(KFbxPatch::kLinear, patch->GetPatchVType());
    // The steps are the second and third values of "SurfaceDisplay": 4,3,5 gives 3 for U and 5 for
    // V.
    EXPECT_EQ(3, patch->GetUStep());
    EXPECT_EQ(5, patch->GetVStep());
    EXPECT_TRUE(patch->GetUClosed());
    EXPECT_FALSE(patch->GetVClosed());
    // "UCapped" is 0,1, so the bottom cap is the second of the two values. "VCapped" is 1,1 and
    // would not show the order.
    EXPECT_TRUE(patch->GetUCappedBottom());
    EXPECT_TRUE(patch->GetVCappedTop());
    ASSERT_EQ(4, patch->GetControlPointsCount());
    EXPECT_EQ(7.0, patch->GetControlPoints()[2][0]);
    for (int i = 0; i < 4; ++i) {
        // The file gives patch points no fourth value, and it is filled with 1, where a mesh point
        // gets 0.
        EXPECT_EQ(1.0, patch->GetControlPoints()[i][3]);
    }
}

TEST(KFbxReaderFbxGeometryData, ColourAndUVSetsListedOutOfOrderGoToTheLayersTheirNumbersName) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    const std::string sets = testsupport::ReadTestFile(
        *manager, testsupport::TestDataDir() / "ufbx" / "synthetic_sets_reorder_6100_ascii.fbx", [](KFbxScene& scene) {
            KFbxMesh* mesh = scene.GetRootNode()->FindChild("Model::pCube1", true)->GetMesh();
            std::ostringstream text;
            // Writes one line of text for each layer, with the first colour and the first u as
            // marks of the sets it was given. A missing mesh gives an empty string, which fails
            // the comparison at the end.
            for (int l = 0; mesh && l < mesh->GetLayerCount(); ++l) {
                const KFbxLayerElementColor* colors = mesh->GetLayer(l)->GetVertexColors();
                const KFbxLayerElementUV* uvs = mesh->GetLayer(l)->GetUVs();
                if (colors) {
                    const KFbxColor& first = colors->GetDirectArray()[0];
                    text << l << ": " << first.m_red << " " << first.m_green << " " << first.m_blue << " " << first.m_alpha;
                }
                if (uvs) {
                    text << " uv " << uvs->GetDirectArray()[0][0];
                }
                text << "\n";
            }
            return text.str();
        });
    // Four colour sets fill layers 0 to 3 and the one UV set seen goes to layer 0. The u is shown
    // with the stream's default of six significant digits, so this compares rounded text and not
    // the exact value.
    EXPECT_EQ("0: 0 0 1 1 uv 0.401316\n1: 1 1 1 1\n2: 0 0 0 1\n3: 1 1 1 0.4\n", sets);
}

// The parameter is the name of one column of the reference counts, so each column is a test that
// passes or fails by itself.
class KFbxReaderFbxGeometryDataTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KFbxReaderFbxGeometryDataTest, EveryTestFileGivesTheCountsOfAnIndependentReader) {
    const std::string column = GetParam();
    const char* const kRefused = "the file does not open: version 7, or an ASCII header without its \"; FBX\" line";
    // Files whose result is known to differ from the reference, each with the result expected here
    // and the reason. These five apply to all three columns, as a file that does not open has no
    // counts.
    testsupport::ReferenceDifferences differences = {
        {"maya_cube_7400_binary.fbx", {"open: error", kRefused}},
        {"maya_cube_7500_ascii.fbx", {"open: error", kRefused}},
        {"synthetic_blender_old_exporter_6100_ascii.fbx", {"open: error", kRefused}},
        {"synthetic_missing_exporter_6100_ascii.fbx", {"open: error", kRefused}},
        {"synthetic_missing_version_6100_ascii.fbx", {"open: error", kRefused}},
    };
    if (column == "nurbs") {
        // Models of subtype "NurbsSurface" or "NurbsCurve" keep their data in separate
        // "Geometry" objects, which no reader here reads; the reference also counts curves.
        const char* const kSeparate = "NURBS surfaces and curves in separate Geometry objects are not read";
        for (const char* name :
             {"maya_nurbs_surface_sphere_6100_binary.fbx", "maya_nurbs_surface_plane_6100_binary.fbx",
              "maya_nurbs_surface_plane_6100_ascii.fbx", "max_nurbs_curve_rational_6100_ascii.fbx",
              "max_nurbs_curve_rational_6100_binary.fbx", "maya_nurbs_curve_linear_6100_ascii.fbx",
              "maya_nurbs_curve_form_6100_ascii.fbx", "maya_nurbs_curve_form_6100_binary.fbx",
              "maya_nurbs_curve_multiplicity_6100_ascii.fbx", "maya_node_attribute_zoo_6100_ascii.fbx",
              "maya_node_attribute_zoo_6100_binary.fbx", "max_geometry_transform_types_6100_ascii.fbx",
              "max_geometry_transform_types_6100_binary.fbx"}) {
            // Adds to the table only while the "nurbs" column runs; the vertices and faces of
            // these files are still held to the reference.
            differences[name] = {"0", kSeparate};
        }
    }
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    // The comparison gives back text, and an empty one is the pass. The callback turns one path
    // into the count as a string, so that a count and an outcome such as "open: error" can be
    // compared in the same way.
    EXPECT_EQ("", testsupport::CompareWithReference(column, differences, [&](const std::filesystem::path& path) {
                  return testsupport::ReadTestFile(*manager, path, [&column](KFbxScene& scene) {
                      const testsupport::GeometryCounts counts = testsupport::CountGeometry(scene);
                      // A name other than "vertices" and "faces" falls through to the surface
                      // count, so a new column needs a branch of its own here.
                      return std::to_string(column == "vertices" ? counts.vertices
                                            : column == "faces"  ? counts.faces
                                                                 : counts.nurbs);
                  });
              }));
}

// Runs the comparison three times, once for each column, and the files are read anew for each run.
INSTANTIATE_TEST_SUITE_P(Columns, KFbxReaderFbxGeometryDataTest, ::testing::Values("vertices", "faces", "nurbs"));

}  // namespace

namespace {

// A version-6 file with the model "G" of `subtype` and a null model after it.
std::string FileWithModelAfter(const std::string& subtype, const std::string& body) {
    // The second model stands after the one under test, so finding it in the scene shows that
    // reading went on past the damage. As in the other builders, the body has to end with a
    // newline.
    return "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::G\", \"" + subtype + "\" {\n" + body +
           "}\nModel: \"Model::After\", \"Null\" {\n}\n}\nConnections: {\nConnect: \"OO\", \"Model::G\", \"Model::Scene\"\n"
           "Connect: \"OO\", \"Model::After\", \"Model::Scene\"\n}\n";
}

// The read's message for damage at byte `offset` (under 1,000) of record `record`.
std::string Damage(size_t offset, const std::string& record, const std::string& text) {
    // std::to_string writes plain digits, and the expected text is only meant for offsets this
    // small. Where the result of a text search is passed in unchanged, this also catches a search
    // that found nothing, since npos is far above the limit.
    EXPECT_LT(offset, 1000u);
    return "File is corrupted (byte " + std::to_string(offset) + ", record \"" + record + "\": " + text + ")";
}

}  // namespace

// Surfaces whose "Dimensions" (with the orders) declare more than the file gives: no grid is
// made for the count alone, the read fails naming the record, and the rest of the scene is
// read. Without the check each of these made the whole declared grid, zero-filled.
TEST_F(KFbxReaderFbxGeometryTest, SurfacesWhoseDimensionsTheFileDoesNotHoldMakeNoGrid) {
    // Fifteen points are one short of the sixteen that a 4 x 4 grid needs, the smallest shortage
    // there can be.
    std::string points15;
    for (int i = 0; i < 15; ++i) {
        points15 += std::string(i ? "," : "") + std::to_string(i) + ",0,0,1";
    }
    // A row with no detail is a whole surface. Order 6 with one point asks for 1 + 6 = 7 knots,
    // and its file has seven; order 100000 asks for 100001, and its file has only the four values
    // of its one point. Patch points take three values, so nine values count as 3 points.
    const struct {
        const char* subtype;
        std::string body;
        const char* detail;
    } cases[] = {
        {"Nurb", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\nDimensions: 4,4\nPoints: " + points15 + "\n",
         "it declares 4 x 4 control points; \"Points\" holds 15"},
        {"Nurb", "NurbOrder: 4,4\nDimensions: 300,300\nPoints: 0,0,0,1\n",
         "it declares 300 x 300 control points; \"Points\" holds 1"},
        {"Nurb", "NurbOrder: 4,4\nDimensions: 2,2\n", "it declares 2 x 2 control points; \"Points\" holds 0"},
        // The knots the orders ask for, and the multiplicities of a grid with no point.
        {"Nurb", "NurbOrder: 100000,2\nForm: \"Open\",\"Open\"\nDimensions: 1,1\nPoints: 0,0,0,1\n",
         "it declares \"KnotVectorU\" of 100001 values; the file gives 4"},
        {"Nurb", "NurbOrder: 6,2\nForm: \"Open\",\"Open\"\nDimensions: 1,1\nPoints: 0,0,0,1\n"
                 "KnotVectorU: 0,0,0,1,1,1,1\n",
         nullptr},
        {"Nurb", "NurbOrder: 2,2\nDimensions: 300000,0\n", "it declares \"MultiplicityU\" of 300000 values; the file gives 0"},
        {"Patch", "PatchType: \"Bezier\",\"Bezier\"\nDimensions: 2,2\nPoints: 1,2,3,4,5,6,7,8,9\n",
         "it declares 2 x 2 control points; \"Points\" holds 3"},
        {"Patch", "Dimensions: 300,300\nPoints: 1,2,3\n", "it declares 300 x 300 control points; \"Points\" holds 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = FileWithModelAfter(c.subtype, c.body);
        // The row also decides the outcome of the read: a declared size the file does not back
        // makes it return false, unlike the data errors in the NURBS test above, where it still
        // succeeds.
        KFbxNode* node = Read(text, c.detail == nullptr);
        ASSERT_NE(nullptr, node);
        // The cast to the common base covers both NURBS and patches. The node must have its
        // surface even when the grid was refused.
        KFbxGeometry* surface = dynamic_cast<KFbxGeometry*>(node->GetNodeAttribute());
        ASSERT_NE(nullptr, surface);
        if (c.detail != nullptr) {
            // "Dimensions: " is 12 characters long, so adding 12 to its position gives the byte of
            // the first digit, where the damage is reported.
            EXPECT_EQ(Damage(text.find("Dimensions: ") + 12, "Dimensions", c.detail), m_readMessage);
            EXPECT_EQ(0, surface->GetControlPointsCount());
            // GetNurb gives null for the patch rows, which skip the vector checks. For a refused
            // NURBS the vectors must not have been made either, not only the points.
            if (KFbxNurb* nurb = node->GetNurb()) {
                EXPECT_EQ(nullptr, nurb->GetUKnotVector());
                EXPECT_EQ(nullptr, nurb->GetVMultiplicityVector());
            }
        } else {
            // Knot and multiplicity fields count for their own vectors: this surface is whole.
            EXPECT_EQ(1, surface->GetControlPointsCount());
        }
        EXPECT_NE(nullptr, m_scene->GetRootNode()->FindChild("Model::After", true));
        m_manager->DestroyScene(m_scene);
        m_scene = nullptr;
    }
}

// Values a later version writes in a block, and words among numbers: the read fails naming the
// record and the byte, and keeps what it read (the block as no value, a word as 0).
TEST_F(KFbxReaderFbxGeometryTest, ValuesThatAreNoNumbersAreDamage) {
    // Longer than the 32 characters of a word that the message shows, so the last row also checks
    // that the word is cut and followed by "...".
    const std::string longWord(40, 'w');
    // The last two fields say what survives the damage. A block in place of the points gives 0
    // points and leaves the polygons alone. A block in place of the indices counts as the single
    // value 0, which makes the polygon (0). In 0,one,-3,two both words become 0, giving (0 0 2)
    // and the unfinished (0), and only the first word is reported.
    const struct {
        std::string body;
        std::string at;  // the damaged value's text
        const char* record;
        std::string detail;
        int points;
        const char* polygons;
    } cases[] = {
        {"Vertices: *9 {\n\ta: 0,0,0,1,0,0,0,1,0\n}\nPolygonVertexIndex: 0,1,-3\n", "*9", "Vertices",
         "its values open a block: a later version's array form, not read", 0, "(0 1 2)"},
        {"Vertices: 0,0,0,1,0,0,0,1,0\nPolygonVertexIndex: *3 {\n\ta: 0,1,-3\n}\n", "*3", "PolygonVertexIndex",
         "its values open a block: a later version's array form, not read", 3, "(0)"},
        {"Vertices: 0.0, zz, 1.0, 1,0,0, 0,1,0\nPolygonVertexIndex: 0,1,-3\n", "zz", "Vertices",
         "a word (\"zz\") where a number is expected", 3, "(0 1 2)"},
        {"Vertices: 0,0,0,1,0,0,0,1,0\nPolygonVertexIndex: 0,one,-3,two\n", "one", "PolygonVertexIndex",
         "a word (\"one\") where a number is expected", 3, "(0 0 2)(0)"},
        {"Vertices: 0,0,0,1,0,0,0,1," + longWord + "\n", longWord, "Vertices",
         "a word (\"" + longWord.substr(0, 32) + "...\") where a number is expected", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = FileWithModelAfter("Mesh", c.body);
        KFbxNode* node = Read(text, false);
        ASSERT_NE(nullptr, node);
        // The search takes the first match in the whole file, so the damaged text of a row must
        // not occur earlier, in the header or in the records before it.
        EXPECT_EQ(Damage(text.find(c.at), c.record, c.detail), m_readMessage);
        KFbxMesh* mesh = node->GetMesh();
        ASSERT_NE(nullptr, mesh);
        // A word read as 0 keeps its place in the list, so nine entries still make three points
        // even when one of them is not a number.
        EXPECT_EQ(c.points, mesh->GetControlPointsCount());
        EXPECT_EQ(c.polygons, Polygons(*mesh));
        EXPECT_NE(nullptr, m_scene->GetRootNode()->FindChild("Model::After", true));
        m_manager->DestroyScene(m_scene);
        m_scene = nullptr;
    }
}
