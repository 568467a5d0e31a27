// Instruction benchmark: what the import roads cost in instructions (callgrind), each figure beside
// a baseline counted in the same run, with its target. Run plainly, it prepares the files and runs
// itself under valgrind once per figure (`--road`), a few at a time; those runs count one pass of
// the road after a first pass that is not counted, so one-time set-up stays out.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/FileRoads.h"
#include "bench/GeneratedModels.h"
#include "bench/HeapCount.h"
#include "bench/TestFileSets.h"
#include "bench/ViewerRoad.h"
#include "fbx/KFbxFile.h"
#include "scene/KFbxNode.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/TestPaths.h"
#include "viewer/viewer.h"

extern char** environ;

// The counted part of a road: callgrind collects inside this function only
// (`--toggle-collect=velmora_counted*`, the pattern taking the copies the compiler may specialise
// too). Not inlined, and the call is no tail call, so that callgrind sees it entered and left.
extern "C" __attribute__((noinline)) void velmora_counted(void (*run)(void*), void* context) {
    run(context);
    __asm__ volatile("" ::: "memory");
}

namespace {

// ---- The roads, as the runs under valgrind take them ---------------------------------------------

// Runs `part` counted (through `velmora_counted`) or not.
template <typename Part>
void Section(bool counted, Part& part) {
    if (counted) {
        velmora_counted([](void* context) { (*static_cast<Part*>(context))(); }, &part);
    } else {
        part();
    }
}

// One pass of road `road` over `paths`, its counted part counted or not; false when a file fails.
//   walk      the record walk of each file (ImportBench's RecordWalk)
//   import    the import of each file, the manager deleted (ImportBench's Import)
//   road      the viewer's whole road: the listing of each file through the text sink
//             (`viewer::ListFile`: manager, importer, import, listing, manager deleted), its text
//             written and the sink deleted
// and the parts of that road, each counted alone:
//   scene     the viewer's import (`ImportFile`: the listing's import flags), the scene kept
//   list      the listing of that scene and its text
//   teardown  the manager's end after that import
// and, the paths not read:
//   bare      a manager and a scene made and ended, with nothing imported
bool RunRoad(const std::string& road, const std::vector<std::string>& paths, bool counted) {
    bool ok = true;
    if (road == "bare") {
        auto part = [] {
            std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
            benchmark::DoNotOptimize(manager->CreateScene());
        };
        Section(counted, part);
        return true;
    }
    if (road == "walk" || road == "import" || road == "road") {
        auto part = [&] {
            for (const std::string& path : paths) {
                if (road == "walk") {
                    ok = benchsupport::WalkFile(path) && ok;
                } else if (road == "import") {
                    ok = benchsupport::ImportOnce(path).empty() && ok;
                } else {
                    viewer::TextLineSink sink;
                    viewer::LineId root;
                    ok = viewer::ListFile(sink, root, path.c_str()).IsOk() && ok;
                    const std::string text = sink.Text();
                    benchmark::DoNotOptimize(text.data());
                }
            }
        };
        Section(counted, part);
        return ok;
    }
    if (road != "scene" && road != "list" && road != "teardown") {
        return false;
    }
    for (const std::string& path : paths) {
        benchsupport::ImportedFile imported;
        auto import = [&] { imported = benchsupport::ImportFile(path); };
        Section(counted && road == "scene", import);
        ok = !imported.m_error && ok;
        auto list = [&] {
            std::string text;
            benchmark::DoNotOptimize(benchsupport::ListScene(imported, path, text));
        };
        if (road == "list") {
            Section(counted, list);
        }
        auto end = [&] { imported.m_manager.reset(); };
        Section(counted && road == "teardown", end);
    }
    return ok;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// `--road <road> <file of paths>`: a first pass, then the counted one. Exit code 0 when both
// went through.
int RoadMain(const std::string& road, const std::string& list) {
    const std::vector<std::string> paths = ReadLines(list);
    if (paths.empty() || !RunRoad(road, paths, false)) {
        std::fprintf(stderr, "road %s failed on %s\n", road.c_str(), list.c_str());
        return 3;
    }
    return RunRoad(road, paths, true) ? 0 : 3;
}

// ---- The figures, as the plain run prepares and prints them ----------------------------------------

// One run under valgrind: a road over files, and the instructions it counted.
struct Count {
    std::string m_road;
    std::vector<std::string> m_paths;
    uint64_t m_instructions = 0;
    bool m_done = false;
};

// The counts of one run of the benchmark, by name, run by `RunAll`.
class Counts {
public:
    Counts(std::string folder, std::string self) : m_folder(std::move(folder)), m_self(std::move(self)) {}

    // Asks for the count `name` of `road` over `paths` (once for a name).
    void Add(const std::string& name, const std::string& road, const std::vector<std::string>& paths) {
        if (!m_counts.count(name)) {
            m_order.push_back(name);
            m_counts[name] = Count{road, paths};
        }
    }

    // Runs every count asked for, `jobs` at a time; false when one failed (its log is named).
    bool RunAll(int jobs) {
        std::map<pid_t, std::string> running;
        bool ok = true;
        size_t next = 0;
        while (next < m_order.size() || !running.empty()) {
            while (next < m_order.size() && static_cast<int>(running.size()) < jobs) {
                const std::string& name = m_order[next++];
                const pid_t pid = Start(name);
                if (pid <= 0) {
                    std::fprintf(stderr, "cannot start valgrind for %s\n", name.c_str());
                    ok = false;
                    continue;
                }
                running[pid] = name;
            }
            int status = 0;
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid <= 0) {
                break;
            }
            const std::string name = running[pid];
            running.erase(pid);
            Count& count = m_counts[name];
            count.m_instructions = ReadTotal(Base(name) + ".out");
            count.m_done = WIFEXITED(status) && WEXITSTATUS(status) == 0 && count.m_instructions > 0;
            std::fprintf(stderr, "%-36s %15" PRIu64 " instructions%s\n", name.c_str(), count.m_instructions,
                         count.m_done ? "" : "  FAILED");
            if (!count.m_done) {
                std::fprintf(stderr, "  see %s.log\n", Base(name).c_str());
                ok = false;
            }
        }
        return ok;
    }

    // The instructions of count `name`; 0 when it was not had.
    double Of(const std::string& name) const {
        const auto found = m_counts.find(name);
        return found != m_counts.end() && found->second.m_done ? static_cast<double>(found->second.m_instructions)
                                                                 : 0.0;
    }

private:
    std::string Base(const std::string& name) const { return m_folder + "/" + name; }

    pid_t Start(const std::string& name) {
        const Count& count = m_counts[name];
        const std::string list = Base(name) + ".paths";
        {
            std::ofstream out(list);
            for (const std::string& path : count.m_paths) {
                out << path << '\n';
            }
        }
        std::vector<std::string> args = {"valgrind",
                                         "--tool=callgrind",
                                         "--collect-atstart=no",
                                         "--toggle-collect=velmora_counted*",
                                         "--callgrind-out-file=" + Base(name) + ".out",
                                         "--log-file=" + Base(name) + ".log",
                                         m_self,
                                         "--road",
                                         count.m_road,
                                         list};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        return posix_spawnp(&pid, "valgrind", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
    }

    // The collected instructions of a callgrind output ("totals:", else "summary:").
    static uint64_t ReadTotal(const std::string& path) {
        uint64_t summary = 0;
        for (const std::string& line : ReadLines(path)) {
            if (line.rfind("totals:", 0) == 0) {
                return std::strtoull(line.c_str() + 7, nullptr, 10);
            }
            if (line.rfind("summary:", 0) == 0) {
                summary = std::strtoull(line.c_str() + 8, nullptr, 10);
            }
        }
        return summary;
    }

    std::string m_folder;
    std::string m_self;
    std::vector<std::string> m_order;
    std::map<std::string, Count> m_counts;
};

// Instructions as "635.7 M" or "174.1 K".
std::string Instructions(double count) {
    char text[32];
    if (count >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f M", count / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f K", count / 1e3);
    }
    return text;
}

std::string Ratio(double figure, double baseline) {
    char text[32] = "-";
    if (figure > 0 && baseline > 0) {
        std::snprintf(text, sizeof text, "%.2f", figure / baseline);
    }
    return text;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// ---- Test file sets: the import against the record walk of the same files -------------------------

void PrintSets(const std::vector<benchsupport::TestFileSet>& sets, const Counts& counts) {
    std::printf("\nimport against the record walk of the same files (ImportBench's roads)\n");
    std::printf("%-14s %6s %9s %11s %11s %7s %7s\n", "files", "count", "MB", "import", "walk", "x walk", "target");
    for (const benchsupport::TestFileSet& set : sets) {
        const double import = counts.Of("import " + set.m_label);
        const double walk = counts.Of("walk " + set.m_label);
        std::printf("%-14s %6zu %9.2f %11s %11s %7s %7s\n", set.m_label.c_str(), set.m_paths.size(),
                    set.m_bytes / (1024.0 * 1024.0), Instructions(import).c_str(), Instructions(walk).c_str(),
                    Ratio(import, walk).c_str(), benchsupport::WalkTargetText(set).c_str());
    }
}

// ---- Generated files: the cost of one more model ----------------------------------------------------

// A generated file of `m_models` models and the same with none: per model, the difference.
struct Generated {
    std::string m_label;
    std::string m_form;
    int m_models = 0;
    std::string m_full;
    std::string m_empty;
    double m_target = 0;       // instructions per model
    bool m_heapTargets = false;  // the bytes' and allocations' targets below are its own
    double m_bytes = 0;        // peak added bytes per model
    double m_allocations = 0;  // allocations per model
};

constexpr int kNullModels = 2000;
constexpr int kExporterModels = 237;
constexpr double kModelBytesTarget = 4096;
constexpr double kModelAllocationsTarget = 6;

// Peak added bytes and allocations of one import road of `path` (after one not counted).
std::pair<double, double> HeapOfImport(const std::string& path) {
    (void)benchsupport::ImportOnce(path);
    StartHeapCount();
    const bool ok = benchsupport::ImportOnce(path).empty();
    StopHeapCount();
    return ok ? std::make_pair(static_cast<double>(g_peakBytes), static_cast<double>(g_allocationCount))
              : std::make_pair(-1.0, -1.0);
}

// The generated 6.1 file of no object of a form, written in `folder`; "" when it cannot be written.
std::string WriteEmptyFile(const std::string& folder, bool binary) {
    const std::string empty = folder + "/empty_" + (binary ? "binary" : "ascii") + ".fbx";
    return benchsupport::WriteModels(empty, binary, 0, false) ? empty : std::string();
}

// Writes the generated files and checks that each imports whole; false when one does not.
bool PrepareGenerated(const std::string& folder, std::vector<Generated>& generated) {
    for (const bool binary : {false, true}) {
        const std::string form = binary ? "binary" : "ascii";
        const std::string empty = WriteEmptyFile(folder, binary);
        if (empty.empty()) {
            return false;
        }
        for (const bool exporter : {false, true}) {
            testsupport::GeneratedFbxOptions options;
            options.m_models = exporter ? kExporterModels : kNullModels;
            if (exporter) {
                options.m_propertyBlock = testsupport::GeneratedFbxOptions::kExporter;
            }
            Generated file;
            file.m_label = std::string(exporter ? "60-entry blocks" : "null models") + ", " + form;
            file.m_form = form;
            file.m_models = options.m_models;
            file.m_full = folder + "/" + (exporter ? "exporter_" : "null_") + form + ".fbx";
            file.m_empty = empty;
            file.m_target = exporter ? 250e3 : 60e3;
            file.m_heapTargets = !exporter;
            if (!testsupport::WriteGeneratedFbx(options, file.m_full, binary)) {
                return false;
            }
            const benchsupport::ImportedFile imported = benchsupport::ImportFile(file.m_full);
            if (imported.m_error || imported.m_scene->GetRootNode()->GetChildCount(true) != file.m_models) {
                std::fprintf(stderr, "%s does not import whole\n", file.m_full.c_str());
                return false;
            }
            const auto [fullBytes, fullAllocations] = HeapOfImport(file.m_full);
            const auto [emptyBytes, emptyAllocations] = HeapOfImport(file.m_empty);
            file.m_bytes = (fullBytes - emptyBytes) / file.m_models;
            file.m_allocations = (fullAllocations - emptyAllocations) / file.m_models;
            generated.push_back(file);
        }
    }
    return true;
}

void PrintGenerated(const std::vector<Generated>& generated, const Counts& counts) {
    std::printf("\nper model: a generated file less the same with no model, over its models (import road, the "
                "manager's end included)\n");
    std::printf("%-26s %6s %11s %11s %7s %8s %10s %7s %8s %7s\n", "file", "models", "import", "walk", "x walk",
                "target", "bytes", "target", "allocs", "target");
    for (const Generated& file : generated) {
        const double import =
            (counts.Of("import " + file.m_label) - counts.Of("import empty " + file.m_form)) / file.m_models;
        const double walk = (counts.Of("walk " + file.m_label) - counts.Of("walk empty " + file.m_form)) / file.m_models;
        const auto heapTarget = [&file](double target) {
            return file.m_heapTargets ? std::to_string(static_cast<int>(target)) : std::string("-");
        };
        std::printf("%-26s %6d %11s %11s %7s %8s %8.0f B %7s %8.1f %7s\n", file.m_label.c_str(), file.m_models,
                    Instructions(import).c_str(), Instructions(walk).c_str(), Ratio(import, walk).c_str(),
                    Instructions(file.m_target).c_str(), file.m_bytes, heapTarget(kModelBytesTarget).c_str(),
                    file.m_allocations, heapTarget(kModelAllocationsTarget).c_str());
    }
}

// ---- The smallest test file: the viewer's whole road and its parts ----------------------------------

// The smallest test file of all (any version or form) that imports; empty when none does.
benchsupport::TestFile SmallestTestFile() {
    std::vector<benchsupport::TestFile> files = benchsupport::TestFilesNamed(std::regex("\\.fbx$"));
    std::sort(files.begin(), files.end(),
              [](const benchsupport::TestFile& a, const benchsupport::TestFile& b) { return a.m_bytes < b.m_bytes; });
    for (const benchsupport::TestFile& file : files) {
        if (benchsupport::ImportOnce(file.m_path).empty()) {
            return file;
        }
        std::fprintf(stderr, "smallest: %s does not import, the next one\n", file.m_path.c_str());
    }
    return {};
}

void PrintSmallest(const benchsupport::TestFile& file, const Counts& counts) {
    std::printf("\nthe smallest test file, %s (%ju bytes): the viewer's road and its parts\n",
                FileName(file.m_path).c_str(), file.m_bytes);
    std::printf("%-62s %11s %11s %7s %8s\n", "road", "instr", "walk", "x walk", "target");
    const struct {
        const char* m_label;
        const char* m_count;
        const char* m_walk;  // the baseline's count
        double m_target;
    } rows[] = {
        {"whole road: import, listing, text, teardown", "road smallest", "walk smallest", 0.7e6},
        {"  its import alone, the scene kept", "scene smallest", "walk smallest", 0},
        {"  its listing and text alone, of that scene", "list smallest", "walk smallest", 0},
        {"  its teardown alone, the manager's end after that import", "teardown smallest", "walk smallest", 0},
        {"whole road of a generated file of no model", "road empty", "walk smallest", 0},
        {"  a manager and a scene made and ended, nothing imported", "bare", "walk smallest", 0},
        {"import of a generated 6.1 file of no object, binary", "import empty binary", "walk empty binary", 100e3},
        {"import of a generated 6.1 file of no object, ASCII", "import empty ascii", "walk empty ascii", 100e3},
    };
    for (const auto& row : rows) {
        const double count = counts.Of(row.m_count);
        const double walk = counts.Of(row.m_walk);
        std::printf("%-62s %11s %11s %7s %8s\n", row.m_label, Instructions(count).c_str(), Instructions(walk).c_str(),
                    Ratio(count, walk).c_str(), row.m_target > 0 ? Instructions(row.m_target).c_str() : "-");
    }
}

// The figures of `groups` ("sets", "models", "smallest").
int DriverMain(int jobs, const std::set<std::string>& groups, const std::string& keep) {
    if (std::system("valgrind --version > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "valgrind is not installed (make bench-instructions installs it)\n");
        return 1;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "cannot find this program's own path\n");
        return 1;
    }
    testsupport::TempFolder temp("velmora-instructions-");
    const std::string folder = keep.empty() ? temp.Path() : keep;
    std::filesystem::create_directories(folder);
    Counts counts(folder, self);

    std::vector<benchsupport::TestFileSet> sets;
    if (groups.count("sets")) {
        sets = benchsupport::ImportSets([](const std::string& path) { return benchsupport::ImportOnce(path).empty(); });
        for (const benchsupport::TestFileSet& set : sets) {
            counts.Add("import " + set.m_label, "import", set.m_paths);
            counts.Add("walk " + set.m_label, "walk", set.m_paths);
        }
    }
    std::vector<Generated> generated;
    if (groups.count("models")) {
        if (!PrepareGenerated(temp.Path(), generated)) {
            std::fprintf(stderr, "cannot write or import the generated files under %s\n", temp.Path().c_str());
            return 1;
        }
        for (const Generated& file : generated) {
            counts.Add("import " + file.m_label, "import", {file.m_full});
            counts.Add("walk " + file.m_label, "walk", {file.m_full});
            counts.Add("import empty " + file.m_form, "import", {file.m_empty});
            counts.Add("walk empty " + file.m_form, "walk", {file.m_empty});
        }
    }
    benchsupport::TestFile smallest;
    const std::string empty = temp.Path() + "/empty_road.fbx";
    if (groups.count("smallest")) {
        smallest = SmallestTestFile();
        if (smallest.m_path.empty() || !benchsupport::WriteModels(empty, false, 0, false)) {
            std::fprintf(stderr, "no test file imports, or the empty file cannot be written\n");
            return 1;
        }
        for (const char* road : {"road", "scene", "list", "teardown", "walk"}) {
            counts.Add(std::string(road) + " smallest", road, {smallest.m_path});
        }
        counts.Add("road empty", "road", {empty});
        counts.Add("bare", "bare", {empty});
        // The import of an empty 6.1 file, beside its walk: the models' own counts, when they are asked too.
        for (const bool binary : {false, true}) {
            const std::string form = binary ? "binary" : "ascii";
            const std::string file = WriteEmptyFile(temp.Path(), binary);
            if (file.empty()) {
                std::fprintf(stderr, "the empty %s file cannot be written\n", form.c_str());
                return 1;
            }
            counts.Add("import empty " + form, "import", {file});
            counts.Add("walk empty " + form, "walk", {file});
        }
    }
    const bool ok = counts.RunAll(jobs);
    std::printf("\ninstructions counted by callgrind: one pass of each road after a first pass not counted\n");
    if (!sets.empty()) {
        PrintSets(sets, counts);
    }
    if (!generated.empty()) {
        PrintGenerated(generated, counts);
    }
    if (!smallest.m_path.empty()) {
        PrintSmallest(smallest, counts);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--road") == 0) {
        return RoadMain(argv[2], argv[3]);
    }
    int jobs = 3;
    std::set<std::string> groups = {"sets", "models", "smallest"};
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--jobs=", 0) == 0 && std::atoi(arg.c_str() + 7) > 0) {
            jobs = std::atoi(arg.c_str() + 7);
        } else if (arg.rfind("--only=", 0) == 0) {
            groups.clear();
            std::string list = arg.substr(7) + ",";
            for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
                groups.insert(list.substr(start, comma - start));
            }
        } else if (arg.rfind("--keep=", 0) == 0) {
            keep = arg.substr(7);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--jobs=N] [--only=sets,models,smallest] [--keep=FOLDER]\n"
                         "  --jobs   runs under valgrind at a time (3)\n"
                         "  --only   the groups of figures to count (all three)\n"
                         "  --keep   where the callgrind outputs stay, for callgrind_annotate\n",
                         argv[0]);
            return 2;
        }
    }
    return DriverMain(jobs, groups, keep);
}
