// Tests of KFbxCluster: defaults, matrices split into their groups, weak links to nodes, paired
// indices and weights, and the copy from a deformer.
#include "scene/KFbxCluster.h"

#include <gtest/gtest.h>

#include "scene/KFbxDeformer.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using ClusterTest = scenetest::NodeFixture;

// All four components are compared, w included, because w is what tells a group still at its
// defaults (w 1) from one split out of a matrix (w 0). The tolerance leaves room for rounding when
// rotation and scaling are computed.
void ExpectVector(const KFbxVector4& actual, double x, double y, double z, double w) {
    EXPECT_NEAR(actual[0], x, 1e-9);
    EXPECT_NEAR(actual[1], y, 1e-9);
    EXPECT_NEAR(actual[2], z, 1e-9);
    EXPECT_NEAR(actual[3], w, 1e-9);
}

// The three vectors of one group, read through the cluster's getters.
struct Group {
    KFbxVector4 m_translation;
    KFbxVector4 m_rotation;
    KFbxVector4 m_scaling;
};

// Group is filled by position, so each of these four readers must list translation, rotation,
// scaling in the order of the struct's fields. All three have the same type, and a swap would
// still compile.
Group TransformOf(const KFbxCluster& c) {
    return {c.GetTransformTranslation(), c.GetTransformRotation(), c.GetTransformScaling()};
}
Group LinkOf(const KFbxCluster& c) {
    return {c.GetTransformLinkTranslation(), c.GetTransformLinkRotation(), c.GetTransformLinkScaling()};
}
Group AssociateOf(const KFbxCluster& c) {
    return {c.GetTransformAssociateModelTranslation(), c.GetTransformAssociateModelRotation(),
            c.GetTransformAssociateModelScaling()};
}
Group ParentOf(const KFbxCluster& c) {
    return {c.GetTransformParentTranslation(), c.GetTransformParentRotation(), c.GetTransformParentScaling()};
}

// Ties a matrix setter to the reader of the group it should fill, so one loop can put all four
// groups through the same checks. The setter is a member pointer and needs a cluster to be called
// on; the reader is a free function because it gathers three getters.
struct GroupAccess {
    const char* m_name;
    void (KFbxCluster::*m_set)(const KFbxMatrix&);
    Group (*m_get)(const KFbxCluster&);
};

const GroupAccess kGroups[] = {
    {"Transform", &KFbxCluster::SetTransformMatrix, &TransformOf},
    {"TransformLink", &KFbxCluster::SetTransformLinkMatrix, &LinkOf},
    {"AssociateModel", &KFbxCluster::SetTransformAssociateModelMatrix, &AssociateOf},
    {"TransformParent", &KFbxCluster::SetTransformParentMatrix, &ParentOf},
};

// Rows of a row-vector matrix: a 90 degree turn about Z, scaled by 2, moved by (1, 2, 3).
KFbxMatrix TurnedScaledMoved() {
    KFbxMatrix m;
    // The X axis (1, 0, 0) goes to (0, 2, 0): its length 2 is the scale, and its direction along
    // +Y is the turn of 90 degrees about Z. Row 1 agrees, taking Y to -X at the same length.
    m.SetRow(0, KFbxVector4(0.0, 2.0, 0.0, 0.0));
    m.SetRow(1, KFbxVector4(-2.0, 0.0, 0.0, 0.0));
    m.SetRow(2, KFbxVector4(0.0, 0.0, 2.0, 0.0));
    m.SetRow(3, KFbxVector4(1.0, 2.0, 3.0, 1.0));
    return m;
}

KFbxMatrix Moved(double x, double y, double z) {
    // Only the last row is written, so this relies on a default-constructed matrix being the
    // identity. Rotation then splits to 0 and scaling to 1.
    KFbxMatrix m;
    m.SetRow(3, KFbxVector4(x, y, z, 1.0));
    return m;
}

TEST_F(ClusterTest, ANewClusterHoldsItsDefaults) {
    KFbxCluster* cluster = m_manager->CreateCluster();
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::kAdditive);
    EXPECT_EQ(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_STREQ(cluster->GetLinkName().Buffer(), "");
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "");
    EXPECT_STREQ(cluster->GetUserDataID().Buffer(), "");
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(cluster->GetControlPointIndices(), nullptr);
    EXPECT_FALSE(cluster->IsTransformParentSet());
    for (const GroupAccess& group : kGroups) {
        SCOPED_TRACE(group.m_name);
        const Group values = group.m_get(*cluster);
        // Defaults carry w 1 in all three vectors, unlike the w 0 that a split matrix leaves. A
        // group set to the identity therefore differs from one never set.
        ExpectVector(values.m_translation, 0, 0, 0, 1);
        ExpectVector(values.m_rotation, 0, 0, 0, 1);
        ExpectVector(values.m_scaling, 1, 1, 1, 1);
    }
}

TEST_F(ClusterTest, EachMatrixSplitsIntoItsOwnGroup) {
    for (const GroupAccess& group : kGroups) {
        SCOPED_TRACE(group.m_name);
        // A fresh cluster for each group, so that the check on the other groups below sees
        // untouched defaults and not what an earlier pass wrote.
        KFbxCluster cluster;
        (cluster.*group.m_set)(Moved(5.0, 6.0, 7.0));
        Group values = group.m_get(cluster);
        ExpectVector(values.m_translation, 5, 6, 7, 0);
        ExpectVector(values.m_rotation, 0, 0, 0, 0);
        ExpectVector(values.m_scaling, 1, 1, 1, 0);

        (cluster.*group.m_set)(TurnedScaledMoved());
        // The second matrix differs from the first in all three parts, so a value left over from
        // (5, 6, 7) or from the unit scaling would show here.
        values = group.m_get(cluster);
        ExpectVector(values.m_translation, 1, 2, 3, 0);
        ExpectVector(values.m_rotation, 0, 0, 90, 0);
        ExpectVector(values.m_scaling, 2, 2, 2, 0);
        // The other groups keep their defaults.
        for (const GroupAccess& other : kGroups) {
            // Groups are told apart by their address in kGroups, which works only while both loops
            // take the entries by reference.
            if (&other != &group) {
                ExpectVector(other.m_get(cluster).m_scaling, 1, 1, 1, 1);
            }
        }
        // The parent setter alone raises the flag; the other three must leave it down.
        EXPECT_EQ(cluster.IsTransformParentSet(), group.m_set == &KFbxCluster::SetTransformParentMatrix);
    }
}

TEST_F(ClusterTest, LinksAreWeakAndKeepTheirNames) {
    KFbxCluster* cluster = m_manager->CreateCluster();
    KFbxNode* bone = Node("Bone");
    KFbxNode* model = Node("Model");
    cluster->SetLink(bone);
    // Null does not clear the link: the bone stays. SetAssociateModel differs, as the end of this
    // test shows, where null clears even the remembered name.
    cluster->SetLink(nullptr);
    EXPECT_EQ(cluster->GetLink(), bone);
    EXPECT_STREQ(cluster->GetLinkName().Buffer(), "Model::Bone");
    cluster->SetAssociateModel(model);
    // Renaming after the model was set shows that the name follows the living node and is not
    // frozen when the link is made.
    model->SetName("Renamed");
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "Model::Renamed");

    // The nodes go while the cluster still refers to them. Both links must then read null, yet the
    // last known names survive, including the new name of the renamed model.
    ASSERT_TRUE(m_manager->DestroyNode(bone));
    ASSERT_TRUE(m_manager->DestroyNode(model));
    EXPECT_EQ(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_STREQ(cluster->GetLinkName().Buffer(), "Model::Bone");
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "Model::Renamed");
    cluster->SetAssociateModel(nullptr);
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "");
}

TEST_F(ClusterTest, IndicesAndWeightsKeepOneCount) {
    KFbxCluster cluster;
    ASSERT_TRUE(cluster.SetControlPointIndicesCount(2));
    // Entry 0 is left unwritten on purpose: the checks below expect growing the count to fill it
    // with index 0 and weight 0.0.
    cluster.GetControlPointIndices()[1] = 7;
    cluster.GetControlPointWeights()[1] = 0.25;
    ASSERT_TRUE(cluster.AddControlPointIndex(9, 0.75));
    // A negative count is refused and changes nothing: the count stays at 3, two from the resize
    // and one added.
    EXPECT_FALSE(cluster.SetControlPointIndicesCount(-1));
    ASSERT_EQ(cluster.GetControlPointIndicesCount(), 3);
    EXPECT_EQ(cluster.GetControlPointIndices()[0], 0);
    EXPECT_EQ(cluster.GetControlPointWeights()[0], 0.0);
    EXPECT_EQ(cluster.GetControlPointIndices()[1], 7);
    EXPECT_EQ(cluster.GetControlPointIndices()[2], 9);
    EXPECT_EQ(cluster.GetControlPointWeights()[2], 0.75);
    cluster.Reset();
    EXPECT_EQ(cluster.GetControlPointIndicesCount(), 0);
    // An emptied cluster answers null for its arrays, not a pointer to zero entries, so callers
    // must check the count first.
    EXPECT_EQ(cluster.GetControlPointWeights(), nullptr);
}

TEST_F(ClusterTest, CopiesAClusterDeformerAndResetsForASkin) {
    KFbxDeformer* deformer = m_manager->CreateDeformer("Arm", "Cluster");
    ASSERT_NE(deformer, nullptr);
    deformer->SetLinkMode(KFbxCluster::kTotal1);
    deformer->SetUserData("id", "data");
    ASSERT_TRUE(deformer->AddControlPointIndex(4, 0.5));
    ASSERT_TRUE(deformer->AddControlPointIndex(8, 1.0));
    // Each matrix moves along a different axis or turns, so a copy that mixed up two groups would
    // fail below.
    deformer->SetTransformMatrix(Moved(1.0, 0.0, 0.0));
    deformer->SetTransformLinkMatrix(TurnedScaledMoved());
    deformer->SetTransformAssociateModelMatrix(Moved(0.0, 2.0, 0.0));
    deformer->SetTransformParentMatrix(Moved(0.0, 0.0, 3.0));
    // This must come after SetTransformParentMatrix, which raises the flag. It leaves a parent
    // matrix with the flag down, a state the copy must carry over without raising the flag again.
    deformer->SetTransformParentSet(false);

    KFbxCluster cluster;
    // Linked beforehand so that the copy can be seen to drop an existing link.
    cluster.SetLink(Node("Bone"));
    cluster.CopyFromDeformer(*deformer);
    EXPECT_EQ(cluster.GetLink(), nullptr);  // the caller's to set
    EXPECT_EQ(cluster.GetLinkMode(), KFbxCluster::kTotal1);
    EXPECT_STREQ(cluster.GetUserDataID().Buffer(), "id");
    EXPECT_STREQ(cluster.GetUserData().Buffer(), "data");
    ASSERT_EQ(cluster.GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster.GetControlPointIndices()[1], 8);
    EXPECT_EQ(cluster.GetControlPointWeights()[0], 0.5);
    ExpectVector(cluster.GetTransformTranslation(), 1, 0, 0, 0);
    ExpectVector(cluster.GetTransformLinkRotation(), 0, 0, 90, 0);
    ExpectVector(cluster.GetTransformAssociateModelTranslation(), 0, 2, 0, 0);
    ExpectVector(cluster.GetTransformParentTranslation(), 0, 0, 3, 0);
    EXPECT_FALSE(cluster.IsTransformParentSet());

    // A deformer of the other kind gives nothing to copy, so the cluster falls back to its
    // defaults. The skin's own index 1 is not taken over, and the translation has w 1 again, the
    // mark of a group never set.
    KFbxDeformer* skin = m_manager->CreateDeformer("Body", "Skin");
    ASSERT_TRUE(skin->AddControlPointIndex(1, 1.0));
    cluster.CopyFromDeformer(*skin);
    EXPECT_EQ(cluster.GetLinkMode(), KFbxCluster::kAdditive);
    EXPECT_EQ(cluster.GetControlPointIndicesCount(), 0);
    ExpectVector(cluster.GetTransformTranslation(), 0, 0, 0, 1);
}

}  // namespace
