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

#include "bench/TimesReporter.h"
#include "bench/ViewerRoad.h"
#include "tests/support/TestPaths.h"

// Memory: every allocation of the process is counted while a figure is taken (bench/HeapCount.h).
#include "bench/HeapCount.h"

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

using benchsupport::BM_Import;
using benchsupport::BM_List;
using benchsupport::BM_ReadIntoMemory;
using benchsupport::ImportedFile;
using benchsupport::ImportFile;

// What one import road of `path` adds to the live heap bytes, over what was live before it:
// the peak, and what the scene alone holds once the importer (with the file and its records)
// is gone. -1 when the file does not import.
struct ImportMemory {
    int64_t m_peakBytes = -1;
    int64_t m_sceneBytes = -1;
};

ImportMemory MeasureImportMemory(const std::string& path) {
    (void)ImportFile(path);  // one-time set-up of the library is not the file's
    g_liveBytes = 0;
    g_peakBytes = 0;
    g_counting = true;
    ImportMemory memory;
    {
        ImportedFile imported = ImportFile(path);
        if (!imported.m_error) {
            imported.m_manager->DestroyImporter(imported.m_importer);
            memory.m_sceneBytes = g_liveBytes;
        }
    }
    g_counting = false;
    if (memory.m_sceneBytes >= 0) {
        memory.m_peakBytes = g_peakBytes;
    }
    return memory;
}

struct Measured {
    std::string m_label;
    std::string m_path;
    double m_fileBytes = 0;
    double m_importTarget = 0;  // the import's time within this multiple of the read's
    ImportMemory m_memory;
};

// The target for peak added memory, as a multiple of the file's size.
constexpr double kPeakTarget = 5.0;

// Prints, after the usual output, every figure as a multiple of its baseline of this run: the
// import of the read, the peak of the file's size, the listing of the import. The times are
// given twice: as the clock on the wall saw them (the other benchmarks' measure) and as the
// process's own CPU time, which a machine shared with other work disturbs less.
class EndToEndReporter : public benchsupport::TimesReporter {
public:
    explicit EndToEndReporter(std::vector<Measured> files) : m_files(std::move(files)) {}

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
                        1.0, Ratio(list, read));
        }
    }
    std::vector<Measured> m_files;
};

}  // namespace

int main(int argc, char** argv) {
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
    EndToEndReporter reporter(files);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
