// Import benchmark: the importer's road (open, version, takes, import into a scene) on the largest test files, beside the record walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/TimesReporter.h"
#include "fbx/KFbxFile.h"
#include "fbx/reader/KFbxImporter.h"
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

void BM_RecordWalk(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        KFbxFile file;
        if (!file.Open(path.c_str(), false, true)) {
            state.SkipWithError(file.GetLastErrorString());
            break;
        }
        benchmark::DoNotOptimize(Walk(file));
        file.Close();
    }
}

// What the viewer does with a file: a manager, an importer, the version, the takes, the import.
void BM_Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxImporter* importer = manager->CreateImporter();
        KFbxScene* scene = manager->CreateScene();
        int major = 0, minor = 0, revision = 0;
        if (!importer->Initialize(path.c_str())) {
            state.SkipWithError(importer->GetLastErrorString());
            break;
        }
        importer->GetFileVersion(major, minor, revision);
        benchmark::DoNotOptimize(importer->GetTakeCount());
        if (!importer->Import(scene)) {
            state.SkipWithError(importer->GetLastErrorString());
            break;
        }
    }
}

// Prints, after the usual output, each import beside the record walk of the same file.
class RatioReporter : public benchsupport::TimesReporter {
public:
    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
