// Hostile-shape benchmark, wide animation: a version-5 model of many user properties with a channel each, and a file of many takes animating one model: import and listing time per item and peak memory, beside reading the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/FloodBenchShared.h"
#include "bench/TimesReporter.h"
#include "tests/support/GeneratedTakes.h"

// Two classes, each at four sizes growing four times, where a search by name per item over the
// items before it would cost the square of their number: one version-5 model whose user
// properties each have a channel (every property's channel is looked for by its name on the
// import's roads and on the listing's), and takes that each animate the one model of the file
// (each take's node is looked for by its name among the model's, at every take). A run is the
// whole import (teardown included), the same into fresh pages, or the listing of a scene imported
// once into a sink that keeps nothing. Before the runs, one import and one listing are counted for
// memory. Per item, each figure beside the smallest size's and beside reading the file, and the
// peaks beside the bound of 50 times the file and 64 MB.

namespace takeflood {

namespace {

using floodbench::ImportedFile;
using floodbench::ImportFile;
using floodbench::ListCounted;
using floodbench::Timed;

enum class Kind { kUserProperties, kTakes };

struct Case {
    Kind m_kind;
    int m_items;
    std::string m_label;
    std::unique_ptr<testsupport::GeneratedFbxFile> m_file;
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_importWall = 0, m_importCpu = 0, m_freshWall = 0, m_freshCpu = 0;
    double m_listWall = 0, m_listCpu = 0;
    int64_t m_importPeak = -1;  // peak live bytes an import adds
    int64_t m_listPeak = -1;    // peak live bytes a listing adds to the imported scene
    size_t m_lines = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

// The file of a case, written when a figure of it first runs.
const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        const std::string text = c.m_kind == Kind::kUserProperties ? testsupport::GeneratedUserPropertyModelText(c.m_items)
                                                                   : testsupport::GeneratedTakesText(c.m_items, 1);
        c.m_file = std::make_unique<testsupport::GeneratedFbxFile>(text, c.m_label + ".fbx");
        std::fprintf(stderr, "%-28s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

// One import and its listing counted for memory, once per case.
void CountMemory(Case& c, const std::string& path) {
    if (c.m_importPeak >= 0) {
        return;
    }
    floodheap::Start();
    const auto imported = ImportFile(path);
    c.m_importPeak = floodheap::Peak();
    floodheap::Stop();
    if (imported->m_ok) {
        floodheap::Start();
        c.m_lines = ListCounted(*imported, path);
        c.m_listPeak = floodheap::Peak();
        floodheap::Stop();
    }
}

void BM_Import(benchmark::State& state, Case* c) {
    const std::string path = PathOf(*c);
    CountMemory(*c, path);
    Timed(state, c->m_importWall, c->m_importCpu, [&path] { return ImportFile(path)->m_ok; });
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

// The same into fresh pages, as a new process imports.
void BM_ImportFresh(benchmark::State& state, Case* c) {
    const std::string path = PathOf(*c);
    Timed(state, c->m_freshWall, c->m_freshCpu, [&path] { return ImportFile(path)->m_ok; },
          benchsupport::ReturnFreedMemory);
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

void BM_List(benchmark::State& state, Case* c) {
    const std::string path = PathOf(*c);
    const auto imported = ImportFile(path);
    if (!imported->m_ok) {
        state.SkipWithError("the import failed");
        return;
    }
    Timed(state, c->m_listWall, c->m_listCpu, [&] { return ListCounted(*imported, path) > 0; });
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

// Per item: the import (warm and into fresh pages), the listing, and the whole road of a new
// process (the fresh import and the listing), each beside the smallest size's; the road beside the
// file's read; the peaks beside the bound.
void PrintTable(Kind kind, const char* title, bool wallClock) {
    std::printf("\n%s: %s\n%-30s %8s %6s %9s %11s %7s %11s %7s %11s %7s %7s %7s %9s %9s %8s\n", title,
                wallClock ? "wall-clock time" : "CPU time", "file", "items", "MB", "read", "import/it", "x first",
                "fresh/it", "x first", "listing/it", "x first", "road x1", "x read", "imp. peak", "list peak", "bound");
    const Case* first = nullptr;
    for (const auto& c : Cases()) {
        if (c->m_kind != kind) {
            continue;
        }
        const auto perItem = [wallClock](const Case& of, double Case::*wall, double Case::*cpu) {
            return (wallClock ? of.*wall : of.*cpu) / of.m_items;
        };
        const double import = perItem(*c, &Case::m_importWall, &Case::m_importCpu);
        const double fresh = perItem(*c, &Case::m_freshWall, &Case::m_freshCpu);
        const double list = perItem(*c, &Case::m_listWall, &Case::m_listCpu);
        if (!first && import > 0) {
            first = c.get();
        }
        const auto ratioToFirst = [&](double figure, double Case::*wall, double Case::*cpu) {
            const double baseline = first ? perItem(*first, wall, cpu) : 0;
            return baseline > 0 ? figure / baseline : 0.0;
        };
        const double firstRoad = first ? perItem(*first, &Case::m_freshWall, &Case::m_freshCpu) +
                                             perItem(*first, &Case::m_listWall, &Case::m_listCpu)
                                       : 0;
        const double read = wallClock ? c->m_readWall : c->m_readCpu;
        const double megabyte = 1 << 20;
        const double file = c->m_file ? static_cast<double>(c->m_file->Size()) : 0.0;
        std::printf("%-30s %8d %6.1f %6.2f ms %8.2f us %7.2f %8.2f us %7.2f %8.2f us %7.2f %7.2f %7.0f %6.1f MB %6.1f MB %5.0f MB\n",
                    c->m_label.c_str(), c->m_items, file / megabyte, read * 1e3, import * 1e6,
                    ratioToFirst(import, &Case::m_importWall, &Case::m_importCpu), fresh * 1e6,
                    ratioToFirst(fresh, &Case::m_freshWall, &Case::m_freshCpu), list * 1e6,
                    ratioToFirst(list, &Case::m_listWall, &Case::m_listCpu),
                    firstRoad > 0 ? (fresh + list) / firstRoad : 0.0, read > 0 ? (fresh + list) * c->m_items / read : 0.0,
                    static_cast<double>(c->m_importPeak) / megabyte, static_cast<double>(c->m_listPeak) / megabyte,
                    (50 * file + 64 * megabyte) / megabyte);
    }
}

}  // namespace

void Register() {
    const struct {
        Kind m_kind;
        const char* m_file;
        int m_smallest;
    } classes[] = {{Kind::kUserProperties, "v5_user_property_channels", 1000}, {Kind::kTakes, "takes_one_model", 1000}};
    for (const auto& kind : classes) {
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= 4) {
            auto c = std::make_unique<Case>();
            c->m_kind = kind.m_kind;
            c->m_items = size;
            c->m_label = std::string(kind.m_file) + "_" + std::to_string(size);
            benchsupport::RegisterRuns(
                c->m_label, c.get(),
                {{"ReadIntoMemory", BM_Read}, {"Import", BM_Import}, {"ImportFresh", BM_ImportFresh}, {"List", BM_List}});
            Cases().push_back(std::move(c));
        }
    }
}

void PrintTables() {
    for (const bool wallClock : {true, false}) {
        PrintTable(Kind::kUserProperties, "version-5 user properties with a channel each", wallClock);
        PrintTable(Kind::kTakes, "takes animating one model", wallClock);
    }
}

}  // namespace takeflood
