// Geometry benchmark: a mesh built polygon by polygon, beside a plain vector of the same
// corners as baseline, at growing sizes; linear time shows as a steady ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"

namespace {

// Quadrangles with per-polygon material indices, as a reader builds them.
void BuildMesh(benchmark::State& state) {
    const int polygons = static_cast<int>(state.range(0));
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    for (auto _ : state) {
        KFbxMesh mesh(manager.get());
        mesh.InitMaterialIndices(3);
        for (int p = 0; p < polygons; ++p) {
            mesh.BeginPolygon(p & 3, -1, -1);
            for (int c = 0; c < 4; ++c) {
                mesh.AddPolygonVertex(p + c);
            }
            mesh.EndPolygon();
        }
        benchmark::DoNotOptimize(mesh.GetPolygonCount());
    }
    state.SetItemsProcessed(state.iterations() * polygons);
}

// The baseline: the same corners and material indices pushed into plain vectors.
void BuildVectors(benchmark::State& state) {
    const int polygons = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> corners;
        std::vector<int> materials;
        std::vector<int> firsts;
        for (int p = 0; p < polygons; ++p) {
            firsts.push_back(static_cast<int>(corners.size()));
            materials.push_back(p & 3);
            for (int c = 0; c < 4; ++c) {
                corners.push_back(p + c);
            }
        }
        benchmark::DoNotOptimize(corners.data());
    }
    state.SetItemsProcessed(state.iterations() * polygons);
}

}  // namespace

BENCHMARK(BuildMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildVectors)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
