// The camera section of a camera node: position, viewing area, film, background, view and render options.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxCamera.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNode.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Checks the section viewer::DisplayCameraNode writes for one node, whose camera SetUp() creates
// and attaches before each test. The tests change settings on that camera or node, then read the
// result through CameraListing(), or one line of it through Line(). Both build a new listing on
// each call, so every check sees the settings as they stand at that moment. An empty string from
// Line() means the listing has no such line, which is how the tests show that a line is left out.
class DisplayCameraTest : public testsupport::SceneListingTest {
protected:
    void SetUp() override {
        m_node = AddNode("Cam");
        m_camera = m_manager->CreateCamera();
        m_node->SetNodeAttribute(m_camera);
    }
    std::string CameraListing() {
        viewer::TextLineSink sink;
        // The root line is written here by the helper, not by the function under test. That is why
        // a node with a camera shows the name twice, and one without a camera still shows it once.
        viewer::DisplayCameraNode(sink, sink.AddRoot("Camera Name: Model::Cam"), *m_node);
        return sink.Text();
    }
    // The line starting with `label` (given with its indentation), without its end; "" when none.
    std::string Line(const std::string& label) {
        const std::string text = CameraListing();
        // The leading newline ties the label to the start of a line, so its indentation must match
        // exactly; the very first line of the listing can't be found this way. With "A\n  B\n" and
        // the label "  B", the match is at 1 and the next newline at 5, so 5 - 1 - 1 = 3
        // characters are taken from position 2.
        const size_t at = text.find("\n" + label);
        return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    }

    KFbxNode* m_node = nullptr;
    KFbxCamera* m_camera = nullptr;
};

TEST_F(DisplayCameraTest, ANodesCameraListsUnderItsNameWithEverySubsection) {
    EXPECT_EQ("Camera Name: Model::Cam\n"
              "  Camera Name: Model::Cam\n"
              "    Camera Position and Orientation\n"
              "    Projection Type: Perspective\n"
              "    Viewing Area Controls\n"
              "    Aperture and Film Controls\n"
              "    Background Properties\n"
              "    Camera View Options\n"
              "    Render Options\n"
              "    Default Animation Values\n",
              testsupport::Outline(CameraListing(), 2));
    // An orthographic camera keeps the film heading but lists it as "N/A" on a single line. The
    // label passed to Line() is shortened, so the returned line also shows the rest of the
    // heading.
    m_camera->SetProjectionType(KFbxCamera::kOrthographic);
    EXPECT_EQ("    Aperture and Film Controls: N/A", Line("    Aperture and Film"));
    EXPECT_EQ("    Projection Type: Orthogonal", Line("    Projection Type: "));
}

TEST_F(DisplayCameraTest, TargetsAreNamedElseTheDefaultInterestAndUpVectorAreListed) {
    // The camera's position is taken from the node's translation, so it is set on the node and not
    // on the camera. The fourth vector component does not appear in the listing.
    m_node->SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    m_camera->SetDefaultCameraInterestPosition(KFbxVector4(4.0, 5.0, 6.0, 1.0));
    m_camera->SetUpVector(KFbxVector4(0.0, 0.0, 1.0, 0.0));
    m_camera->SetRoll(15.0);
    EXPECT_EQ("    Camera Position and Orientation\n"
              "      Position: X:1.000000 Y:2.000000 Z:3.000000\n"
              "      Default Camera Interest Position: X:4.000000 Y:5.000000 Z:6.000000\n"
              "      Up Vector: X:0.000000 Y:0.000000 Z:1.000000\n"
              "      Roll: 15.000000\n",
              testsupport::Section(CameraListing(), "    Camera Position and Orientation"));
    // With targets set, their names replace the interest position and the up vector, even though
    // both values are still stored on the camera. Position and roll are listed in either case.
    ASSERT_TRUE(m_node->SetTarget(AddNode("Interest")));
    ASSERT_TRUE(m_node->SetTargetUp(AddNode("Up")));
    EXPECT_EQ("    Camera Position and Orientation\n"
              "      Position: X:1.000000 Y:2.000000 Z:3.000000\n"
              "      Camera Interest: Model::Interest\n"
              "      Camera Up Target: Model::Up\n"
              "      Roll: 15.000000\n",
              testsupport::Section(CameraListing(), "    Camera Position and Orientation"));
}

TEST_F(DisplayCameraTest, FormatsAreNamedByTheLibrarysNumbering) {
    const struct {
        int value;
        const char* format;
        const char* aperture;
    } cases[] = {
        {0, "Custom", "Custom"},           {1, "D1 NTSC", "16mm Theatrical"},
        {2, "NTSC", "Super 16mm"},         {3, "PAL", "35mm Academy"},
        {4, "D1 PAL", "35mm TV Projection"}, {5, "HD", "35mm Full Aperture"},
        {6, "640x480", "35mm 1.85 Projection"}, {7, "320x200", "35mm Anamorphic"},
        {8, "320x240", "70mm Projection"}, {9, "?", "VistaVision"},
        {10, "Full Screen", "Dynavision"}, {11, "?", "Imax"},
        {12, "?", "?"},                    {-1, "?", "?"},
    };
    // One number is stored in both properties, so each row checks two separate name tables. They
    // differ in length: 9 and 11 have no camera format name but do name an aperture format.
    KFbxCameraProperties* properties = m_camera->GetProperties();
    for (const auto& c : cases) {
        // Stored directly: the setters turn unknown numbers into the custom format.
        properties->m_cameraFormat.SetCachedValue(c.value);
        properties->m_filmFormatIndex.SetCachedValue(c.value);
        // This label can't pick up the "Aperture Format" line, because Line() requires "Format" to
        // come straight after the newline and six spaces.
        EXPECT_EQ(std::string("      Format: ") + c.format, Line("      Format: ")) << c.value;
        EXPECT_EQ(std::string("      Aperture Format: ") + c.aperture, Line("      Aperture Format: ")) << c.value;
    }
}

TEST_F(DisplayCameraTest, ConditionalLinesFollowTheSettingsTheyDependOn) {
    m_camera->SetAspect(KFbxCamera::kFixedResolution, 640.0, 480.0);
    EXPECT_EQ("      Aspect Ratio Mode: Fixed Resolution", Line("      Aspect Ratio Mode: "));
    EXPECT_EQ("      Aspect Width: 640.000000", Line("      Aspect Width: "));
    EXPECT_EQ("      Aspect Height: 480.000000", Line("      Aspect Height: "));

    m_camera->SetBackgroundFileName("back.tif");
    m_camera->SetBackgroundDrawingMode(2);
    m_camera->SetForegroundMatteThresholdEnable(true);
    m_camera->SetForegroundMatteThreshold(0.5);
    // The options are bit flags, and each one that is set adds a space, its name and a comma. 1 |
    // 8 therefore gives two spaces after the colon and a comma at the end.
    m_camera->SetBackgroundPlacementOptions(1 | 8);
    EXPECT_EQ("      Background File Name: back.tif", Line("      Background File Name: "));
    EXPECT_EQ("      Background Drawing Mode: Background and Foreground", Line("      Background Drawing Mode: "));
    EXPECT_EQ("      Foreground Matte Threshold: 0.500000", Line("      Foreground Matte Threshold: "));
    EXPECT_EQ("      Background Placement Options:  Fit, Crop,", Line("      Background Placement Options: "));
    // The matte threshold stays enabled with its value of 0.5, but its line has to disappear once
    // the drawing mode is 0 and no placement option is set.
    m_camera->SetBackgroundPlacementOptions(0);
    m_camera->SetBackgroundDrawingMode(0);
    EXPECT_EQ("", Line("      Background Placement Options: "));
    EXPECT_EQ("", Line("      Foreground Matte Threshold: "));

    m_camera->SetAntialiasingMethod(1);
    m_camera->SetFocusSource(1);
    m_camera->SetFocusDistance(250.0);
    EXPECT_EQ("      Antialiasing Method: Hardware Antialiasing", Line("      Antialiasing Method: "));
    // Hardware antialiasing has no sample count line, while focus source 1 brings in the specific
    // distance line.
    EXPECT_EQ("", Line("      Number of Samples: "));
    EXPECT_EQ("      Specific Distance: 250.000000", Line("      Specific Distance: "));
    // A number without a name lists as "?", and the line itself is kept.
    m_camera->SetAntialiasingMethod(5);
    EXPECT_EQ("      Antialiasing Method: ?", Line("      Antialiasing Method: "));
}

TEST_F(DisplayCameraTest, ANodeWithoutACameraListsNothing) {
    // The light takes the camera's place as the node's attribute, so the only line left is the
    // root written by CameraListing().
    m_node->SetNodeAttribute(m_manager->CreateLight());
    EXPECT_EQ("Camera Name: Model::Cam\n", CameraListing());
}

}  // namespace
