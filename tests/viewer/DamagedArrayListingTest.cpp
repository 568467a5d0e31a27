// The viewer's listing of a file whose array record claims more values than its bytes hold: the
// error line first, then the whole scene as read, the damaged model with what its record holds.
#include "viewer/ViewerFileListing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/reader/DamagedArrayFiles.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerLineSink.h"

namespace {

TEST(DamagedArrayListing, ListsTheErrorThenWhatWasRead) {
    testsupport::TempFolder folder;
    for (const bool bigEndian : {false, true}) {
        for (const testsupport::Lie lie : {testsupport::Lie::kCount, testsupport::Lie::kCountAndList}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") +
                         (lie == testsupport::Lie::kCount ? ", count" : ", count and list length"));
            uint32_t offset = 0;
            const std::string path = folder.Path() + "/damaged.fbx";
            std::ofstream(path, std::ios::binary) << testsupport::MeshFile(bigEndian, "Vertices", lie, &offset);
            viewer::TextLineSink sink;
            viewer::LineId root;
            viewer::ListFile(sink, root, path.c_str());
            const std::string text = sink.Text();
            const size_t error = text.find("\n    Error: " + testsupport::DamageMessage("Vertices", offset) + "\n");
            ASSERT_NE(std::string::npos, error) << text;
            const size_t hierarchy = text.find("\n    Hierarchy\n      Model::Damaged ( Mesh )\n      Model::After ( NULL )\n");
            ASSERT_NE(std::string::npos, hierarchy) << text;
            EXPECT_LT(error, hierarchy);
            EXPECT_NE(std::string::npos, text.find("Mesh: Model::Damaged\n        Control Points\n"
                                                   "          Number of Control Points: 3\n"))
                << text;
        }
    }
}

}  // namespace
