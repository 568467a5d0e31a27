// Tests of KFbxGlobalLightSettings: defaults, fog and shadow clamps, shadow planes.
#include "scene/KFbxGlobalLightSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Both default colours carry alpha 0.0, so the comparisons cover all four channels and not only
// the visible three.
TEST(GlobalLightSettingsTest, Defaults) {
    KFbxGlobalLightSettings settings;
    EXPECT_EQ(settings.GetAmbientColor(), KFbxColor(0.4, 0.4, 0.4, 0.0));
    EXPECT_FALSE(settings.GetFogEnable());
    EXPECT_EQ(settings.GetFogColor(), KFbxColor(1.0, 1.0, 1.0, 0.0));
    EXPECT_EQ(settings.GetFogMode(), KFbxGlobalLightSettings::kLinear);
    EXPECT_DOUBLE_EQ(settings.GetFogStart(), 0.3);
    EXPECT_DOUBLE_EQ(settings.GetFogEnd(), 1000.0);
    EXPECT_DOUBLE_EQ(settings.GetFogDensity(), 0.002);
    EXPECT_FALSE(settings.GetShadowEnable());
    EXPECT_DOUBLE_EQ(settings.GetShadowIntensity(), 0.0);
    EXPECT_EQ(settings.GetShadowPlaneCount(), 0);
}

TEST(GlobalLightSettingsTest, FogAndShadowClamps) {
    KFbxGlobalLightSettings settings;
    struct Row {
        double m_start;
        double m_expected;
    };
    // The start is held between 0 and the fog end, still the default 1000 here: 2000 reads back as
    // 1000 and -5 as 0. NaN compares false with everything, yet it must land on 0 too.
    for (const Row& row : {Row{2000.0, 1000.0}, Row{-5.0, 0.0}, Row{std::nan(""), 0.0}, Row{12.0, 12.0}}) {
        settings.SetFogStart(row.m_start);
        EXPECT_DOUBLE_EQ(settings.GetFogStart(), row.m_expected);
    }
    // The loop leaves the start at 12. It goes back to 0.3 because the start is the lower bound
    // for the end: 0.1 then reads back as 0.3.
    settings.SetFogStart(0.3);
    settings.SetFogEnd(0.1);
    EXPECT_DOUBLE_EQ(settings.GetFogEnd(), 0.3);
    settings.SetFogEnd(std::nan(""));
    EXPECT_DOUBLE_EQ(settings.GetFogEnd(), 0.3);
    // Unlike the start, the end is not cut at 1000: a value as large as 1e12 is kept.
    settings.SetFogEnd(1e12);
    EXPECT_DOUBLE_EQ(settings.GetFogEnd(), 1e12);
    // The same rows serve the shadow intensity, so m_start is the intensity set here. Its range is
    // 0 to 300.
    for (const Row& row : {Row{500.0, 300.0}, Row{-1.0, 0.0}, Row{std::nan(""), 0.0}, Row{42.0, 42.0}}) {
        settings.SetShadowIntensity(row.m_start);
        EXPECT_DOUBLE_EQ(settings.GetShadowIntensity(), row.m_expected);
    }
    // Each channel is clamped on its own to 0 to 1: 2.0 becomes 1.0 and -1.0 becomes 0.0, while
    // the others stay.
    settings.SetAmbientColor(KFbxColor(2.0, -1.0, 0.5, 1.0));
    EXPECT_EQ(settings.GetAmbientColor(), KFbxColor(1.0, 0.0, 0.5, 1.0));
}

TEST(GlobalLightSettingsTest, ShadowPlanes) {
    KFbxGlobalLightSettings settings;
    EXPECT_EQ(settings.AddShadowPlane(KFbxShadowPlane()), 0);
    EXPECT_EQ(settings.AddShadowPlane(KFbxShadowPlane()), 1);
    ASSERT_NE(settings.GetShadowPlane(1), nullptr);
    EXPECT_TRUE(settings.GetShadowPlane(1)->m_enable);
    EXPECT_DOUBLE_EQ(settings.GetShadowPlane(1)->m_normal[1], 1.0);
    EXPECT_EQ(settings.GetShadowPlane(2), nullptr);
    // The null answer for index 2 is also recorded as an error on the settings object, which is
    // the only way to learn the reason.
    EXPECT_EQ(settings.GetError().GetErrorCode(), KFbxGlobalLightSettings::kIndexOutOfRange);
    EXPECT_STREQ(settings.GetError().GetMessage(), "Index out of range.");
    settings.RestoreDefaultSettings();
    EXPECT_EQ(settings.GetShadowPlaneCount(), 0);
}

}  // namespace
