// The mesh section: control points and normals, mappings, materials, textures, links and shapes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTexture.h"
#include "tests/support/TestPaths.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFileListing.h"

namespace {

// Checks the mesh section part by part: points and normals, material and texture layers, links,
// shapes, and finally the order of the parts. SetUp puts a small mesh on node M; a test adds
// layers, clusters or shapes to it, renders the section with Mesh() and compares the block under
// one heading. Layer elements start out detached, made by NewElement(), and count only once a
// setter has put them on a layer obtained from Layer(). The last test stands outside the fixture:
// it lists a real file and checks how two of its blocks begin.
class DisplayMeshTest : public testsupport::SceneListingTest {
protected:
    // A mesh of three points and two triangles on node "M".
    void SetUp() override {
        m_node = AddNode("M");
        m_mesh = m_manager->CreateMesh();
        m_mesh->InitControlPoints(3);
        for (int i = 0; i < 3; ++i) {
            // X equals the point's index, so a coordinate line tells which point it came from.
            m_mesh->GetControlPoints()[i] = KFbxVector4(i, 0.5, -1.0, 1.0);
        }
        // A negative entry ends a polygon and holds its last corner as -(index) - 1: -3 is point 2
        // and -1 is point 0, which gives the triangles 0, 1, 2 and 2, 1, 0.
        const int triangles[] = {0, 1, -3, 2, 1, -1};
        m_mesh->AddPolygonsFromVertexIndices(triangles, 6);
        m_node->SetNodeAttribute(m_mesh);
    }
    // The mesh section under an "M" line.
    std::string Mesh() {
        // Renders afresh on each call, so a test can change the mesh and call again to see the
        // effect.
        viewer::TextLineSink sink;
        viewer::DisplayMesh(sink, sink.AddRoot("M"), *m_node);
        return sink.Text();
    }
    // Creates layers until index l exists, then returns that layer. Asking for a high index leaves
    // the lower layers behind without elements: Layer(1) on a new mesh also creates layer 0, which
    // the listing must then pass over.
    KFbxLayer* Layer(int l) {
        while (m_mesh->GetLayerCount() <= l) {
            m_mesh->CreateLayer();
        }
        return m_mesh->GetLayer(l);
    }
    // The modes are plain ints so that a test can pass a value that has no name, such as mapping
    // 9. The element is allocated with new and handed to a layer; no test deletes it.
    template <typename Element>
    Element* NewElement(int mapping, int reference) {
        Element* element = new Element;
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        return element;
    }

    KFbxNode* m_node = nullptr;
    KFbxMesh* m_mesh = nullptr;
};

TEST_F(DisplayMeshTest, ControlPointsShowOnlyTheNormalsStoredPerPoint) {
    // Layer 0: per point, direct, one normal short; layer 1: per corner, which has no entry per point.
    auto* perPoint = NewElement<KFbxLayerElementNormal>(KFbxLayerElement::kByControlPoint, KFbxLayerElement::kDirect);
    perPoint->AddDirect(KFbxVector4(0.0, 1.0, 0.0, 0.0));
    perPoint->AddDirect(KFbxVector4(0.0, 0.0, 1.0, 0.0));
    // Two normals for three points: point 2 must be listed with its coordinates alone, where a
    // lookup by point index would run past the array.
    Layer(0)->SetNormals(perPoint);
    auto* perCorner = NewElement<KFbxLayerElementNormal>(KFbxLayerElement::kByPolygonVertex, KFbxLayerElement::kDirect);
    // Six entries are two triangles times three corners. That is more than the three points, so a
    // listing that ignored the mapping mode would find a normal for each point here and print it
    // under layer 1.
    for (int i = 0; i < 6; ++i) {
        perCorner->AddDirect(KFbxVector4(1.0, 0.0, 0.0, 0.0));
    }
    Layer(1)->SetNormals(perCorner);
    // Per point again but indexed: listed neither.
    auto* indexed = NewElement<KFbxLayerElementNormal>(KFbxLayerElement::kByControlPoint, KFbxLayerElement::kIndexToDirect);
    indexed->AddDirect(KFbxVector4(1.0, 1.0, 1.0, 0.0));
    Layer(2)->SetNormals(indexed);

    // Depth 3 still includes the coordinate and normal lines. The text is cut before Material
    // Mapping because the parts after it have tests of their own.
    const std::string outline = testsupport::Outline(Mesh(), 3);
    EXPECT_EQ("M\n"
              "  Control Points\n"
              "    Number of Control Points: 3\n"
              "    Control Point 0\n"
              "      Coordinates: X:0.000000 Y:0.500000 Z:-1.000000\n"
              "      Normal Vector (on layer 0): X:0.000000 Y:1.000000 Z:0.000000\n"
              "    Control Point 1\n"
              "      Coordinates: X:1.000000 Y:0.500000 Z:-1.000000\n"
              "      Normal Vector (on layer 0): X:0.000000 Y:0.000000 Z:1.000000\n"
              "    Control Point 2\n"
              "      Coordinates: X:2.000000 Y:0.500000 Z:-1.000000\n"
              "  Number of Polygons: 2\n",
              outline.substr(0, outline.find("  Material Mapping")));
}

TEST_F(DisplayMeshTest, MaterialLayersListTheirMappingIndicesAndDirectMaterials) {
    // Only diffuse, opacity, shininess and reflectivity are set. The ambient, specular, emissive
    // and shading model lines in the expected text are the material's defaults.
    KFbxMaterial* red = m_manager->CreateMaterial("Red");
    red->SetDiffuse(KFbxColor(1.0, 0.0, 0.0));
    red->SetOpacity(0.5);
    red->SetShininess(0.25);
    red->SetReflectivity(0.125);
    // Layer 0: by polygon, index to direct, its second material gone (null); layer 1: index
    // mode (indices only, no materials listed); layer 2: direct, no indices; layer 3: none.
    auto* byPolygon = NewElement<KFbxLayerElementMaterial>(KFbxLayerElement::kByPolygon, KFbxLayerElement::kIndexToDirect);
    byPolygon->AddDirect(red);
    byPolygon->AddDirect(nullptr);
    // The indices run backwards, so the expected 1 then 0 shows that they are printed as stored
    // and not counted up.
    byPolygon->AddIndex(1);
    byPolygon->AddIndex(0);
    Layer(0)->SetMaterials(byPolygon);
    auto* indexMode = NewElement<KFbxLayerElementMaterial>(KFbxLayerElement::kAllSame, KFbxLayerElement::kIndex);
    indexMode->AddDirect(red);
    indexMode->AddIndex(0);
    Layer(1)->SetMaterials(indexMode);
    // Mapping mode 9 has no name and must read ?. The index 5 added next must not appear, because
    // indices are not listed for a direct element.
    auto* direct = NewElement<KFbxLayerElementMaterial>(9, KFbxLayerElement::kDirect);
    direct->AddIndex(5);
    Layer(2)->SetMaterials(direct);
    // Called for its effect alone: it creates a layer without a material element, which must add
    // no line under either heading.
    Layer(3);

    const std::string text = Mesh();
    EXPECT_EQ("  Material Mapping\n"
              "    Material layer 0\n      Mapping: By Polygon\n      Indices: 1\n      Indices: 0\n"
              "    Material layer 1\n      Mapping: All Same\n      Indices: 0\n"
              "    Material layer 2\n      Mapping: ?\n",
              testsupport::Section(text, "  Material Mapping"));
    // The null entry keeps its bare line, Material 1, so the listed numbers still match positions
    // in the direct array. Layer 2 is direct but holds no material, and so gets no heading here.
    // The heading is matched as a whole line; otherwise this search would stop at Material
    // Mapping.
    EXPECT_EQ("  Material\n"
              "    Materials on layer 0\n"
              "      Material 0\n"
              "      Name: Material::Red\n"
              "      Ambient: R:0.200000 G:0.200000 B:0.200000\n"
              "      Diffuse: R:1.000000 G:0.000000 B:0.000000\n"
              "      Specular: R:0.200000 G:0.200000 B:0.200000\n"
              "      Emissive: R:0.000000 G:0.000000 B:0.000000\n"
              "      Opacity: 0.500000\n"
              "      Shininess: 0.250000\n"
              "      Reflectivity: 0.125000\n"
              "      Shading Model: phong\n"
              "      Material 1\n",
              testsupport::Section(text, "  Material"));
}

TEST_F(DisplayMeshTest, TextureMappingListsTheIndicesItsMappingUses) {
    // The mapping decides how many indices are printed: by polygon, one for each polygon; all
    // same, the first one; by polygon vertex, none under the heading. With three stored indices
    // and two triangles, by polygon prints 0 and 1 and leaves out 2. With one stored index it
    // prints 0 and stops, and with none the heading stands alone.
    const struct {
        int mapping;
        int indexCount;
        const char* lines;  // under the layer's line, indented relative to it
    } cases[] = {
        {KFbxLayerElement::kByPolygon, 3, "Mapping: By Polygon\nIndices\n  Indices: 0\n  Indices: 1\n"},
        {KFbxLayerElement::kByPolygon, 1, "Mapping: By Polygon\nIndices\n  Indices: 0\n"},  // short array
        {KFbxLayerElement::kAllSame, 3, "Mapping: All Same\nIndices\n  Indices: 0\n"},
        {KFbxLayerElement::kByPolygonVertex, 3, "Mapping: By Polygon Vertex\nIndices\n"},
        {KFbxLayerElement::kAllSame, 0, "Mapping: All Same\nIndices\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        auto* element = NewElement<KFbxLayerElementTexture>(c.mapping, KFbxLayerElement::kIndexToDirect);
        for (int i = 0; i < c.indexCount; ++i) {
            element->AddIndex(i);
        }
        element->SetBlendMode(KFbxLayerElementTexture::kModulate2);
        element->SetAlpha(0.75);
        // Each round puts a new element on the same layer 0, so the listing must show the current
        // element and nothing of the one before.
        Layer(0)->SetTextures(element);

        std::string expected;
        std::string lines = std::string(c.lines) + "Blend Mode: Modulate2\nAlpha: 0.750000\n";
        // Indents each line by six spaces, since the table holds them relative to the layer line.
        // The end position is one past the newline, so substr takes the newline along. The text
        // must end in a newline: without one, find returns npos, adding 1 wraps to 0, and the loop
        // starts again from the beginning.
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find('\n', at) + 1;
            expected += "      " + lines.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ("  Texture Mapping\n    Texture layer 0:\n" + expected,
                  testsupport::Section(Mesh(), "  Texture Mapping"));
    }

    // Alpha is left alone on this element, so the expected 1.000000 is its default.
    auto* direct = NewElement<KFbxLayerElementTexture>(KFbxLayerElement::kByPolygon, KFbxLayerElement::kDirect);
    direct->AddIndex(0);
    direct->SetBlendMode(KFbxLayerElementTexture::kMaxBlend);
    Layer(0)->SetTextures(direct);
    EXPECT_EQ("  Texture Mapping\n    Texture layer 0:\n      Mapping: By Polygon\n      Blend Mode: ?\n"
              "      Alpha: 1.000000\n",
              testsupport::Section(Mesh(), "  Texture Mapping"))
        << "direct: no indices; a blend mode past the table shows ?";
}

TEST_F(DisplayMeshTest, TexturesNestTheirDetailsAndNameUnknownValuesWithAQuestionMark) {
    KFbxTexture* texture = m_manager->CreateTexture("Wood");
    texture->SetFileName("wood.tif");
    texture->SetScale(2.0, 3.0);
    texture->SetTranslation(0.5, -0.5);
    texture->SetRotation(10.0, 20.0, 30.0);
    texture->SetSwapUV(true);
    // Four different values pin the argument order: left 4, top 1, right 2, bottom 3. Two swapped
    // sides would show up in the expected text.
    texture->SetCropping(4, 1, 2, 3);
    texture->SetMappingType(KFbxTexture::kPlanar);
    texture->SetPlanarMappingNormal(2);
    texture->SetMaterialUse(1);
    texture->SetTextureUse(5);  // a bump map, which the display's table does not name
    // No name exists for this value, so the line must stay and read ?.
    texture->SetAlphaSource(7);
    auto* element = NewElement<KFbxLayerElementTexture>(KFbxLayerElement::kAllSame, KFbxLayerElement::kDirect);
    // The null comes first so that the real texture sits at position 1. The null keeps its bare
    // Texture 0 line, and the details must appear under Texture 1.
    element->AddDirect(nullptr);
    element->AddDirect(texture);
    Layer(1)->SetTextures(element);
    // Index mode names connections, not the direct array: the layer is not listed.
    auto* indexMode = NewElement<KFbxLayerElementTexture>(KFbxLayerElement::kAllSame, KFbxLayerElement::kIndex);
    indexMode->AddDirect(texture);
    Layer(2)->SetTextures(indexMode);

    EXPECT_EQ("  Texture\n"
              "    Textures on layer 1:\n"
              "      Texture 0\n"
              "      Texture 1\n"
              "        Name: Texture::Wood\n"
              "        File Name: wood.tif\n"
              "        Scale U: 2.000000\n"
              "        Scale V: 3.000000\n"
              "        Translation U: 0.500000\n"
              "        Translation V: -0.500000\n"
              "        Swap UV: true\n"
              "        Rotation U: 10.000000\n"
              "        Rotation V: 20.000000\n"
              "        Rotation W: 30.000000\n"
              "        Alpha Source: ?\n"
              "        Cropping Left: 4.000000\n"
              "        Cropping Top: 1.000000\n"
              "        Cropping Right: 2.000000\n"
              "        Cropping Bottom: 3.000000\n"
              "        Mapping Type: Planar\n"
              "        Planar Mapping Normal: Z\n"
              "        Material Use: Default Material\n"
              "        Texture Use: ?\n",
              testsupport::Section(Mesh(), "  Texture"));
}

TEST_F(DisplayMeshTest, LinksListIndicesWithWeightsAndTransforms) {
    // These checks must run before any cluster is added, while the mesh still has neither links
    // nor shapes.
    EXPECT_EQ("  Link\n", testsupport::Section(Mesh(), "  Link")) << "no clusters: the heading alone";
    EXPECT_EQ("  Shape\n", testsupport::Section(Mesh(), "  Shape")) << "no shapes: the heading alone";

    KFbxNode* bone = AddNode("Bone");
    KFbxCluster* bound = m_manager->CreateCluster();
    bound->SetLink(bone);
    bound->SetAssociateModel(m_node);
    bound->SetLinkMode(KFbxCluster::kTotal1);
    // The points are added out of order and with different weights, so the expected text pins both
    // the insertion order and the pairing: 2 with 0.25, then 0 with 1.0.
    bound->AddControlPointIndex(2, 0.25);
    bound->AddControlPointIndex(0, 1.0);
    m_mesh->AddCluster(bound);
    KFbxCluster* loose = m_manager->CreateCluster();
    // This cluster has no link node, no associate model and no indices. Its Name and Associate
    // Model lines must vanish, while Mode, the Indices heading and the transform lines stay.
    loose->SetLinkMode(9);
    m_mesh->AddCluster(loose);

    // Neither cluster is given a transform, so both must list the identity: zero translation and
    // rotation, and a scaling of one.
    const std::string transforms =
        "      Transform Translation: X:0.000000 Y:0.000000 Z:0.000000\n"
        "      Transform Rotation: X:0.000000 Y:0.000000 Z:0.000000\n"
        "      Transform Scaling: X:1.000000 Y:1.000000 Z:1.000000\n"
        "      Transform Link Translation: X:0.000000 Y:0.000000 Z:0.000000\n"
        "      Transform Link Rotation: X:0.000000 Y:0.000000 Z:0.000000\n"
        "      Transform Link Scaling: X:1.000000 Y:1.000000 Z:1.000000\n";
    EXPECT_EQ("  Link\n"
              "    Link 0\n"
              "      Mode: Total1\n"
              "      Name: Model::Bone\n"
              "      Indices\n"
              "        Link Indices: 2\n        Weight Values: 0.250000\n"
              "        Link Indices: 0\n        Weight Values: 1.000000\n" +
                  transforms +
                  "      Associate Model: Model::M\n"
                  "      Associate Model Translation: X:0.000000 Y:0.000000 Z:0.000000\n"
                  "      Associate Model Rotation: X:0.000000 Y:0.000000 Z:0.000000\n"
                  "      Associate Model Scaling: X:1.000000 Y:1.000000 Z:1.000000\n"
                  "    Link 1\n"
                  "      Mode: ?\n"
                  "      Indices\n" +
                  transforms,
              testsupport::Section(Mesh(), "  Link"));
}

TEST_F(DisplayMeshTest, ShapesListTheirPointsAndOnlyTheNormalsStoredPerPoint) {
    KFbxShape* smile = m_manager->CreateShape();
    smile->InitControlPoints(2);
    // Only point 1 is written; point 0 is expected at the origin, where InitControlPoints left it.
    smile->GetControlPoints()[1] = KFbxVector4(0.0, 2.0, 0.0, 1.0);
    smile->InitNormals();
    smile->GetLayer(0)->GetNormals()->GetDirectArray()[0] = KFbxVector4(0.0, 0.0, 1.0, 0.0);
    // Point 1 must now list its coordinates alone, although the mapping is per point and point 0
    // has a normal.
    smile->GetLayer(0)->GetNormals()->GetDirectArray().SetCount(1);  // fewer normals than points
    // AddShape returns the new shape's index. The expected text lists Smile before Frown, so the
    // test stops here if the positions differ.
    ASSERT_EQ(0, m_mesh->AddShape(smile, "Smile"));
    // Normals per polygon corner: the shape's points list no normal.
    KFbxShape* frown = m_manager->CreateShape();
    frown->InitControlPoints(1);
    // The count of 6 makes these normals per corner, which the assertion below confirms. Six
    // entries would easily cover the single point, so only a check of the mapping mode keeps a
    // normal from being printed.
    frown->InitNormals(6);
    ASSERT_EQ(KFbxLayerElement::kByPolygonVertex, frown->GetLayer(0)->GetNormals()->GetMappingMode());
    ASSERT_EQ(1, m_mesh->AddShape(frown, "Frown"));

    EXPECT_EQ("  Shape\n"
              "    Shape: Smile\n"
              "      Default Animation Value: 0.000000\n"
              "      Control Points\n"
              "        Control Point: 0\n"
              "          Coordinates: X:0.000000 Y:0.000000 Z:0.000000\n"
              "          Normal Vector: X:0.000000 Y:0.000000 Z:1.000000\n"
              "        Control Point: 1\n"
              "          Coordinates: X:0.000000 Y:2.000000 Z:0.000000\n"
              "    Shape: Frown\n"
              "      Default Animation Value: 0.000000\n"
              "      Control Points\n"
              "        Control Point: 0\n"
              "          Coordinates: X:0.000000 Y:0.000000 Z:0.000000\n",
              testsupport::Section(Mesh(), "  Shape"));
}

TEST_F(DisplayMeshTest, AMeshSectionListsItsPartsInOrder) {
    // Depth 1 leaves the top headings alone, so this check covers order and presence and does not
    // depend on what the parts contain.
    EXPECT_EQ("M\n  Control Points\n  Number of Polygons: 2\n  Material Mapping\n  Material\n  Texture Mapping\n"
              "  Texture\n  Link\n  Shape\n",
              testsupport::Outline(Mesh(), 1));
    KFbxNode* other = AddNode("Other");
    viewer::TextLineSink sink;
    // The root line is written by the caller and not by DisplayMesh, so it reads N although the
    // node is called Other, and it is all that remains.
    viewer::DisplayMesh(sink, sink.AddRoot("N"), *other);
    EXPECT_EQ("N\n", sink.Text()) << "a node without a mesh has no mesh section";
}

// A real file: the material its model is linked to and the texture its layer names, with their
// values as the file gives them.
TEST(DisplayMeshRealFile, MaterialsAndTexturesReadFromAFileShowInTheMeshSection) {
    viewer::TextLineSink sink;
    viewer::LineId root;
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "maya_textured_cube_6100_ascii.fbx").string();
    viewer::ListFile(sink, root, path.c_str());
    const std::string text = sink.Text();
    // The headings start with eight spaces here and two in the tests above, because a whole file's
    // listing puts the mesh section deeper.
    const std::string materials = testsupport::Section(text, "        Material");
    // A find result of 0 means that the block begins with this text. Lines further down are left
    // open, apart from the shading model checked next.
    EXPECT_EQ(0u, materials.find("        Material\n          Materials on layer 0\n            Material 0\n"
                                 "            Name: Material::phong1\n"
                                 "            Ambient: R:0.500000 G:0.500000 B:0.500000\n"
                                 "            Diffuse: R:0.800000 G:0.800000 B:0.800000\n"))
        << materials;
    EXPECT_NE(std::string::npos, materials.find("            Shading Model: phong\n")) << materials;
    const std::string textures = testsupport::Section(text, "        Texture");
    // The path is text stored in the file, so it is expected word for word and need not exist on
    // the machine that runs the test.
    EXPECT_EQ(0u, textures.find("        Texture\n          Textures on layer 0:\n            Texture 0\n"
                                "              Name: Texture::file1\n"
                                "              File Name: D:/Dev/clean/ufbx/data/textures/checkerboard_diffuse.png\n"))
        << textures;
    EXPECT_NE(std::string::npos, textures.find("              Mapping Type: UV\n")) << textures;
}

}  // namespace
