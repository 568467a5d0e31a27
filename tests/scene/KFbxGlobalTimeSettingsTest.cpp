// Tests of KFbxGlobalTimeSettings: time modes and protocols, snapping, time markers.
#include "scene/KFbxGlobalTimeSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalTimeSettingsTest, ModesAndProtocols) {
    KFbxGlobalTimeSettings settings;
    EXPECT_EQ(settings.GetTimeMode(), 6);
    EXPECT_EQ(settings.GetTimeProtocol(), KFbxGlobalTimeSettings::kFrame);
    EXPECT_FALSE(settings.GetSnapOnFrame());
    // The setter returns nothing, so a refused mode shows only in the getter: 0 leaves the earlier
    // 6 in place, while 3 is taken.
    settings.SetTimeMode(0);
    EXPECT_EQ(settings.GetTimeMode(), 6);
    settings.SetTimeMode(3);
    EXPECT_EQ(settings.GetTimeMode(), 3);
    settings.SetTimeProtocol(KFbxGlobalTimeSettings::kDefaultProtocol);
    EXPECT_EQ(settings.GetTimeProtocol(), KFbxGlobalTimeSettings::kFrame);
    settings.SetTimeProtocol(KFbxGlobalTimeSettings::kSMPTE);
    EXPECT_EQ(settings.GetTimeProtocol(), KFbxGlobalTimeSettings::kSMPTE);
    // The flag and the mode are two views of one setting: mode 2 also makes GetSnapOnFrame true,
    // and restoring the defaults turns it off again.
    settings.SetSnapOnFrameMode(2);
    EXPECT_TRUE(settings.GetSnapOnFrame());
    EXPECT_EQ(settings.GetSnapOnFrameMode(), 2);
    settings.RestoreDefaultSettings();
    EXPECT_EQ(settings.GetTimeMode(), 6);
    EXPECT_FALSE(settings.GetSnapOnFrame());
}

TEST(GlobalTimeSettingsTest, Markers) {
    KFbxGlobalTimeSettings settings;
    EXPECT_EQ(settings.GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings.GetCurrentTimeMarker(), -1);
    // With no markers even index 0 is out of range. The refusal records an error and leaves the
    // current marker at -1, which stands for none.
    EXPECT_FALSE(settings.SetCurrentTimeMarker(0));
    EXPECT_EQ(settings.GetError().GetErrorCode(), KFbxGlobalTimeSettings::kIndexOutOfRange);
    EXPECT_EQ(settings.GetCurrentTimeMarker(), -1);
    KFbxTimeMarker marker;
    EXPECT_STREQ(marker.m_name.Buffer(), "");
    EXPECT_FALSE(marker.m_loop);
    marker.m_name = "Start";
    marker.m_time.Set(100);
    marker.m_loop = true;
    // The list keeps a copy, so the same local marker can be renamed and added again: entry 0
    // stays "Start", and entry 1 inherits the loop flag and the time 100.
    settings.AddTimeMarker(marker);
    marker.m_name = "End";
    settings.AddTimeMarker(marker);
    ASSERT_EQ(settings.GetTimeMarkerCount(), 2);
    EXPECT_STREQ(settings.GetTimeMarker(0)->m_name.Buffer(), "Start");
    EXPECT_EQ(settings.GetTimeMarker(0)->m_time.Get(), 100);
    EXPECT_TRUE(settings.GetTimeMarker(1)->m_loop);
    EXPECT_EQ(settings.GetTimeMarker(2), nullptr);
    EXPECT_EQ(settings.GetTimeMarker(-1), nullptr);
    EXPECT_TRUE(settings.SetCurrentTimeMarker(1));
    // Two markers end at index 1, so 2 is refused and the current marker stays 1.
    EXPECT_FALSE(settings.SetCurrentTimeMarker(2));
    EXPECT_EQ(settings.GetCurrentTimeMarker(), 1);
    // Emptying the list must also reset the current marker, or index 1 would go on naming an entry
    // that is gone.
    settings.RemoveAllTimeMarkers();
    EXPECT_EQ(settings.GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings.GetCurrentTimeMarker(), -1);
}

}  // namespace
