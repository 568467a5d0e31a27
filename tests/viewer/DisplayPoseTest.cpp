// The pose section: each bind or rest pose with its kind, entries, local flags and matrices.
#include <gtest/gtest.h>

#include <string>

#include "foundation/KFbxMatrix.h"
#include "scene/KFbxPose.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Fills the fixture's scene with poses and compares the text of its pose section, from the file
// root down. Every test goes through one helper, which lists the scene as it stands at the call,
// so poses must be added to the scene before it.
class DisplayPoseTest : public testsupport::SceneListingTest {
protected:
    std::string PoseListing() {
        // The lambda adapts the section to the callback Listing takes; Listing supplies the sink,
        // the parent line and the scene.
        return Listing([](viewer::LineSink& sink, viewer::LineId parent, KFbxScene& scene) {
            viewer::DisplayPose(sink, parent, scene);
        });
    }
};

// The four rows of an identity matrix under "Matrix value:", each nine characters a number and
// ending in its own line feed, which the listing shows escaped.
const char* const kIdentityRows = "             1.0000    0.0000    0.0000    0.0000\\n\n"
                                  "             0.0000    1.0000    0.0000    0.0000\\n\n"
                                  "             0.0000    0.0000    1.0000    0.0000\\n\n"
                                  "             0.0000    0.0000    0.0000    1.0000\\n\n";

// With no poses the heading must still appear, with nothing below it.
TEST_F(DisplayPoseTest, ASceneWithoutPosesListsTheHeadingAlone) {
    EXPECT_EQ("File\n  Pose\n", PoseListing());
}

TEST_F(DisplayPoseTest, BindPosesListNoLocalFlagsAndRestPosesOnePerEntry) {
    KFbxPose* bind = m_manager->CreatePose("Bind", true);
    KFbxMatrix moved;
    // The first index is the row: this value opens the fourth printed row, and the one below is
    // second in the first row.
    moved[3][0] = -12.5;
    // Four decimals round this to 1234.5679, which fills all nine characters; the blank before it
    // is a separator, so the numbers do not run together.
    moved[0][1] = 1234.56789;
    bind->Add("Model::Hips", moved);
    KFbxPose* rest = m_manager->CreatePose("Rest", false);
    // The last argument is the local flag, listed as "Is local space matrix: true". The bind
    // pose's entry above leaves it out, and its listing has no such line.
    rest->Add("Model::Hips", KFbxMatrix(), true);
    // A pose without entries still lists its name, its kind and a count of 0.
    KFbxPose* empty = m_manager->CreatePose("Empty", false);
    // The expected text follows the order of these calls.
    m_scene->AddPose(bind);
    m_scene->AddPose(rest);
    m_scene->AddPose(empty);
    EXPECT_EQ(std::string("File\n  Pose\n"
                          "    Pose Name: Pose::Bind\n"
                          "      Is a bind pose: true\n"
                          "      Number of items in the pose: 1\n"
                          "      Item name: Model::Hips\n"
                          "        Matrix value:\n"
                          "             1.0000 1234.5679    0.0000    0.0000\\n\n"
                          "             0.0000    1.0000    0.0000    0.0000\\n\n"
                          "             0.0000    0.0000    1.0000    0.0000\\n\n"
                          "           -12.5000    0.0000    0.0000    1.0000\\n\n"
                          "    Pose Name: Pose::Rest\n"
                          "      Is a bind pose: false\n"
                          "      Number of items in the pose: 1\n"
                          "      Item name: Model::Hips\n"
                          "        Is local space matrix: true\n"
                          "        Matrix value:\n") +
                  kIdentityRows +
                  "    Pose Name: Pose::Empty\n"
                  "      Is a bind pose: false\n"
                  "      Number of items in the pose: 0\n",
              PoseListing());
}

}  // namespace
