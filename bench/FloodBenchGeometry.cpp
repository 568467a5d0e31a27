// FloodBench, geometry: one mesh of many shapes, of many shapes over many points, of one element named by many layers, of many elements and of a point shared by many corners: import and listing time per item, and peak memory against the file's size.
//
// Five classes of file, each at four sizes growing four times. A run is the whole road of the
// file: import, listing into a sink that keeps nothing, teardown. Before the timed runs each file
// is imported once counting the heap: the peak of live bytes the import adds, and the peak up to
// the end of a listing of the imported scene into that sink, each against the file's size and its
// bound, 50 times the file plus 64 MB. Per item, each time beside the smallest size's of its class
// and beside reading the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/FloodBenchShared.h"
#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedGeometry.h"
#include "viewer/viewer.h"

namespace geometryflood {

using testsupport::GeneratedGeometryOptions;

namespace {

struct Case {
    GeneratedGeometryOptions m_options;
    std::string m_class;
    std::string m_label;
    int m_items = 0;
    std::unique_ptr<testsupport::GeneratedFbxFile> m_file;
    int64_t m_importPeak = -1;   // peak live bytes added by the import
    int64_t m_listingPeak = -1;  // the same up to the end of the listing that follows it
    size_t m_lines = 0;
    // Per pass, the fastest of the runs: wall clock and the process's CPU time.
    double m_readWall = 0, m_readCpu = 0, m_wall = 0, m_cpu = 0, m_freshWall = 0, m_freshCpu = 0;
};

std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

using floodbench::ImportFile;
using floodbench::ListCounted;

// The file, written and counted for memory when first asked for.
const std::string& PathOf(Case& c) {
    if (!c.m_file) {
        c.m_file = std::make_unique<testsupport::GeneratedFbxFile>(testsupport::GeneratedGeometryText(c.m_options),
                                                                   c.m_label + ".fbx");
        floodheap::Start();
        {
            const auto imported = ImportFile(c.m_file->Path());
            if (imported->m_ok) {
                c.m_importPeak = floodheap::Peak();
                c.m_lines = ListCounted(*imported, c.m_file->Path());
                c.m_listingPeak = floodheap::Peak();
            }
        }
        floodheap::Stop();
        std::fprintf(stderr, "%-26s %zu bytes\n", c.m_label.c_str(), c.m_file->Size());
    }
    return c.m_file->Path();
}

using benchsupport::Timed;

void BM_Read(benchmark::State& state, Case* c) {
    const std::string& path = PathOf(*c);
    Timed(state, c->m_readWall, c->m_readCpu, [&path] { return benchsupport::ReadIntoMemoryOnce(path); });
}

// The whole road, the same into fresh pages, as a new process runs it.
void Road(benchmark::State& state, Case* c, bool fresh) {
    const std::string& path = PathOf(*c);
    const auto pass = [&path] {
        const auto imported = ImportFile(path);
        return imported->m_ok && ListCounted(*imported, path) > 0;
    };
    if (fresh) {
        Timed(state, c->m_freshWall, c->m_freshCpu, pass, benchsupport::ReturnFreedMemory);
    } else {
        Timed(state, c->m_wall, c->m_cpu, pass);
    }
    state.SetItemsProcessed(state.iterations() * c->m_items);
}

void BM_Road(benchmark::State& state, Case* c) {
    Road(state, c, false);
}

void BM_RoadFresh(benchmark::State& state, Case* c) {
    Road(state, c, true);
}

}  // namespace

void Register() {
    using Form = GeneratedGeometryOptions::Form;
    const struct {
        Form m_form;
        const char* m_class;
        int m_points;     // mesh points (shapes) or UV pairs (one element named by layers)
        int m_smallest;   // items of the smallest file: shapes, layers, elements or corners
    } classes[] = {{Form::kShapes, "shapes", 3, 1000},
                   {Form::kShapes, "shapes_of_10000_points", 10000, 100},
                   {Form::kNamedByLayers, "layers_naming_one_uv_element", 100000, 16},
                   {Form::kManyElements, "elements", 0, 4000},
                   {Form::kFan, "corners_of_one_point", 0, 4000}};
    for (const auto& kind : classes) {
        for (int size = kind.m_smallest, step = 0; step < 4; ++step, size *= 4) {
            auto c = std::make_unique<Case>();
            c->m_options.m_form = kind.m_form;
            c->m_options.m_points = kind.m_points;
            (kind.m_form == Form::kShapes ? c->m_options.m_shapes : c->m_options.m_items) = size;
            c->m_class = kind.m_class;
            c->m_items = size;
            c->m_label = std::string(kind.m_class) + "_" + std::to_string(size);
            benchsupport::RegisterRuns(c->m_label, c.get(), {{"ReadIntoMemory", BM_Read}, {"Road", BM_Road}, {"RoadFresh", BM_RoadFresh}});
            Cases().push_back(std::move(c));
        }
    }
}

// Per item, the road's time, warm and into fresh pages, beside the smallest size's of its class,
// and the fresh road beside the file's read; then the peaks beside the file and the bound.
void PrintTables() {
    for (const bool wallClock : {true, false}) {
        std::printf("\ngeometry floods (import, listing, teardown): %s\n%-38s %8s %10s %10s %12s %8s %12s %8s %9s\n",
                    wallClock ? "wall-clock time" : "CPU time", "figure", "items", "read", "road", "per item",
                    "x first", "fresh/item", "x first", "x read");
        const Case* first = nullptr;
        for (const auto& c : Cases()) {
            const double seconds = wallClock ? c->m_wall : c->m_cpu;
            const double fresh = wallClock ? c->m_freshWall : c->m_freshCpu;
            const double read = wallClock ? c->m_readWall : c->m_readCpu;
            if (seconds <= 0) {
                continue;
            }
            if (!first || first->m_class != c->m_class) {
                first = c.get();
            }
            const double perItem = seconds / c->m_items;
            const double firstPerItem = (wallClock ? first->m_wall : first->m_cpu) / first->m_items;
            const double firstFresh = (wallClock ? first->m_freshWall : first->m_freshCpu) / first->m_items;
            std::printf("%-38s %8d %7.2f ms %8.3f s %9.2f us %8.2f %9.2f us %8.2f %9.1f\n", c->m_label.c_str(), c->m_items,
                        read * 1e3, seconds, perItem * 1e6, perItem / firstPerItem, fresh / c->m_items * 1e6,
                        firstFresh > 0 ? fresh / c->m_items / firstFresh : 0.0, read > 0 ? fresh / read : 0.0);
        }
    }
    const double megabyte = 1024.0 * 1024.0;
    std::printf("\ngeometry floods: peak heap added, against the file (bound: 50 x file + 64 MB)\n"
                "%-38s %10s %10s %11s %11s %8s %8s %11s\n",
                "file", "size", "lines", "import", "+ listing", "x file", "bound", "within");
    for (const auto& c : Cases()) {
        if (!c->m_file || c->m_listingPeak < 0) {
            continue;
        }
        const double file = static_cast<double>(c->m_file->Size());
        const double peak = static_cast<double>(std::max(c->m_importPeak, c->m_listingPeak));
        const double bound = 50.0 * file + 64.0 * megabyte;
        std::printf("%-38s %7.2f MB %10zu %8.1f MB %8.1f MB %8.1f %5.0f MB %11s\n", c->m_label.c_str(), file / megabyte,
                    c->m_lines, static_cast<double>(c->m_importPeak) / megabyte,
                    static_cast<double>(c->m_listingPeak) / megabyte, peak / file, bound / megabyte,
                    peak <= bound ? "yes" : "NO");
    }
}

}  // namespace geometryflood
