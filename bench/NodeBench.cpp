// Node benchmark: what one node costs, made and destroyed in a loop and as one more model in the
// import of a generated file: time, heap bytes and allocations per node.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/HeapCount.h"
#include "bench/GeneratedModels.h"
#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/TestPaths.h"

namespace {

// Nodes per batch of the make-and-destroy figures.
constexpr int kBatch = 1000;
// Models of the larger generated file; the smaller one has none, so the difference is the cost of
// the models alone.
constexpr int kModels = 10000;

// The targets of an imported model (bytes and allocations; InstructionBench has its
// instructions), and what a node cost before (import per extra node).
constexpr double kBytesTarget = 4.0 * 1024.0;
constexpr double kAllocationsTarget = 6.0;
constexpr double kTimeBeforeUs = 80.0;

// Heap bytes and allocations per node, measured apart from the timed loops.
struct PerNode {
    double m_bytes = 0;        // live bytes a node adds while it lives
    double m_allocations = 0;  // allocations of making and destroying one node
};

// A node made and destroyed, again and again, in one manager.
void BM_NodeMakeDestroy(benchmark::State& state) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    for (auto _ : state) {
        KFbxNode* node = manager->CreateNode("Node");
        benchmark::DoNotOptimize(node);
        manager->DestroyNode(node);
    }
}

// A batch of nodes made, then destroyed: the live bytes at the top, per node.
PerNode MeasureNodes() {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    manager->DestroyNode(manager->CreateNode("Warm"));
    std::vector<KFbxNode*> nodes(kBatch);
    StartHeapCount();
    for (KFbxNode*& node : nodes) {
        node = manager->CreateNode("Node");
    }
    const int64_t live = g_liveBytes;
    for (KFbxNode* node : nodes) {
        manager->DestroyNode(node);
    }
    StopHeapCount();
    PerNode perNode;
    perNode.m_bytes = static_cast<double>(live) / kBatch;
    perNode.m_allocations = static_cast<double>(g_allocationCount) / kBatch;
    return perNode;
}

struct GeneratedPair {
    std::string m_empty;  // no model
    std::string m_full;   // kModels models
};

// Initialize and Import into a new scene; false when the file does not import whole.
bool ImportInto(KFbxManager& manager, const std::string& path, int models) {
    KFbxImporter* importer = manager.CreateImporter();
    KFbxScene* scene = manager.CreateScene();
    return importer->Initialize(path.c_str()) && importer->Import(scene) &&
           scene->GetRootNode()->GetChildCount(true) == models;
}

// The import of a generated file, the manager's making and ending left out of the time.
void BM_ImportModels(benchmark::State& state, const std::string& path, int models) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        state.ResumeTiming();
        const bool imported = ImportInto(*manager, path, models);
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
        if (!imported) {
            state.SkipWithError(("cannot import " + path).c_str());
            break;
        }
    }
}

// The import's peak added bytes and its allocations, with the manager's end.
struct ImportCost {
    double m_peakBytes = -1;
    double m_allocations = -1;
};

ImportCost MeasureImport(const std::string& path, int models) {
    {
        std::unique_ptr<KFbxManager> warm(KFbxManager::Create());
        (void)ImportInto(*warm, path, models);
    }
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    StartHeapCount();
    const bool imported = ImportInto(*manager, path, models);
    manager.reset();
    StopHeapCount();
    ImportCost cost;
    if (imported) {
        cost.m_peakBytes = static_cast<double>(g_peakBytes);
        cost.m_allocations = static_cast<double>(g_allocationCount);
    }
    return cost;
}

class NodeReporter : public benchsupport::TimesReporter {
public:
    NodeReporter(PerNode loop, std::map<std::string, std::pair<ImportCost, ImportCost>> imports)
        : m_loop(loop), m_imports(std::move(imports)) {}

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-22s %10s %8s %10s %8s %8s %8s %8s %8s\n", "per node", "time", "/before", "bytes", "target",
                    "allocs", "target", "", "");
        // Times are kept in each run's own unit: microseconds for the loop, milliseconds for imports.
        const double loopUs = m_seconds.count("NodeMakeDestroy") ? m_seconds["NodeMakeDestroy"] : 0.0;
        Row("made and destroyed", loopUs, m_loop.m_bytes, m_loop.m_allocations);
        for (const auto& [form, costs] : m_imports) {
            const std::string full = "ImportModels/" + form + "_" + std::to_string(kModels);
            const std::string empty = "ImportModels/" + form + "_0";
            if (!m_seconds.count(full) || !m_seconds.count(empty)) {
                continue;
            }
            const double us = (m_seconds[full] - m_seconds[empty]) * 1e3 / kModels;
            const double bytes = (costs.second.m_peakBytes - costs.first.m_peakBytes) / kModels;
            const double allocations = (costs.second.m_allocations - costs.first.m_allocations) / kModels;
            Row(("import, " + form).c_str(), us, bytes, allocations);
        }
    }

private:
    static void Row(const char* label, double us, double bytes, double allocations) {
        std::printf("%-22s %7.2f us %8.2f %7.0f B %8.0f %8.1f %8.0f\n", label, us, us / kTimeBeforeUs, bytes,
                    kBytesTarget, allocations, kAllocationsTarget);
    }

    PerNode m_loop;
    std::map<std::string, std::pair<ImportCost, ImportCost>> m_imports;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::TempFolder folder("velmora-nodebench-");
    const PerNode loop = MeasureNodes();
    benchmark::RegisterBenchmark("NodeMakeDestroy", BM_NodeMakeDestroy)->Unit(benchmark::kMicrosecond);
    std::map<std::string, std::pair<ImportCost, ImportCost>> imports;
    for (const bool binary : {false, true}) {
        const std::string form = binary ? "binary" : "ascii";
        GeneratedPair pair{folder.Path() + "/" + form + "_0.fbx", folder.Path() + "/" + form + "_full.fbx"};
        if (!benchsupport::WriteModels(pair.m_empty, binary, 0, false) ||
            !benchsupport::WriteModels(pair.m_full, binary, kModels, false)) {
            std::fprintf(stderr, "cannot write the generated files under %s\n", folder.Path().c_str());
            return 1;
        }
        imports[form] = {MeasureImport(pair.m_empty, 0), MeasureImport(pair.m_full, kModels)};
        benchmark::RegisterBenchmark(("ImportModels/" + form + "_0").c_str(), BM_ImportModels, pair.m_empty, 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ImportModels/" + form + "_" + std::to_string(kModels)).c_str(),
                                     BM_ImportModels, pair.m_full, kModels)
            ->Unit(benchmark::kMillisecond);
    }
    NodeReporter reporter(loop, imports);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
