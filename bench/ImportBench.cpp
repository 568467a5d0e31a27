// Import benchmark: the importer's road on the largest test files beside the record walk, and on generated files of many models beside a read into memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/FileRoads.h"
#include "bench/TimesReporter.h"
#include "scene/KFbxNode.h"
#include "fbx/KFbxFile.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"

namespace {

// The largest file of the test data whose name ends in `suffix`.
std::string LargestFile(const std::string& suffix) {
    std::string best;
    uintmax_t bestSize = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file() || name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && size > bestSize) {
            best = it->path().string();
            bestSize = size;
        }
    }
    return best;
}

void BM_RecordWalk(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        KFbxFile file;
        if (!file.Open(path.c_str(), false, true)) {
            state.SkipWithError(file.GetLastErrorString());
            break;
        }
        benchmark::DoNotOptimize(benchsupport::Walk(file));
        file.Close();
    }
}

// What the viewer does with a file: a manager, an importer, the version, the takes, the import.
void BM_Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        const std::string error = benchsupport::ImportOnce(path);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

// A 6.x file of `count` models written through the field file's writer, each model linked
// under the root (flat) or under the model before it (chain). False when it cannot be written.
bool WriteModels(const std::string& path, bool binary, int count, bool chain) {
    KFbxFile file;
    if (!file.Create(path.c_str(), binary, 6100)) {
        return false;
    }
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("Model");
        file.FieldWriteS(("Model::M" + std::to_string(i)).c_str());
        file.FieldWriteS("Null");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Version");
        file.FieldWriteI(232);
        file.FieldWriteEnd();
        file.FieldWriteStringField("Shading", "Y");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("Connect");
        file.FieldWriteS("OO");
        file.FieldWriteS(("Model::M" + std::to_string(i)).c_str());
        file.FieldWriteS(chain && i > 0 ? ("Model::M" + std::to_string(i - 1)).c_str() : "Model::Scene");
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return file.Close();
}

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
        generated.status = WriteModels(generated.path, generated.binary, generated.count, generated.chain)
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

// Prints, after the usual output, each import beside the record walk of the same file, and each
// generated file's import beside its read into memory.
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
        std::printf("\n%-24s %14s %14s %10s\n", "file", "import", "record walk", "x walk");
        for (const char* label : {"binary", "ascii"}) {
            const std::string import = std::string("Import/") + label;
            const std::string walk = std::string("RecordWalk/") + label;
            if (m_seconds.count(import) && m_seconds.count(walk)) {
                std::printf("%-24s %11.3f ms %11.3f ms %10.2f\n", label, m_seconds[import], m_seconds[walk],
                            m_seconds[import] / m_seconds[walk]);
            }
        }
    }

private:
    std::vector<std::string> m_generated;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string binary = LargestFile("_6100_binary.fbx");
    const std::string ascii = LargestFile("_6100_ascii.fbx");
    if (binary.empty() || ascii.empty()) {
        std::fprintf(stderr, "no 6100 test files found under %s\n", testsupport::TestDataDir().c_str());
        return 1;
    }
    std::fprintf(stderr, "binary: %s\nascii:  %s\n", binary.c_str(), ascii.c_str());
    for (const auto& [label, path] : {std::pair<std::string, std::string>{"binary", binary}, {"ascii", ascii}}) {
        benchmark::RegisterBenchmark(("RecordWalk/" + label).c_str(), BM_RecordWalk, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + label).c_str(), BM_Import, path)->Unit(benchmark::kMillisecond);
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
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
