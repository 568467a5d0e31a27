// Generated meshes of many shapes, of a point shared by many corners, of layers naming one element and of many elements: what the reader makes of each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "reader/KFbxReaderFbx.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/GeneratedGeometry.h"

namespace {

using testsupport::GeneratedGeometryOptions;

// Runs generated geometry files through the reader and checks the mesh that comes out. A test
// fills in the options and passes Read a lambda; Read writes the file, reads it with the fixture's
// manager, finds the mesh and calls the lambda on it. The mesh reaches the lambda as part of the
// scene that ReadTestFile hands over, so the tests do their checks inside the lambda and keep no
// pointers afterwards. Reading and writing through a layer differ: the tests use const layers
// where they compare shared elements and non-const ones where they change them.
class GeometryFloodTest : public ::testing::Test {
protected:
    // The generated file read into a scene; `check` is given its mesh.
    void Read(const GeneratedGeometryOptions& options, const std::function<void(KFbxMesh&)>& check) {
        testsupport::GeneratedFbxFile file(testsupport::GeneratedGeometryText(options), "geometry.fbx");
        // A fatal assertion returns from the function it stands in: here from Read, without
        // calling the check, and in a test's lambda from that lambda alone.
        ASSERT_FALSE(file.Path().empty());
        const std::string result = testsupport::ReadTestFile(*m_manager, file.Path(), [&](KFbxScene& scene) {
            KFbxNode* node = scene.GetRootNode()->FindChild("Model::mesh", false);
            // A missing node, a node without an attribute and an attribute of another kind all end
            // as null here, because dynamic_cast of a null pointer is null.
            KFbxMesh* mesh = node ? dynamic_cast<KFbxMesh*>(node->GetNodeAttribute()) : nullptr;
            if (!mesh) {
                return std::string("no mesh");
            }
            check(*mesh);
            return std::string("read");
        });
        // This shows that the check ran at all. Without it a read that never reached the lambda
        // would pass with none of the test's assertions made.
        EXPECT_EQ("read", result);
    }

    // Compares three components and leaves the fourth unchecked. It is static, so the lambdas,
    // which capture nothing, can call it.
    static void ExpectXyz(double x, double y, double z, const KFbxVector4& v) {
        EXPECT_DOUBLE_EQ(x, v[0]);
        EXPECT_DOUBLE_EQ(y, v[1]);
        EXPECT_DOUBLE_EQ(z, v[2]);
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
};

TEST_F(GeometryFloodTest, ShapesHoldTheirOffsetsAndAnswerTheMeshsPointsAndNormalsMoved) {
    GeneratedGeometryOptions options;
    options.m_points = 5;
    options.m_shapes = 7;
    Read(options, [](KFbxMesh& mesh) {
        ASSERT_EQ(7, mesh.GetShapeCount());
        // Both holders are reused for all seven shapes. The counts of 5 asserted in each round
        // therefore also show that they are refilled and not appended to, which would give 10 at
        // the second shape.
        KArray<KFbxVector4> points;
        KFbxLayerElementNormal normals;
        for (int s = 0; s < 7; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(testsupport::GeneratedShapeName(s), mesh.GetShapeName(s));
            KFbxShape* shape = mesh.GetShape(s);
            // What the file holds: one offset of a point and one of its normal; counted, the shape
            // answers as a copy of its target would.
            EXPECT_EQ(1, shape->GetControlPointOffsetCount());
            EXPECT_EQ(1, shape->GetNormalOffsetCount());
            EXPECT_EQ(5, shape->GetControlPointsCount());
            EXPECT_EQ(1, shape->GetLayerCount());
            ASSERT_TRUE(shape->GetShapeControlPoints(points));
            ASSERT_EQ(5, points.GetCount());
            ASSERT_TRUE(shape->GetShapeNormals(normals));
            EXPECT_EQ(KFbxLayerElement::kByControlPoint, normals.GetMappingMode());
            ASSERT_EQ(5, normals.GetDirectArray().GetCount());
            for (int p = 0; p < 5; ++p) {
                SCOPED_TRACE(p);
                // Seven shapes over five points wrap round. Shape 6 moves point 6 % 5 = 1, so
                // point 1 is expected at (1, 1, 0) with normal (1, 0, 1), and point 2 stays at (2,
                // 0, 0) with normal (0, 0, 1).
                const bool moved = p == s % 5;
                ExpectXyz(p, moved ? 1.0 : 0.0, 0.0, points[p]);
                ExpectXyz(moved ? 1.0 : 0.0, 0.0, 1.0, normals.GetDirectArray()[p]);
                // The mesh's own points must stay where they were: a shape answers with moved
                // copies.
                ExpectXyz(p, 0.0, 0.0, mesh.GetControlPoints()[p]);
            }
        }
    });
}

TEST_F(GeometryFloodTest, APointSharedByManyCornersMovesTheNormalOfEachCornerOnce) {
    GeneratedGeometryOptions options;
    options.m_form = GeneratedGeometryOptions::kFan;
    options.m_items = 6;
    Read(options, [](KFbxMesh& mesh) {
        ASSERT_EQ(1, mesh.GetShapeCount());
        KFbxShape* shape = mesh.GetShape(0);
        KArray<KFbxVector4> points;
        ASSERT_TRUE(shape->GetShapeControlPoints(points));
        // An open fan of six triangles needs one hub and seven rim points, 8 in all, while its
        // corners number 6 * 3 = 18, the count of normals expected below.
        ASSERT_EQ(8, points.GetCount());
        ExpectXyz(0.0, 0.0, 1.0, points[0]);
        ExpectXyz(1.0, 0.0, 0.0, points[1]);
        KFbxLayerElementNormal normals;
        ASSERT_TRUE(shape->GetShapeNormals(normals));
        EXPECT_EQ(KFbxLayerElement::kByPolygonVertex, normals.GetMappingMode());
        ASSERT_EQ(18, normals.GetDirectArray().GetCount());
        for (int c = 0; c < 18; ++c) {
            SCOPED_TRACE(c);
            // Corner 0 of every triangle is point 0.
            ExpectXyz(0.0, c % 3 == 0 ? 1.0 : 0.0, 1.0, normals.GetDirectArray()[c]);
        }
    });
}

TEST_F(GeometryFloodTest, AnElementNamedBySeveralLayersIsOneElementTheyShare) {
    GeneratedGeometryOptions options;
    options.m_form = GeneratedGeometryOptions::kNamedByLayers;
    options.m_points = 4;
    options.m_items = 5;
    Read(options, [](KFbxMesh& mesh) {
        ASSERT_EQ(5, mesh.GetLayerCount());
        const KFbxLayer* first = mesh.GetLayer(0);
        ASSERT_NE(nullptr, first->GetUVs());
        ASSERT_NE(nullptr, first->GetNormals());
        ASSERT_EQ(4, first->GetUVs()->GetDirectArray().GetCount());
        // The u of UV number i is i + 0.5, so number 3 holds 3.5.
        EXPECT_DOUBLE_EQ(3.5, first->GetUVs()->GetDirectArray()[3][0]);
        EXPECT_EQ(3, first->GetUVs()->GetIndexArray().GetCount());
        EXPECT_EQ(KFbxLayerElement::kIndexToDirect, first->GetUVs()->GetReferenceMode());
        EXPECT_EQ(3, first->GetNormals()->GetDirectArray().GetCount());
        // Read, they are one element.
        for (int l = 1; l < 5; ++l) {
            SCOPED_TRACE(l);
            const KFbxLayer* layer = mesh.GetLayer(l);
            EXPECT_EQ(first->GetUVs(), layer->GetUVs());
            EXPECT_EQ(first->GetNormals(), layer->GetNormals());
        }
        // The count is of layers that have UVs, not of distinct elements, so one shared element
        // counts five times.
        EXPECT_EQ(5, mesh.GetLayerCountOfType(KFbxLayer::kUVs));
    });
}

TEST_F(GeometryFloodTest, AWriteThroughOneLayerOfASharedElementLeavesTheOthersAsRead) {
    GeneratedGeometryOptions options;
    options.m_form = GeneratedGeometryOptions::kNamedByLayers;
    options.m_points = 4;
    options.m_items = 3;
    Read(options, [](KFbxMesh& mesh) {
        ASSERT_EQ(3, mesh.GetLayerCount());
        // The layer is not const here, so this getter gives access for writing. The layer must
        // then have an element of its own before the writes below land.
        KFbxLayerElementUV* uvs = mesh.GetLayer(1)->GetUVs();
        ASSERT_NE(nullptr, uvs);
        uvs->GetDirectArray()[0] = KFbxVector2(-7.0, -8.0);
        uvs->SetMappingMode(KFbxLayerElement::kAllSame);
        KFbxLayerElementNormal* normals = mesh.GetLayer(2)->GetNormals();
        ASSERT_NE(nullptr, normals);
        normals->GetDirectArray()[1] = KFbxVector4(9.0, 9.0, 9.0, 1.0);
        for (int l = 0; l < 3; ++l) {
            SCOPED_TRACE(l);
            // A const layer is used for looking, so that the checks do not themselves separate
            // what is still shared.
            const KFbxLayer* layer = mesh.GetLayer(l);
            ASSERT_EQ(4, layer->GetUVs()->GetDirectArray().GetCount());
            EXPECT_DOUBLE_EQ(l == 1 ? -7.0 : 0.5, layer->GetUVs()->GetDirectArray()[0][0]);
            EXPECT_DOUBLE_EQ(3.5, layer->GetUVs()->GetDirectArray()[3][0]);
            EXPECT_EQ(l == 1 ? KFbxLayerElement::kAllSame : KFbxLayerElement::kByPolygonVertex,
                      layer->GetUVs()->GetMappingMode());
            ASSERT_EQ(3, layer->GetNormals()->GetDirectArray().GetCount());
            // Sharing is kept apart by kind: layer 1 had its UVs written, yet its normals still
            // read 0 like those of layer 0.
            EXPECT_DOUBLE_EQ(l == 2 ? 9.0 : 0.0, layer->GetNormals()->GetDirectArray()[1][0]);
        }
        // The layers that were not written still read one element.
        EXPECT_EQ(std::as_const(*mesh.GetLayer(0)).GetUVs(), std::as_const(*mesh.GetLayer(2)).GetUVs());
        // GetLayer on a non-const mesh gives a non-const layer; std::as_const picks the reading
        // getter. Layer 2 is left out because its normals were written, as layer 1 is left out for
        // the UVs.
        EXPECT_EQ(std::as_const(*mesh.GetLayer(0)).GetNormals(), std::as_const(*mesh.GetLayer(1)).GetNormals());
    });
}

TEST_F(GeometryFloodTest, OfManyElementsEachNamedInTurnTheLastNamedStands) {
    GeneratedGeometryOptions options;
    options.m_form = GeneratedGeometryOptions::kManyElements;
    options.m_items = 40;
    Read(options, [](KFbxMesh& mesh) {
        ASSERT_EQ(1, mesh.GetLayerCount());
        const KFbxLayerElementUV* uvs = mesh.GetLayer(0)->GetUVs();
        ASSERT_NE(nullptr, uvs);
        ASSERT_EQ(1, uvs->GetDirectArray().GetCount());
        // The elements carry their own number as u, so 40 of them run from 0 to 39 and the last
        // one named gives 39.
        EXPECT_DOUBLE_EQ(39.0, uvs->GetDirectArray()[0][0]);
        EXPECT_EQ(KFbxLayerElement::kAllSame, uvs->GetMappingMode());
    });
}

}  // namespace
