// Every file of the test data imported and listed as the Open command does: counts against the committed table, inputs untouched, nothing written but media.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "tests/support/FileRecords.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/ViewerLineSink.h"

namespace {

namespace fs = std::filesystem;

// The table's columns, named as the reference names them, in its order.
const char* const kColumns[] = {"nodes", "meshes", "vertices", "faces", "clusters", "blend_channels",
                                "cameras", "lights", "nurbs", "materials", "textures", "videos",
                                "anim_stacks", "anim_curves", "characters", "poses", "user_properties"};
// The column the reference does not count: its reference is the file's own records.
const char* const kRecordedColumn = "user_properties";
constexpr size_t kColumnCount = std::size(kColumns);

// A cell with no value: a file we do not open, or one the reference failed to read.
const char* const kNoValue = "-";

// Every column's count of an imported scene, in the order of kColumns.
std::vector<std::string> CountScene(KFbxManager& manager, KFbxScene& scene) {
    const testsupport::GeometryCounts geometry = testsupport::CountGeometry(scene);
    const std::pair<int, int> deformers = testsupport::ClustersAndShapes(scene);
    const std::pair<int, int> camerasAndLights = testsupport::CamerasAndLights(manager, scene);
    const int counts[] = {scene.GetRootNode()->GetChildCount(true),
                          geometry.meshes,
                          geometry.vertices,
                          geometry.faces,
                          deformers.first,
                          deformers.second,
                          camerasAndLights.first,
                          camerasAndLights.second,
                          geometry.nurbs,
                          scene.GetSceneLists()->GetMaterialCount(),
                          scene.GetSceneLists()->GetTextureCount(),
                          scene.GetSceneLists()->GetVideoCount(),
                          scene.GetTakeInfoCount(),
                          testsupport::CurvesWithKeys(&scene),
                          scene.GetCharacterCount(),
                          scene.GetPoseCount(),
                          testsupport::UserPropertiesOfNodes(scene)};
    static_assert(std::size(counts) == kColumnCount, "one count per column");
    std::vector<std::string> cells;
    for (const int count : counts) {
        cells.push_back(std::to_string(count));
    }
    return cells;
}

// The bytes of a file, hashed; 0 when it cannot be read.
size_t HashOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in.bad() ? 0 : std::hash<std::string>()(bytes);
}

// Every entry under `folder`, by its path relative to it.
std::set<std::string> EntriesUnder(const fs::path& folder) {
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.insert(it->path().lexically_relative(folder).generic_string());
    }
    return entries;
}

// What one file of the test data gave.
struct FileRun {
    fs::path m_path;
    // The importer's error when the file does not open (code -1 when it opens).
    int m_openCode = -1;
    std::string m_openMessage;
    // Empty when the import succeeded.
    std::string m_importError;
    std::vector<std::string> m_counts;
    std::string m_listing;
    size_t m_hashBefore = 0;
    size_t m_hashAfter = 0;
    // The entries the import and the listing added to the test-data folder.
    std::vector<std::string> m_added;
};

// Imports `path` with the importer and its default options into a scene of its own and counts it.
void ImportAndCount(FileRun& run) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    KFbxImporter* importer = manager->CreateImporter();
    importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
    if (!importer->Initialize(run.m_path.string().c_str())) {
        run.m_openCode = importer->GetLastErrorID();
        run.m_openMessage = importer->GetLastErrorString();
        run.m_counts.assign(kColumnCount, kNoValue);
        return;
    }
    if (!importer->Import(scene)) {
        run.m_importError = importer->GetLastErrorString();
    }
    run.m_counts = CountScene(*manager, *scene);
}

// Every ".fbx" file of the test data, imported and listed, by its reference name. Made once:
// the tests below look at different sides of the same runs.
const std::map<std::string, FileRun>& Runs() {
    static const std::map<std::string, FileRun> runs = [] {
        std::map<std::string, FileRun> made;
        const fs::path data = testsupport::TestDataDir();
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            if (entry.path().extension() == ".fbx") {
                files.push_back(entry.path());
            }
        }
        for (const fs::path& path : files) {
            FileRun& run = made[testsupport::ReferenceName(path)];
            run.m_path = path;
            const std::set<std::string> before = EntriesUnder(data);
            run.m_hashBefore = HashOfFile(path);
            ImportAndCount(run);
            viewer::TextLineSink sink;
            viewer::LineId root;
            viewer::ListFile(sink, root, path.string().c_str());
            run.m_listing = sink.Text();
            run.m_hashAfter = HashOfFile(path);
            const std::set<std::string> after = EntriesUnder(data);
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                std::back_inserter(run.m_added));
        }
        return made;
    }();
    return runs;
}

// ---- the committed table -------------------------------------------------------------------

// One cell: our count, the reference's, and the key of the reason they differ.
struct Cell {
    std::string m_ours;
    std::string m_reference;
    std::string m_reason;
};

// The table as committed: reasons by key, and per file its cells in column order.
struct CountTable {
    std::map<std::string, std::string> m_reasons;
    std::map<std::string, std::vector<Cell>> m_rows;
    std::string m_problems;
};

// A cell is "N" where we agree with the reference, else "N/R key": ours, the reference's, and
// the key of the reason.
Cell ParseCell(const std::string& text) {
    Cell cell;
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        cell.m_ours = cell.m_reference = text;
        return cell;
    }
    cell.m_ours = text.substr(0, slash);
    const size_t blank = text.find(' ', slash);
    cell.m_reference = text.substr(slash + 1, blank == std::string::npos ? std::string::npos : blank - slash - 1);
    cell.m_reason = blank == std::string::npos ? "" : text.substr(blank + 1);
    return cell;
}

std::string FormatCell(const Cell& cell) {
    if (cell.m_ours == cell.m_reference) {
        return cell.m_ours;
    }
    return cell.m_ours + "/" + cell.m_reference + " " + (cell.m_reason.empty() ? "?" : cell.m_reason);
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    for (std::string cell; std::getline(stream, cell, '\t');) {
        cells.push_back(cell);
    }
    return cells;
}

const fs::path kTablePath = testsupport::SourceDir() / "tests/viewer/every_file_counts.tsv";

// The table's head: what it holds and how a cell reads.
const char* const kTableHead =
    "# Every file of the test data, imported and listed: our counts beside those of the independent\n"
    "# reader (reference-ufbx.tsv). A cell is our count where the two agree, else \"ours/reference key\",\n"
    "# key naming the reason below; \"-\" is no value (a file we refuse, or one the reference fails on).\n"
    "# Ours are counted on the scene the importer reads with its default options: nodes below the root,\n"
    "# takes as the scene records them, curves with keys, materials, textures and videos as the scene\n"
    "# lists them, the rest as tests/support/SceneCounts.h counts.\n"
    "# user_properties, which the reference does not count, stands beside the file's own records: its\n"
    "# models' entries flagged \"U\" and version-5 \"UserProperty\" blocks (tests/support/FileRecords.h).\n"
    "# A reason starts with its kind: \"convention\" (we count otherwise), \"refused\" (a file we do not\n"
    "# open, by design), \"reference fails\", or \"not read\" / \"not kept\" (data we drop: faults to mend).\n"
    "# EveryFileTest checks it; on a change it writes the table as it now is into a temporary folder.\n";

CountTable ReadTable() {
    CountTable table;
    std::ifstream in(kTablePath);
    if (!in) {
        table.m_problems += "no table at " + kTablePath.string() + "\n";
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = SplitTabs(line);
        if (line.empty() || line[0] == '#' || cells[0] == "file") {
            continue;
        }
        if (cells[0] == "reason" && cells.size() == 3) {
            table.m_reasons[cells[1]] = cells[2];
        } else if (cells.size() == kColumnCount + 1) {
            std::vector<Cell>& row = table.m_rows[cells[0]];
            std::transform(cells.begin() + 1, cells.end(), std::back_inserter(row), ParseCell);
        } else {
            table.m_problems += "a line of the table that is neither a reason nor a row: " + line + "\n";
        }
    }
    return table;
}

// The table as the runs give it, keeping the committed reasons of cells that still differ.
std::string TableAsItNowIs(const std::map<std::string, std::vector<Cell>>& rows,
                           const std::map<std::string, std::string>& reasons) {
    std::string text = kTableHead;
    for (const auto& reason : reasons) {
        text += "reason\t" + reason.first + "\t" + reason.second + "\n";
    }
    text += "file";
    for (const char* column : kColumns) {
        text += std::string("\t") + column;
    }
    text += "\n";
    for (const auto& row : rows) {
        text += row.first;
        for (const Cell& cell : row.second) {
            text += "\t" + FormatCell(cell);
        }
        text += "\n";
    }
    return text;
}

// The reference's value of every column for every file it read ("-" where it gave none); for
// the recorded column, the user properties the file's models record ("-" when it does not open).
std::map<std::string, std::vector<std::string>> ReferenceRows(const std::map<std::string, FileRun>& runs) {
    std::map<std::string, std::vector<std::string>> rows;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const bool recorded = std::string(kColumns[c]) == kRecordedColumn;
        const std::map<std::string, int> column = testsupport::ReferenceColumn(kColumns[c]);
        for (const auto& run : runs) {
            if (recorded) {
                const testsupport::FileRecords records(run.second.m_path);
                rows[run.first].push_back(records.IsOpen() ? std::to_string(records.UserProperties().size())
                                                           : kNoValue);
                continue;
            }
            const auto value = column.find(run.first);
            rows[run.first].push_back(value == column.end() ? kNoValue : std::to_string(value->second));
        }
    }
    return rows;
}

TEST(EveryFileTest, TheTestDataIsThere) {
    // The table below is only as good as the sweep that fills it.
    EXPECT_GT(Runs().size(), 150u);
    const std::string outside = "others/monogame_graphics3d_spaceship_6000_binary.fbx";
    if (!testsupport::MissingOutsideFile(outside).empty()) {
        GTEST_SKIP() << testsupport::MissingOutsideFile(outside);
    }
    EXPECT_TRUE(Runs().count(outside));
}

TEST(EveryFileTest, EveryFileListsWholeOrWithTheErrorOfTheFileItRefuses) {
    // The files that do not open: the importer's code and message (the file layer's, which
    // names a corrupted file's path and then says why), and the listing's one error line.
    struct Refusal {
        int m_code;
        const char* m_message;
        const char* m_reason;  // null: the message names no path
    };
    const int tooNew = KFbxIO::eFileVersionNotSupportedYet;
    // Without the first line "; FBX 6.1.0 project file" a text is refused.
    const char* const noHeader =
        " (byte 0: not an FBX file: its first bytes are neither the binary signature nor an ASCII header)";
    const std::map<std::string, Refusal> refusals = {
        {"maya_cube_7400_binary.fbx", {tooNew, "FBX file version 7.4.0 is not supported in this product", nullptr}},
        {"maya_cube_7500_ascii.fbx", {tooNew, "FBX file version 7.5.0 is not supported in this product", nullptr}},
        {"synthetic_blender_old_exporter_6100_ascii.fbx", {KFbxIO::eFileCorrupted, "File is corrupted:", noHeader}},
        {"synthetic_missing_exporter_6100_ascii.fbx", {KFbxIO::eFileCorrupted, "File is corrupted:", noHeader}},
        {"synthetic_missing_version_6100_ascii.fbx", {KFbxIO::eFileCorrupted, "File is corrupted:", noHeader}},
    };
    for (const auto& file : testsupport::FilesThatDoNotOpen()) {
        EXPECT_TRUE(refusals.count(file.first)) << file.first << " does not open, and its error is not named here";
    }
    for (const auto& entry : Runs()) {
        SCOPED_TRACE(entry.first);
        const FileRun& run = entry.second;
        const std::string branch = "Root\n  " + run.m_path.string() + "\n";
        ASSERT_EQ(0u, run.m_listing.find(branch));
        const auto refusal = refusals.find(entry.first);
        if (refusal != refusals.end()) {
            const Refusal& refused = refusal->second;
            const std::string message =
                refused.m_message + (refused.m_reason ? " " + run.m_path.string() + refused.m_reason : "");
            EXPECT_EQ(refusal->second.m_code, run.m_openCode);
            EXPECT_EQ(message, run.m_openMessage);
            EXPECT_EQ(branch + "    Error: " + message + "\n", run.m_listing);
            continue;
        }
        EXPECT_EQ(-1, run.m_openCode) << run.m_openMessage;
        EXPECT_EQ("", run.m_importError);
        // The whole branch: every section's heading, no error line.
        EXPECT_EQ(std::string::npos, run.m_listing.find("\n    Error: "));
        EXPECT_EQ(std::string::npos, run.m_listing.find("\n    This File protected for password."));
        for (const char* heading : {"\n    Take Information\n", "\n    Meta-Data", "\n    Hierarchy", "\n    Node Content\n",
                                    "\n    Pose\n", "\n    Animation\n"}) {
            EXPECT_NE(std::string::npos, run.m_listing.find(heading)) << heading;
        }
    }
}

TEST(EveryFileTest, CountsAreTheCommittedTableWithAReasonForEveryDifference) {
    const std::map<std::string, FileRun>& runs = Runs();
    const std::map<std::string, std::vector<std::string>> reference = ReferenceRows(runs);
    CountTable table = ReadTable();
    std::string problems = table.m_problems;
    std::map<std::string, std::vector<Cell>> now;
    std::set<std::string> used;
    for (const auto& run : runs) {
        const auto committed = table.m_rows.find(run.first);
        if (committed == table.m_rows.end()) {
            problems += run.first + ": no row\n";
        }
        std::vector<Cell>& row = now[run.first];
        for (size_t c = 0; c < kColumnCount; ++c) {
            Cell cell{run.second.m_counts[c], reference.at(run.first)[c], ""};
            const std::string where = run.first + " " + kColumns[c] + ": ";
            if (committed != table.m_rows.end()) {
                const Cell& was = committed->second[c];
                if (was.m_ours != cell.m_ours) {
                    problems += where + "the count is " + cell.m_ours + ", the table has " + was.m_ours + "\n";
                }
                if (was.m_reference != cell.m_reference) {
                    problems += where + "the reference gives " + cell.m_reference + ", the table has " +
                                was.m_reference + "\n";
                }
                if (cell.m_ours == cell.m_reference && !was.m_reason.empty()) {
                    problems += where + "a reason where the counts agree\n";
                }
                cell.m_reason = cell.m_ours == cell.m_reference ? "" : was.m_reason;
            }
            if (cell.m_ours != cell.m_reference) {
                if (cell.m_reason.empty()) {
                    problems += where + cell.m_ours + " against " + cell.m_reference + " with no reason\n";
                } else if (!table.m_reasons.count(cell.m_reason)) {
                    problems += where + "the reason " + cell.m_reason + " is not in the table\n";
                }
                used.insert(cell.m_reason);
            }
            row.push_back(cell);
        }
    }
    for (const auto& row : table.m_rows) {
        if (!runs.count(row.first)) {
            if (testsupport::SkipMissingOutsideFile(row.first)) {
                now[row.first] = row.second;  // kept as committed: the file is not here to check
                for (const Cell& cell : row.second) {
                    used.insert(cell.m_reason);
                }
                continue;
            }
            problems += row.first + ": a row for a file the test data does not hold\n";
        }
    }
    for (const auto& reason : table.m_reasons) {
        if (!used.count(reason.first)) {
            problems += "the reason " + reason.first + " is given for no cell\n";
        }
    }
    const std::string written = TableAsItNowIs(now, table.m_reasons);
    std::ifstream in(kTablePath);
    if (problems.empty() && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) != written) {
        problems += "the table's rows agree, but it is not laid out as this test writes it\n";
    }
    if (!problems.empty()) {
        const std::string folder = testsupport::MakeTempFolder("velmora-counts-");
        std::ofstream(folder + "/every_file_counts.tsv") << written;
        ADD_FAILURE() << problems << "the table as it now is: " << folder << "/every_file_counts.tsv";
    }
}

TEST(EveryFileTest, EveryInputFileIsUnchanged) {
    for (const auto& run : Runs()) {
        EXPECT_NE(0u, run.second.m_hashBefore) << run.first;
        EXPECT_EQ(run.second.m_hashBefore, run.second.m_hashAfter) << run.first;
    }
}

TEST(EveryFileTest, NothingIsWrittenButMediaInTheMediaFolderOfTheFileRead) {
    std::vector<std::string> extracted;
    for (const auto& run : Runs()) {
        // "<folder>/<file name without .fbx>.fbm" beside the file read.
        const fs::path relative = run.second.m_path.lexically_relative(testsupport::TestDataDir());
        const std::string media = fs::path(relative).replace_extension(".fbm").generic_string();
        for (const std::string& added : run.second.m_added) {
            EXPECT_TRUE(added == media || added.rfind(media + "/", 0) == 0)
                << run.first << " wrote " << added;
            if (added != media) {
                extracted.push_back(added);
            }
        }
    }
    // Some files do carry media: the check above is not an empty one.
    EXPECT_FALSE(extracted.empty());
}

// The check above sees only what this run writes: media folders that a viewer or an earlier run
// left beside the shared files are not carried into the private copy the imports read.
TEST(EveryFileTest, MediaFoldersLeftBesideTheFilesStayOutOfThePrivateCopy) {
    testsupport::TempFolder shared, copy;
    ASSERT_TRUE(shared.IsValid() && copy.IsValid());
    fs::create_directories(fs::path(shared.Path()) / "ufbx" / "textured.fbm");
    std::ofstream(fs::path(shared.Path()) / "ufbx" / "textured.fbx") << "; FBX 6.1.0 project file\n";
    std::ofstream(fs::path(shared.Path()) / "ufbx" / "textured.fbm" / "wood.png") << "png";
    ASSERT_TRUE(testsupport::MirrorTestData(shared.Path(), copy.Path()));
    EXPECT_TRUE(fs::is_symlink(fs::path(copy.Path()) / "ufbx" / "textured.fbx"));
    EXPECT_FALSE(fs::exists(fs::path(copy.Path()) / "ufbx" / "textured.fbm"));
}

}  // namespace
