// End-to-end benchmark: what a user waits for and holds when a file opens (import, peak memory, listing), beside reading the file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/GeneratedModels.h"
#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"
#include "viewer/viewer.h"

namespace {

// The largest 5.x or 6.x test file of `form` ("binary" or "ascii"), by size; "" when none.
std::string LargestFileOfForm(const std::string& form) {
    const std::regex name("_[56][0-9]{3}_" + form + "(_.*)?\\.fbx$");
    std::string best;
    uintmax_t bestSize = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && size > bestSize && std::regex_search(it->path().filename().string(), name)) {
            best = it->path().string();
            bestSize = size;
        }
    }
    return best;
}

// The baseline: the whole file read into a vector.
void BM_ReadIntoMemory(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(path)) {
            state.SkipWithError("cannot read the file");
        }
    }
}

// The import flags the viewer's listing switches on before it imports (`viewer::ListFile`).
constexpr int kListingImportFlags[] = {1, 2, 3, 4, 5, 6, 8};

// A scene read from a file the way the viewer reads it: a manager of its own (deleting it ends
// the scene, the importer and every object the import made), the version and the takes asked
// before the import.
struct ImportedFile {
    std::unique_ptr<KFbxManager> m_manager;
    KFbxImporter* m_importer = nullptr;
    KFbxScene* m_scene = nullptr;
    const char* m_error = nullptr;  // set when the file did not import
};

ImportedFile ImportFile(const std::string& path) {
    ImportedFile imported;
    imported.m_manager.reset(KFbxManager::Create());
    imported.m_scene = imported.m_manager->CreateScene();
    imported.m_importer = imported.m_manager->CreateImporter();
    KFbxImporter& importer = *imported.m_importer;
    int major = 0, minor = 0, revision = 0;
    if (!importer.Initialize(path.c_str())) {
        imported.m_error = importer.GetLastErrorString();
        return imported;
    }
    importer.GetFileVersion(major, minor, revision);
    benchmark::DoNotOptimize(importer.GetTakeCount());
    for (const int flag : kListingImportFlags) {
        importer.SetImportOption(flag, true);
    }
    if (!importer.Import(imported.m_scene)) {
        imported.m_error = importer.GetLastErrorString();
    }
    return imported;
}

// The whole road of an import: initialise, import into a scene, destroy everything.
void BM_Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        ImportedFile imported = ImportFile(path);
        if (imported.m_error) {
            state.SkipWithError(imported.m_error);
            break;
        }
    }
}

// The listing of a scene imported once before the loop, through the text sink: the root and
// branch lines, the file information and the scene, then the sink's text.
void BM_List(benchmark::State& state, const std::string& path) {
    const ImportedFile imported = ImportFile(path);
    if (imported.m_error) {
        state.SkipWithError(imported.m_error);
        return;
    }
    size_t lines = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        viewer::TextLineSink sink;
        const viewer::LineId branch = sink.AppendLine(sink.AddRoot("Root"), path.c_str());
        viewer::DisplayFileInformation(sink, branch, *imported.m_importer);
        viewer::DisplayScene(sink, branch, *imported.m_scene);
        const std::string text = sink.Text();
        benchmark::DoNotOptimize(text.data());
        lines = sink.GetLineCount();
        bytes = text.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// What one import road of `path` adds to the live heap bytes, over what was live before it:
// the peak, and what the scene alone holds once the importer (with the file and its records)
// is gone. -1 when the file does not import.
struct ImportMemory {
    int64_t m_peakBytes = -1;
    int64_t m_sceneBytes = -1;
};

ImportMemory MeasureImportMemory(const std::string& path) {
    (void)ImportFile(path);  // one-time set-up of the library is not the file's
    benchsupport::g_allocations.Start();
    ImportMemory memory;
    {
        ImportedFile imported = ImportFile(path);
        if (!imported.m_error) {
            imported.m_manager->DestroyImporter(imported.m_importer);
            memory.m_sceneBytes = benchsupport::g_allocations.m_liveBytes;
        }
    }
    benchsupport::g_allocations.Stop();
    if (memory.m_sceneBytes >= 0) {
        memory.m_peakBytes = benchsupport::g_allocations.m_peakBytes;
    }
    return memory;
}

// The generated files of many models: the viewer's whole road (`viewer::ListFile`: manager,
// importer, version, takes, import, listing, everything deleted), asked to fit within a time and
// a peak of added memory.
constexpr int kGeneratedModels = 100000;
constexpr double kGeneratedSecondsTarget = 3.0;
constexpr double kGeneratedBytesTarget = 1.5 * 1024.0 * 1024.0 * 1024.0;

struct Generated {
    std::string m_label;
    std::string m_path;
    size_t m_lines = 0;       // lines of the listing; 0 when it failed
    int64_t m_peakBytes = -1;
};

// One road through the viewer's listing; the count of lines, 0 when the file did not list.
size_t ListWhole(const std::string& path) {
    viewer::TextLineSink sink;
    viewer::LineId root;
    const viewer::LineId branch = viewer::ListFile(sink, root, path.c_str());
    benchmark::DoNotOptimize(branch);
    // A listing of every model: at least one line per model.
    return sink.GetLineCount() > static_cast<size_t>(kGeneratedModels) ? sink.GetLineCount() : 0;
}

void BM_ListGenerated(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (ListWhole(path) == 0) {
            state.SkipWithError(("models lost on the way: " + path).c_str());
            break;
        }
    }
}

struct Measured {
    std::string m_label;
    std::string m_path;
    double m_fileBytes = 0;
    double m_importTarget = 0;  // the import's time within this multiple of the read's
    ImportMemory m_memory;
};

// The targets: peak added memory as a multiple of the file's size, the listing as a
// multiple of the import.
constexpr double kPeakTarget = 3.0;
constexpr double kListingTarget = 0.5;

// Prints, after the usual output, every figure as a multiple of its baseline of this run: the
// import of the read, the peak of the file's size, the listing of the import. The times are
// given twice: as the clock on the wall saw them (the other benchmarks' measure) and as the
// process's own CPU time, which a machine shared with other work disturbs less.
class EndToEndReporter : public benchsupport::TimesReporter {
public:
    EndToEndReporter(std::vector<Measured> files, std::vector<Generated> generated)
        : m_files(std::move(files)), m_generated(std::move(generated)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchsupport::TimesReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (m_seconds.count(run.run_name.function_name) &&
                (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")) {
                m_cpuSeconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        PrintTable("wall-clock time", m_seconds);
        PrintTable("CPU time", m_cpuSeconds);
        std::printf("\n%-7s %11s %8s %11s %8s\n", "file", "peak added", "x file", "scene holds", "x file");
        for (const Measured& file : m_files) {
            const double peak = static_cast<double>(file.m_memory.m_peakBytes);
            const double scene = static_cast<double>(file.m_memory.m_sceneBytes);
            std::printf("%-7s %8.2f MB %8.2f %8.2f MB %8.2f\n", file.m_label.c_str(), peak / (1024.0 * 1024.0),
                        peak / file.m_fileBytes, scene / (1024.0 * 1024.0), scene / file.m_fileBytes);
        }
        std::printf("\n%-22s %10s %8s %7s %11s %8s %9s\n", "generated (listed)", "wall time", "CPU time", "target",
                    "peak added", "target", "lines");
        for (const Generated& generated : m_generated) {
            const std::string name = "ListGenerated/" + generated.m_label;
            std::printf("%-22s %8.2f s %6.2f s %5.1f s %8.0f MB %5.0f MB %9zu\n", generated.m_label.c_str(),
                        Seconds(m_seconds, name) / 1e3, Seconds(m_cpuSeconds, name) / 1e3, kGeneratedSecondsTarget,
                        static_cast<double>(generated.m_peakBytes) / (1024.0 * 1024.0),
                        kGeneratedBytesTarget / (1024.0 * 1024.0), generated.m_lines);
        }
    }

private:
    void PrintTable(const char* measure, const std::map<std::string, double>& seconds) const {
        std::printf("\n%s\n%-7s %10s %11s %8s %7s %11s %8s %7s %11s %9s %7s %8s\n", measure, "file", "read", "import",
                    "x read", "target", "peak added", "x file", "target", "listing", "x import", "target", "x read");
        for (const Measured& file : m_files) {
            const double read = Seconds(seconds, "ReadIntoMemory/" + file.m_label);
            const double import = Seconds(seconds, "Import/" + file.m_label);
            const double list = Seconds(seconds, "List/" + file.m_label);
            const double peak = static_cast<double>(file.m_memory.m_peakBytes);
            std::printf("%-7s %7.3f ms %8.2f ms %8.1f %7.0f %8.2f MB %8.2f %7.0f %8.2f ms %9.2f %7.0f %8.1f\n",
                        file.m_label.c_str(), read, import, Ratio(import, read), file.m_importTarget,
                        peak / (1024.0 * 1024.0), peak / file.m_fileBytes, kPeakTarget, list, Ratio(list, import),
                        kListingTarget, Ratio(list, read));
        }
    }
    static double Seconds(const std::map<std::string, double>& seconds, const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }
    static double Ratio(double figure, double baseline) { return baseline > 0 && figure > 0 ? figure / baseline : 0.0; }

    std::vector<Measured> m_files;
    std::vector<Generated> m_generated;
    std::map<std::string, double> m_cpuSeconds;
};

}  // namespace

int main(int argc, char** argv) {
    // Asked for by name before the benchmark library takes its flags out of the arguments.
    bool wantGenerated = false;
    for (int i = 1; i < argc; ++i) {
        wantGenerated = wantGenerated || std::string(argv[i]).find("ListGenerated") != std::string::npos;
    }
    benchmark::Initialize(&argc, argv);
    std::vector<Measured> files;
    for (const auto& [form, importTarget] : {std::pair<const char*, double>{"binary", 5.0}, {"ascii", 15.0}}) {
        Measured file;
        file.m_label = form;
        file.m_path = LargestFileOfForm(form);
        if (file.m_path.empty()) {
            std::fprintf(stderr, "no 5.x or 6.x %s test file found under %s\n", form,
                         testsupport::TestDataDir().c_str());
            return 1;
        }
        std::error_code error;
        file.m_fileBytes = static_cast<double>(std::filesystem::file_size(file.m_path, error));
        file.m_importTarget = importTarget;
        file.m_memory = MeasureImportMemory(file.m_path);
        if (file.m_memory.m_peakBytes < 0) {
            std::fprintf(stderr, "%s does not import: no memory figures\n", file.m_path.c_str());
        }
        std::fprintf(stderr, "%-7s %s (%.0f bytes)\n", form, file.m_path.c_str(), file.m_fileBytes);
        files.push_back(file);
    }
    for (const Measured& file : files) {
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + file.m_label).c_str(), BM_ReadIntoMemory, file.m_path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + file.m_label).c_str(), BM_Import, file.m_path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("List/" + file.m_label).c_str(), BM_List, file.m_path)
            ->Unit(benchmark::kMillisecond);
    }
    // The generated files are written and measured (peak memory, one road) only when a run asks
    // for them by name, as `--benchmark_filter=ListGenerated`: a road takes seconds.
    testsupport::TempFolder folder("velmora-e2e-");
    std::vector<Generated> generated;
    for (const bool chain : {false, true}) {
        Generated file;
        file.m_label = std::string(chain ? "ascii_chain_" : "ascii_flat_") + std::to_string(kGeneratedModels);
        file.m_path = folder.Path() + "/" + file.m_label + ".fbx";
        if (!wantGenerated) {
            continue;
        }
        if (!benchsupport::WriteModels(file.m_path, false, kGeneratedModels, chain)) {
            std::fprintf(stderr, "cannot write %s\n", file.m_path.c_str());
            return 1;
        }
        benchsupport::g_allocations.Start();
        file.m_lines = ListWhole(file.m_path);
        benchsupport::g_allocations.Stop();
        file.m_peakBytes = benchsupport::g_allocations.m_peakBytes;
        benchmark::RegisterBenchmark(("ListGenerated/" + file.m_label).c_str(), BM_ListGenerated, file.m_path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        generated.push_back(file);
    }
    EndToEndReporter reporter(files, generated);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
