// Tests of KFbxDeformer: kinds from the type string, names, defaults, and the cluster set's
// node lists.
#include "scene/KFbxDeformer.h"

#include <gtest/gtest.h>

#include "foundation/KClassId.h"
#include "scene/KFbxMaterial.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using DeformerTest = scenetest::NodeFixture;

TEST_F(DeformerTest, TheTypeStringGivesKindSetAndPrefix) {
    // What goes in is m_typeName; the other fields are the answers expected. The kind follows from
    // the string regardless of case, and a string that is not "Cluster", even an empty one, gives
    // a skin.
    struct Case {
        const char* m_typeName;
        int m_kind;
        const char* m_typeNameAnswered;
        const char* m_fullName;
        // A cluster's two properties are the source lists checked by name in
        // AClusterSetsListsTakeNodesOnly; a skin has none.
        int m_properties;
    };
    const Case cases[] = {
        {"cLuStEr", KFbxDeformer::kCluster, "Cluster", "SubDeformer::Arm", 2},
        {"Cluster", KFbxDeformer::kCluster, "Cluster", "SubDeformer::Arm", 2},
        {"Skin", KFbxDeformer::kSkin, "Skin", "Deformer::Arm", 0},
        {"BlendShape", KFbxDeformer::kSkin, "Skin", "Deformer::Arm", 0},
        {"", KFbxDeformer::kSkin, "Skin", "Deformer::Arm", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typeName);
        // The name arrives with the skin's prefix in each case. For a cluster it comes out as
        // "SubDeformer::Arm", so the prefix is replaced and not put in front of the old one.
        KFbxDeformer* deformer = m_manager->CreateDeformer("Deformer::Arm", c.m_typeName);
        ASSERT_NE(deformer, nullptr);
        EXPECT_EQ(deformer->GetDeformerType(), c.m_kind);
        EXPECT_STREQ(deformer->GetTypeName().Buffer(), c.m_typeNameAnswered);
        EXPECT_STREQ(deformer->GetName(), c.m_fullName);
        EXPECT_EQ(deformer->GetType(), KFbxObject::kTypeGeneric);
        ASSERT_EQ(deformer->GetTypeFlags().GetCount(), 1);
        EXPECT_STREQ(deformer->GetTypeFlags().GetStringAt(0), "Deformer");
        EXPECT_EQ(deformer->GetPropertyHandler()->GetPropertyCount(), c.m_properties);
        EXPECT_TRUE(deformer->GetPropertyHandler()->IsA(KClassIds::KFbxDeformerProperties));
        EXPECT_EQ(KFbxDeformer::DeformerOfPlug(deformer->GetPropertyHandler()), deformer);
        EXPECT_NE(deformer->GetDefaultTakeNode(), nullptr);
    }
    // A null type string is refused, unlike the empty one above, which makes a skin.
    EXPECT_EQ(m_manager->CreateDeformer("Arm", nullptr), nullptr);
    EXPECT_EQ(m_manager->NewDeformer(nullptr, "Skin"), nullptr);
    // One deformer for each of the five cases; the two refused calls must leave nothing in the
    // manager.
    EXPECT_EQ(m_manager->GetDeformerCount(), 5);
}

TEST_F(DeformerTest, ANewDeformerHoldsItsDefaults) {
    KFbxDeformer* deformer = m_manager->CreateDeformer("Arm", "Cluster");
    EXPECT_FALSE(deformer->GetMultiLayer());
    EXPECT_EQ(deformer->GetAccuracy(), 50.0);
    EXPECT_EQ(deformer->GetLinkMode(), 0);
    EXPECT_STREQ(deformer->GetUserData().Buffer(), "");
    EXPECT_EQ(deformer->GetControlPointIndicesCount(), 0);
    // With no entries, index 0 is out of range and still answers 0, so the value alone does not
    // prove that an entry exists.
    EXPECT_EQ(deformer->GetControlPointIndexAt(0), 0);
    EXPECT_TRUE(deformer->GetTransformMatrix() == KFbxMatrix());
    EXPECT_TRUE(deformer->GetTransformParentMatrix() == KFbxMatrix());
    EXPECT_FALSE(deformer->IsTransformParentSet());
    // The identity equals the matrix already held, yet the flag goes up: it records that the
    // setter was called, not that the value changed.
    deformer->SetTransformParentMatrix(KFbxMatrix());
    EXPECT_TRUE(deformer->IsTransformParentSet());
}

TEST_F(DeformerTest, AClusterSetsListsTakeNodesOnly) {
    KFbxDeformer* deformer = m_manager->CreateDeformer("Arm", "Cluster");
    // The cast holds only because the deformer was made as a "Cluster"; other kinds do not carry
    // this property set.
    auto* set = static_cast<KFbxClusterProperties*>(deformer->GetProperties());
    EXPECT_STREQ(set->GetProperty(0)->GetName(), "SrcModel");
    EXPECT_STREQ(set->GetProperty(1)->GetName(), "SrcModelReference");
    KFbxNode* node = Node("Bone");
    KFbxMaterial* material = m_manager->CreateMaterial("Skin");
    EXPECT_TRUE(set->m_srcModelReference.Add(node->GetPropertyHandler()));
    EXPECT_FALSE(set->m_srcModelReference.Add(material->GetPropertyHandler()));
    EXPECT_EQ(set->m_srcModelReference.GetAt(0), node->GetPropertyHandler());
    // Destroying the deformer cuts the list's connection to the node.
    ASSERT_TRUE(m_manager->DestroyDeformer(deformer));
    EXPECT_EQ(node->GetPropertyHandler()->GetDstCount(), 0);
    // The pointer is stale by now and serves only to be looked up. The manager answers false and
    // sets kObjectNotFound.
    EXPECT_FALSE(m_manager->DestroyDeformer(deformer));
    EXPECT_EQ(m_manager->GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
}

}  // namespace
