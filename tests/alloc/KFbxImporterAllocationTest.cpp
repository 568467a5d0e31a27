// Small real files imported while allocations fail in turn: every run ends in a reported error or in
// success, never a crash, an escaping exception or a leak.
//
// An import makes tens of thousands of allocations, so `make test` fails a spread of about
// kDefaultRuns of them per file (every Nth, N odd); VELMORA_FULL_ALLOCATION_SWEEP=1 fails every
// one (several minutes under the sanitizers).
#include "reader/KFbxImporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "animation/KFCurveNode.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeInfo.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"

namespace {

// The viewer's road: initialise, version, takes, import, errors.
void ReadWith(KFbxImporter& importer, KFbxScene& scene, const std::string& path) {
    if (!importer.Initialize(path.c_str())) {
        EXPECT_NE(-1, importer.GetLastErrorID()) << "a failed open names its error";
        return;
    }
    int major = 0, minor = 0, revision = 0;
    importer.GetFileVersion(major, minor, revision);
    const int takes = importer.GetTakeCount();
    for (int t = 0; t < takes; ++t) {
        EXPECT_NE(nullptr, importer.GetTakeInfo(t));
    }
    if (!importer.Import(&scene)) {
        EXPECT_NE(-1, importer.GetLastErrorID()) << "a failed import names its error";
    }
}

// One importer and one scene made, used and destroyed (either may fail to be made).
void ImportOnce(KFbxManager& manager, const std::string& path) {
    KFbxImporter* importer = manager.CreateImporter();
    KFbxScene* scene = manager.CreateScene();
    if (importer && scene) {
        ReadWith(*importer, *scene, path);
    }
    manager.DestroyImporter(importer);
    manager.DestroyScene(scene, true);
}

constexpr std::size_t kDefaultRuns = 250;

// About this many allocations of each import fail (the full sweep: every one).
std::size_t ForSpreadAllocationFailures(const std::function<void()>& body) {
    return testsupport::ForSpreadAllocationFailures(body, kDefaultRuns);
}

class KFbxImporterAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(KFbxImporterAllocation, ImportEndsInErrorOrSuccess) {
    const std::string path = (testsupport::TestDataDir() / "ufbx" / GetParam()).string();
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    ASSERT_NE(nullptr, manager);
    {
        KFbxImporter* probe = manager->CreateImporter();
        ASSERT_TRUE(probe->Initialize(path.c_str())) << probe->GetLastErrorString();
        manager->DestroyImporter(probe);
    }
    const std::size_t allocations = ForSpreadAllocationFailures([&] { ImportOnce(*manager, path); });
    EXPECT_GT(allocations, 10u) << "the import allocates, so the runs fail somewhere real";
}

// A take with time warps (one named by two models, one by none) and a layered channel,
// imported with take post-processing on: whatever fails, the time-warp table is gone after.
TEST(KFbxImporterAllocationTakes, TimeWarpsAndPostProcessingEndInErrorOrSuccess) {
    const std::string keys = "Default: 0\nKeyVer: 4005\nKeyCount: 2\nKey: 0,0,L,46186158000,2,L\n";
    const std::string channels = "Channel: \"Transform\" {\nChannel: \"R\" {\nChannel: \"X\" {\n" + keys +
                                 "TimeWarpID: 7\n}\nLayerType: 2\n}\nChannel: \"T\" {\nChannel: \"X\" {\n" + keys +
                                 "}\nLayerType: 1\nLayerChannel: {\nLayerID: 1\nChannel: \"X\" {\n" + keys +
                                 "LayerID: 1\n}\n}\n}\n}\n";
    const std::string text =
        "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::A\", \"Null\" {\n}\nModel: \"Model::B\", \"Null\" {\n}\n}\n"
        "Connections: {\nConnect: \"OO\", \"Model::A\", \"Model::Scene\"\nConnect: \"OO\", \"Model::B\", \"Model::Scene\"\n}\n"
        "Takes: {\nCurrent: \"Walk\"\nTake: \"Walk\" {\nTimeWarps: {\nVersion: 100\nTW: 7 {\nChannel: \"TimeWarp\" {\n" +
        keys + "}\n}\nTW: 8 {\nChannel: \"TimeWarp\" {\n" + keys + "}\n}\n}\nModel: \"Model::A\" {\n" + channels +
        "}\nModel: \"Model::B\" {\n" + channels + "}\n}\n}\n";
    testsupport::TempFolder folder;
    const std::string path = folder.Path() + "/warps.fbx";
    std::ofstream(path, std::ios::binary) << text;
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    ASSERT_NE(nullptr, manager);
    ForSpreadAllocationFailures([&] {
        KFbxImporter* importer = manager->CreateImporter();
        KFbxScene* scene = manager->CreateScene();
        if (importer && scene && importer->Initialize(path.c_str()) && importer->GetTakeCount() > 0) {
            importer->SetImportOption(10, true);
            if (!importer->Import(scene)) {
                EXPECT_NE(-1, importer->GetLastErrorID()) << "a failed import names its error";
            }
        }
        EXPECT_EQ(nullptr, KFCurveNode::GetTimeWarpSet());
        manager->DestroyImporter(importer);
        manager->DestroyScene(scene, true);
    });
}

INSTANTIATE_TEST_SUITE_P(SmallFiles, KFbxImporterAllocation,
                         ::testing::Values("max2009_cube_anim_5800_binary.fbx", "max2009_cube_texture_5800_ascii.fbx",
                                           "maya_cube_6100_binary.fbx", "blender_279_default_6100_ascii.fbx"));

}  // namespace
