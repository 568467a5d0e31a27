// Import benchmark: the importer's road on the test files beside their record walk and size, and on generated files of many models beside a read into memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/HeapCount.h"
#include "bench/GeneratedModels.h"
#include "bench/TimesReporter.h"
#include "scene/KFbxNode.h"
#include "fbx/KFbxFile.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"

namespace {

// A test file of one form, with its size.
struct TestFile {
    std::string m_path;
    uintmax_t m_bytes = 0;
};

// Every 5.x and 6.x test file of `form` ("binary" or "ascii"; names carrying `_5xxx_` or `_6xxx_`
// then the form, big-endian ones included), by path.
std::vector<TestFile> FilesOfForm(const std::string& form) {
    const std::regex name("_[56][0-9]{3}_" + form + "(_.*)?\\.fbx$");
    std::vector<TestFile> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && it->is_regular_file() && std::regex_search(it->path().filename().string(), name)) {
            files.push_back({it->path().string(), size});
        }
    }
    std::sort(files.begin(), files.end(), [](const TestFile& a, const TestFile& b) { return a.m_path < b.m_path; });
    return files;
}

// The largest of `files`; an empty record when there is none.
TestFile Largest(const std::vector<TestFile>& files) {
    TestFile best;
    for (const TestFile& file : files) {
        if (file.m_bytes > best.m_bytes) {
            best = file;
        }
    }
    return best;
}

// The record walk: every record and value of the main section through the field read interface.
uint64_t Walk(KFbxFile& file) {
    uint64_t seen = 0;
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            const int count = file.FieldReadGetCount();
            for (int v = 0; v < count; ++v) {
                switch (file.FieldReadGetType()) {
                case 'R': {
                    int length = 0;
                    (void)file.FieldReadR(&length);
                    seen += static_cast<uint64_t>(length);
                    break;
                }
                case 'S': seen += static_cast<unsigned char>(file.FieldReadS()[0]); break;
                default: seen += static_cast<uint64_t>(file.FieldReadD()); break;
                }
            }
            if (file.FieldReadBlockBegin()) {
                seen += Walk(file);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            ++seen;
        }
    }
    return seen;
}

// One open + walk of the main section; false when the file does not open.
bool WalkFile(const std::string& path) {
    KFbxFile file;
    if (!file.Open(path.c_str(), false, true)) {
        return false;
    }
    benchmark::DoNotOptimize(Walk(file));
    file.Close();
    return true;
}

// What the viewer does with a file: a manager, an importer, the version, the takes, the import,
// then the manager deleted with everything it made. False when the import fails.
bool ImportFile(const std::string& path) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxImporter* importer = manager->CreateImporter();
    KFbxScene* scene = manager->CreateScene();
    int major = 0, minor = 0, revision = 0;
    if (!importer->Initialize(path.c_str())) {
        return false;
    }
    importer->GetFileVersion(major, minor, revision);
    benchmark::DoNotOptimize(importer->GetTakeCount());
    return importer->Import(scene);
}

void BM_RecordWalk(benchmark::State& state, const std::vector<std::string>& paths) {
    for (auto _ : state) {
        for (const std::string& path : paths) {
            if (!WalkFile(path)) {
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

// The most live heap bytes that one import road of `path` adds over what was live before it (after
// one road to settle the library's one-time set-up); -1 when the file does not import.
int64_t PeakAddedBytes(const std::string& path) {
    if (!ImportFile(path)) {
        return -1;
    }
    StartHeapCount();
    const bool imported = ImportFile(path);
    StopHeapCount();
    return imported ? g_peakBytes : -1;
}

// A set of files measured together: the largest file of a form, or every file of it.
struct FileSet {
    std::string m_label;
    std::vector<std::string> m_paths;
    double m_fileBytes = 0;
    double m_peakBytes = 0;  // summed over the files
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

// The targets: an import within this multiple of its record walk, its peak added memory
// within this multiple of the file's size.
constexpr double kWalkTarget = 2.0;
constexpr double kPeakTarget = 3.0;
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
        std::printf("\n%-14s %5s %12s %12s %7s %6s %10s %10s %7s %6s\n", "files", "count", "import",
                    "record walk", "x walk", "target", "peak added", "file bytes", "x file", "target");
        for (const FileSet& set : m_sets) {
            const std::string import = "Import/" + set.m_label;
            const std::string walk = "RecordWalk/" + set.m_label;
            if (!m_seconds.count(import) || !m_seconds.count(walk)) {
                continue;
            }
            std::printf("%-14s %5zu %9.3f ms %9.3f ms %7.2f %6.0f %7.2f MB %7.2f MB %7.2f %6.0f\n", set.m_label.c_str(),
                        set.m_paths.size(), m_seconds[import], m_seconds[walk], m_seconds[import] / m_seconds[walk],
                        kWalkTarget, set.m_peakBytes / kMegabyte, set.m_fileBytes / kMegabyte,
                        set.m_peakBytes / set.m_fileBytes, kPeakTarget);
        }
    }

    std::vector<FileSet> m_sets;

private:
    std::vector<std::string> m_generated;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<FileSet> sets;
    for (const char* form : {"binary", "ascii"}) {
        const std::vector<TestFile> files = FilesOfForm(form);
        const TestFile largest = Largest(files);
        if (files.empty()) {
            std::fprintf(stderr, "no 5.x or 6.x %s test files found under %s\n", form,
                         testsupport::TestDataDir().c_str());
            return 1;
        }
        FileSet alone{form, {largest.m_path}, static_cast<double>(largest.m_bytes), 0};
        FileSet every{std::string("every_") + form, {}, 0, 0};
        for (const TestFile& file : files) {
            const int64_t peak = PeakAddedBytes(file.m_path);
            if (peak < 0) {
                std::fprintf(stderr, "left out (does not import): %s\n", file.m_path.c_str());
                continue;
            }
            every.m_paths.push_back(file.m_path);
            every.m_fileBytes += static_cast<double>(file.m_bytes);
            every.m_peakBytes += static_cast<double>(peak);
            if (file.m_path == largest.m_path) {
                alone.m_peakBytes = static_cast<double>(peak);
            }
        }
        std::fprintf(stderr, "%s: %s (%ju bytes); every %s file: %zu\n", form, largest.m_path.c_str(),
                     largest.m_bytes, form, every.m_paths.size());
        sets.push_back(alone);
        sets.push_back(every);
    }
    for (const FileSet& set : sets) {
        benchmark::RegisterBenchmark(("RecordWalk/" + set.m_label).c_str(), BM_RecordWalk, set.m_paths)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + set.m_label).c_str(), BM_Import, set.m_paths)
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
