// Hostile-shape benchmark: files of many models sharing one name, and of 100,000 models as siblings and as one chain: import and listing time and peak memory per model, beside reading the file; every test file's peak memory beside its size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/FloodBenchShared.h"
#include "bench/FloodMemory.h"
#include "bench/TestFileSets.h"
#include "bench/TimesReporter.h"
#include "fbx/KFbxFile.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxReaderFbx.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/GeneratedMedia.h"
#include "viewer/viewer.h"

// Memory: every allocation of the process is counted while a figure is taken.
#include "bench/HeapCount.h"

using benchsupport::Timed;

// The heap count for the sections of this binary kept in files of their own.
namespace floodheap {
void Start() { StartHeapCount(); }
int64_t Peak() { return g_peakBytes; }
void Stop() { StopHeapCount(); }
}  // namespace floodheap

// Characters and control-set plugs (FloodBenchCharacters.cpp).
namespace characterflood {
void Register();
void PrintTables();
}  // namespace characterflood
// Shapes, layer elements and shared corners of one mesh (FloodBenchGeometry.cpp).
namespace geometryflood {
void Register();
void PrintTables();
}  // namespace geometryflood

namespace {

using testsupport::GeneratedFbxFile;
using testsupport::GeneratedFbxOptions;

using floodbench::ImportedFile;
using floodbench::ImportFile;
using floodbench::ListInto;

// The listing of a scene through the text sink, without writing its text (the chains' text is
// ChainText's, below).
size_t ListScene(const ImportedFile& imported, const std::string& path) {
    viewer::TextLineSink sink;
    ListInto(sink, imported, path);
    return sink.GetLineCount();
}

// ---- ChainText: the whole listing of chains, text included --------------------------------------
// Chains of four lengths growing x4; a run lists the imported scene through the text sink and
// writes its text, where a chain's indentation would grow with the square of its length were it
// not bounded. The table gives the time per model against the shortest chain's, and the peak
// memory that one listing and its text add to the imported scene.
namespace chaintext {

struct Chain {
    int m_models = 0;
    std::shared_ptr<GeneratedFbxFile> m_file;
    size_t m_textBytes = 0;
    int64_t m_peak = -1;
};

std::string Label(const Chain& chain) { return "ChainText/" + std::to_string(chain.m_models); }

// The listing and its text; the text's size, 0 when lines or the text were lost.
size_t ListAndWrite(const ImportedFile& imported, const std::string& path) {
    viewer::TextLineSink sink;
    ListInto(sink, imported, path);
    const std::string text = sink.Text();
    return sink.HasLostLines() ? 0 : text.size();
}

// The chain is imported once (not timed); its first listing is counted for memory.
void BM_ChainText(benchmark::State& state, Chain* chain) {
    const auto imported = ImportFile(chain->m_file->Path());
    if (!imported->m_ok) {
        state.SkipWithError("the import failed");
        return;
    }
    StartHeapCount();
    chain->m_textBytes = ListAndWrite(*imported, chain->m_file->Path());
    StopHeapCount();
    chain->m_peak = g_peakBytes;
    for (auto _ : state) {
        if (ListAndWrite(*imported, chain->m_file->Path()) == 0) {
            state.SkipWithError("the listing lost lines");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * chain->m_models);
}

// The chains generated and their benchmarks registered; false when a file cannot be written.
bool Prepare(std::vector<Chain>& chains) {
    for (const int models : {1250, 5000, 20000, 80000}) {
        GeneratedFbxOptions options;
        options.m_models = models;
        options.m_shape = GeneratedFbxOptions::kChain;
        Chain chain;
        chain.m_models = models;
        chain.m_file = std::make_shared<GeneratedFbxFile>(options);
        if (chain.m_file->Path().empty()) {
            return false;
        }
        chains.push_back(std::move(chain));
    }
    for (Chain& chain : chains) {
        benchmark::RegisterBenchmark(Label(chain).c_str(), BM_ChainText, &chain)->Unit(benchmark::kMillisecond);
    }
    return true;
}

void PrintTable(const char* measure, const std::vector<Chain>& chains, const std::map<std::string, double>& seconds) {
    std::printf("\nChainText, %s\n%-8s %13s %8s %9s %11s %9s\n", measure, "models", "listing/mdl", "x first",
                "text MB", "peak B/mdl", "peak MB");
    double first = 0;
    for (const Chain& chain : chains) {
        const auto found = seconds.find(Label(chain));
        const double perModel = found == seconds.end() ? 0.0 : found->second / chain.m_models;
        if (first == 0) {
            first = perModel;
        }
        std::printf("%-8d %10.2f us %8.2f %9.1f %11.0f %9.1f\n", chain.m_models, perModel * 1e3,
                    first > 0 ? perModel / first : 0.0, static_cast<double>(chain.m_textBytes) / (1 << 20),
                    static_cast<double>(chain.m_peak) / chain.m_models, static_cast<double>(chain.m_peak) / (1 << 20));
    }
}

}  // namespace chaintext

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

// Embedded media sharing one last name: the figures' tables (the section before `main`).
void PrintSharedNameMediaTable(const char* measure, const std::map<std::string, double>& seconds);
// Property blocks of many distinct entries: the figures' tables (the section before `main`).
void PrintPropertyBlockTable(const char* measure, const std::map<std::string, double>& seconds);

// After the usual output: per model, each shape's import and listing time with their ratio to
// the file's read and to the smallest flood's time per model, and the peak added memory; once
// for wall-clock time and once for the process's CPU time, which a shared machine disturbs less.
class FloodReporter : public benchsupport::TimesReporter {
public:
    FloodReporter(const std::vector<Shape>& shapes, const std::vector<chaintext::Chain>& chains)
        : m_shapes(shapes), m_chains(chains) {}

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
        chaintext::PrintTable("wall-clock time", m_chains, m_seconds);
        chaintext::PrintTable("CPU time", m_chains, m_cpuSeconds);
        PrintSharedNameMediaTable("wall-clock time", m_seconds);
        PrintSharedNameMediaTable("CPU time", m_cpuSeconds);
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
    const std::vector<chaintext::Chain>& m_chains;
    std::map<std::string, double> m_cpuSeconds;
};


}  // namespace

// ---- Embedded media sharing one last name ----------------------------------------------------
// A binary 6.1 file of N videos, each embedding a few bytes under the name "d<i>/same.png":
// every one is extracted beside the file, as same.png, 1/same.png, 2/same.png and on. Files are
// written when a figure of theirs first runs, so that the other figures do not wait for them,
// and in memory (/dev/shm) where the system has it: the figures are the reader's, and a disk's
// own costs (its journal, the discards of the files the last import made) would drown them.

namespace {

constexpr int kSharedNameSizes[] = {1000, 4000, 16000, 64000};

// A file of `count` videos whose embedded files share one last name; "" until written.
class SharedNameMediaFile {
public:
    explicit SharedNameMediaFile(int count) : m_count(count) {}
    ~SharedNameMediaFile() {
        if (!m_folder.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
        }
    }
    SharedNameMediaFile(const SharedNameMediaFile&) = delete;
    SharedNameMediaFile& operator=(const SharedNameMediaFile&) = delete;

    int Count() const { return m_count; }
    std::string Label() const { return "shared_name_media_" + std::to_string(m_count); }

    // Writes the file on first use; "" when it cannot be written.
    const std::string& Path() {
        if (m_path.empty() && !m_tried) {
            m_tried = true;
            std::string pattern = "/dev/shm/velmora-media-XXXXXX";
            m_folder = std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern.data())
                           ? pattern
                           : testsupport::MakeTempFolder("velmora-media-");
            const std::string path = m_folder + "/media.fbx";
            if (!m_folder.empty() && Write(path)) {
                m_path = path;
                std::fprintf(stderr, "%-24s %ju bytes\n", Label().c_str(),
                             static_cast<uintmax_t>(std::filesystem::file_size(path)));
            }
        }
        return m_path;
    }

    // The ".fbm" folder an import filled, so that the next import extracts every file again.
    void RemoveExtractedMedia() const {
        std::error_code error;
        std::filesystem::remove_all(m_folder + "/media.fbm", error);
    }

private:
    bool Write(const std::string& path) const {
        KFbxFile file;
        if (!file.Create(path.c_str(), true)) {
            return false;
        }
        const char content[] = "sixteen bytes...";
        file.FieldWriteBegin("Objects");
        file.FieldWriteBlockBegin();
        for (int i = 0; i < m_count; ++i) {
            const std::string name = "Video::v" + std::to_string(i);
            const std::string given = "d" + std::to_string(i) + "/same.png";
            file.FieldWriteBegin("Video");
            file.FieldWriteS(name.c_str());
            file.FieldWriteS("Clip");
            file.FieldWriteBlockBegin();
            file.FieldWriteStringField("Type", "Clip");
            file.FieldWriteBegin("Properties60");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Property");
            for (const char* text : {"Path", "KString", "", given.c_str()}) {
                file.FieldWriteS(text);
            }
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Content");
            file.FieldWriteR(content, static_cast<int>(sizeof content - 1));
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        return file.Close();
    }

    int m_count;
    bool m_tried = false;
    std::string m_folder;
    std::string m_path;
};

std::vector<std::unique_ptr<SharedNameMediaFile>>& SharedNameMediaFiles() {
    static std::vector<std::unique_ptr<SharedNameMediaFile>> files;
    return files;
}

void BM_SharedNameMediaRead(benchmark::State& state, SharedNameMediaFile* media) {
    if (media->Path().empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(media->Path())) {
            state.SkipWithError("cannot read the file");
        }
    }
}

// The whole road of an import that extracts every file; the folder it filled is emptied
// between imports, untimed.
void BM_SharedNameMediaImport(benchmark::State& state, SharedNameMediaFile* media) {
    if (media->Path().empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        media->RemoveExtractedMedia();
        state.ResumeTiming();
        if (!ImportFile(media->Path())->m_ok) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    media->RemoveExtractedMedia();
    state.SetItemsProcessed(state.iterations() * media->Count());
}

void RegisterSharedNameMediaBenchmarks() {
    for (const int count : kSharedNameSizes) {
        SharedNameMediaFiles().push_back(std::make_unique<SharedNameMediaFile>(count));
        SharedNameMediaFile* media = SharedNameMediaFiles().back().get();
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + media->Label()).c_str(), BM_SharedNameMediaRead, media)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + media->Label()).c_str(), BM_SharedNameMediaImport, media)
            ->Unit(benchmark::kMillisecond);
    }
}

// Per embedded file: import time, its ratio to the file's read and to the smallest file's time
// per file (linear when it stays near 1).
void PrintSharedNameMediaTable(const char* measure, const std::map<std::string, double>& seconds) {
    const auto find = [&seconds](const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    };
    std::printf("\nembedded media sharing one last name, %s\n%-26s %8s %10s %12s %8s %8s\n", measure, "file", "media",
                "read", "import/file", "x read", "x first");
    double first = 0;
    for (const auto& media : SharedNameMediaFiles()) {
        const double count = media->Count();
        const double read = find("ReadIntoMemory/" + media->Label());
        const double import = find("Import/" + media->Label());
        if (import <= 0) {
            continue;
        }
        if (first == 0) {
            first = import / count;
        }
        std::printf("%-26s %8.0f %7.2f ms %9.2f us %8.1f %8.2f\n", media->Label().c_str(), count, read,
                    import / count * 1e3, read > 0 ? import / read : 0.0, import / count / first);
    }
}

}  // namespace

// The section of shared objects, sibling channels and clashing names, and the section of
// version-5 merges and clips, user properties, skins and time warps, at the end of the file.
namespace linkflood {
void Register();
void PrintTables();
}  // namespace linkflood
namespace searchflood {
void Register();
void PrintTables();
}  // namespace searchflood
// Deformers and poses sharing one end (FloodBenchDeformers.cpp).
namespace deformerflood {
void Register();
void PrintTables();
}  // namespace deformerflood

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
// gave back is handed to the system first (untimed, benchsupport::ReturnFreedMemory).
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
            benchsupport::ReturnFreedMemory();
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

// The viewer's listing of the imported block (a line per user property and its channel in the
// "Default" take), the scene imported once before the loop.
void BM_PropertyBlockList(benchmark::State& state, PropertyBlockFile* block) {
    if (block->Path().empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const auto imported = ImportFile(block->Path());
    if (!imported->m_ok) {
        state.SkipWithError("the import failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListScene(*imported, block->Path()));
    }
    state.SetItemsProcessed(state.iterations() * block->Entries());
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
        benchmark::RegisterBenchmark(("List/" + block->Label()).c_str(), BM_PropertyBlockList, block)
            ->Unit(benchmark::kMillisecond);
    }
}

// Per entry: the import's time (the figures are in milliseconds), its ratio to the smallest
// block's time per entry (linear while it stays near 1) and to the file's read, the same for
// imports into fresh pages, the peak memory one import adds, and the listing's time per entry and
// its ratio to the smallest block's.
void PrintPropertyBlockTable(const char* measure, const std::map<std::string, double>& seconds) {
    const auto find = [&seconds](const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    };
    std::printf("\nproperty blocks of many distinct entries, %s\n%-24s %8s %9s %12s %8s %8s %12s %8s %8s %11s %10s %10s %8s\n",
                measure, "file", "entries", "read", "import/entry", "x first", "x read", "fresh/entry", "x first",
                "x read", "import peak", "peak/entry", "list/entry", "x first");
    double first = 0;
    double firstFresh = 0;
    double firstList = 0;
    for (const auto& block : PropertyBlockFiles()) {
        const double entries = block->Entries();
        const double read = find("ReadIntoMemory/" + block->Label());
        const double import = find("Import/" + block->Label());
        const double fresh = find("ImportFresh/" + block->Label());
        const double list = find("List/" + block->Label());
        first = first > 0 ? first : import / entries;
        firstList = firstList > 0 ? firstList : list / entries;
        firstFresh = firstFresh > 0 ? firstFresh : fresh / entries;
        const auto ratio = [](double figure, double baseline) { return baseline > 0 ? figure / baseline : 0.0; };
        std::printf("%-24s %8.0f %6.2f ms %9.2f us %8.2f %8.1f %9.2f us %8.2f %8.1f %8.1f MB %8.0f B %7.2f us %8.2f\n",
                    block->Label().c_str(), entries, read, import / entries * 1e3, ratio(import / entries, first),
                    ratio(import, read), fresh / entries * 1e3, ratio(fresh / entries, firstFresh), ratio(fresh, read),
                    static_cast<double>(block->m_importPeak) / (1 << 20),
                    static_cast<double>(block->m_importPeak) / entries, list / entries * 1e3,
                    ratio(list / entries, firstList));
    }
}

}  // namespace

// ---- Every test file's peak memory ----------------------------------------------------------
// Each test file imported and listed into a sink that keeps nothing, once, counting the heap: the
// peaks up to the import's end and up to the listing's end against the file's size and the bound
// 50 x file + 64 MB (a text listing holds what it lists, so only the import and the walk are
// bounded by the file). Measured before the benchmarks, printed after them.

floodmemory::Peaks floodmemory::MeasurePeaks(const std::string& path) {
    Peaks peaks;
    std::error_code error;
    peaks.m_fileBytes = std::filesystem::file_size(path, error);
    if (error) {
        return peaks;
    }
    StartHeapCount();
    {
        const auto imported = ImportFile(path);
        peaks.m_import = g_peakBytes;
        peaks.m_imported = imported->m_ok;
        DiscardLineSink sink;
        if (imported->m_opened) {
            ListInto(sink, *imported, path);
        }
        peaks.m_listing = g_peakBytes;
        peaks.m_lines = sink.GetLineCount();
    }
    StopHeapCount();
    return peaks;
}

namespace testfilepeaks {

struct Row {
    std::string m_label;  // the path under the test data
    floodmemory::Peaks m_peaks;
};

std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

void Measure() {
    const std::string folder = testsupport::TestDataDir().string() + "/";
    for (const benchsupport::TestFile& file : benchsupport::TestFilesNamed(std::regex("\\.fbx$", std::regex::icase))) {
        const std::string label = file.m_path.rfind(folder, 0) == 0 ? file.m_path.substr(folder.size()) : file.m_path;
        Rows().push_back({label, floodmemory::MeasurePeaks(file.m_path)});
    }
}

void PrintTable() {
    int width = 4;
    for (const Row& row : Rows()) {
        width = std::max(width, static_cast<int>(row.m_label.size()));
    }
    floodmemory::PrintPeakHeading("every test file", width);
    size_t within = 0;
    double worstImport = 0;
    double worstListing = 0;
    for (const Row& row : Rows()) {
        floodmemory::PrintPeakRow(row.m_label, width, row.m_peaks);
        within += floodmemory::WithinBound(row.m_peaks);
        const double file = static_cast<double>(row.m_peaks.m_fileBytes);
        if (file > 0) {
            worstImport = std::max(worstImport, static_cast<double>(row.m_peaks.m_import) / file);
            worstListing = std::max(worstListing, static_cast<double>(row.m_peaks.m_listing) / file);
        }
    }
    std::printf("%zu of %zu test files within the bound; the most per file byte: import %.1f, listed %.1f\n", within,
                Rows().size(), worstImport, worstListing);
}

}  // namespace testfilepeaks

// Embedded TIFF images, at the end of the file.
namespace imageflood {
void Register();
void PrintTables();
}  // namespace imageflood

// The whole road of the 100,000 siblings, at the end of the file.
namespace wholeroad {
void Register(const std::vector<Shape>& shapes);
void PrintTables();
}  // namespace wholeroad
// Surfaces' declared counts and values that are no numbers, at the end of the file.
namespace surfaceflood {
void Register();
void PrintTables();
}  // namespace surfaceflood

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
    testfilepeaks::Measure();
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
    std::vector<chaintext::Chain> chains;
    if (!chaintext::Prepare(chains)) {
        std::fprintf(stderr, "cannot generate or import the chains of ChainText\n");
        return 1;
    }
    RegisterSharedNameMediaBenchmarks();
    linkflood::Register();
    RegisterPropertyBlockBenchmarks();
    searchflood::Register();
    deformerflood::Register();
    wholeroad::Register(shapes);
    takeflood::Register();
    characterflood::Register();
    geometryflood::Register();
    imageflood::Register();
    surfaceflood::Register();
    FloodReporter reporter(shapes, chains);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    linkflood::PrintTables();
    searchflood::PrintTables();
    deformerflood::PrintTables();
    wholeroad::PrintTables();
    takeflood::PrintTables();
    characterflood::PrintTables();
    geometryflood::PrintTables();
    imageflood::PrintTables();
    surfaceflood::PrintTables();
    testfilepeaks::PrintTable();
    benchmark::Shutdown();
    return 0;
}

// ---- Shared objects, sibling channels and clashing names --------------------------------------
// Four classes of input, each at four sizes growing four times: materials linked to one mesh and
// textures linked to one mesh (each import joins them to the scene one link at a time), channels
// of a take under one node (each read finds its node among its siblings), and distinct node
// names held twice (`KFbxReader::CheckDuplicateNames` over the imported scene). A file is
// generated when a benchmark first asks for it; per item, each figure beside the smallest size's
// and beside reading the file, after the tables above.

namespace linkflood {

using testsupport::GeneratedChannelOptions;
using testsupport::GeneratedSharedOptions;

enum class Kind { kMaterials, kTextures, kChannels, kClashingNames };

struct Case {
    Kind m_kind;
    const char* m_class;
    int m_items;
    std::string m_label;
    std::unique_ptr<GeneratedFbxFile> m_file;
    std::unique_ptr<ImportedFile> m_imported;  // clashing names: the scene the check walks
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        std::string text;
        if (c.m_kind == Kind::kMaterials || c.m_kind == Kind::kTextures) {
            GeneratedSharedOptions options;
            (c.m_kind == Kind::kMaterials ? options.m_materials : options.m_textures) = c.m_items;
            text = testsupport::GeneratedSharedText(options);
        } else if (c.m_kind == Kind::kChannels) {
            GeneratedChannelOptions options;
            options.m_channels = c.m_items;
            text = testsupport::GeneratedChannelText(options);
        } else {
            GeneratedFbxOptions options;
            options.m_models = 2 * c.m_items;
            options.m_nameRepeat = 2;
            text = testsupport::GeneratedFbxText(options);
        }
        c.m_file = std::make_unique<GeneratedFbxFile>(text, c.m_label + ".fbx");
        std::fprintf(stderr, "%-22s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}


void BM_LinkRead(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

void BM_LinkWork(benchmark::State& state, Case* c) {
    const std::string path = PathOf(*c);
    if (c->m_kind != Kind::kClashingNames) {
        Timed(state, c->m_wall, c->m_cpu, [&path] { return ImportFile(path)->m_ok; });
    } else {
        // Only the last size's scene is kept: the largest holds tens of thousands of models.
        for (auto& other : Cases()) {
            if (other.get() != c) {
                other->m_imported.reset();
            }
        }
        if (!c->m_imported) {
            c->m_imported = ImportFile(path);
        }
        KFbxNode* root = c->m_imported->m_ok ? c->m_imported->m_scene->GetRootNode() : nullptr;
        KFbxReaderFbx reader(c->m_imported->m_manager.get(), nullptr);
        Timed(state, c->m_wall, c->m_cpu, [root, &reader] {
            KString text;
            return root && !reader.CheckDuplicateNames(root, text) && text.GetLen() > 0;
        });
    }
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

void Register() {
    const struct {
        Kind m_kind;
        const char* m_class;
        int m_smallest;
    } classes[] = {{Kind::kMaterials, "materials", 1500},
                   {Kind::kTextures, "textures", 1500},
                   {Kind::kChannels, "channels", 6250},
                   {Kind::kClashingNames, "clashing_names", 250}};
    for (const auto& kind : classes) {
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= 4) {
            auto c = std::make_unique<Case>();
            c->m_kind = kind.m_kind;
            c->m_class = kind.m_class;
            c->m_items = size;
            c->m_label = std::string(kind.m_class) + "_" + std::to_string(size);
            benchmark::RegisterBenchmark(("ReadIntoMemory/" + c->m_label).c_str(), BM_LinkRead, c.get())
                ->Unit(benchmark::kMillisecond);
            const char* work = kind.m_kind == Kind::kClashingNames ? "CheckDuplicateNames/" : "Import/";
            benchmark::RegisterBenchmark((work + c->m_label).c_str(), BM_LinkWork, c.get())
                ->Unit(benchmark::kMillisecond);
            Cases().push_back(std::move(c));
        }
    }
}

// One figure of a per-item table: its times for one pass (wall clock, CPU), those of reading
// its file, and the class of figures whose first (smallest) it is compared with.
struct PerItemFigure {
    std::string m_label;
    std::string m_class;
    int m_items;
    double m_readWall, m_readCpu, m_wall, m_cpu;
};

// Per item: the time of the fastest pass, its ratio to the smallest size's of the same class and
// to the read of the file; once for wall-clock time and once for CPU time.
void PrintPerItemTables(const char* title, int labelWidth, const std::vector<PerItemFigure>& figures) {
    for (const bool wallClock : {true, false}) {
        std::printf("\n%s: %s\n%-*s %8s %10s %12s %8s %9s\n", title, wallClock ? "wall-clock time" : "CPU time",
                    labelWidth, "figure", "items", "read", "per item", "x first", "x read");
        const PerItemFigure* first = nullptr;
        for (const PerItemFigure& figure : figures) {
            const double seconds = wallClock ? figure.m_wall : figure.m_cpu;
            const double read = wallClock ? figure.m_readWall : figure.m_readCpu;
            if (seconds <= 0) {
                continue;
            }
            if (!first || first->m_class != figure.m_class) {
                first = &figure;
            }
            const double perItem = seconds / figure.m_items;
            const double firstPerItem = (wallClock ? first->m_wall : first->m_cpu) / first->m_items;
            std::printf("%-*s %8d %7.2f ms %9.2f us %8.2f %9.1f\n", labelWidth, figure.m_label.c_str(), figure.m_items,
                        read * 1e3, perItem * 1e6, perItem / firstPerItem, read > 0 ? seconds / read : 0.0);
        }
    }
}

void PrintTables() {
    std::vector<PerItemFigure> figures;
    for (const auto& c : Cases()) {
        figures.push_back({c->m_label, c->m_class, c->m_items, c->m_readWall, c->m_readCpu, c->m_wall, c->m_cpu});
    }
    PrintPerItemTables("shared objects, channels, clashing names", 22, figures);
}

}  // namespace linkflood

// ---- The whole road of 100,000 siblings --------------------------------------------------------
// `Road/siblings_100000`: the viewer's whole road of the file of 100,000 sibling models through the
// text sink (`viewer::ListFile`: manager, importer, import, listing, manager deleted), then the
// sink's text written and the sink deleted: the import and the listing "in all", where the
// figures above take them apart. Before its runs, one road is counted for memory: the peak of live
// heap bytes it adds up to the listing's end, and with the text. The table gives the fastest pass
// (wall clock and CPU) with the text's part of it, against reading the file, and the peaks against
// the file's size, with the targets (4 s, 1 GB).

namespace wholeroad {

struct Road {
    const Shape* m_shape = nullptr;
    double m_readWall = 0, m_readCpu = 0;
    double m_wall = 0, m_cpu = 0;
    double m_textWall = 0, m_textCpu = 0;  // the fastest text of any pass
    int64_t m_peakListed = -1;              // up to the listing's end
    int64_t m_peakAll = -1;                 // with the text written
    size_t m_lines = 0;
    size_t m_textBytes = 0;
};

Road& TheRoad() {
    static Road road;
    return road;
}

// One road; false when the file did not list whole. With `count`, the heap is counted over the
// road; otherwise the text's own times go to the road's fastest.
bool RunOnce(Road& road, bool count) {
    const std::string& path = road.m_shape->m_file->Path();
    if (count) {
        StartHeapCount();
    }
    viewer::TextLineSink sink;
    viewer::LineId root;
    const bool listed = viewer::ListFile(sink, root, path.c_str()).IsOk() && !sink.HasLostLines();
    if (count) {
        road.m_peakListed = g_peakBytes;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const std::string text = sink.Text();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!count) {
        road.m_textWall = road.m_textWall > 0 ? std::min(road.m_textWall, wall) : wall;
        road.m_textCpu = road.m_textCpu > 0 ? std::min(road.m_textCpu, cpu) : cpu;
    }
    road.m_lines = sink.GetLineCount();
    road.m_textBytes = text.size();
    if (count) {
        road.m_peakAll = g_peakBytes;
        StopHeapCount();
    }
    return listed;
}

void BM_ReadIntoMemory(benchmark::State& state, Road* road) {
    const std::string& path = road->m_shape->m_file->Path();
    Timed(state, road->m_readWall, road->m_readCpu,
                     [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

void BM_WholeRoad(benchmark::State& state, Road* road) {
    if (road->m_peakAll < 0 && !RunOnce(*road, true)) {
        state.SkipWithError("the road failed");
        return;
    }
    Timed(state, road->m_wall, road->m_cpu, [road] { return RunOnce(*road, false); });
    state.counters["lines"] = static_cast<double>(road->m_lines);
}

void Register(const std::vector<Shape>& shapes) {
    for (const Shape& shape : shapes) {
        if (shape.m_label == "siblings_100000") {
            TheRoad().m_shape = &shape;
        }
    }
    if (!TheRoad().m_shape) {
        return;
    }
    const std::string label = TheRoad().m_shape->m_label;
    benchmark::RegisterBenchmark(("ReadIntoMemory/road_" + label).c_str(), BM_ReadIntoMemory, &TheRoad())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Road/" + label).c_str(), BM_WholeRoad, &TheRoad())->Unit(benchmark::kMillisecond);
}

void PrintTables() {
    const Road& road = TheRoad();
    if (!road.m_shape || road.m_wall <= 0) {
        return;
    }
    const double gigabyte = 1024.0 * 1024.0 * 1024.0;
    const double file = static_cast<double>(road.m_shape->m_file->Size());
    std::printf("\nwhole road of %s (import, listing, text, teardown): %zu lines, %.1f MB of text\n",
                road.m_shape->m_label.c_str(), road.m_lines, static_cast<double>(road.m_textBytes) / (1 << 20));
    std::printf("%-16s %10s %10s %10s %9s %7s\n", "time", "read", "in all", "x read", "text", "target");
    for (const bool wallClock : {true, false}) {
        const double read = wallClock ? road.m_readWall : road.m_readCpu;
        const double all = wallClock ? road.m_wall : road.m_cpu;
        std::printf("%-16s %7.2f ms %8.2f s %10.0f %7.2f s %7s\n", wallClock ? "wall clock" : "CPU", read * 1e3, all,
                    read > 0 ? all / read : 0.0, wallClock ? road.m_textWall : road.m_textCpu, "4 s");
    }
    std::printf("%-16s %10s %10s %10s %9s %7s\n", "peak added", "file", "in all", "x file", "no text", "target");
    std::printf("%-16s %7.1f MB %7.2f GB %10.1f %6.2f GB %7s\n", "heap", file / (1 << 20),
                static_cast<double>(road.m_peakAll) / gigabyte, static_cast<double>(road.m_peakAll) / file,
                static_cast<double>(road.m_peakListed) / gigabyte, "1 GB");
}

}  // namespace wholeroad

// ---- Version-5 merges and clips, user properties, skins, time warps ----------------------------
// Six classes of input, each at four sizes growing four times, where one search per item over
// the items before it would cost the square of their number: version-5 models whose materials and
// textures are all alike (every one merged into the first model's), one version-5 mesh of
// distinct materials and textures (each added to its layer, each compared with the others),
// version-5 clips named by as many textures, a version-5 model's user properties taking their
// defaults from its channels (`ReadTransform` over a scene imported once), skinned meshes (each
// skin turned into clusters, then every deformer destroyed) and channels of a take each under a
// time warp of its own. Files are generated when a figure first asks for them; a run is the
// import (teardown included), the `ReadTransform` of the model, or the teardown alone of an
// imported file. Per item, each figure beside the smallest size's of its class and beside
// reading the file, after the tables above.

namespace searchflood {

using testsupport::GeneratedChannelOptions;
using testsupport::GeneratedSkinOptions;
using testsupport::GeneratedVersion5Options;

enum class Kind { kVersion5Alike, kVersion5Distinct, kVersion5Clips, kUserProperties, kSkins, kTimeWarps };
enum class Road { kImport, kReadTransform, kTeardown };

struct Case {
    Kind m_kind;
    Road m_road;
    int m_items;
    std::string m_file;   // the file's label
    std::string m_label;  // the figure's
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

// The text of the file of `items` items of a class.
std::string TextOf(Kind kind, int items) {
    GeneratedVersion5Options version5;
    switch (kind) {
        case Kind::kVersion5Alike:
            version5.m_models = items;
            version5.m_materials = 1;
            version5.m_textures = 1;
            version5.m_shared = true;
            version5.m_clips = 1;
            return testsupport::GeneratedVersion5Text(version5);
        case Kind::kVersion5Distinct:
            version5.m_materials = items;
            version5.m_textures = items;
            return testsupport::GeneratedVersion5Text(version5);
        case Kind::kVersion5Clips:
            version5.m_textures = items;
            version5.m_clips = items;
            return testsupport::GeneratedVersion5Text(version5);
        case Kind::kUserProperties:
            version5.m_userProperties = items;
            return testsupport::GeneratedVersion5Text(version5);
        case Kind::kSkins: {
            GeneratedSkinOptions skins;
            skins.m_skins = items;
            return testsupport::GeneratedSkinText(skins);
        }
        case Kind::kTimeWarps: {
            GeneratedChannelOptions channels;
            channels.m_channels = items;
            channels.m_timeWarps = items;
            return testsupport::GeneratedChannelText(channels);
        }
    }
    return std::string();
}

// The file of a case, written when first asked for (figures of one file share it).
const std::string& PathOf(const Case& c) {
    static std::map<std::string, std::unique_ptr<GeneratedFbxFile>> files;
    std::unique_ptr<GeneratedFbxFile>& file = files[c.m_file];
    if (!file) {
        file = std::make_unique<GeneratedFbxFile>(TextOf(c.m_kind, c.m_items), c.m_file + ".fbx");
        std::fprintf(stderr, "%-28s %zu bytes\n", c.m_file.c_str(), file->Size());
    }
    return file->Path();
}

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

// The teardown alone: each pass imports the file untimed, then deletes its manager timed.
void TimedTeardowns(benchmark::State& state, Case& c, const std::string& path) {
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ImportedFile> imported = ImportFile(path);
        if (!imported->m_ok) {
            state.SkipWithError("the import failed");
            return;
        }
        state.ResumeTiming();
        const auto wallStart = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        imported.reset();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    }
    const double passes = static_cast<double>(state.iterations());
    c.m_wall = c.m_wall > 0 ? std::min(c.m_wall, wall / passes) : wall / passes;
    c.m_cpu = c.m_cpu > 0 ? std::min(c.m_cpu, cpu / passes) : cpu / passes;
}

void BM_Work(benchmark::State& state, Case* c) {
    const std::string path = PathOf(*c);
    if (c->m_road == Road::kImport) {
        Timed(state, c->m_wall, c->m_cpu, [&path] { return ImportFile(path)->m_ok; });
    } else if (c->m_road == Road::kTeardown) {
        TimedTeardowns(state, *c, path);
    } else {
        const auto imported = ImportFile(path);
        KFbxNode* root = imported->m_ok ? imported->m_scene->GetRootNode() : nullptr;
        KFbxNode* node = root ? root->FindChild("Model::m000000", false) : nullptr;
        if (!node || node->GetUserPropertyCount() < c->m_items) {
            state.SkipWithError("the model or its user properties are missing");
            return;
        }
        KFbxReaderFbx reader(imported->m_manager.get(), nullptr);
        Timed(state, c->m_wall, c->m_cpu, [node, &reader] {
            reader.ReadTransform(*node);
            return true;
        });
    }
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

void Register() {
    const struct {
        Kind m_kind;
        Road m_road;
        const char* m_file;
        int m_smallest;
    } classes[] = {{Kind::kVersion5Alike, Road::kImport, "v5_alike_models", 250},
                   {Kind::kVersion5Distinct, Road::kImport, "v5_distinct_objects", 500},
                   {Kind::kVersion5Distinct, Road::kTeardown, "v5_distinct_objects", 500},
                   {Kind::kVersion5Clips, Road::kImport, "v5_clips", 500},
                   {Kind::kUserProperties, Road::kReadTransform, "v5_user_properties", 500},
                   {Kind::kSkins, Road::kImport, "skins", 250},
                   {Kind::kTimeWarps, Road::kImport, "time_warps", 1000}};
    for (const auto& kind : classes) {
        const char* road = kind.m_road == Road::kImport          ? "Import/"
                           : kind.m_road == Road::kReadTransform ? "ReadTransform/"
                                                                 : "Teardown/";
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= 4) {
            auto c = std::make_unique<Case>();
            c->m_kind = kind.m_kind;
            c->m_road = kind.m_road;
            c->m_items = size;
            c->m_file = std::string(kind.m_file) + "_" + std::to_string(size);
            c->m_label = road + c->m_file;
            // One read figure per file.
            if (kind.m_road != Road::kTeardown) {
                benchmark::RegisterBenchmark(("ReadIntoMemory/" + c->m_file).c_str(), BM_Read, c.get())
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(c->m_label.c_str(), BM_Work, c.get())->Unit(benchmark::kMillisecond);
            Cases().push_back(std::move(c));
        }
    }
}

// The figures of the section beside the smallest of their class and road and the read of their
// file (a teardown's is that of its import).
void PrintTables() {
    std::vector<linkflood::PerItemFigure> figures;
    for (const auto& c : Cases()) {
        linkflood::PerItemFigure figure{c->m_label, c->m_label.substr(0, c->m_label.rfind('_')), c->m_items,
                                        c->m_readWall, c->m_readCpu, c->m_wall, c->m_cpu};
        for (const auto& other : Cases()) {
            if (figure.m_readWall <= 0 && other->m_file == c->m_file) {
                figure.m_readWall = other->m_readWall;
                figure.m_readCpu = other->m_readCpu;
            }
        }
        figures.push_back(figure);
    }
    linkflood::PrintPerItemTables("version-5 merges and clips, user properties, skins, time warps", 36, figures);
}

}  // namespace searchflood

// ---- Embedded TIFF images ------------------------------------------------------------------------
// Binary 6.1 files of videos whose content is a TIFF made from their media ("OriginalFormat" 0,
// a name ending in ".png"), which the import reads and writes again as a ".tif" beside the file.
// Three classes at four sizes growing four times: videos whose TIFF declares far more pixels than
// its 16-byte strip holds (20,000 x 20,000 RGB uncompressed and deflate, 1 x 2^31-1 uncompressed,
// in turn; each refused), videos of a 1,024 x 1,024 deflate TIFF of one colour (each converted),
// and one video of a deflate TIFF of one colour from 512 to 4,096 pixels square (an item is
// 65,536 pixels);
// then the two shapes: eight videos of 4,096 x 4,096 and one of 16,384 x 16,384, deflate.
// A run is the whole road (import, listing into a sink that keeps nothing, teardown), the ".fbm"
// folder emptied before it, untimed. Before the timed runs each file is imported once counting
// the heap: the peak the import adds and the peak up to the end of the listing, against 50 times
// the file plus 64 MB, and the bytes the ".fbm" folder then holds, against 4 times the file plus
// 16 MB. Files lie in memory (/dev/shm) where the system has it, as the shared-name media's.

namespace imageflood {

namespace {

using testsupport::GeneratedTiffOptions;

struct Case {
    std::string m_class;
    std::string m_label;
    std::vector<GeneratedTiffOptions> m_images;  // in turn, one per video
    int m_videos = 0;
    int m_items = 0;  // videos, or 65,536 pixels for the class of one video
    std::string m_folder;   // "" until the file is written
    std::string m_path;
    floodmemory::Peaks m_peaks;
    uintmax_t m_mediaBytes = 0;
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

std::string MediaFolder(const Case& c) {
    return c.m_folder + "/images.fbm";
}

void RemoveMedia(const Case& c) {
    std::error_code error;
    std::filesystem::remove_all(MediaFolder(c), error);
}

uintmax_t MediaBytes(const Case& c) {
    uintmax_t bytes = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(MediaFolder(c), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        bytes += it->is_regular_file() ? it->file_size() : 0;
    }
    return bytes;
}

// The file, written and measured when first asked for; "" when it cannot be written.
const std::string& PathOf(Case& c) {
    if (!c.m_folder.empty()) {
        return c.m_path;
    }
    std::string pattern = "/dev/shm/velmora-images-XXXXXX";
    c.m_folder = std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern.data())
                     ? pattern
                     : testsupport::MakeTempFolder("velmora-images-");
    std::vector<std::string> tiffs;
    for (const GeneratedTiffOptions& image : c.m_images) {
        tiffs.push_back(testsupport::GeneratedTiffBytes(image));
    }
    std::vector<testsupport::GeneratedMedium> media;
    for (int i = 0; i < c.m_videos; ++i) {
        media.push_back({"v" + std::to_string(i) + ".png", tiffs[static_cast<size_t>(i) % tiffs.size()]});
    }
    const std::string path = c.m_folder + "/images.fbx";
    if (!c.m_folder.empty() && testsupport::WriteGeneratedMediaFbx(media, path, false)) {
        c.m_path = path;
        c.m_peaks = floodmemory::MeasurePeaks(path);
        c.m_mediaBytes = MediaBytes(c);
        RemoveMedia(c);
        std::fprintf(stderr, "%-32s %ju bytes\n", c.m_label.c_str(), c.m_peaks.m_fileBytes);
    }
    return c.m_path;
}

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

// Import (refused images make it report damage, as it must), listing, teardown.
void BM_Road(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    Timed(
        state, c->m_wall, c->m_cpu,
        [&path] {
            const auto imported = floodbench::ImportFile(path);
            return imported->m_opened && floodbench::ListCounted(*imported, path) > 0;
        },
        [c] { RemoveMedia(*c); });
    RemoveMedia(*c);
}

void Add(const std::string& cls, const std::string& label, std::vector<GeneratedTiffOptions> images, int videos,
         int items) {
    auto c = std::make_unique<Case>();
    c->m_class = cls;
    c->m_label = label;
    c->m_images = std::move(images);
    c->m_videos = videos;
    c->m_items = items;
    benchsupport::RegisterRuns(label, c.get(), {{"ReadIntoMemory", BM_Read}, {"Road", BM_Road}});
    Cases().push_back(std::move(c));
}

}  // namespace

void Register() {
    const GeneratedTiffOptions declared[] = {{20000, 20000, 3, COMPRESSION_NONE, 1, 16, 0},
                                             {20000, 20000, 3, COMPRESSION_ADOBE_DEFLATE, 1, 16, 0},
                                             {1, 2147483647, 3, COMPRESSION_NONE, 1, 16, 0}};
    for (int videos = 64; videos <= 4096; videos *= 4) {
        Add("tiff_declared_huge", "tiff_declared_huge_" + std::to_string(videos),
            {std::begin(declared), std::end(declared)}, videos, videos);
    }
    for (int videos = 2; videos <= 128; videos *= 4) {
        Add("tiff_deflate_1024px", "tiff_deflate_1024px_" + std::to_string(videos),
            {{1024, 1024, 3, COMPRESSION_ADOBE_DEFLATE, 90, 0, 0}}, videos, videos);
    }
    for (uint32_t side = 512; side <= 4096; side *= 2) {
        Add("tiff_deflate_side", "tiff_deflate_side_" + std::to_string(side),
            {{side, side, 3, COMPRESSION_ADOBE_DEFLATE, 90, 0, 0}}, 1, static_cast<int>(side / 256 * side / 256));
    }
    Add("issue_eight_4096px", "tiff_issue_eight_4096px", {{4096, 4096, 3, COMPRESSION_ADOBE_DEFLATE, 90, 0, 0}}, 8, 8);
    Add("issue_one_16384px", "tiff_issue_one_16384px", {{16384, 16384, 3, COMPRESSION_ADOBE_DEFLATE, 90, 0, 16}}, 1, 1);
}

// Per item, the road's time beside the smallest size's of its class and the file's read; then
// the peaks and the media folder beside the file and their bounds.
void PrintTables() {
    std::vector<linkflood::PerItemFigure> figures;
    for (const auto& c : Cases()) {
        figures.push_back({c->m_label, c->m_class, c->m_items, c->m_readWall, c->m_readCpu, c->m_wall, c->m_cpu});
    }
    linkflood::PrintPerItemTables("embedded TIFF images (import, listing, teardown)", 30, figures);
    floodmemory::PrintPeakHeading("embedded TIFF images", 30);
    for (const auto& c : Cases()) {
        if (c->m_peaks.m_import >= 0) {
            floodmemory::PrintPeakRow(c->m_label, 30, c->m_peaks);
        }
    }
    const double megabyte = 1024.0 * 1024.0;
    std::printf("\nembedded TIFF images: the \".fbm\" folder after an import, bound 4 x file + 16 MB\n"
                "%-30s %10s %12s %8s %10s %5s\n",
                "file", "file", "media", "x file", "bound", "pass");
    for (const auto& c : Cases()) {
        if (c->m_peaks.m_import < 0) {
            continue;
        }
        const double file = static_cast<double>(c->m_peaks.m_fileBytes);
        const double media = static_cast<double>(c->m_mediaBytes);
        const double bound = 4 * file + 16 * megabyte;
        std::printf("%-30s %7.1f KB %9.2f MB %8.2f %7.1f MB %5s\n", c->m_label.c_str(), file / 1024, media / megabyte,
                    media / file, bound / megabyte, media <= bound ? "yes" : "NO");
    }
}

}  // namespace imageflood

// ---- Declared counts of surfaces, and values that are no numbers -------------------------------
// Five classes of ASCII file, each at four sizes growing four times: a NURBS surface and a patch
// whose "Dimensions" declare S x S control points over one point's values (the file the same size
// at every S: a grid sized by the declaration grew with S squared), a NURBS surface that holds its
// S x S points, a mesh whose vertex values are all words, and a mesh whose vertices are a later
// version's array block. A run is the whole road: import, listing into a sink that keeps
// nothing, teardown. Before the timed runs each file is imported once counting the heap (the peak
// the import adds, and the peak up to the end of the listing), against the bound 50 x file + 64 MB;
// the files of damage import with their error, which is measured as well.

namespace surfaceflood {

namespace {

struct Case {
    std::string m_class;
    std::string m_label;
    std::string m_text;
    int64_t m_items = 0;  // declared points, points or values
    std::unique_ptr<GeneratedFbxFile> m_file;
    int64_t m_importPeak = -1;
    int64_t m_listingPeak = -1;
    bool m_imported = false;
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

std::string ModelFile(const char* subtype, const std::string& body) {
    return "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::S\", \"" + std::string(subtype) + "\" {\n" + body +
           "}\n}\nConnections: {\nConnect: \"OO\", \"Model::S\", \"Model::Scene\"\n}\n";
}

// `count` values of `value`, comma-separated, a line break every 16.
std::string Values(int64_t count, const char* value) {
    std::string text;
    for (int64_t i = 0; i < count; ++i) {
        text += value;
        text += i + 1 == count ? "\n" : (i % 16 == 15 ? ",\n" : ",");
    }
    return text;
}

std::string TextOf(const std::string& kind, int size) {
    const std::string dimensions = "Dimensions: " + std::to_string(size) + "," + std::to_string(size) + "\n";
    if (kind == "nurbs_declared") {
        return ModelFile("Nurb", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\n" + dimensions + "Points: 0,0,0,1\n");
    }
    if (kind == "patch_declared") {
        return ModelFile("Patch", "PatchType: \"Bezier\",\"Bezier\"\n" + dimensions + "Points: 0,0,0\n");
    }
    if (kind == "nurbs_points") {
        std::string points;
        for (int i = 0; i < size * size; ++i) {
            points += std::to_string(i % size) + "," + std::to_string(i / size) + ",0,1";
            points += i + 1 == size * size ? "\n" : (i % 4 == 3 ? ",\n" : ",");
        }
        return ModelFile("Nurb", "NurbOrder: 4,4\nForm: \"Open\",\"Open\"\n" + dimensions + "Points: " + points);
    }
    if (kind == "words_among_numbers") {
        return ModelFile("Mesh", "Vertices: " + Values(size, "w") + "PolygonVertexIndex: 0,1,-3\n");
    }
    // array_blocks
    return ModelFile("Mesh", "Vertices: *" + std::to_string(size) + " {\na: " + Values(size, "0") +
                                 "}\nPolygonVertexIndex: 0,1,-3\n");
}

const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        c.m_file = std::make_unique<GeneratedFbxFile>(c.m_text, c.m_label + ".fbx");
        c.m_text.clear();
        c.m_text.shrink_to_fit();
        floodheap::Start();
        {
            const auto imported = ImportFile(c.m_file->Path());
            c.m_importPeak = floodheap::Peak();
            c.m_imported = imported->m_ok;
            if (imported->m_opened) {
                floodmemory::DiscardLineSink sink;
                ListInto(sink, *imported, c.m_file->Path());
                c.m_listingPeak = floodheap::Peak();
            }
        }
        floodheap::Stop();
        std::fprintf(stderr, "%-26s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

void BM_Road(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_wall, c->m_cpu, [&path] {
        const auto imported = ImportFile(path);
        floodmemory::DiscardLineSink sink;
        if (imported->m_opened) {
            ListInto(sink, *imported, path);
        }
        return sink.GetLineCount() > 0;
    });
}

}  // namespace

void Register() {
    const struct {
        const char* m_class;
        int m_smallest;
        bool m_grid;  // the size is the side of a grid of S x S items
    } classes[] = {{"nurbs_declared", 1250, true},
                   {"patch_declared", 1250, true},
                   {"nurbs_points", 50, true},
                   {"words_among_numbers", 30000, false},
                   {"array_blocks", 30000, false}};
    for (const auto& kind : classes) {
        // Items grow four times: a grid's side twice.
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= kind.m_grid ? 2 : 4) {
            auto c = std::make_unique<Case>();
            c->m_class = kind.m_class;
            c->m_label = std::string(kind.m_class) + "_" + std::to_string(size);
            c->m_text = TextOf(kind.m_class, size);
            c->m_items = kind.m_grid ? int64_t{size} * size : size;
            benchsupport::RegisterRuns(c->m_label, c.get(), {{"ReadIntoMemory", BM_Read}, {"Road", BM_Road}});
            Cases().push_back(std::move(c));
        }
    }
}

// The road's time beside the smallest size's of its class (whole and per item) and beside the
// file's read; then the peaks beside the file and the bound.
void PrintTables() {
    for (const bool wallClock : {true, false}) {
        std::printf("\nsurfaces and values (import, listing, teardown): %s\n%-28s %11s %10s %10s %10s %8s %10s %8s %9s\n",
                    wallClock ? "wall-clock time" : "CPU time", "figure", "items", "file", "read", "road", "x first",
                    "per item", "x first", "x read");
        const Case* first = nullptr;
        for (const auto& c : Cases()) {
            const double seconds = wallClock ? c->m_wall : c->m_cpu;
            const double read = wallClock ? c->m_readWall : c->m_readCpu;
            if (seconds <= 0 || !c->m_file) {
                continue;
            }
            if (!first || first->m_class != c->m_class) {
                first = c.get();
            }
            const double firstSeconds = wallClock ? first->m_wall : first->m_cpu;
            const double perItem = seconds / static_cast<double>(c->m_items);
            const double firstPerItem = firstSeconds / static_cast<double>(first->m_items);
            std::printf("%-28s %11lld %7.1f KB %7.3f ms %7.2f ms %8.2f %7.3f us %8.2f %9.1f\n", c->m_label.c_str(),
                        static_cast<long long>(c->m_items), static_cast<double>(c->m_file->Size()) / 1024, read * 1e3,
                        seconds * 1e3, seconds / firstSeconds, perItem * 1e6, perItem / firstPerItem,
                        read > 0 ? seconds / read : 0.0);
        }
    }
    const double megabyte = 1024.0 * 1024.0;
    std::printf("\nsurfaces and values: peak heap added, against the file (bound: 50 x file + 64 MB)\n"
                "%-28s %10s %11s %11s %8s %8s %7s %9s\n",
                "file", "size", "import", "+ listing", "x file", "bound", "within", "imported");
    for (const auto& c : Cases()) {
        if (!c->m_file || c->m_listingPeak < 0) {
            continue;
        }
        const double file = static_cast<double>(c->m_file->Size());
        const double peak = static_cast<double>(std::max(c->m_importPeak, c->m_listingPeak));
        const double bound = 50.0 * file + 64.0 * megabyte;
        std::printf("%-28s %7.1f KB %8.2f MB %8.2f MB %8.1f %5.0f MB %7s %9s\n", c->m_label.c_str(), file / 1024,
                    static_cast<double>(c->m_importPeak) / megabyte, static_cast<double>(c->m_listingPeak) / megabyte,
                    peak / file, bound / megabyte, peak <= bound ? "yes" : "NO", c->m_imported ? "yes" : "damage");
    }
}

}  // namespace surfaceflood
