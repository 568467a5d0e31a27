// The global light, camera and time settings sections.
#include <gtest/gtest.h>

#include <string>

#include "foundation/KPlugHandlePool.h"
#include "foundation/KTime.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxGlobalLightSettings.h"
#include "scene/KFbxGlobalTimeSettings.h"
#include "scene/KFbxNode.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Checks the sections for the scene's global light, camera and time settings. The tests change the
// settings object held by the scene, then list the section through a small lambda that takes this
// object from the scene and passes it to the display function under test. Listings are built anew
// on each call, so loops can keep one settings object and change a single value between checks.
// Unknown mode numbers are expected to list as "?" and not to drop the line.
class DisplayGlobalSettingsTest : public testsupport::SceneListingTest {
protected:
    std::string LightListing() {
        // Listing() hands its callback the whole scene, whereas the display function wants only
        // the light settings, so the lambda bridges the two.
        return Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayGlobalLightSettings(sink, parent, scene.GetGlobalLightSettings());
        });
    }
    std::string TimeListing() {
        return Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayGlobalTimeSettings(sink, parent, scene.GetGlobalTimeSettings());
        });
    }
};

TEST_F(DisplayGlobalSettingsTest, DefaultLightSettingsListLinearFogAndNoShadowPlanes) {
    // The fog details are listed even while fog is disabled. With no shadow plane, the whole
    // shadow part shrinks to one "N/A" line, without its switch and intensity.
    EXPECT_EQ("File\n"
              "  Global Light Settings\n"
              "    Ambient Color: R:0.400000 G:0.400000 B:0.400000\n"
              "    Fog Options\n"
              "      Fog Enable: false\n"
              "      Fog Mode: Linear\n"
              "      Fog Start: 0.300000\n"
              "      Fog End: 1000.000000\n"
              "      Fog Color: R:1.000000 G:1.000000 B:1.000000\n"
              "    Shadow Planes: N/A\n",
              LightListing());
}

TEST_F(DisplayGlobalSettingsTest, FogModesOtherThanLinearListTheDensityInstead) {
    const struct {
        int mode;
        const char* name;
    } cases[] = {{KFbxGlobalLightSettings::kExponential, "Exponential"},
                 {KFbxGlobalLightSettings::kExponentialSquared, "Squareroot Exponential"},
                 {3, "?"},
                 {-1, "?"}};
    KFbxGlobalLightSettings& settings = m_scene->GetGlobalLightSettings();
    settings.SetFogEnable(true);
    settings.SetFogDensity(0.25);
    for (const auto& c : cases) {
        // Only the mode changes from round to round; the fog switch and the density of 0.25 carry
        // over. Outside linear mode the density line stands in place of the start and end lines,
        // and this also holds for the unknown modes 3 and -1.
        settings.SetFogMode(c.mode);
        EXPECT_EQ(std::string("    Fog Options\n"
                              "      Fog Enable: true\n"
                              "      Fog Mode: ") +
                      c.name +
                      "\n"
                      "      Fog Density: 0.250000\n"
                      "      Fog Color: R:1.000000 G:1.000000 B:1.000000\n",
                  testsupport::Section(LightListing(), "    Fog Options"))
            << c.mode;
    }
}

TEST_F(DisplayGlobalSettingsTest, ShadowPlanesListTheShadowSwitchIntensityAndEachPlane) {
    KFbxGlobalLightSettings& settings = m_scene->GetGlobalLightSettings();
    settings.SetShadowEnable(true);
    settings.SetShadowIntensity(50.0);
    // A plane left at its defaults lists as enabled, at the origin, with its normal along positive
    // Y. The second plane differs in all three values, so a mix-up between the planes would show.
    settings.AddShadowPlane(KFbxShadowPlane());
    KFbxShadowPlane second;
    second.m_enable = false;
    second.m_origin = KFbxVector4(1.0, 2.0, 3.0, 0.0);
    second.m_normal = KFbxVector4(0.0, 0.0, -1.0, 0.0);
    settings.AddShadowPlane(second);
    // Planes are numbered from 0 in the order they were added. The "Enable" line directly under
    // the heading is the shadow switch, separate from the one each plane has.
    EXPECT_EQ("    Shadow Planes\n"
              "      Enable: true\n"
              "      Intensity: 50.000000\n"
              "      Shadow Plane 0\n"
              "        Enable: true\n"
              "        Origin: X:0.000000 Y:0.000000 Z:0.000000\n"
              "        Normal: X:0.000000 Y:1.000000 Z:0.000000\n"
              "      Shadow Plane 1\n"
              "        Enable: false\n"
              "        Origin: X:1.000000 Y:2.000000 Z:3.000000\n"
              "        Normal: X:0.000000 Y:0.000000 Z:-1.000000\n",
              testsupport::Section(LightListing(), "    Shadow Planes"));
}

TEST_F(DisplayGlobalSettingsTest, CameraSettingsListFourOfTheSevenProducerCameras) {
    const struct {
        int mode;
        const char* name;
    } cases[] = {{0, "Standard"}, {1, "X-Ray"}, {2, "Models Only"}, {3, "?"}};
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    // The default camera is chosen by name, and the call reports whether it took effect; without
    // it the expected "Default Camera" line would not hold.
    ASSERT_TRUE(settings.SetDefaultCamera("Producer Front"));
    for (const auto& c : cases) {
        settings.SetDefaultViewingMode(c.mode);
        const std::string text = Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayGlobalCameraSettings(sink, parent, scene.GetGlobalCameraSettings());
        });
        // Level 2 is where the camera names stand, so the outline hides each camera's details.
        // Those are checked by the searches in the full text below.
        EXPECT_EQ(std::string("File\n"
                              "  Global Camera Settings\n"
                              "    Default Camera: Producer Front\n"
                              "    Default Viewing Mode: ") +
                      c.name +
                      "\n"
                      "    Camera Name: Producer Perspective\n"
                      "    Camera Name: Producer Top\n"
                      "    Camera Name: Producer Front\n"
                      "    Camera Name: Producer Right\n",
                  testsupport::Outline(text, 2));
        // Each producer camera is listed in full; the top view is orthographic.
        EXPECT_NE(std::string::npos, text.find("      Position: X:0.000000 Y:4000.000000 Z:0.000000\n"));
        // Matching across the line break proves that the position section directly follows this
        // camera's name, so the name line is not left without its details.
        EXPECT_NE(std::string::npos, text.find("    Camera Name: Producer Top\n      Camera Position and Orientation\n"));
    }
}

// Every view is read from its own camera, made with the scene: the listing makes nothing and
// reads a camera as it stands.
TEST_F(DisplayGlobalSettingsTest, ViewsListTheirOwnCamerasAndTheListingMakesNothing) {
    KFbxGlobalCameraSettings& settings = m_scene->GetGlobalCameraSettings();
    auto sectionText = [this] {
        return Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayGlobalCameraSettings(sink, parent, scene.GetGlobalCameraSettings());
        });
    };
    // The count is taken before the first listing, so any plug that the listing created and kept
    // alive would make the two counts differ.
    const int plugs = KPlugHandlePool::GetLivePlugCount();
    const std::string section = sectionText();
    EXPECT_EQ(plugs, KPlugHandlePool::GetLivePlugCount());
    for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
        const KFbxNode* node = settings.GetProducerNode(view);
        ASSERT_NE(nullptr, node);
        // Comparing pointers shows that reading a view gives the camera attached to that view's
        // own node, not a copy or a shared substitute.
        EXPECT_EQ(node->GetCamera(), settings.GetProducerToRead(view)) << "view " << view;
    }
    // A second listing with the same text shows that the first one left the listed values alone.
    // The near plane is changed only after this check, as it would alter the text.
    EXPECT_EQ(section, sectionText());
    settings.GetCameraProducerTop()->SetNearPlane(2.5);
    EXPECT_NE(std::string::npos, sectionText().find("Near Plane: 2.500000\n"));
    // The valid views run from 0 to kViewCount - 1. The first number past the end and the first
    // below zero both give null.
    EXPECT_EQ(nullptr, settings.GetProducerToRead(KFbxGlobalCameraSettings::kViewCount));
    EXPECT_EQ(nullptr, settings.GetProducerToRead(-1));
}

TEST_F(DisplayGlobalSettingsTest, TimeModesAreNamedByTheLibrarysNumbering) {
    // A stored 0 reads as the default mode, 30 frames per second.
    const struct {
        int mode;
        // 0 and 6 share the name "Frames 30", while 5, 13, 14 and -1 have no name and list as "?".
        const char* name;
    } cases[] = {{0, "Frames 30"},        {1, "Frames 120"},       {2, "Frames 100"},  {3, "Frames 60"},
                 {4, "Frames 50"},        {5, "?"},                {6, "Frames 30"},   {7, "Frames 30 Drop"},
                 {8, "NTSC Drop Frame"},  {9, "NTSC Full Frame"},  {10, "PAL"},        {11, "Cinema"},
                 {12, "Frames 1000"},     {13, "?"},               {14, "?"},          {-1, "?"}};
    KFbxGlobalTimeSettings& settings = m_scene->GetGlobalTimeSettings();
    for (const auto& c : cases) {
        settings.SetTimeMode(c.mode);
        // The newlines on both sides force a match of the whole line. Without the closing one,
        // "Frames 30" would also be found in "Frames 30 Drop", and "Frames 100" in "Frames 1000".
        EXPECT_NE(std::string::npos, TimeListing().find(std::string("\n    Time Mode: ") + c.name + "\n")) << c.mode;
    }
}

TEST_F(DisplayGlobalSettingsTest, DefaultTimeSettingsListNoMarkers) {
    // Without markers the heading becomes "N/A", and no current marker line is listed.
    EXPECT_EQ("File\n"
              "  Global Time Settings\n"
              "    Time Mode: Frames 30\n"
              "    Time Protocol: Frame\n"
              "    Snap On Frame: false\n"
              "    Time Markers: N/A\n",
              TimeListing());
}

TEST_F(DisplayGlobalSettingsTest, TimeMarkersListTheCurrentOneAndEachMarker) {
    KFbxGlobalTimeSettings& settings = m_scene->GetGlobalTimeSettings();
    settings.SetTimeProtocol(KFbxGlobalTimeSettings::kSMPTE);
    // The snap mode is a number but lists as true or false; 2 counts as true.
    settings.SetSnapOnFrameMode(2);
    KFbxTimeMarker start;
    start.m_name = "Start";
    KFbxTimeMarker loop;
    loop.m_name = "Loop";
    // One second at the default 30 frames per second lists as time 30. The first marker keeps its
    // default time and lists as 0.
    loop.m_time.SetSecondDouble(1.0);
    loop.m_loop = true;
    settings.AddTimeMarker(start);
    settings.AddTimeMarker(loop);
    // Markers are chosen by an index counted from 0 in the order of adding, so both have to be
    // added before 1 can name "Loop".
    ASSERT_TRUE(settings.SetCurrentTimeMarker(1));
    EXPECT_EQ("File\n"
              "  Global Time Settings\n"
              "    Time Mode: Frames 30\n"
              "    Time Protocol: SMPTE\n"
              "    Snap On Frame: true\n"
              "    Time Markers\n"
              "      Current Time Marker: 1\n"
              "      Time Marker 0\n"
              "        Name: Start\n"
              "        Time: 0\n"
              "        Loop: false\n"
              "      Time Marker 1\n"
              "        Name: Loop\n"
              "        Time: 30\n"
              "        Loop: true\n",
              TimeListing());
}

}  // namespace
