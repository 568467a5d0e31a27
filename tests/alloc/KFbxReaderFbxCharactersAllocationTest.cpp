// Character files of both layouts imported while allocations fail in turn: every run ends in a
// reported error or in success, never a crash, an escaping exception or a leak.
#include "reader/KFbxImporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"

namespace {

// A version-5 character with links, parameters and a control set, and a version-6 character
// with properties, a control-set plug and the connections that fill both.
const char* const kFiles[] = {
    "; FBX 5.0.0 project file\n"
    "Model: \"Model::A\" {\n}\nModel: \"Model::B\" {\n}\n"
    "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: 1\n"
    "  BASE: {\n    LINK: \"Hips\" {\n      MODEL: \"A\"\n      TOFFSETY: 90\n    }\n  }\n"
    "  FILTERSET: {\n    PARAM: {\n      NAME: \"HipsTOffset\"\n      VALUE: 2\n    }\n  }\n"
    "  CONTROLSET: {\n    BASE: {\n      LINK: {\n        MODEL: \"B\"\n      }\n    }\n"
    "    EFFECTOR: {\n      LINK: {\n        NAME: \"HipsEffector\"\n        MODEL: \"B\"\n      }\n    }\n"
    "    EFFECTOR_AUX1: {\n      LINK: {\n        NAME: \"HipsEffector\"\n        MODEL: \"A\"\n      }\n    }\n"
    "  }\n}\n"
    "CHARACTER: {\n  CONSTRAINT: \"Second\"\n}\n",
    "; FBX 6.1.0 project file\n"
    "Objects: {\n  Model: \"Model::P\", \"Null\" {\n  }\n"
    "  ControlSetPlug: \"ControlSetPlug::Rig\", \"ControlSetPlug\" {\n    Properties60: {\n"
    "      Property: \"Hips\", \"object\", \"\"\n      Property: \"HipsEffectorTPin\", \"object\", \"\"\n    }\n  }\n"
    "  Constraint: \"Constraint::R\", \"Character\" {\n    Properties60: {\n"
    "      Property: \"Weight\", \"Weight\", \"A\",50\n      Property: \"HikVersion\", \"double\", \"\",2016.5\n"
    "    }\n    BASE: {\n      LINK: \"Hips\" {\n        TOFFSETY: 90\n      }\n    }\n  }\n}\n"
    "Connections: {\n  Connect: \"OO\", \"Model::P\", \"Model::Scene\"\n"
    "  Connect: \"OP\", \"Model::P\", \"ControlSetPlug::Rig\", \"Hips\"\n"
    "  Connect: \"OP\", \"ControlSetPlug::Rig\", \"Constraint::R\", \"ControlSet\"\n"
    "  Connect: \"OP\", \"Model::P\", \"Constraint::R\", \"HipsLink\"\n}\n"};

// Both layouts go through one manager and one path in turn. Each text gets its own sweep, so the
// allocation count checked at the end belongs to that layout alone.
TEST(KFbxReaderFbxCharactersAllocation, CharacterImportsEndInErrorOrSuccess) {
    testsupport::TempFolder folder;
    const std::string path = folder.Path() + "/character.fbx";
    // Made before the sweeps, so its own creation is not among the allocations that fail. It then
    // serves every run of both texts, and a run must therefore hand back what it took from it.
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    ASSERT_NE(nullptr, manager);
    for (const char* text : kFiles) {
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // written before the first run opens the file. Truncating keeps the tail of the first text
        // from following the second.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // The last argument asks for about 300 failing runs: an import of 3000 allocations would
        // have roughly every tenth one fail.
        const std::size_t allocations = testsupport::ForSpreadAllocationFailures(
            [&] {
                KFbxImporter* importer = manager->CreateImporter();
                KFbxScene* scene = manager->CreateScene();
                // The order matters: null objects are never used, and Import runs only after a
                // successful Initialize. The body is entered only when the file opened and the
                // import then failed; -1 would mean that no error was recorded.
                if (importer && scene && importer->Initialize(path.c_str()) && !importer->Import(scene)) {
                    EXPECT_NE(-1, importer->GetLastErrorID()) << "a failed import names its error";
                }
                // Reached on every path, also with a null pointer when creation failed, because
                // the manager outlives the run and would otherwise keep the objects.
                manager->DestroyImporter(importer);
                manager->DestroyScene(scene, true);
            },
            300);
        // A run may end early and still pass, so this lower bound shows that the import got past
        // opening the file.
        EXPECT_GT(allocations, 100u) << "the characters are read, so the runs fail somewhere real";
    }
}

}  // namespace
