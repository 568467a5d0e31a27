// The light section: type, cast-light flag, gobo and default animation values.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxLight.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Compares the text of the light section with an exact expected listing. SetUp gives one node a
// fresh light from the fixture's manager before each test; the test then changes the light, and
// LightListing() renders the section into a new text sink under a root line that the caller
// supplies. The light keeps its settings between renderings within a test, so a later check sees
// whatever was set earlier.
class DisplayLightTest : public testsupport::SceneListingTest {
protected:
    void SetUp() override {
        m_node = AddNode("L");
        m_light = m_manager->CreateLight();
        m_node->SetNodeAttribute(m_light);
    }
    std::string LightListing() {
        viewer::TextLineSink sink;
        viewer::DisplayLight(sink, sink.AddRoot("Light Name: Model::L"), *m_node);
        return sink.Text();
    }

    KFbxNode* m_node = nullptr;
    KFbxLight* m_light = nullptr;
};

TEST_F(DisplayLightTest, LightWithoutGoboListsTypeCastLightAndDefaults) {
    const struct {
        int type;
        const char* name;
    } cases[] = {{KFbxLight::kPoint, "Point"}, {KFbxLight::kInfinite, "Directional"}, {KFbxLight::kSpot, "Spot"},
                 {3, "?"}};
    m_light->SetCastLight(false);
    m_light->SetDefaultColor(KFbxColor(1.0, 0.5, 0.25, 1.0));
    m_light->SetDefaultIntensity(80.0);
    m_light->SetDefaultConeAngle(30.0);
    m_light->SetDefaultFog(12.0);
    for (const auto& c : cases) {
        // Only the type changes from round to round, so the values set above must come out the
        // same each time; type 3 has no name and must read ? instead of dropping the line.
        m_light->SetLightType(c.type);
        EXPECT_EQ(std::string("Light Name: Model::L\n  Type: ") + c.name +
                      "\n  V Cast Light: false\n"
                      "  Default Animation Values\n"
                      "    Default Color: R:1.000000 G:0.500000 B:0.250000\n"
                      "    Default Intensity: 80.000000\n"
                      "    Default Cone Angle: 30.000000\n"
                      "    Default Fog: 12.000000\n",
                  LightListing());
    }
}

TEST_F(DisplayLightTest, GoboListsItsFileAndProjections) {
    m_light->SetGoboFileName("gobo.tif");
    m_light->SetVolumetricProjection(false);
    m_light->SetFrontVolumetricProjection(true);
    // Ground Projection is not set above, so its true is the light's default.
    EXPECT_EQ("  Gobo\n"
              "    File Name: gobo.tif\n"
              "    Ground Projection: true\n"
              "    Volumetric Projection: false\n"
              "    Front Volumetric Projection: true\n",
              testsupport::Section(LightListing(), "  Gobo"));
    // An empty file name removes the whole Gobo block, although the projection flags set above are
    // still in place.
    m_light->SetGoboFileName("");
    EXPECT_EQ("", testsupport::Section(LightListing(), "  Gobo"));
}

}  // namespace
