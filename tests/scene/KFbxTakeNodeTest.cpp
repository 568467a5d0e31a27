// Tests of KFbxTakeNode: the named curve getters, look-ups by name and data type, copies, and
// the end of reference-only structure.
#include "scene/KFbxTakeNode.h"

#include <gtest/gtest.h>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"

namespace {

// A take node with "Transform/T/X" (curve) and "Transform/T/Y" (no curve), a light's
// "Intensity" deep below "Light", and "Color/X".
class KFbxTakeNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        KFCurveNode* root = m_take.GetRootCurveNode();
        ASSERT_NE(nullptr, root);
        KFCurveNode* translation = root->FindOrCreate("Transform", false)->FindOrCreate("T", false);
        m_x = translation->FindOrCreate("X", true)->GetCurve();
        translation->FindOrCreate("Y", false);
        m_intensity = root->FindOrCreate("Light", false)->FindOrCreate("Intensity", true)->GetCurve();
        m_red = root->FindOrCreate("Color", false)->FindOrCreate("X", true)->GetCurve();
    }

    KFbxTakeNode m_take{"Walk"};
    KFCurve* m_x = nullptr;
    KFCurve* m_intensity = nullptr;
    KFCurve* m_red = nullptr;
};

TEST_F(KFbxTakeNodeTest, GettersFindTheirCurves) {
    EXPECT_STREQ("Walk", m_take.GetName());
    EXPECT_STREQ("Defaults", m_take.GetRootCurveNode()->GetName());
    EXPECT_EQ(m_x, m_take.GetTranslationX());
    EXPECT_EQ(m_intensity, m_take.GetIntensity()) << "a third level alone searches every depth";
    EXPECT_EQ(m_red, m_take.GetColorR());
    EXPECT_EQ(-1, m_take.GetError().GetErrorCode());
}

TEST_F(KFbxTakeNodeTest, MissingChannelsOrCurvesGiveCurveNotFound) {
    using Getter = KFCurve* (KFbxTakeNode::*)();
    const Getter missing[] = {&KFbxTakeNode::GetTranslationY, &KFbxTakeNode::GetTranslationZ,
                              &KFbxTakeNode::GetEulerRotationX, &KFbxTakeNode::GetFieldOfView,
                              &KFbxTakeNode::GetMaterialDiffuseB, &KFbxTakeNode::GetCameraIndex,
                              &KFbxTakeNode::GetIKReachTranslation};
    for (Getter getter : missing) {
        m_take.GetError().Clear();
        EXPECT_EQ(nullptr, (m_take.*getter)());
        EXPECT_EQ(KFbxTakeNode::kCurveNotFound, m_take.GetError().GetErrorCode());
        EXPECT_STREQ("Curve not found", m_take.GetError().GetMessage());
    }
}

TEST_F(KFbxTakeNodeTest, LevelsIgnoreLetterCase) {
    KFbxTakeNode take("Default");
    KFCurve* curve = take.GetRootCurveNode()->FindOrCreate("TRANSFORM", false)
                         ->FindOrCreate("t", false)->FindOrCreate("z", true)->GetCurve();
    EXPECT_EQ(curve, take.GetTranslationZ());
}

TEST_F(KFbxTakeNodeTest, LastLevelByDataType) {
    KDataType* reach = KDataType::FindByName("IK Reach Translation");
    ASSERT_NE(nullptr, reach);
    KFCurveNode* channel = KFCurveNode::Create("Reach", reach, 1, 0);
    channel->SetCurve(KFCurve::Create(), false);
    m_take.GetRootCurveNode()->Get(1)->Add(channel);
    EXPECT_EQ(channel->GetCurve(), m_take.GetIKReachTranslation());
    EXPECT_EQ(nullptr, m_take.GetIKReachRotation());
    EXPECT_EQ(m_intensity, m_take.FindCurveByDataType("Light", "Intensity", nullptr));
}

TEST_F(KFbxTakeNodeTest, CopiesHaveSeparateCurves) {
    m_x->AppendKeyFast(KTime(10), 1.0f);
    KFbxTakeNode copy(m_take);
    EXPECT_STREQ("Walk", copy.GetName());
    KFCurve* copied = copy.GetTranslationX();
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(m_x, copied);
    ASSERT_EQ(1, copied->GetKeyCount());
    copied->AppendKeyFast(KTime(20), 2.0f);
    EXPECT_EQ(1, m_x->GetKeyCount());
    copy.SetName("Run");
    EXPECT_STREQ("Run", copy.GetName());
}

// The structure nodes of a reference-only root belong to the take node; the channels they point
// at belong to someone else and outlive it.
TEST(KFbxTakeNodeEnd, ReferenceOnlyStructureGoesAndReferencedChannelsStay) {
    KFCurveNode* owned = KFCurveNode::Create("Owned", nullptr, 0, 0);
    {
        KFbxTakeNode take("Reference");
        KFCurveNode* root = take.GetRootCurveNode();
        root->SetFlags(root->GetFlags() | KFCurveNode::kFlagReferenceOnly);
        KFCurveNode* group = KFCurveNode::Create("Group", nullptr, 0, 0);
        group->SetFlags(group->GetFlags() | KFCurveNode::kFlagReferenceOnly);
        root->Add(group);
        group->Add(owned);
    }
    // The referenced channel is whole (the sanitizers would see a use after free or a leak).
    EXPECT_STREQ("Owned", owned->GetName());
    delete owned;
}

}  // namespace
