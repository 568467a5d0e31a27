// Import benchmark: the importer's road on the test files beside their record walk and size, and on generated files of many models beside a read into memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/FileRoads.h"
#include "bench/HeapCount.h"
#include "bench/GeneratedModels.h"
#include "bench/TestFileSets.h"
#include "bench/TimesReporter.h"
#include "scene/KFbxNode.h"
#include "fbx/KFbxFile.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/FileReads.h"
#include "tests/support/TestPaths.h"

namespace {

// What the viewer does with a file: a manager, an importer, the version, the takes, the import,
// then the manager deleted with everything it made. False when the import fails.
bool ImportFile(const std::string& path) { return benchsupport::ImportOnce(path).empty(); }

void BM_RecordWalk(benchmark::State& state, const std::vector<std::string>& paths) {
    for (auto _ : state) {
        for (const std::string& path : paths) {
            if (!benchsupport::WalkFile(path)) {
                state.SkipWithError(("cannot open " + path).c_str());
                return;
            }
        }
    }
}

void BM_Import(benchmark::State& state, const std::vector<std::string>& paths) {
    for (auto _ : state) {
        for (const std::string& path : paths) {
            if (!ImportFile(path)) {
                state.SkipWithError(("cannot import " + path).c_str());
                return;
            }
        }
    }
}

// The most live heap bytes that one import road of `path` adds over what was live before it, and
// the blocks it allocates (after one road to settle the library's one-time set-up); peak -1 when
// the file does not import.
struct HeapFigures {
    int64_t peak = -1;
    int64_t allocations = 0;
};

HeapFigures ImportHeapFigures(const std::string& path) {
    if (!ImportFile(path)) {
        return {};
    }
    StartHeapCount();
    const bool imported = ImportFile(path);
    StopHeapCount();
    return imported ? HeapFigures{g_peakBytes, g_allocationCount} : HeapFigures{};
}

// The bytes one import road of `path` reads from files (the take list and the import: the file,
// and any take file it names), after one road to warm what is read once a process; -1 when the
// file does not import or the system does not count.
int64_t ImportReadBytes(const std::string& path) {
    bool imported = ImportFile(path);
    const int64_t bytes = testsupport::BytesReadBy([&]() { imported = imported && ImportFile(path); });
    return imported ? bytes : -1;
}

// A set of files measured together: the largest file of a form, or every file of it.
struct FileSet {
    benchsupport::TestFileSet m_files;
    double m_peakBytes = 0;  // summed over the files
    double m_allocations = 0;  // summed over the files
    double m_readBytes = 0;  // summed over the files; negative when one could not be counted
};

// A generated file, written the first time a selected benchmark needs it, so that a run filtered
// to other benchmarks starts at once.
struct GeneratedFile {
    std::string path;
    bool binary = false;
    int count = 0;
    bool chain = false;
    enum { kUnwritten, kWritten, kFailed } status = kUnwritten;
};

// False, with the benchmark skipped, when the file cannot be written.
bool EnsureWritten(benchmark::State& state, GeneratedFile& generated) {
    if (generated.status == GeneratedFile::kUnwritten) {
        generated.status = benchsupport::WriteModels(generated.path, generated.binary, generated.count, generated.chain)
                               ? GeneratedFile::kWritten
                               : GeneratedFile::kFailed;
    }
    if (generated.status == GeneratedFile::kFailed) {
        state.SkipWithError(("cannot write " + generated.path).c_str());
        return false;
    }
    return true;
}

// The baseline of the generated files: the whole file read into memory.
void BM_ReadIntoMemory(benchmark::State& state, const std::shared_ptr<GeneratedFile>& generated) {
    if (!EnsureWritten(state, *generated)) {
        return;
    }
    const std::string& path = generated->path;
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(path)) {
            state.SkipWithError("cannot read the file");
        }
    }
}

// The import of a generated file (the manager's making and ending left out of the time): every
// model must end up in the hierarchy.
void BM_ImportModels(benchmark::State& state, const std::shared_ptr<GeneratedFile>& generated) {
    if (!EnsureWritten(state, *generated)) {
        return;
    }
    const std::string& path = generated->path;
    const int count = generated->count;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxImporter* importer = manager->CreateImporter();
        KFbxScene* scene = manager->CreateScene();
        state.ResumeTiming();
        if (!importer->Initialize(path.c_str()) || !importer->Import(scene)) {
            state.SkipWithError(importer->GetLastErrorString());
            break;
        }
        state.PauseTiming();
        const bool complete = scene->GetRootNode()->GetChildCount(true) == count;
        manager.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("models lost on the way");
            break;
        }
    }
}

// The target of peak added memory, a multiple of the files' size (those of the import against its
// record walk come with each set).
constexpr double kPeakTarget = 3.0;
// The target of the bytes an import road reads, a multiple of the files' size: each file once.
constexpr double kReadTarget = 1.1;
constexpr double kMegabyte = 1024.0 * 1024.0;

// Prints, after the usual output, each generated file's import beside its read into memory, and
// each set of test files' import beside its record walk, with its peak added memory beside its
// size.
class RatioReporter : public benchsupport::TimesReporter {
public:
    explicit RatioReporter(std::vector<std::string> generated) : m_generated(std::move(generated)) {}

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-24s %14s %14s %10s\n", "generated", "import", "read", "x read");
        for (const std::string& label : m_generated) {
            const std::string import = "ImportModels/" + label;
            const std::string read = "ReadIntoMemory/" + label;
            if (m_seconds.count(import) && m_seconds.count(read)) {
                std::printf("%-24s %11.3f ms %11.3f ms %10.1f\n", label.c_str(), m_seconds[import], m_seconds[read],
                            m_seconds[import] / m_seconds[read]);
            }
        }
        std::printf("\n%-14s %5s %12s %12s %7s %6s %10s %10s %7s %6s %11s\n", "files", "count", "import",
                    "record walk", "x walk", "target", "peak added", "file bytes", "x file", "target", "allocations");
        for (const FileSet& set : m_sets) {
            const benchsupport::TestFileSet& files = set.m_files;
            const std::string import = "Import/" + files.m_label;
            const std::string walk = "RecordWalk/" + files.m_label;
            if (!m_seconds.count(import) || !m_seconds.count(walk)) {
                continue;
            }
            std::printf("%-14s %5zu %9.3f ms %9.3f ms %7.2f %6s %7.2f MB %7.2f MB %7.2f %6.0f %11.0f\n",
                        files.m_label.c_str(), files.m_paths.size(), m_seconds[import], m_seconds[walk],
                        m_seconds[import] / m_seconds[walk], benchsupport::WalkTargetText(files).c_str(),
                        set.m_peakBytes / kMegabyte, files.m_bytes / kMegabyte, set.m_peakBytes / files.m_bytes,
                        kPeakTarget, set.m_allocations);
        }
        std::printf("\n%-14s %5s %12s %12s %7s %6s\n", "files", "count", "bytes read", "file bytes", "x file",
                    "target");
        for (const FileSet& set : m_sets) {
            const benchsupport::TestFileSet& files = set.m_files;
            if (set.m_readBytes < 0) {
                std::printf("%-14s %5zu %12s\n", files.m_label.c_str(), files.m_paths.size(), "not counted");
                continue;
            }
            std::printf("%-14s %5zu %9.2f MB %9.2f MB %7.2f %6.1f\n", files.m_label.c_str(), files.m_paths.size(),
                        set.m_readBytes / kMegabyte, files.m_bytes / kMegabyte, set.m_readBytes / files.m_bytes,
                        kReadTarget);
        }
    }

    std::vector<FileSet> m_sets;

private:
    std::vector<std::string> m_generated;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::map<std::string, HeapFigures> heaps;  // by path
    std::map<std::string, double> reads;        // by path
    std::vector<FileSet> sets;
    for (const benchsupport::TestFileSet& files : benchsupport::ImportSets([&heaps, &reads](const std::string& path) {
             const HeapFigures heap = ImportHeapFigures(path);
             heaps[path] = heap;
             reads[path] = heap.peak >= 0 ? static_cast<double>(ImportReadBytes(path)) : 0.0;
             return heap.peak >= 0;
         })) {
        FileSet set{files, 0, 0, 0};
        for (const std::string& path : files.m_paths) {
            set.m_peakBytes += static_cast<double>(std::max<int64_t>(heaps[path].peak, 0));
            set.m_allocations += static_cast<double>(heaps[path].allocations);
            set.m_readBytes = set.m_readBytes < 0 || reads[path] < 0 ? -1.0 : set.m_readBytes + reads[path];
        }
        sets.push_back(set);
    }
    if (sets.empty()) {
        return 1;
    }
    for (const FileSet& set : sets) {
        const benchsupport::TestFileSet& files = set.m_files;
        benchmark::RegisterBenchmark(("RecordWalk/" + files.m_label).c_str(), BM_RecordWalk, files.m_paths)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + files.m_label).c_str(), BM_Import, files.m_paths)
            ->Unit(benchmark::kMillisecond);
    }
    // Generated files of 10,000 and 100,000 models, flat and chained, in both forms: the import
    // should grow linearly with the count. Each is written when its first benchmark runs.
    testsupport::TempFolder folder("velmora-bench-");
    std::vector<std::string> generated;
    for (const bool binaryForm : {false, true}) {
        for (const bool chain : {false, true}) {
            for (const int count : {10000, 100000}) {
                const std::string label = std::string(binaryForm ? "binary" : "ascii") + (chain ? "_chain_" : "_flat_") +
                                          std::to_string(count);
                auto file = std::make_shared<GeneratedFile>();
                file->path = folder.Path() + "/" + label + ".fbx";
                file->binary = binaryForm;
                file->count = count;
                file->chain = chain;
                generated.push_back(label);
                benchmark::RegisterBenchmark(("ReadIntoMemory/" + label).c_str(), BM_ReadIntoMemory, file)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("ImportModels/" + label).c_str(), BM_ImportModels, file)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    RatioReporter reporter(generated);
    reporter.m_sets = sets;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
