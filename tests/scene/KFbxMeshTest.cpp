// Tests of KFbxMesh and its geometry base: polygons, vertex-index lists, normals, material
// indices and shapes.
#include "scene/KFbxMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "scene/KFbxMaterial.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using MeshTest = scenetest::NodeFixture;

// Each polygon in the list closes on a negative entry, which stores its last vertex v as -v - 1 so
// that vertex 0 can close one too.
TEST_F(MeshTest, PolygonsFromAVertexIndexList) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    // Read as three polygons: 0 1 2 (-3 stands for 2), then 2 3 4 0 (-1 stands for 0), then one
    // lone corner. INT_MIN stands for INT_MAX, and a decoder must not negate it before taking the
    // 1 away, because -INT_MIN overflows an int.
    const int list[] = {0, 1, -3, 2, 3, 4, -1, INT_MIN};
    ASSERT_TRUE(mesh->AddPolygonsFromVertexIndices(list, 8));
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    EXPECT_EQ(mesh->GetPolygonSize(0), 3);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    EXPECT_EQ(mesh->GetPolygonSize(1), 4);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 3), 0);
    EXPECT_EQ(mesh->GetPolygonVertex(2, 0), INT_MAX);
    // Polygon 3 is one past the end, as is corner 3 of the first triangle. The getters answer -1
    // for these and for a negative polygon rather than failing.
    EXPECT_EQ(mesh->GetPolygonSize(3), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 3), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(-1, 0), -1);
    // The list carries no groups, so its polygons start at -1. The setter takes index 1 but
    // refuses 3, which equals the polygon count.
    EXPECT_EQ(mesh->GetPolygonGroup(1), -1);
    EXPECT_TRUE(mesh->SetPolygonGroup(1, 7));
    EXPECT_EQ(mesh->GetPolygonGroup(1), 7);
    EXPECT_FALSE(mesh->SetPolygonGroup(3, 7));
}

// The list read in one piece gives what beginning each polygon and adding each corner gives,
// after polygons already there and with indexed by-polygon material and texture elements, which
// record "none" for each new polygon.
TEST_F(MeshTest, VertexIndexListBuildsWhatCornersOneByOneBuild) {
    // Decodes to 4 1, then 0 1 2 3, then 7 8. The last run has no closing negative entry, yet it
    // must still come out as a polygon.
    const int list[] = {4, -2, 0, 1, 2, -4, 7, 8};
    // Builds a mesh by one of the two ways and writes its groups, corners, material indices and
    // texture indices as text, so that one string comparison covers them all.
    auto build = [&](bool whole) {
        KFbxMesh* mesh = m_manager->CreateMesh();
        mesh->InitMaterialIndices(KFbxLayerElement::kByPolygon);
        mesh->InitTextureIndices(KFbxLayerElement::kByPolygon);
        // This polygon comes first on both paths, with material 3, texture 5 and group 2, so the
        // list has to append after existing data instead of starting at zero.
        mesh->BeginPolygon(3, 5, 2);
        mesh->AddPolygonVertex(9);
        if (whole) {
            // The mesh hands the callback room for the 8 entries and the callback fills it, so the
            // count passed here must match what the lambda writes.
            EXPECT_TRUE(mesh->AddPolygonsFromVertexIndexList(8, [&list](int* out) { std::copy_n(list, 8, out); }));
        } else {
            mesh->BeginPolygon();
            for (int i = 0; i < 8; ++i) {
                mesh->AddPolygonVertex(list[i] >= 0 ? list[i] : -list[i] - 1);
                // A closing entry begins the next polygon. The bound on i keeps a list that closes
                // on its last entry from leaving an empty polygon behind; this one ends on 8,
                // which closes nothing.
                if (list[i] < 0 && i < 7) {
                    mesh->BeginPolygon();
                }
            }
        }
        std::string text;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            text += "(" + std::to_string(mesh->GetPolygonGroup(p)) + ":";
            for (int c = 0; c < mesh->GetPolygonSize(p); ++c) {
                text += " " + std::to_string(mesh->GetPolygonVertex(p, c));
            }
            text += ")";
        }
        // The casts give both elements one pointer type, without which the braced list has no type
        // for the loop to deduce.
        for (const KFbxLayerElement* element : {static_cast<const KFbxLayerElement*>(mesh->GetLayer(0)->GetMaterials()),
                                                static_cast<const KFbxLayerElement*>(mesh->GetLayer(0)->GetTextures())}) {
            text += " [";
            for (int i = 0; i < element->GetIndexArray().GetCount(); ++i) {
                text += std::to_string(element->GetIndexArray()[i]) + ",";
            }
            text += "]";
        }
        return text;
    };
    const std::string oneByOne = build(false);
    // The corner-by-corner result is checked against a literal first, so the two ways cannot pass
    // by agreeing on the same wrong mesh.
    EXPECT_EQ("(2: 9)(-1: 4 1)(-1: 0 1 2 3)(-1: 7 8) [3,-1,-1,-1,] [5,-1,-1,-1,]", oneByOne);
    EXPECT_EQ(oneByOne, build(true));
}

TEST_F(MeshTest, CornerBeforeAnyPolygonBeginsOne) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    // No BeginPolygon came before this, so the corner has to open polygon 0 by itself and land in
    // it as corner 0.
    EXPECT_EQ(mesh->AddPolygonVertex(5), 1);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 5);
}

TEST_F(MeshTest, PerPolygonMaterialIndices) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    // Without control points a by-control-point request keeps the mapping it had.
    ASSERT_TRUE(mesh->InitMaterialIndices(KFbxLayerElement::kByControlPoint));
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetMappingMode(), KFbxLayerElement::kNone);
    ASSERT_TRUE(mesh->InitMaterialIndices(KFbxLayerElement::kByPolygon));
    for (int polygon = 0; polygon < 3; ++polygon) {
        // Passes materials 0, 2 and 4, with no texture or group. Each call records one entry in
        // the by-polygon array, hence a count of 3 and the value 4 at index 2.
        mesh->BeginPolygon(polygon * 2, -1, -1);
        mesh->AddPolygonVertex(polygon);
    }
    // Held by reference across the two later InitMaterialIndices calls, so the counts read below
    // also rely on those calls resizing the same array rather than replacing the element.
    const KArray<int>& indices = mesh->GetLayer(0)->GetMaterials()->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 3);
    EXPECT_EQ(indices[2], 4);
    // Now that there are control points the same request is carried out: the array goes from 3
    // entries to 4, one per control point, and then to a single one for kAllSame.
    mesh->InitControlPoints(4);
    ASSERT_TRUE(mesh->InitMaterialIndices(KFbxLayerElement::kByControlPoint));
    EXPECT_EQ(indices.GetCount(), 4);
    ASSERT_TRUE(mesh->InitMaterialIndices(KFbxLayerElement::kAllSame));
    EXPECT_EQ(indices.GetCount(), 1);
}

TEST_F(MeshTest, TextureAndUVIndices) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTextureUV(), nullptr);
    EXPECT_EQ(mesh->GetTextureUVCount(), 0);
    // The call returns true but leaves the element at kNone and kDirect, so a true result alone
    // does not show that the requested mapping was taken.
    ASSERT_TRUE(mesh->InitTextureUVIndices(3));
    const KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::kNone);
    EXPECT_EQ(uvs->GetReferenceMode(), KFbxLayerElement::kDirect);
    // Set before any corner is added, so that each AddPolygonVertex below records its UV index.
    // The corner given -1 still takes a slot, which keeps 6 at index 2, in step with the corners.
    ASSERT_TRUE(mesh->InitTextureUVIndices(KFbxLayerElement::kByPolygonVertex));
    mesh->BeginPolygon();
    mesh->AddPolygonVertex(0, 5);
    mesh->AddPolygonVertex(1, -1);
    mesh->AddPolygonVertex(2, 6);
    ASSERT_EQ(uvs->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(uvs->GetIndexArray()[0], 5);
    EXPECT_EQ(uvs->GetIndexArray()[2], 6);
    ASSERT_TRUE(mesh->InitTextureUV(4));
    EXPECT_EQ(mesh->GetTextureUVCount(), 4);
    EXPECT_NE(mesh->GetTextureUV(), nullptr);
    EXPECT_FALSE(mesh->InitTextureUV(-1));
    // One polygon already exists at this point. It accounts for the first of the two entries
    // counted below, and the texture 3 passed to BeginPolygon becomes the second.
    ASSERT_TRUE(mesh->InitTextureIndices(KFbxLayerElement::kByPolygon));
    const KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures();
    EXPECT_EQ(textures->GetReferenceMode(), KFbxLayerElement::kIndexToDirect);
    mesh->BeginPolygon(-1, 3, -1);
    ASSERT_EQ(textures->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(textures->GetIndexArray()[1], 3);
}

TEST_F(MeshTest, NormalsByTheirCount) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    // Asking for normals that do not exist answers null and must not create a layer as a side
    // effect.
    EXPECT_EQ(mesh->GetNormals(), nullptr);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    ASSERT_TRUE(mesh->InitControlPoints(8));
    struct Case {
        int count;
        int made;
        int mapping;
    };
    // With 8 control points, a count of 0 means one normal per control point, and 8 matches them
    // exactly. 24 does not, so it is taken as one per polygon corner, although the mesh has no
    // polygons to check it against.
    const Case cases[] = {{0, 8, KFbxLayerElement::kByControlPoint},
                          {8, 8, KFbxLayerElement::kByControlPoint},
                          {24, 24, KFbxLayerElement::kByPolygonVertex}};
    // The cases share one mesh, so each call has to replace the size and mapping the previous one
    // left.
    for (const Case& c : cases) {
        ASSERT_TRUE(mesh->InitNormals(c.count));
        const KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
        EXPECT_EQ(normals->GetDirectArray().GetCount(), c.made);
        EXPECT_EQ(normals->GetMappingMode(), c.mapping);
        EXPECT_EQ(normals->GetReferenceMode(), KFbxLayerElement::kDirect);
    }
    EXPECT_NE(mesh->GetNormals(), nullptr);
}

TEST_F(MeshTest, ShapesByTrimmedName) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    KFbxShape* smile = m_manager->CreateShape();
    KFbxShape* frown = m_manager->CreateShape();
    ASSERT_TRUE(mesh && smile && frown);
    EXPECT_EQ(mesh->AddShape(smile, "  Smile "), 0);
    EXPECT_STREQ(mesh->GetShapeName(0), "Smile");
    // Each refusal has its own error code: a shape already on the mesh is turned down even under a
    // new name, a second shape cannot reuse the trimmed name, and a name of blanks trims to
    // nothing.
    EXPECT_EQ(mesh->AddShape(smile, "Other"), -1);
    EXPECT_EQ(mesh->GetError().GetErrorCode(), KFbxGeometry::kShapeAlreadyAdded);
    EXPECT_EQ(mesh->AddShape(frown, "Smile"), -1);
    EXPECT_EQ(mesh->GetError().GetErrorCode(), KFbxGeometry::kShapeNameUsed);
    EXPECT_EQ(mesh->AddShape(frown, "   "), -1);
    EXPECT_EQ(mesh->GetError().GetErrorCode(), KFbxGeometry::kShapeNameInvalid);
    EXPECT_EQ(mesh->AddShape(nullptr, "x"), -1);
    // The mesh holds one shape, so index 3 yields null and sets the error code as well.
    EXPECT_EQ(mesh->GetShape(3), nullptr);
    EXPECT_EQ(mesh->GetError().GetErrorCode(), KFbxGeometry::kOutOfRange);
    // The mesh takes its shape with it; the refused one stays with the manager.
    EXPECT_TRUE(m_manager->DestroyNodeAttribute(mesh));
    EXPECT_EQ(m_manager->GetShapeCount(), 1);
}

TEST_F(MeshTest, ManagerDeletedWithMeshesAndMaterials) {
    KFbxNode* node = Node("Body");
    KFbxMesh* mesh = m_manager->CreateMesh();
    KFbxMaterial* material = m_manager->CreateMaterial("Skin");
    ASSERT_TRUE(node && mesh && material);
    node->SetNodeAttribute(mesh);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(node->GetGeometry(), mesh);
    EXPECT_EQ(mesh->AddMaterial(material, 0), 0);
    mesh->AddShape(m_manager->CreateShape(), "Blink");
    mesh->AddPolygonVertex(0);
    // Nothing is asserted after this. The test is that the manager can tear down a node, mesh,
    // material and shape that still refer to each other; node, mesh and material dangle from here
    // on.
    m_manager.reset();
}

}  // namespace
