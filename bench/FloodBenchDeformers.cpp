// Hostile-shape benchmark, deformers and poses sharing one end: a skin of many clusters on one bone, one mesh under many skins, many bind poses of one node; the whole road of an import per item beside the smallest size's and beside reading the file, and peak memory against the file's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/FloodBenchShared.h"
#include "bench/TimesReporter.h"
#include "tests/support/GeneratedDeformers.h"
#include "tests/support/GeneratedFbx.h"

// Each class at four sizes growing four times. An import reads the deformers, turns them into
// clusters and destroys them, oldest first, each leaving the end it shares with every other; the
// poses all join one scene, and leave it as the manager ends. A file is generated when a
// benchmark first asks for it, and then imported once counting the heap.
namespace deformerflood {

using testsupport::GeneratedDeformerOptions;
using testsupport::GeneratedFbxFile;

struct Case {
    GeneratedDeformerOptions m_options;
    const char* m_class = "";
    std::string m_label;
    std::unique_ptr<GeneratedFbxFile> m_file;
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0, m_freshWall = 0, m_freshCpu = 0;
    floodbench::Peaks m_peaks;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        c.m_file = std::make_unique<GeneratedFbxFile>(testsupport::GeneratedDeformerText(c.m_options), c.m_label + ".fbx");
        c.m_peaks = floodbench::CountPeaks(c.m_file->Path(), [](const KFbxScene&) { return true; });
        std::fprintf(stderr, "%-22s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    benchsupport::Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

void BM_Import(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    benchsupport::Timed(state, c->m_wall, c->m_cpu, [&path] { return floodbench::ImportFile(path)->m_ok; });
    state.SetItemsProcessed(state.iterations() * c->m_options.m_count);
}

// The same into fresh pages, as a new process imports.
void BM_ImportFresh(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    benchsupport::Timed(state, c->m_freshWall, c->m_freshCpu, [&path] { return floodbench::ImportFile(path)->m_ok; },
                        benchsupport::ReturnFreedMemory);
    state.SetItemsProcessed(state.iterations() * c->m_options.m_count);
}

void Register() {
    const struct {
        GeneratedDeformerOptions::Shape m_shape;
        const char* m_class;
        int m_smallest;
    } classes[] = {{GeneratedDeformerOptions::kClustersOnOneBone, "clusters_on_one_bone", 1000},
                   {GeneratedDeformerOptions::kSkinsOnOneMesh, "skins_on_one_mesh", 1000},
                   {GeneratedDeformerOptions::kBindPoses, "bind_poses_of_one_node", 4000}};
    for (const auto& kind : classes) {
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= 4) {
            auto c = std::make_unique<Case>();
            c->m_options.m_shape = kind.m_shape;
            c->m_options.m_count = size;
            c->m_class = kind.m_class;
            c->m_label = std::string(kind.m_class) + "_" + std::to_string(size);
            benchsupport::RegisterRuns(c->m_label, c.get(), {{"ReadIntoMemory", BM_Read}, {"Import", BM_Import}, {"ImportFresh", BM_ImportFresh}});
            Cases().push_back(std::move(c));
        }
    }
}

// Per item: the fastest pass, warm and into fresh pages, each beside the smallest size's of the
// same class (linear while it stays near 1) and the fresh one beside the read of the file; once
// for wall-clock time and once for CPU time.
void PrintTables() {
    for (const bool wallClock : {true, false}) {
        std::printf("\ndeformers and poses sharing one end: %s\n%-36s %8s %10s %12s %8s %12s %8s %9s\n",
                    wallClock ? "wall-clock time" : "CPU time", "figure", "items", "read", "per item", "x first",
                    "fresh/item", "x first", "x read");
        const Case* first = nullptr;
        for (const auto& c : Cases()) {
            const double seconds = wallClock ? c->m_wall : c->m_cpu;
            const double fresh = wallClock ? c->m_freshWall : c->m_freshCpu;
            const double read = wallClock ? c->m_readWall : c->m_readCpu;
            if (seconds <= 0) {
                continue;
            }
            if (!first || std::string(first->m_class) != c->m_class) {
                first = c.get();
            }
            const double items = c->m_options.m_count;
            const double firstItems = first->m_options.m_count;
            const double firstPerItem = (wallClock ? first->m_wall : first->m_cpu) / firstItems;
            const double firstFresh = (wallClock ? first->m_freshWall : first->m_freshCpu) / firstItems;
            std::printf("%-36s %8.0f %7.2f ms %9.2f us %8.2f %9.2f us %8.2f %9.1f\n", ("Import/" + c->m_label).c_str(),
                        items, read * 1e3, seconds / items * 1e6, seconds / items / firstPerItem, fresh / items * 1e6,
                        firstFresh > 0 ? fresh / items / firstFresh : 0.0, read > 0 ? fresh / read : 0.0);
        }
    }
    floodbench::PrintPeakHead("deformers and poses sharing one end");
    for (const auto& c : Cases()) {
        if (c->m_file) {
            floodbench::PrintPeakRow(c->m_label, c->m_file->Size(), c->m_options.m_count, c->m_peaks);
        }
    }
}

}  // namespace deformerflood
