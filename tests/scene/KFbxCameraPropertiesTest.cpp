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
    // A row made a property names its values; another int row names none.
    KFbxCameraProperties set;
    KProperty* resolution = set.FindPropertyByName("ResolutionMode");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetDataTypeCode(), KProperty::kTypeEnum);
    EXPECT_STREQ(resolution->GetDef().GetEnumName(4), "Fixed Height Resolution");
    EXPECT_STREQ(set.FindPropertyByName("FocusSource")->GetDef().GetEnumName(1), "Specific Distance");
    EXPECT_EQ(set.FindPropertyByName("FrameSamplingCount")->GetDef().GetEnumNameFunction(), nullptr);
}

TEST(CameraPropertiesTest, PlainPropertiesAreRowsMadeWhenAskedFor) {
    KFbxCameraProperties set;
    const struct {
        int index;
        const char* name;
        int code;
    } rows[] = {{KFbxCameraProperties::kFrameColorIndex, "FrameColor", KProperty::kTypeColorRGB},
                {KFbxCameraProperties::kFilmAspectRatioIndex, "FilmAspectRatio", KProperty::kTypeDouble},
                {KFbxCameraProperties::kSafeAreaAspectRatioIndex, "SafeAreaAspectRatio", KProperty::kTypeDouble}};
    for (const auto& row : rows) {
        int code = 0;
        EXPECT_STREQ(set.GetPropertyName(row.index, &code), row.name);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(set.GetPropertyIfMade(row.index), nullptr);
    }
    // A row's value written before and after its property is made: one store.
    set.SetRowValue(KFbxCameraProperties::kFilmAspectRatioIndex, 1.5);
    EXPECT_DOUBLE_EQ(set.m_filmAspectRatio.GetCachedValue(), 1.5);
    KProperty* ratio = set.GetProperty(KFbxCameraProperties::kFilmAspectRatioIndex);
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(set.GetProperty(KFbxCameraProperties::kFilmAspectRatioIndex), ratio);
    double value = 0.0;
    EXPECT_TRUE(ratio->Get(value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    EXPECT_TRUE(set.SetRowValue(KFbxCameraProperties::kFilmAspectRatioIndex, 2.5));
    EXPECT_DOUBLE_EQ(set.m_filmAspectRatio.GetCachedValue(), 2.5);
    set.m_filmAspectRatio.SetCachedValue(3.5);
    EXPECT_TRUE(ratio->Get(value));
    EXPECT_DOUBLE_EQ(value, 3.5);
    // The animatable ones are objects from the start.
    EXPECT_EQ(set.GetPropertyIfMade(0), set.m_roll);
}

}  // namespace
