// Tests of KFbxGeometry: shape properties and channels on a node, shape channel look-ups,
// old shape channels moved onto the shapes', and scene-list registration that follows the node.
#include "scene/KFbxGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

class GeometryTest : public scenetest::NodeFixture {
protected:
    // A shape of the manager added to `geometry` under `name`.
    void AddShape(KFbxGeometry* geometry, const std::string& name) {
        KFbxShape* shape = m_manager->CreateShape();
        ASSERT_NE(shape, nullptr);
        ASSERT_GE(geometry->AddShape(shape, name.c_str()), 0) << name;
    }
    // A mesh using the material "Skin" with a shape "Grin" using the texture "Freckles".
    void MakeMeshWithShape(KFbxMesh*& mesh, KFbxShape*& shape) {
        KFbxMaterial* skin = m_manager->CreateMaterial("Skin");
        KFbxTexture* freckles = m_manager->CreateTexture("Freckles");
        mesh = m_manager->CreateMesh();
        shape = m_manager->CreateShape();
        ASSERT_TRUE(skin && freckles && mesh && shape);
        ASSERT_EQ(mesh->AddMaterial(skin), 0);
        ASSERT_EQ(shape->AddTexture(freckles), 0);
        ASSERT_EQ(mesh->AddShape(shape, "Grin"), 0);
    }
    static void Attach(KFbxNode* node, KFbxNodeAttribute* attribute) {
        node->SetNodeAttribute(attribute);
        ASSERT_EQ(node->GetNodeAttribute(), attribute);
    }
    static KFCurveNode* Root(KFbxNode* node, int take = 0) { return node->GetTakeNode(take)->GetRootCurveNode(); }
};

TEST_F(GeometryTest, ShapesGetTheirPropertyAndChannelsOnceOnANode) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 22; ++i) {
        AddShape(mesh, "Shape" + std::to_string(i));
    }
    // Detached: names only.
    EXPECT_EQ(mesh->GetShapeChannel(nullptr, 0), nullptr);
    EXPECT_EQ(mesh->GetDefaultShape(0), 0.0);

    KFbxNode* node = Node("Face");
    Attach(node, mesh);
    KProperty* property = node->GetPropertyHandler()->FindPropertyByName("Shape0");
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->GetDataType()->GetName(), "Shape");
    EXPECT_TRUE(property->GetFlag(KProperty::kFlagMarked));
    KFCurve* curve = mesh->GetShapeChannel(node->GetDefaultTakeNode(), 21);
    ASSERT_NE(curve, nullptr);
    // The colours repeat every 20 shapes: shape 21 takes the second.
    EXPECT_EQ(curve->GetColor()[0], 0.0f);
    EXPECT_EQ(curve->GetColor()[1], 1.0f);
    curve->SetValue(0.25f);
    EXPECT_EQ(mesh->GetDefaultShape(21), 0.25);

    // A shape added on the node, and a take added later, get channels too.
    AddShape(mesh, "Late");
    EXPECT_NE(node->GetPropertyHandler()->FindPropertyByName("Late"), nullptr);
    ASSERT_NE(node->AddTakeNode("Walk"), nullptr);
    EXPECT_NE(mesh->GetShapeChannel(node->GetTakeNode(1), 22), nullptr);

    // Detaching takes the channels from every take; the properties stay.
    Attach(node, nullptr);
    EXPECT_EQ(Root(node)->FindIndex("Shape0"), -1);
    EXPECT_EQ(Root(node, 1)->FindIndex("Late"), -1);
    EXPECT_NE(node->GetPropertyHandler()->FindPropertyByName("Late"), nullptr);
    EXPECT_TRUE(m_manager->DestroyNodeAttribute(mesh));
}

TEST_F(GeometryTest, AMissingShapeChannelEndsAsNoShapeCurve) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    AddShape(mesh, "Blink");
    KFbxNode* node = Node("Eye");
    Attach(node, mesh);
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    Root(node)->Delete(Root(node)->FindIndex("Blink"));
    struct Case {
        KFbxTakeNode* m_take;
        int m_index;
    };
    for (const Case& c : {Case{take, -1}, Case{nullptr, 0}, Case{take, 1}, Case{take, 0}}) {
        mesh->GetError().SetErrorCode(KFbxGeometry::kOutOfRange);
        EXPECT_EQ(mesh->GetShapeChannel(c.m_take, c.m_index), nullptr) << c.m_index;
        EXPECT_EQ(mesh->GetError().GetErrorCode(), KFbxGeometry::kNoShapeCurve) << c.m_index;
        EXPECT_STREQ(mesh->GetError().GetMessage(), "No shape curve found.");
    }
    EXPECT_EQ(mesh->GetDefaultShape(0), 0.0);
}

TEST_F(GeometryTest, OldShapeChannelsMoveOntoTheShapes) {
    struct Case {
        bool m_mesh;
        const char* m_oldName;  // the channel an older file left
        bool m_keepShapeChannel;
        bool m_moved;
    };
    const Case cases[] = {
        {false, "Smile (Shape)", true, true},
        {false, "Shape 01 (Shape)", true, true},
        {false, "Smile (Shape)", false, false},
        {true, "Smile (Shape)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_oldName) + (c.m_mesh ? " mesh" : " patch"));
        KFbxGeometry* geometry = c.m_mesh ? static_cast<KFbxGeometry*>(m_manager->CreateMesh())
                                          : static_cast<KFbxGeometry*>(m_manager->CreatePatch());
        ASSERT_NE(geometry, nullptr);
        AddShape(geometry, "Smile  ");
        KFbxNode* node = Node("Head");
        Attach(node, geometry);
        KFCurveNode* root = Root(node);
        if (!c.m_keepShapeChannel) {
            root->Delete(root->FindIndex("Smile"));
        }
        KFCurveNode* old = root->FindOrCreate(c.m_oldName, true);
        ASSERT_NE(old, nullptr);
        old->GetCurve()->SetValue(0.75f);

        geometry->CleanShapeChannels(node->GetDefaultTakeNode());
        EXPECT_EQ(root->FindIndex(c.m_oldName) < 0, c.m_moved);
        if (c.m_moved) {
            EXPECT_EQ(geometry->GetDefaultShape(0), 0.75);
        }
        Attach(node, nullptr);
        EXPECT_TRUE(m_manager->DestroyNode(node, false));
        EXPECT_TRUE(m_manager->DestroyNodeAttribute(geometry));
    }
}

TEST_F(GeometryTest, RegistrationFollowsTheNodeAndNeverOutlivesTheLists) {
    auto lists = std::make_unique<KFbxSceneLists>(m_manager.get());
    KFbxMesh* mesh = nullptr;
    KFbxShape* shape = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeMeshWithShape(mesh, shape));

    KFbxNode* node = Node("Face");
    Attach(node, mesh);
    EXPECT_EQ(mesh->GetSceneLists(), nullptr);
    // Joining the lists brings the geometry's and its shape's uses along.
    ASSERT_TRUE(lists->GetRootNode()->AddChild(node));
    EXPECT_EQ(mesh->GetSceneLists(), lists.get());
    EXPECT_EQ(shape->GetSceneLists(), lists.get());
    EXPECT_EQ(lists->GetMaterialCount(), 1);
    EXPECT_EQ(lists->GetTextureCount(), 1);
    // A material added while in the lists is counted once and released once.
    KFbxMaterial* paint = m_manager->CreateMaterial("Paint");
    ASSERT_EQ(mesh->AddMaterial(paint), 1);
    EXPECT_EQ(lists->GetMaterialCount(), 2);

    ASSERT_TRUE(lists->GetRootNode()->RemoveChild(node));
    EXPECT_EQ(mesh->GetSceneLists(), nullptr);
    EXPECT_EQ(lists->GetMaterialCount(), 0);
    EXPECT_EQ(lists->GetTextureCount(), 0);

    // Attached while in the lists, detached again: every use comes back out.
    Attach(node, nullptr);
    ASSERT_TRUE(lists->GetRootNode()->AddChild(node));
    Attach(node, mesh);
    EXPECT_EQ(lists->GetMaterialCount(), 2);
    EXPECT_EQ(lists->GetTextureCount(), 1);
    Attach(node, nullptr);
    EXPECT_EQ(lists->GetMaterialCount(), 0);
    EXPECT_EQ(lists->GetTextureCount(), 0);

    // Lists that go first are forgotten by the geometry and its shapes: destroying the mesh
    // afterwards touches nothing freed.
    Attach(node, mesh);
    lists.reset();
    EXPECT_EQ(mesh->GetSceneLists(), nullptr);
    EXPECT_EQ(shape->GetSceneLists(), nullptr);
    EXPECT_TRUE(m_manager->DestroyNodeAttribute(mesh));
}

TEST_F(GeometryTest, AGeometryNodeTakingOverListsBringsItsShapesUses) {
    KFbxSceneLists lists(m_manager.get());
    KFbxMesh* mesh = nullptr;
    KFbxShape* shape = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeMeshWithShape(mesh, shape));
    KFbxNode* node = Node("NewRoot");
    Attach(node, mesh);
    // Replacing empties the lists first; the shape's use must be counted after that.
    ASSERT_TRUE(node->SetSceneLists(&lists, true));
    EXPECT_EQ(lists.GetMaterialCount(), 1);
    EXPECT_EQ(lists.GetTextureCount(), 1);
    EXPECT_EQ(shape->GetSceneLists(), &lists);
    ASSERT_TRUE(node->SetSceneLists(nullptr, false));
    EXPECT_EQ(lists.GetMaterialCount(), 0);
    EXPECT_EQ(lists.GetTextureCount(), 0);
}

}  // namespace

namespace {

TEST_F(GeometryTest, AClusterIsHeldByOneGeometryAndGoesWithIt) {
    KFbxMesh* first = m_manager->CreateMesh();
    KFbxMesh* second = m_manager->CreateMesh();
    KFbxCluster* cluster = m_manager->CreateCluster();
    // Not the manager's: the geometry that holds it deletes it.
    KFbxCluster* unlisted = m_manager->NewCluster();
    ASSERT_TRUE(first && second && cluster && unlisted);
    EXPECT_EQ(first->AddCluster(nullptr), -1);
    EXPECT_EQ(first->GetError().GetErrorCode(), KFbxGeometry::kNullParameter);
    EXPECT_EQ(first->AddCluster(cluster), 0);
    EXPECT_EQ(first->AddCluster(unlisted), 1);
    EXPECT_EQ(first->AddCluster(cluster), 0);
    EXPECT_EQ(first->GetClusterCount(), 2);
    EXPECT_EQ(first->GetCluster(2), nullptr);
    EXPECT_EQ(first->GetError().GetErrorCode(), KFbxGeometry::kOutOfRange);

    // Moving over takes it from the first geometry.
    EXPECT_EQ(second->AddCluster(cluster), 0);
    EXPECT_EQ(cluster->GetGeometry(), second);
    ASSERT_EQ(first->GetClusterCount(), 1);
    EXPECT_EQ(first->GetCluster(0), unlisted);
    ASSERT_TRUE(m_manager->DestroyNodeAttribute(first));
    ASSERT_TRUE(m_manager->DestroyNodeAttribute(second));
    EXPECT_EQ(m_manager->GetClusterCount(), 0);
}

// A mesh of four points on a line and two triangles, its layer-0 normals by control point all
// (0, 0, 1), with a shape composed from it as a reader makes one: point 1 moved by (0, 1, 0),
// the normal of point 2 by (1, 0, 0).
struct ComposedShape {
    KFbxMesh* m_mesh = nullptr;
    KFbxShape* m_shape = nullptr;
};

ComposedShape MakeComposedShape(KFbxManager& manager) {
    ComposedShape made{manager.CreateMesh(), manager.CreateShape()};
    KFbxMesh* mesh = made.m_mesh;
    EXPECT_TRUE(mesh && made.m_shape && mesh->InitControlPoints(4) && mesh->InitNormals());
    const int triangles[] = {0, 1, -3, 0, 2, -4};
    EXPECT_TRUE(mesh->AddPolygonsFromVertexIndices(triangles, 6));
    for (int p = 0; p < 4; ++p) {
        mesh->GetControlPoints()[p] = KFbxVector4(static_cast<double>(p), 0.0, 0.0, 1.0);
        mesh->GetNormals()[p] = KFbxVector4(0.0, 0.0, 1.0, 0.0);
    }
    made.m_shape->SetBase(mesh, true, true);
    EXPECT_TRUE(made.m_shape->AddControlPointOffset(1, KFbxVector4(0.0, 1.0, 0.0, 0.0)));
    EXPECT_TRUE(made.m_shape->AddNormalOffset(2, KFbxVector4(1.0, 0.0, 0.0, 0.0)));
    EXPECT_EQ(mesh->AddShape(made.m_shape, "Smile"), 0);
    return made;
}

// What the shape's own accessors answer, one line each: points, then layers and normals.
std::string Answers(KFbxShape& shape) {
    std::string out = "points " + std::to_string(shape.GetControlPointsCount()) + ":";
    for (int p = 0; p < shape.GetControlPointsCount(); ++p) {
        const KFbxVector4& point = shape.GetControlPoints()[p];
        out += " " + std::to_string(point[0]) + "," + std::to_string(point[1]);
    }
    out += "\nlayers " + std::to_string(shape.GetLayerCount()) + ":";
    const KFbxLayer* layer = shape.GetLayer(0);
    const KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    for (int i = 0; normals && i < normals->GetDirectArray().GetCount(); ++i) {
        const KFbxVector4& normal = normals->GetDirectArray()[i];
        out += " " + std::to_string(normal[0]) + "," + std::to_string(normal[2]);
    }
    if (normals) {
        out += " mapping " + std::to_string(normals->GetMappingMode());
    }
    return out + "\n";
}

// A read shape answers its target through the geometry's own accessors, as a copy made when it
// was read would, whatever happens to its base before it is first asked.
TEST_F(GeometryTest, AReadShapeAnswersItsTargetThroughItsOwnAccessors) {
    const std::string target =
        "points 4: 0.000000,0.000000 1.000000,1.000000 2.000000,0.000000 3.000000,0.000000\n"
        "layers 1: 0.000000,1.000000 0.000000,1.000000 1.000000,1.000000 0.000000,1.000000 mapping 1\n";
    using Change = std::function<void(KFbxMesh&)>;
    const struct {
        const char* m_what;
        Change m_change;
    } cases[] = {
        {"nothing", [](KFbxMesh&) {}},
        {"a point written", [](KFbxMesh& mesh) { mesh.GetControlPoints()[1] = KFbxVector4(9.0, 9.0, 9.0, 0.0); }},
        {"the points made anew", [](KFbxMesh& mesh) { mesh.InitControlPoints(2); }},
        {"the point array grown", [](KFbxMesh& mesh) { mesh.GetControlPointArray().SetCount(6); }},
        {"a normal written through the layer",
         [](KFbxMesh& mesh) { mesh.GetLayer(0)->GetNormals()->GetDirectArray()[2] = KFbxVector4(5.0, 5.0, 5.0, 0.0); }},
        {"a normal written through the geometry", [](KFbxMesh& mesh) { mesh.GetNormals()[0] = KFbxVector4(5.0, 5.0, 5.0, 0.0); }},
        {"the normals made anew", [](KFbxMesh& mesh) { mesh.InitNormals(6); }},
        {"the layers gone", [](KFbxMesh& mesh) { mesh.DestroyAllLayers(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        const ComposedShape made = MakeComposedShape(*m_manager);
        KFbxShape& shape = *made.m_shape;
        // Counted, it is what it will be.
        EXPECT_EQ(shape.GetControlPointsCount(), 4);
        EXPECT_EQ(shape.GetLayerCount(), 1);
        EXPECT_EQ(shape.GetLayerCountOfType(KFbxLayer::kNormals), 1);
        EXPECT_EQ(shape.GetLayerCountOfType(KFbxLayer::kUVs), 0);
        EXPECT_EQ(shape.GetLayerIndexOfType(0, KFbxLayer::kNormals), 0);
        EXPECT_EQ(shape.GetLayerIndexOfType(1, KFbxLayer::kNormals), -1);
        EXPECT_EQ(shape.GetTextureCount(0), 0);
        c.m_change(*made.m_mesh);
        EXPECT_EQ(Answers(shape), target);
        // Its own from then on: a change of the base or of the shape stays where it was made.
        made.m_mesh->GetControlPoints()[0] = KFbxVector4(7.0, 7.0, 7.0, 0.0);
        shape.GetControlPoints()[3] = KFbxVector4(8.0, 8.0, 8.0, 0.0);
        EXPECT_EQ(shape.GetControlPoints()[0][0], 0.0);
        EXPECT_EQ(made.m_mesh->GetControlPointsCount() > 3 ? made.m_mesh->GetControlPoints()[3][0] : 3.0, 3.0);
        KArray<KFbxVector4> points;
        ASSERT_TRUE(shape.GetShapeControlPoints(points));
        ASSERT_EQ(points.GetCount(), 4);
        EXPECT_EQ(points[3][0], 8.0);
        m_manager->DestroyNodeAttribute(made.m_mesh);
    }
}

// The composed answers and the accessors agree, asked in either order; a shape made anew takes
// no part of what it was.
TEST_F(GeometryTest, AReadShapeComposesTheSameIntoTheCallersArraysAndItsOwn) {
    const ComposedShape made = MakeComposedShape(*m_manager);
    KFbxShape& shape = *made.m_shape;
    KArray<KFbxVector4> before;
    KFbxLayerElementNormal normalsBefore;
    ASSERT_TRUE(shape.GetShapeControlPoints(before));
    ASSERT_TRUE(shape.HasShapeNormals());
    ASSERT_TRUE(shape.GetShapeNormals(normalsBefore));
    const std::string answers = Answers(shape);
    KArray<KFbxVector4> after;
    KFbxLayerElementNormal normalsAfter;
    ASSERT_TRUE(shape.GetShapeControlPoints(after));
    ASSERT_TRUE(shape.GetShapeNormals(normalsAfter));
    ASSERT_EQ(before.GetCount(), after.GetCount());
    for (int p = 0; p < before.GetCount(); ++p) {
        EXPECT_EQ(before[p], after[p]) << p;
    }
    ASSERT_EQ(normalsBefore.GetDirectArray().GetCount(), normalsAfter.GetDirectArray().GetCount());
    EXPECT_EQ(normalsBefore.GetDirectArray()[2], normalsAfter.GetDirectArray()[2]);
    EXPECT_EQ(normalsBefore.GetMappingMode(), normalsAfter.GetMappingMode());
    EXPECT_EQ(answers, Answers(shape));

    // Made again from a base of points only, without normals: no layers, whatever it held.
    KFbxNurb* nurb = m_manager->CreateNurb();
    ASSERT_NE(nurb, nullptr);
    nurb->GetControlPointArray().SetCount(3);
    shape.SetBase(nurb, true, false);
    EXPECT_EQ(shape.GetControlPointsCount(), 3);
    EXPECT_EQ(shape.GetLayerCount(), 0);
    EXPECT_EQ(shape.GetLayer(0), nullptr);
    EXPECT_FALSE(shape.HasShapeNormals());
    // And without points: none.
    shape.SetBase(nurb, false, false);
    EXPECT_EQ(shape.GetControlPointsCount(), 0);
    EXPECT_EQ(shape.GetControlPoints(), nullptr);
    m_manager->DestroyNodeAttribute(nurb);
}

// A shape composed from a geometry that does not hold it stops reading it when the geometry goes.
TEST_F(GeometryTest, AShapeComposedFromAGeometryThatGoesReadsNothingOfIt) {
    KFbxMesh* mesh = m_manager->CreateMesh();
    KFbxShape* shape = m_manager->CreateShape();
    ASSERT_TRUE(mesh && shape && mesh->InitControlPoints(3));
    shape->SetBase(mesh, true, true);
    EXPECT_EQ(shape->GetControlPointsCount(), 3);
    m_manager->DestroyNodeAttribute(mesh);
    EXPECT_EQ(shape->GetBase(), nullptr);
    EXPECT_EQ(shape->GetControlPointsCount(), 0);
    EXPECT_EQ(shape->GetLayerCount(), 0);
    KArray<KFbxVector4> points;
    EXPECT_TRUE(shape->GetShapeControlPoints(points));
    EXPECT_EQ(points.GetCount(), 0);
}

// Two shapes composed from one mesh whose normals changed between their reads: each answers the
// normals of its own read.
TEST_F(GeometryTest, ShapesReadBeforeAndAfterTheBasesNormalsChangedKeepTheirOwn) {
    const ComposedShape first = MakeComposedShape(*m_manager);
    KFbxMesh* mesh = first.m_mesh;
    mesh->GetLayer(0)->GetNormals()->GetDirectArray()[0] = KFbxVector4(0.0, 0.0, -1.0, 0.0);
    KFbxShape* second = m_manager->CreateShape();
    ASSERT_NE(second, nullptr);
    second->SetBase(mesh, true, true);
    ASSERT_EQ(mesh->AddShape(second, "Frown"), 1);
    // Once more after the second: it too keeps what it was read with.
    mesh->GetLayer(0)->GetNormals()->GetDirectArray()[0] = KFbxVector4(0.0, 0.0, 5.0, 0.0);
    for (const auto& [shape, z] : {std::pair<KFbxShape*, double>{first.m_shape, 1.0}, {second, -1.0}}) {
        const KFbxLayer* layer = shape->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetNormals(), nullptr);
        EXPECT_EQ(layer->GetNormals()->GetDirectArray()[0][2], z);
        EXPECT_EQ(shape->GetControlPointsCount(), 4);
    }
}

}  // namespace
