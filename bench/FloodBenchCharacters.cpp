// FloodBench, characters: files of many characters (version 6.x and 5.x) and of many control-set plugs: import and listing time per item, and peak memory against the file's size.
//
// Three classes of file, each at four sizes growing four times. An item's file entry is a couple
// of hundred bytes, while a character stands for 383 properties, 191 links and a control set: what
// the scene keeps per item beyond what the file gives should be the defaults all items share.
// Before the timed runs each file is imported once counting the heap: the peak of live bytes the
// import adds, and the peak a listing of the imported scene adds into a sink that keeps nothing,
// each against the file's size and against its bound, 50 times the file plus 64 MB. Per item,
// each time beside the smallest size's of its class and beside reading the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/FloodBenchShared.h"
#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedCharacters.h"
#include "tests/support/GeneratedFbx.h"
#include "viewer/viewer.h"

namespace characterflood {

using testsupport::GeneratedCharacterOptions;

namespace {

struct Case {
    GeneratedCharacterOptions m_options;
    std::string m_class;
    std::string m_label;
    std::unique_ptr<testsupport::GeneratedFbxFile> m_file;
    floodbench::Peaks m_peaks;
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_importWall = 0, m_importCpu = 0, m_freshWall = 0, m_freshCpu = 0;
    double m_listWall = 0, m_listCpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

using floodbench::ImportFile;
using floodbench::ListCounted;

// The number of items the scene holds of the case's kind.
int ItemCount(const Case& c, const KFbxScene& scene) {
    return c.m_options.m_kind == GeneratedCharacterOptions::kPlugs ? scene.GetControlSetPlugCount()
                                                                   : scene.GetCharacterCount();
}

// The file, written and counted for memory when first asked for.
const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        c.m_file = std::make_unique<testsupport::GeneratedFbxFile>(testsupport::GeneratedCharacterText(c.m_options),
                                                                   c.m_label + ".fbx");
        c.m_peaks = floodbench::CountPeaks(
            c.m_file->Path(), [&c](const KFbxScene& scene) { return ItemCount(c, scene) == c.m_options.m_items; });
        std::fprintf(stderr, "%-22s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}

using benchsupport::Timed;

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

// The whole road of an import: initialise, import, destroy everything.
void BM_Import(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_importWall, c->m_importCpu, [&path] { return ImportFile(path)->m_ok; });
    state.SetItemsProcessed(state.iterations() * c->m_options.m_items);
}

// The same into fresh pages, as a new process imports.
void BM_ImportFresh(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_freshWall, c->m_freshCpu, [&path] { return ImportFile(path)->m_ok; },
          benchsupport::ReturnFreedMemory);
    state.SetItemsProcessed(state.iterations() * c->m_options.m_items);
}

void BM_List(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    const auto imported = ImportFile(path);
    if (!imported->m_ok) {
        state.SkipWithError("the import failed");
        return;
    }
    Timed(state, c->m_listWall, c->m_listCpu, [&] { return ListCounted(*imported, path) > 0; });
    state.SetItemsProcessed(state.iterations() * c->m_options.m_items);
}

}  // namespace

void Register() {
    const struct {
        GeneratedCharacterOptions::Kind m_kind;
        const char* m_class;
    } classes[] = {{GeneratedCharacterOptions::kCharacters6, "characters6"},
                   {GeneratedCharacterOptions::kCharacters5, "characters5"},
                   {GeneratedCharacterOptions::kPlugs, "control_set_plugs"}};
    for (const auto& kind : classes) {
        for (int items = 250, step = 0; step < 4; ++step, items *= 4) {
            auto c = std::make_unique<Case>();
            c->m_options.m_kind = kind.m_kind;
            c->m_options.m_items = items;
            c->m_class = kind.m_class;
            c->m_label = c->m_class + "_" + std::to_string(items);
            benchsupport::RegisterRuns(
                c->m_label, c.get(),
                {{"ReadIntoMemory", BM_Read}, {"Import", BM_Import}, {"ImportFresh", BM_ImportFresh}, {"List", BM_List}});
            Cases().push_back(std::move(c));
        }
    }
}

void PrintTables() {
    for (const bool wallClock : {true, false}) {
        std::printf("\ncharacters and control-set plugs: %s\n%-24s %8s %10s %12s %8s %12s %8s %8s %12s %8s %8s\n",
                    wallClock ? "wall-clock time" : "CPU time", "figure", "items", "read", "import/item", "x first",
                    "fresh/item", "x first", "x read", "listing/item", "x first", "x read");
        const Case* first = nullptr;
        for (const auto& c : Cases()) {
            const double read = wallClock ? c->m_readWall : c->m_readCpu;
            const double import = wallClock ? c->m_importWall : c->m_importCpu;
            const double fresh = wallClock ? c->m_freshWall : c->m_freshCpu;
            const double list = wallClock ? c->m_listWall : c->m_listCpu;
            if (import <= 0) {
                continue;
            }
            if (!first || first->m_class != c->m_class) {
                first = c.get();
            }
            const double items = c->m_options.m_items;
            const double firstItems = first->m_options.m_items;
            const double firstImport = (wallClock ? first->m_importWall : first->m_importCpu) / firstItems;
            const double firstFresh = (wallClock ? first->m_freshWall : first->m_freshCpu) / firstItems;
            const double firstList = (wallClock ? first->m_listWall : first->m_listCpu) / firstItems;
            const auto ratio = [](double figure, double baseline) { return baseline > 0 ? figure / baseline : 0.0; };
            std::printf("%-24s %8.0f %7.2f ms %9.2f us %8.2f %9.2f us %8.2f %8.1f %9.2f us %8.2f %8.1f\n",
                        c->m_label.c_str(), items, read * 1e3, import / items * 1e6, ratio(import / items, firstImport),
                        fresh / items * 1e6, ratio(fresh / items, firstFresh), ratio(fresh, read), list / items * 1e6,
                        ratio(list / items, firstList), ratio(list, read));
        }
    }
    floodbench::PrintPeakHead("characters and control-set plugs");
    for (const auto& c : Cases()) {
        if (c->m_file) {
            floodbench::PrintPeakRow(c->m_label, c->m_file->Size(), c->m_options.m_items, c->m_peaks);
        }
    }
}

}  // namespace characterflood
