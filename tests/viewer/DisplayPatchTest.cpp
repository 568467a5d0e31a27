// The patch section: its grid parameters, then textures before materials, links and shapes.
#include <gtest/gtest.h>

#include <string>

#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxTexture.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Builds a single patch by hand, attaches it to a node and compares its listing with a fixed
// outline. The values are picked so that a mix-up of U and V, or of top and bottom, changes the
// text.
class DisplayPatchTest : public testsupport::SceneListingTest {};

TEST_F(DisplayPatchTest, PatchListsItsGridThenTexturesBeforeMaterials) {
    KFbxNode* node = AddNode("P");
    KFbxPatch* patch = m_manager->CreatePatch();
    // The control-point total is the product of the two counts, 3 * 2 = 6.
    ASSERT_TRUE(patch->InitControlPoints(3, KFbxPatch::kBSpline, 2, 8));  // V type past the table
    patch->SetStep(4, 5);
    // Each pair of flags holds opposite values, and the U and V caps are reversed, so swapped
    // arguments would show.
    patch->SetClosed(true, false);
    patch->SetUCapped(false, true);
    patch->SetVCapped(true, false);
    patch->SetSurfaceMode(KFbxSurfaceMode::kLowNoNormals);
    // The material is added before the texture, yet the listing must put textures first: the order
    // comes from the section, not from these calls.
    patch->AddMaterial(m_manager->CreateMaterial("Skin"));
    patch->AddTexture(m_manager->CreateTexture("Bark"));
    node->SetNodeAttribute(patch);

    viewer::TextLineSink sink;
    viewer::DisplayPatch(sink, sink.AddRoot("P"), *node);
    // The outline stops two levels down, so the names "Skin" and "Bark" do not appear in it.
    EXPECT_EQ("P\n"
              "  Surface Mode: Low No Normals\n"
              "  Number of Control Points: 6\n"
              "  Patch U Type: B-Spline\n"
              "  U Count: 3\n"
              "  Patch V Type: ?\n"
              "  V Count: 2\n"
              "  U Step: 4\n"
              "  V Step: 5\n"
              "  U Closed: true\n"
              "  V Closed: false\n"
              "  U Capped Top: false\n"
              "  U Capped Bottom: true\n"
              "  V Capped Top: true\n"
              "  V Capped Bottom: false\n"
              "  Texture\n"
              "    Textures on layer 0:\n"
              "  Material\n"
              "    Materials on layer 0\n"
              "  Link\n"
              "  Shape\n",
              testsupport::Outline(sink.Text(), 2));
}

}  // namespace
