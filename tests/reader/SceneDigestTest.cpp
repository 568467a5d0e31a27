// Every file of the test data imported and dumped whole, each dump's digest held against the
// committed table: work on the import's means must leave every answer of the scene as it is.
//
// The dump (tests/support/SceneDump.h) holds the importer's answers, the manager's lists, every
// scene with its settings, takes and hierarchy, and every object with its properties, user
// properties, connections, take nodes, curves and keys, geometry, clusters and poses.
//
// Environment:
//   VELMORA_SCENE_DIGESTS_UPDATE=1  rewrites tests/reader/scene_digests.tsv from the current code
//                                   (a change that means to alter what a scene holds commits it,
//                                   and says so).
//   VELMORA_SCENE_DUMP_DIR=<dir>    writes every file's whole dump into <dir> (one text per file,
//                                   its reference name with "/" as "__"), to diff the dumps of two
//                                   commits.
// On a mismatch, the dumps of the files that differ go into a private temporary folder that the
// failure names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "animation/KFCurve.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/SceneDump.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Two kinds of test share the helpers here. The table test runs the test files through Import,
// reduces each scene to a Row by Imported::Dump and Result, and holds it against what ReadTable
// parsed, in both directions: files without a row and rows without a file. Differences gather in
// one string, so a run reports them together at the end. In update mode the fresh rows go out
// through TableText and WriteText instead of being judged. The remaining tests check the measure
// itself: single edits to an imported scene must move the digest, and the writer's text and hash
// must match fixed expected values.
const fs::path kTablePath = testsupport::SourceDir() / "tests/reader/scene_digests.tsv";

// Each line starts with "#" and ends in a newline, because ReadTable skips lines by that first
// character; a line without it would be taken for a row.
const char* const kTableHead =
    "# The digest of the whole scene the importer reads from every file of the test data (with its\n"
    "# default options), as SceneDigestTest dumps it: a change of any value, name, key or connection\n"
    "# changes it. \"result\" is \"imported\", \"refused <error code>\" (the file does not open) or\n"
    "# \"failed\" (Import answered false). Regenerate: VELMORA_SCENE_DIGESTS_UPDATE=1 SceneDigestTest.\n";

// What one import gave.
struct Imported {
    // The importer and scene below are raw pointers obtained from this manager, so they are used
    // only while it lives. Returning an Imported by value moves the pointer and leaves the manager
    // object where it is, so both stay valid.
    std::unique_ptr<KFbxManager> m_manager;
    KFbxImporter* m_importer = nullptr;
    KFbxScene* m_scene = nullptr;
    bool m_opened = false;
    bool m_imported = false;

    // Forms the second cell of a table row. The opening is tested first because a file that did
    // not open has m_imported false too and would otherwise read as "failed". With error code 7,
    // for example, the cell is "refused 7".
    std::string Result() const {
        if (!m_opened) {
            return "refused " + std::to_string(m_importer->GetLastErrorID());
        }
        return m_imported ? "imported" : "failed";
    }
    // Passing the data folder lets the dump replace it with a placeholder, so the digest does not
    // depend on where the tree is checked out. With a null text only the digest is produced. It
    // also works after a refused or failed import, since both outcomes are passed along.
    uint64_t Dump(std::string* text = nullptr) {
        return testsupport::DumpScene(*m_manager, m_importer, m_opened, m_imported,
                                      testsupport::TestDataDir().string(), text);
    }
};

// Imports `path` as the viewer's Open does: a manager of its own, the importer's defaults.
Imported Import(const fs::path& path) {
    Imported run;
    run.m_manager.reset(KFbxManager::Create());
    run.m_scene = run.m_manager->CreateScene();
    run.m_importer = run.m_manager->CreateImporter();
    run.m_importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
    run.m_opened = run.m_importer->Initialize(path.string().c_str());
    // The short circuit keeps Import from running on a file that Initialize refused, so m_imported
    // implies m_opened.
    run.m_imported = run.m_opened && run.m_importer->Import(run.m_scene);
    return run;
}

// Every ".fbx" file of the test data by its reference name.
std::map<std::string, fs::path> TestFiles() {
    // The map sorts by name, so the tests and the rewritten table follow one order whatever order
    // the directory is walked in.
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::TestDataDir())) {
        // The comparison is exact, so an extension in capitals is not picked up.
        if (entry.is_regular_file() && entry.path().extension() == ".fbx") {
            files[testsupport::ReferenceName(entry.path())] = entry.path();
        }
    }
    return files;
}

struct Row {
    std::string m_result;
    std::string m_digest;
};

// Trouble is appended to `problems` rather than ending the read. A missing table yields an empty
// map, after which each test file is reported as having no row; in update mode those reports are
// dropped, so a table can be made from nothing.
std::map<std::string, Row> ReadTable(std::string& problems) {
    std::map<std::string, Row> rows;
    std::ifstream in(kTablePath);
    if (!in) {
        problems += "no table at " + kTablePath.string() + "\n";
    }
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test for the column heads that TableText writes.
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream stream(line);
        // getline yields no cell after a trailing tab: "a\tb\t" splits into two cells, so a row
        // with an empty digest is rejected below.
        for (std::string cell; std::getline(stream, cell, '\t');) {
            cells.push_back(cell);
        }
        if (cells.size() != 3) {
            problems += "a line of the table that is not a row: " + line + "\n";
            continue;
        }
        // A name that appears twice keeps its last row.
        rows[cells[0]] = {cells[1], cells[2]};
    }
    return rows;
}

// The counterpart of ReadTable: the three cells are joined by tabs in the order it reads them
// back, so a change to the layout must be made in both.
std::string TableText(const std::map<std::string, Row>& rows) {
    std::string text = std::string(kTableHead) + "file\tresult\tdigest\n";
    for (const auto& row : rows) {
        text += row.first + "\t" + row.second.m_result + "\t" + row.second.m_digest + "\n";
    }
    return text;
}

// Binary mode keeps "\n" as one byte on every platform, so the table does not change with the
// system that rewrites it. The stream does not create folders: a path whose folder is missing
// gives false.
bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string DumpFileName(const std::string& name) {
    std::string flat = name;
    // The search resumes at the replaced position, which now holds an underscore, so the loop
    // moves on to the next slash. "a/b.fbx" becomes "a__b.fbx.txt", one flat file name that needs
    // no subfolder.
    for (size_t at = 0; (at = flat.find('/', at)) != std::string::npos;) {
        flat.replace(at, 1, "__");
    }
    return flat + ".txt";
}

// An empty variable counts as unset. Any other value counts as set, "0" included, so update mode
// is turned off by unsetting or emptying its variable.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

TEST(SceneDigestTest, EveryFileGivesItsCommittedDigest) {
    const std::map<std::string, fs::path> files = TestFiles();
    // Guards against an empty or partly present data folder, where the loop below would have
    // little or nothing to compare. Exactly 150 files still fails.
    ASSERT_GT(files.size(), 150u);
    const char* dumpDir = Environment("VELMORA_SCENE_DUMP_DIR");
    const bool update = Environment("VELMORA_SCENE_DIGESTS_UPDATE") != nullptr;
    std::string problems;
    const std::map<std::string, Row> table = ReadTable(problems);
    std::map<std::string, Row> now;
    std::vector<std::string> changed;
    for (const auto& file : files) {
        Imported run = Import(file.second);
        std::string text;
        // The text is collected only when it will be written out; the digest is the same either
        // way.
        const uint64_t digest = run.Dump(dumpDir ? &text : nullptr);
        // The dump only reads: a second one over the same scene gives the same text.
        EXPECT_EQ(digest, run.Dump()) << file.first << ": the dump changed the scene it dumped";
        if (dumpDir) {
            EXPECT_TRUE(WriteText(fs::path(dumpDir) / DumpFileName(file.first), text)) << dumpDir;
        }
        const Row row{run.Result(), testsupport::StreamHash::Hex(digest)};
        now[file.first] = row;
        const auto committed = table.find(file.first);
        if (committed == table.end()) {
            problems += file.first + ": no row\n";
        } else if (committed->second.m_result != row.m_result || committed->second.m_digest != row.m_digest) {
            problems += file.first + ": " + row.m_result + " " + row.m_digest + ", the table has " +
                        committed->second.m_result + " " + committed->second.m_digest + "\n";
            // Only files whose row differs are listed. A file with no row has nothing to be
            // compared with, so no dump is made for it.
            changed.push_back(file.first);
        }
    }
    for (const auto& row : table) {
        if (!files.count(row.first)) {
            if (testsupport::SkipMissingOutsideFile(row.first)) {
                now[row.first] = row.second;  // kept as committed: the file is not here to check
                continue;
            }
            // Such a row is not copied into `now`, so an update removes it from the table.
            problems += row.first + ": a row for a file the test data does not hold\n";
        }
    }
    // Returns before `problems` is judged, so missing, differing or malformed rows do not fail an
    // update. The checks made inside the loop still count.
    if (update) {
        EXPECT_TRUE(WriteText(kTablePath, TableText(now))) << kTablePath;
        return;
    }
    if (!changed.empty()) {
        // The changed files' dumps, for a diff against dumps made (VELMORA_SCENE_DUMP_DIR) from
        // the commit before.
        const std::string folder = testsupport::MakeTempFolder("velmora-scene-dumps-");
        // The first pass kept only the names, so each differing file is imported again to get its
        // text.
        for (const std::string& name : changed) {
            std::string text;
            // The temporary Imported lives to the end of this statement, so its manager is still
            // there while Dump walks the scene.
            Import(files.at(name)).Dump(&text);
            WriteText(fs::path(folder) / DumpFileName(name), text);
        }
        problems += "the dumps of the files that differ are in " + folder + "\n";
    }
    // Comparing with the empty string makes a failure print the whole list of problems.
    EXPECT_EQ("", problems);
}

// ---- the net itself: a change of one value changes the digest ----------------------------------

// The first curve with keys of any listed node's take nodes; null when none.
KFCurve* FirstKeyedCurve(KFbxScene& scene) {
    KFCurve* found = nullptr;
    KFbxSceneLists& lists = *scene.GetSceneLists();
    for (int i = 0; !found && i < lists.GetNodeCount(); ++i) {
        KFbxNode* node = lists.GetNode(i);
        for (int t = 0; !found && t < node->GetTakeNodeCount(); ++t) {
            testsupport::VisitCurveNodes(node->GetTakeNode(t)->GetRootCurveNode(), [&found](const KFCurveNode& channel) {
                // The visit may go on after a match, so `found` is tested here as well as in the
                // loops; without that a later curve would replace the first.
                if (!found && channel.GetCurve() && channel.GetCurve()->GetKeyCount() > 0) {
                    found = channel.GetCurve();
                }
            });
        }
    }
    return found;
}

// The first listed node whose attribute is a mesh.
KFbxMesh* FirstMesh(KFbxScene& scene) {
    KFbxSceneLists& lists = *scene.GetSceneLists();
    for (int i = 0; i < lists.GetNodeCount(); ++i) {
        if (KFbxMesh* mesh = lists.GetNode(i)->GetMesh()) {
            return mesh;
        }
    }
    return nullptr;
}

TEST(SceneDigestTest, OneChangedValueChangesTheDigest) {
    // Each change finds its target in the file's scene (false: the file lacks one) and changes
    // one thing only.
    struct Change {
        const char* m_what;
        const char* m_file;
        // Takes both objects because some targets are reached through the scene and others, such
        // as clusters, textures and materials, through the manager's own lists.
        std::function<bool(KFbxManager&, KFbxScene&)> m_apply;
    };
    const char* const animated = "maya_game_sausage_6100_binary_deform.fbx";
    const char* const textured = "maya_textured_cube_6100_binary.fbx";
    const std::vector<Change> changes = {
        {"a key's value", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFCurve* curve = FirstKeyedCurve(scene);
             // The comma expression makes the edit and then yields true whatever the setter
             // returns; the && before it skips the edit when there is no curve. Several entries
             // below use the same form.
             return curve && (curve->GetKey(0).SetValue(curve->GetKey(0).GetValue() + 0.5f), true);
         }},
        {"a key's flag word", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFCurve* curve = FirstKeyedCurve(scene);
             if (!curve) {
                 return false;
             }
             KFCurveKey& key = curve->GetKey(curve->GetKeyCount() - 1);
             // Exclusive or flips the flag whichever way it stands, so the edit is a change for
             // any starting mode; setting the flag would do nothing where it is already set.
             key.SetTangentAuxMode(key.GetTangentAuxMode() ^ KFCurveKey::kAuxRight);
             return true;
         }},
        {"a curve's default", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFCurve* curve = FirstKeyedCurve(scene);
             return curve && (curve->SetValue(curve->GetValue() + 1.0f), true);
         }},
        {"a user property's limit", animated,
         [](KFbxManager& manager, KFbxScene&) {
             KFbxUserProperty* user = manager.GetNode(manager.GetNodeCount() - 1)->GetUserProperty(0);
             return user && (user->SetMaxLimit(user->GetMaxLimit() - 1.0), true);
         }},
        {"a user property's default", animated,
         [](KFbxManager& manager, KFbxScene&) {
             KFbxNode* node = manager.GetNode(manager.GetNodeCount() - 1);
             for (int i = 0; i < node->GetUserPropertyCount(); ++i) {
                 KFbxUserProperty* user = node->GetUserProperty(i);
                 // The default is read and written as a real number here, so properties of other
                 // types are passed over until a real one turns up.
                 if (user->GetType() == KFbxUserProperty::kReal) {
                     double value = 0.0;
                     user->GetDefaultReal(value);
                     user->SetDefaultReal(value + 0.25);
                     return true;
                 }
             }
             return false;
         }},
        {"a connection", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxSceneLists& lists = *scene.GetSceneLists();
             return lists.GetNodeCount() > 1 && lists.GetNode(0)->SetTarget(lists.GetNode(1));
         }},
        {"the order of children", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxNode* root = scene.GetRootNode();
             // A single child has no order to change, hence the count check before the first child
             // is added again.
             return root->GetChildCount() > 1 && root->AddChild(root->GetChild(0));
         }},
        {"a node's name", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxNode* node = scene.GetSceneLists()->GetNode(0);
             return node && (node->SetName("Model::renamed"), true);
         }},
        {"a control point", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxMesh* mesh = FirstMesh(scene);
             // The step is tiny on purpose of precision: near 1.0 doubles lie about 2e-16 apart,
             // so 1e-9 survives, while floats lie about 1e-7 apart and would lose it. A dump that
             // rounded its coordinates would miss this edit.
             return mesh && mesh->GetControlPoints() && (mesh->GetControlPoints()[0][1] += 1e-9, true);
         }},
        {"a polygon's group", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxMesh* mesh = FirstMesh(scene);
             return mesh && mesh->SetPolygonGroup(0, mesh->GetPolygonGroup(0) + 1);
         }},
        {"a layer's index", textured,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxMesh* mesh = FirstMesh(scene);
             KFbxLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
             KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
             return uvs && uvs->GetIndexArray().GetCount() > 1 && (uvs->GetIndexArray()[1] += 1, true);
         }},
        {"a cluster's weight", animated,
         [](KFbxManager& manager, KFbxScene&) {
             KFbxCluster* cluster = manager.GetClusterCount() ? manager.GetCluster(0) : nullptr;
             // Halving changes only a weight that is not zero, so the first weight of this file's
             // first cluster has to be nonzero for the digest to move.
             return cluster && cluster->GetControlPointWeights() &&
                    (cluster->GetControlPointWeights()[0] *= 0.5, true);
         }},
        {"a texture's file name", textured,
         [](KFbxManager& manager, KFbxScene&) {
             return manager.GetTextureCount() && manager.GetTexture(0)->SetFileName("elsewhere.png");
         }},
        {"a material's property", textured,
         [](KFbxManager& manager, KFbxScene&) {
             KFbxMaterial* material = manager.GetMaterialCount() ? manager.GetMaterial(0) : nullptr;
             // As with the weight, halving needs a nonzero opacity to have an effect.
             return material && (material->SetOpacity(material->GetOpacity() * 0.5), true);
         }},
        {"a take's time span", animated,
         [](KFbxManager&, KFbxScene& scene) {
             KFbxTakeInfo* take = scene.GetTakeInfoByIndex(0);
             // Adds one to the raw count that Get returns, the smallest step that count can take.
             return take && (take->m_localTimeSpanStop = KTime(take->m_localTimeSpanStop.Get() + 1), true);
         }},
        {"a global setting", animated,
         [](KFbxManager&, KFbxScene& scene) {
             scene.GetGlobalLightSettings().SetFogStart(scene.GetGlobalLightSettings().GetFogStart() + 1.0);
             return true;
         }},
    };
    const std::map<std::string, fs::path> files = TestFiles();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.m_what);
        ASSERT_TRUE(files.count(change.m_file)) << change.m_file;
        // Each change gets a fresh import, so edits do not add up and a moved digest can be put
        // down to this one alone.
        Imported run = Import(files.at(change.m_file));
        ASSERT_TRUE(run.m_imported) << change.m_file;
        const uint64_t before = run.Dump();
        // A failed assertion ends the whole test, leaving later changes untried, whereas an
        // unchanged digest below is recorded and the loop goes on.
        ASSERT_TRUE(change.m_apply(*run.m_manager, *run.m_scene)) << change.m_file << " has nothing to change";
        EXPECT_NE(before, run.Dump());
    }
}

TEST(SceneDigestTest, TheDumpPrintsNumbersExactlyAndHidesTheDataFolder) {
    std::string text;
    testsupport::DumpWriter writer(&text, "/tmp/data-123");
    // The values are picked for what formatting can lose: 0.1f must print as 0.1 and not as its
    // widened double 0.10000000149..., and negative zero must keep its sign. The strings cover the
    // folder placeholder, escaped quotes and a newline written as \x0a.
    writer.Line("x").Real("a", 0.1).Real("b", 1e300).Real32("c", 0.1f).Real("d", -0.0).Str("path", "/tmp/data-123/a.fbm/b.png")
        .Str("quote", "say \"hi\"\n");
    writer.Finish();
    EXPECT_EQ("x a=0.1 b=1e+300 c=0.1 d=-0 path=\"<data>/a.fbm/b.png\" quote=\"say \\\"hi\\\"\\x0a\"\n", text);
    // The same calls without a text must give the same digest, since the table test mixes both
    // ways of dumping.
    testsupport::DumpWriter hashOnly(nullptr, "/tmp/data-123");
    hashOnly.Line("x").Real("a", 0.1).Real("b", 1e300).Real32("c", 0.1f).Real("d", -0.0).Str("path", "/tmp/data-123/a.fbm/b.png")
        .Str("quote", "say \"hi\"\n");
    hashOnly.Finish();
    EXPECT_EQ(writer.Digest(), hashOnly.Digest());
    testsupport::StreamHash hash;
    // Hashing the finished text in one call must match the writer's digest, so the digest depends
    // on the bytes alone and not on how they were split into pieces.
    hash.Add(text.data(), text.size());
    EXPECT_EQ(hash.Value(), writer.Digest());
    // FNV-1a of "a", as published.
    testsupport::StreamHash a;
    a.Add("a", 1);
    EXPECT_EQ("af63dc4c8601ec8c", testsupport::StreamHash::Hex(a.Value()));
}

}  // namespace
