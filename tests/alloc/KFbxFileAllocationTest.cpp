// Small real files opened and walked whole while each allocation fails in turn: every run ends
// in a reported error or in success, never a crash, an escaping exception or a leak.
#include "fbx/KFbxFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"

namespace {

// Reads every value of the open record by its type; false when a read reported an error.
void ReadValues(KFbxFile& file) {
    const int count = file.FieldReadGetCount();
    for (int v = 0; v < count; ++v) {
        switch (file.FieldReadGetType()) {
        case 'C': (void)file.FieldReadC(); break;
        case 'I': (void)file.FieldReadI(); break;
        case 'L': (void)file.FieldReadLL(); break;
        case 'F':
        case 'D': (void)file.FieldReadD(); break;
        case 'R': {
            int length = 0;
            (void)file.FieldReadR(&length);
            break;
        }
        default: (void)file.FieldReadS(); break;
        }
    }
}

// Every field, instance, value and sub-block of the current scope.
void WalkScope(KFbxFile& file) {
    const int fieldCount = file.FieldGetCount();
    for (int i = 0; i < fieldCount; ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            ReadValues(file);
            if (file.FieldReadBlockBegin()) {
                WalkScope(file);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }
}

// Opens `path` and walks every section, closing each before the next (one section is selected
// at a time; selecting another while one is selected is refused); a failing step must say why.
void OpenAndWalk(const std::string& path) {
    KFbxFile file;
    if (!file.Open(path.c_str())) {
        EXPECT_NE(-1, file.GetLastErrorID()) << "a failed open names its error";
        return;
    }
    for (int s = 0; s < file.GetSectionCount(); ++s) {
        if (!file.SelectSection(s)) {
            EXPECT_NE(-1, file.GetLastErrorID()) << "a failed section selection names its error";
            continue;
        }
        WalkScope(file);
        file.CloseSection();
    }
    file.Close();
}

class KFbxFileAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(KFbxFileAllocation, OpenAndWalkEndInErrorOrSuccess) {
    const std::string path = (testsupport::TestDataDir() / "ufbx" / GetParam()).string();
    {
        KFbxFile probe;
        ASSERT_TRUE(probe.Open(path.c_str())) << path << ": " << probe.GetLastErrorString();
    }
    const std::size_t allocations = testsupport::ForEachAllocationFailure([&] { OpenAndWalk(path); });
    EXPECT_GT(allocations, 10u) << "the walk allocates, so the runs fail somewhere real";
}

INSTANTIATE_TEST_SUITE_P(SmallFiles, KFbxFileAllocation,
                         ::testing::Values("max2009_cube_anim_5800_binary.fbx",
                                           "max2009_cube_texture_5800_ascii.fbx",
                                           "maya_cube_6100_binary.fbx"));

}  // namespace
