// Hostile-shape benchmark: files of many models sharing one name, and of 100,000 models as siblings and as one chain: import and listing time and peak memory per model, beside reading the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedFbx.h"
#include "viewer/viewer.h"

// Memory: every allocation of the process is counted while a figure is taken.
#include "bench/HeapCount.h"

namespace {

using testsupport::GeneratedFbxFile;
using testsupport::GeneratedFbxOptions;

// A scene read from a file the way the viewer reads it, with a manager of its own.
struct ImportedFile {
    std::unique_ptr<KFbxManager> m_manager;
    KFbxImporter* m_importer = nullptr;
    KFbxScene* m_scene = nullptr;
    bool m_ok = false;
};

std::unique_ptr<ImportedFile> ImportFile(const std::string& path) {
    auto imported = std::make_unique<ImportedFile>();
    imported->m_manager.reset(KFbxManager::Create());
    imported->m_scene = imported->m_manager->CreateScene();
    imported->m_importer = imported->m_manager->CreateImporter();
    KFbxImporter& importer = *imported->m_importer;
    if (importer.Initialize(path.c_str())) {
        benchmark::DoNotOptimize(importer.GetTakeCount());
        for (const int flag : {1, 2, 3, 4, 5, 6, 8}) {
            importer.SetImportOption(flag, true);
        }
        imported->m_ok = importer.Import(imported->m_scene);
    }
    return imported;
}

// The listing of a scene through the text sink, without writing its text: the text of a chain
// indents each model one level deeper, so it grows with the square of the chain's length.
size_t ListScene(const ImportedFile& imported, const std::string& path) {
    viewer::TextLineSink sink;
    const viewer::LineId branch = sink.AppendLine(sink.AddRoot("Root"), path.c_str());
    viewer::DisplayFileInformation(sink, branch, *imported.m_importer);
    viewer::DisplayScene(sink, branch, *imported.m_scene);
    return sink.GetLineCount();
}

struct Shape {
    std::string m_label;
    GeneratedFbxOptions m_options;
    std::shared_ptr<GeneratedFbxFile> m_file;
    bool m_listed = false;        // whether the listing is measured too
    int64_t m_importPeak = -1;    // peak live bytes an import adds
    int64_t m_listingPeak = -1;   // peak live bytes a listing adds to the imported scene
};

void BM_ReadIntoMemory(benchmark::State& state, const Shape* shape) {
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(shape->m_file->Path())) {
            state.SkipWithError("cannot read the file");
        }
    }
}

// The whole road of an import: initialise, import, destroy everything.
void BM_Import(benchmark::State& state, const Shape* shape) {
    for (auto _ : state) {
        if (!ImportFile(shape->m_file->Path())->m_ok) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * shape->m_options.m_models);
}

void BM_List(benchmark::State& state, const Shape* shape) {
    const auto imported = ImportFile(shape->m_file->Path());
    if (!imported->m_ok) {
        state.SkipWithError("the import failed");
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        lines = ListScene(*imported, shape->m_file->Path());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations() * shape->m_options.m_models);
}

void MeasureMemory(Shape& shape) {
    const std::string& path = shape.m_file->Path();
    StartHeapCount();
    {
        const auto imported = ImportFile(path);
        StopHeapCount();
        if (!imported->m_ok) {
            return;
        }
        shape.m_importPeak = g_peakBytes;
        if (shape.m_listed) {
            StartHeapCount();
            benchmark::DoNotOptimize(ListScene(*imported, path));
            StopHeapCount();
            shape.m_listingPeak = g_peakBytes;
        }
    }
}

// Property blocks of many distinct entries: the figures' tables (the section before `main`).
void PrintPropertyBlockTable(const char* measure, const std::map<std::string, double>& seconds);

// After the usual output: per model, each shape's import and listing time with their ratio to
// the file's read and to the smallest flood's time per model, and the peak added memory; once
// for wall-clock time and once for the process's CPU time, which a shared machine disturbs less.
class FloodReporter : public benchsupport::TimesReporter {
public:
    explicit FloodReporter(const std::vector<Shape>& shapes) : m_shapes(shapes) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchsupport::TimesReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0 &&
                (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")) {
                m_cpuSeconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        PrintTable("wall-clock time", m_seconds);
        PrintTable("CPU time", m_cpuSeconds);
        PrintPropertyBlockTable("wall-clock time", m_seconds);
        PrintPropertyBlockTable("CPU time", m_cpuSeconds);
    }

private:
    void PrintTable(const char* measure, const std::map<std::string, double>& seconds) const {
        std::printf("\n%s\n%-16s %8s %8s %11s %8s %8s %11s %8s %11s %11s\n", measure, "file", "models", "read",
                    "import/mdl", "x read", "x first", "listing/mdl", "x read", "import peak", "list peak");
        double firstFlood = 0;
        for (const Shape& shape : m_shapes) {
            const double models = shape.m_options.m_models;
            const double read = Seconds(seconds, "ReadIntoMemory/" + shape.m_label);
            const double import = Seconds(seconds, "Import/" + shape.m_label);
            const double list = Seconds(seconds, "List/" + shape.m_label);
            const bool flood = shape.m_options.m_sameName;
            if (flood && firstFlood == 0) {
                firstFlood = import / models;
            }
            std::printf("%-16s %8.0f %5.2f ms %8.2f us %8.1f %8.2f ", shape.m_label.c_str(), models, read,
                        import / models * 1e3, Ratio(import, read), flood ? Ratio(import / models, firstFlood) : 0.0);
            if (shape.m_listed) {
                std::printf("%8.2f us %8.1f ", list / models * 1e3, Ratio(list, read));
            } else {
                std::printf("%11s %8s ", "-", "-");
            }
            std::printf("%8.0f B/m ", static_cast<double>(shape.m_importPeak) / models);
            if (shape.m_listed) {
                std::printf("%6.0f B/m\n", static_cast<double>(shape.m_listingPeak) / models);
            } else {
                std::printf("%10s\n", "-");
            }
        }
    }
    static double Seconds(const std::map<std::string, double>& seconds, const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }
    static double Ratio(double figure, double baseline) { return baseline > 0 && figure > 0 ? figure / baseline : 0.0; }

    const std::vector<Shape>& m_shapes;
    std::map<std::string, double> m_cpuSeconds;
};

}  // namespace

// ---- Property blocks of many distinct entries ------------------------------------------------
// One model whose "Properties60" holds N distinct user properties, of the kinds exporters write
// (animatable numbers, booleans, integers, vectors and enumerations, and texts), at four sizes
// growing x4: each entry becomes a property, a user property and, when animatable, a channel of
// the "Default" take. A file is written when a figure of its first runs, so that the others do
// not wait for it; its first import is also counted for memory.

namespace {

constexpr int kPropertyBlockSizes[] = {15625, 62500, 250000, 1000000};

class PropertyBlockFile {
public:
    explicit PropertyBlockFile(int entries) : m_entries(entries) {}

    int Entries() const { return m_entries; }
    std::string Label() const { return "property_block_" + std::to_string(m_entries); }
    int64_t m_importPeak = -1;  // peak live bytes one import adds

    // Writes the file on first use; "" when it cannot be written.
    const std::string& Path() {
        if (!m_file) {
            m_file = std::make_unique<GeneratedFbxFile>(Text(), "block.fbx");
            std::fprintf(stderr, "%-24s %zu bytes\n", Label().c_str(), m_file->Size());
        }
        return m_file->Path();
    }

private:
    std::string Text() const {
        std::string text = "; FBX 6.1.0 project file\nObjects:  {\n\tModel: \"Model::Block\", \"Null\" {\n"
                           "\t\tVersion: 232\n\t\tProperties60:  {\n";
        text += testsupport::GeneratedUserPropertyEntries(m_entries, "p", "\t\t\t");
        text += "\t\t}\n\t\tMultiLayer: 0\n\t\tMultiTake: 1\n\t\tShading: Y\n\t\tCulling: \"CullingOff\"\n"
                "\t\tTypeFlags: \"Null\"\n\t}\n}\n\nConnections:  {\n\tConnect: \"OO\", \"Model::Block\", "
                "\"Model::Scene\"\n}\n";
        return text;
    }

    int m_entries;
    std::unique_ptr<GeneratedFbxFile> m_file;
};

std::vector<std::unique_ptr<PropertyBlockFile>>& PropertyBlockFiles() {
    static std::vector<std::unique_ptr<PropertyBlockFile>> files;
    return files;
}

void BM_PropertyBlockRead(benchmark::State& state, PropertyBlockFile* block) {
    if (block->Path().empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(block->Path())) {
            state.SkipWithError("cannot read the file");
        }
    }
}

// The whole road of an import (the manager's end included). `fresh`: the memory the last import
// gave back is handed to the system first (untimed), so that each import faults its pages in as
// a new process does, whatever its size. Without it a small block's import reuses the last one's
// pages, while glibc hands a big one's back and it faults them in again: on this virtual machine
// a page fault costs 10 to 20 us, the price of a few entries.
void PropertyBlockImport(benchmark::State& state, PropertyBlockFile* block, bool fresh) {
    if (block->Path().empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    if (block->m_importPeak < 0) {
        StartHeapCount();
        {
            const auto imported = ImportFile(block->Path());
            StopHeapCount();
            block->m_importPeak = imported->m_ok ? g_peakBytes : 0;
        }
    }
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
        if (!ImportFile(block->Path())->m_ok) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * block->Entries());
}

void BM_PropertyBlockImport(benchmark::State& state, PropertyBlockFile* block) {
    PropertyBlockImport(state, block, false);
}

void BM_PropertyBlockImportFresh(benchmark::State& state, PropertyBlockFile* block) {
    PropertyBlockImport(state, block, true);
}

void RegisterPropertyBlockBenchmarks() {
    for (const int entries : kPropertyBlockSizes) {
        PropertyBlockFiles().push_back(std::make_unique<PropertyBlockFile>(entries));
        PropertyBlockFile* block = PropertyBlockFiles().back().get();
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + block->Label()).c_str(), BM_PropertyBlockRead, block)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + block->Label()).c_str(), BM_PropertyBlockImport, block)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ImportFresh/" + block->Label()).c_str(), BM_PropertyBlockImportFresh, block)
            ->Unit(benchmark::kMillisecond);
    }
}

// Per entry: the import's time (the figures are in milliseconds), its ratio to the smallest
// block's time per entry (linear while it stays near 1) and to the file's read, the same for
// imports into fresh pages, and the peak memory one import adds.
void PrintPropertyBlockTable(const char* measure, const std::map<std::string, double>& seconds) {
    const auto find = [&seconds](const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    };
    std::printf("\nproperty blocks of many distinct entries, %s\n%-24s %8s %9s %12s %8s %8s %12s %8s %8s %11s %10s\n",
                measure, "file", "entries", "read", "import/entry", "x first", "x read", "fresh/entry", "x first",
                "x read", "import peak", "peak/entry");
    double first = 0;
    double firstFresh = 0;
    for (const auto& block : PropertyBlockFiles()) {
        const double entries = block->Entries();
        const double read = find("ReadIntoMemory/" + block->Label());
        const double import = find("Import/" + block->Label());
        const double fresh = find("ImportFresh/" + block->Label());
        first = first > 0 ? first : import / entries;
        firstFresh = firstFresh > 0 ? firstFresh : fresh / entries;
        const auto ratio = [](double figure, double baseline) { return baseline > 0 ? figure / baseline : 0.0; };
        std::printf("%-24s %8.0f %6.2f ms %9.2f us %8.2f %8.1f %9.2f us %8.2f %8.1f %8.1f MB %8.0f B\n",
                    block->Label().c_str(), entries, read, import / entries * 1e3, ratio(import / entries, first),
                    ratio(import, read), fresh / entries * 1e3, ratio(fresh / entries, firstFresh), ratio(fresh, read),
                    static_cast<double>(block->m_importPeak) / (1 << 20),
                    static_cast<double>(block->m_importPeak) / entries);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Shape> shapes;
    for (const int models : {2500, 5000, 10000, 20000}) {
        Shape shape;
        shape.m_label = "flood_" + std::to_string(models);
        shape.m_options.m_models = models;
        shape.m_options.m_sameName = true;
        shapes.push_back(shape);
    }
    for (const auto& [label, form] : {std::pair<const char*, GeneratedFbxOptions::Shape>{"siblings_100000",
                                                                                        GeneratedFbxOptions::kSiblings},
                                      {"chain_100000", GeneratedFbxOptions::kChain}}) {
        Shape shape;
        shape.m_label = label;
        shape.m_options.m_models = 100000;
        shape.m_options.m_shape = form;
        shape.m_listed = true;
        shapes.push_back(shape);
    }
    bool warm = false;
    for (Shape& shape : shapes) {
        shape.m_file = std::make_shared<GeneratedFbxFile>(shape.m_options);
        if (shape.m_file->Path().empty()) {
            std::fprintf(stderr, "cannot write the generated file %s\n", shape.m_label.c_str());
            return 1;
        }
        if (!warm) {
            // The library's one-time set-up is not the file's.
            benchmark::DoNotOptimize(ImportFile(shape.m_file->Path())->m_ok);
            warm = true;
        }
        MeasureMemory(shape);
        std::fprintf(stderr, "%-16s %zu bytes\n", shape.m_label.c_str(), shape.m_file->Size());
    }
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + shape.m_label).c_str(), BM_ReadIntoMemory, &shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + shape.m_label).c_str(), BM_Import, &shape)
            ->Unit(benchmark::kMillisecond);
        if (shape.m_listed) {
            benchmark::RegisterBenchmark(("List/" + shape.m_label).c_str(), BM_List, &shape)
                ->Unit(benchmark::kMillisecond);
        }
    }
    RegisterPropertyBlockBenchmarks();
    FloodReporter reporter(shapes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
