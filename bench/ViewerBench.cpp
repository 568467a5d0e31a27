// Viewer benchmark: the listing's own cost with the text sink, beside reading the same file into memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"
#include "viewer/viewer.h"

namespace {

// The test files whose names end in `suffix`, largest first.
std::vector<std::string> FilesBySize(const std::string& suffix) {
    std::vector<std::pair<uintmax_t, std::string>> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.emplace_back(size, path);
        }
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::string> paths;
    for (const auto& entry : found) {
        paths.push_back(entry.second);
    }
    return paths;
}

// The baseline: the whole file into a vector.
void BM_ReadIntoMemory(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::vector<char> bytes(std::filesystem::file_size(path));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            state.SkipWithError("cannot read the file");
        }
        if (file) {
            std::fclose(file);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The display functions alone on a file imported once beforehand: version, takes and the
// scene's sections into a new text sink, then its text.
void BM_Display(benchmark::State& state, const std::string& path) {
    const std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxImporter* importer = manager->CreateImporter();
    KFbxScene* scene = manager->CreateScene();
    if (!importer->Initialize(path.c_str()) || !importer->Import(scene)) {
        state.SkipWithError(importer->GetLastErrorString());
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        viewer::TextLineSink sink;
        const viewer::LineId branch = sink.AppendLine(sink.AddRoot("Root"), path.c_str());
        viewer::DisplayFileInformation(sink, branch, *importer);
        viewer::DisplayScene(sink, branch, *scene);
        benchmark::DoNotOptimize(sink.Text());
        lines = sink.GetLineCount();
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// The whole road of one chosen file: open, takes, import, display, everything deleted.
void BM_ListFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        viewer::TextLineSink sink;
        viewer::LineId root;
        if (!viewer::ListFile(sink, root, path.c_str()).IsOk()) {
            state.SkipWithError("the file does not open");
            break;
        }
        benchmark::DoNotOptimize(sink.Text());
    }
}

// Prints, after the usual output, each figure as a multiple of reading the same file.
class RatioReporter : public benchsupport::TimesReporter {
public:
    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-10s %14s %14s %10s %14s %10s\n", "file", "read", "display", "x read", "list file", "x read");
        for (const char* label : {"binary", "ascii"}) {
            const double read = m_seconds[std::string("ReadIntoMemory/") + label];
            const double display = m_seconds[std::string("Display/") + label];
            const double list = m_seconds[std::string("ListFile/") + label];
            if (read > 0) {
                std::printf("%-10s %11.4f ms %11.4f ms %10.2f %11.4f ms %10.2f\n", label, read, display, display / read,
                            list, list / read);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> binary = FilesBySize("_6100_binary.fbx");
    const std::vector<std::string> ascii = FilesBySize("_6100_ascii.fbx");
    if (binary.empty() || ascii.empty()) {
        std::fprintf(stderr, "no 6100 test files found under %s\n", testsupport::TestDataDir().c_str());
        return 1;
    }
    std::fprintf(stderr, "binary: %s\nascii:  %s\n", binary[0].c_str(), ascii[0].c_str());
    for (const auto& [label, path] : {std::pair<std::string, std::string>{"binary", binary[0]}, {"ascii", ascii[0]}}) {
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + label).c_str(), BM_ReadIntoMemory, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Display/" + label).c_str(), BM_Display, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ListFile/" + label).c_str(), BM_ListFile, path)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
