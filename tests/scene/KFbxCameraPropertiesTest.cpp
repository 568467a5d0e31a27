// Tests of KFbxCameraProperties: the 65 properties in order, their kinds and value names.
#include "scene/KFbxCameraProperties.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"

namespace {

TEST(CameraPropertiesTest, SixtyFivePropertiesInFileOrder) {
    KFbxCameraProperties set;
    ASSERT_EQ(set.GetPropertyCount(), KFbxCameraProperties::kPropertyCount);
    EXPECT_STREQ(set.GetProperty(0)->GetName(), "Roll");
    EXPECT_STREQ(set.GetProperty(2)->GetName(), "FieldOfViewX");
    EXPECT_STREQ(set.GetProperty(46)->GetName(), "BackgroundAlphaTreshold");
    EXPECT_STREQ(set.GetProperty(52)->GetName(), "2D Magnifier Zoom");
    EXPECT_STREQ(set.GetProperty(64)->GetName(), "FrameSamplingCount");
    KProperty* blur = set.FindPropertyByName("Motion Blur Intensity");
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(blur->IsAnimatable());
    EXPECT_EQ(blur->GetDataTypeCode(), KProperty::kTypeDouble);
    EXPECT_TRUE(blur->GetFlag(KProperty::kFlagMarked));
    KProperty* useBlur = set.FindPropertyByName("UseMotionBlur");
    ASSERT_NE(useBlur, nullptr);
    EXPECT_FALSE(useBlur->IsAnimatable());
    EXPECT_EQ(useBlur->GetDataTypeCode(), KProperty::kTypeBool);
    EXPECT_EQ(set.m_backgroundColor->GetDataTypeCode(), KProperty::kTypeColorRGB);
    EXPECT_EQ(set.m_fieldOfViewX->GetDataType(), KDataType::FindByName("FieldOfView"));
    // Nothing meaningful until the camera sets its defaults.
    EXPECT_DOUBLE_EQ(set.m_focalLength.GetCachedValue(), 0.0);
    EXPECT_DOUBLE_EQ(set.m_frameColor.GetCachedValue()[3], 1.0);
}

TEST(CameraPropertiesTest, EnumerationNames) {
    EXPECT_EQ(KFbxCameraProperties::CameraFormatName(9), nullptr);
    EXPECT_EQ(KFbxCameraProperties::CameraFormatName(11), nullptr);
    EXPECT_STREQ(KFbxCameraProperties::CameraFormatName(10), "Full Screen");
    EXPECT_STREQ(KFbxCameraProperties::FilmFormatName(0), "Custom");
    EXPECT_EQ(KFbxCameraProperties::FilmFormatName(12), nullptr);
    EXPECT_STREQ(KFbxCameraProperties::BackgroundModeName(2), "Background & Forground");
    EXPECT_STREQ(KFbxCameraProperties::ApertureModeName(0), "Horizontal & Vertical");
    KFbxCameraProperties set;
    EXPECT_EQ(set.m_resolutionMode.GetDataTypeCode(), KProperty::kTypeEnum);
    EXPECT_STREQ(set.m_resolutionMode.GetDef().GetEnumName(4), "Fixed Height Resolution");
    EXPECT_STREQ(set.m_focusSource.GetDef().GetEnumName(1), "Specific Distance");
}

}  // namespace
