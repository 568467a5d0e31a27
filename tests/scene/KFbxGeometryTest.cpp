// Tests of KFbxGeometry: shape properties and channels on a node, shape channel look-ups,
// old shape channels moved onto the shapes', and scene-list registration that follows the node.
#include "scene/KFbxGeometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
