// Animation benchmarks: a curve node of 100,000 keys evaluated at 100,000 increasing times, and a
// layered channel plotted at 30 keys per second and reduced; each pass beside a baseline pass over
// the same keys in the same run.
//
// Baseline: one linear walk over the curve's key array, reading every key's time and value once
// (100,000 key reads, the least any pass that touches each key can cost). The `x_baseline`
// counter is a pass's time over the baseline pass's time: a search that walked the keys on every
// call would be tens of thousands of times the baseline; a logarithmic one a small multiple.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterKeyReducer.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"

namespace {

constexpr int kKeyCount = 100000;
constexpr int kEvaluations = 100000;
// One key every frame of 30 frames per second.
constexpr int64_t kKeyStep = KTime::kTicksPerSecond / 30;

// A leaf node whose curve holds the keys; values follow a saw so that no segment is flat.
std::unique_ptr<KFCurveNode> MakeLeaf(const char* name)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create(name, nullptr, 0, 0));
    node->CreateCurvesOnLeaves();
    KFCurve* curve = node->GetCurve();
    curve->ReserveKeys(kKeyCount);
    for (int k = 0; k < kKeyCount; ++k) {
        curve->AppendKeyFast(KTime(k * kKeyStep), static_cast<float>(k % 360));
    }
    return node;
}

// A rotation node of three such curves, interpolated through quaternions.
std::unique_ptr<KFCurveNode> MakeRotation()
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("R", KDataType::DTLclRotation(), 2, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        node->Add(MakeLeaf(name).release());
    }
    node->SetQuaternionInterpolation(true);
    return node;
}

// The evaluation times: increasing, each between two keys, spread over the whole curve.
KTime EvaluationTime(int n)
{
    const int64_t span = static_cast<int64_t>(kKeyCount - 1) * kKeyStep;
    return KTime(span / kEvaluations * n + kKeyStep / 3);
}

double BaselinePass(const KFCurve& curve)
{
    double sum = 0.0;
    for (int k = 0; k < curve.GetKeyCount(); ++k) {
        const KFCurveKey& key = curve.GetKey(k);
        sum += key.GetValue() + static_cast<double>(key.GetTime().Get() & 1);
    }
    return sum;
}

// Seconds of the fastest of a few baseline passes.
double BaselineSeconds(const KFCurve& curve)
{
    double best = 1e30;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BaselinePass(curve));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

enum class Hint { kNone, kShared };

// Runs `pass` as the timed work and reports its time per pass against the baseline pass.
template <typename Pass>
void RunAgainstBaseline(benchmark::State& state, const KFCurve& keys, Pass pass)
{
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
    const double baseline = BaselineSeconds(keys);
    state.counters["baseline_us"] = baseline * 1e6;
    state.counters["x_baseline"] = fastest / baseline;
    state.counters["ns_per_eval"] = fastest * 1e9 / kEvaluations;
}

void BM_Baseline_KeyWalk(benchmark::State& state)
{
    auto node = MakeLeaf("X");
    for (auto _ : state) {
        benchmark::DoNotOptimize(BaselinePass(*node->GetCurve()));
    }
    state.counters["keys"] = kKeyCount;
}

void BM_EvaluateLeaf(benchmark::State& state, Hint hint)
{
    auto node = MakeLeaf("X");
    RunAgainstBaseline(state, *node->GetCurve(), [&]() {
        int shared = 0;
        double sum = 0.0;
        for (int n = 0; n < kEvaluations; ++n) {
            double value = 0.0;
            node->EvaluateLayered(&value, EvaluationTime(n), hint == Hint::kShared ? &shared : nullptr, false);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_EvaluateRotationQuaternion(benchmark::State& state, Hint hint)
{
    auto node = MakeRotation();
    RunAgainstBaseline(state, *node->Get(0)->GetCurve(), [&]() {
        int shared = 0;
        double sum = 0.0;
        for (int n = 0; n < kEvaluations; ++n) {
            double values[3];
            node->EvaluateLayered(values, EvaluationTime(n), hint == Hint::kShared ? &shared : nullptr, false);
            sum += values[0] + values[1] + values[2];
        }
        benchmark::DoNotOptimize(sum);
    });
}

// A translation channel of `minutes` with a key every second on X, Y and Z and a layer with a key
// every two seconds: what plotting bakes into one key per frame.
std::unique_ptr<KFCurveNode> MakeLayeredChannel(int minutes)
{
    std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("T", nullptr, 1, 0));
    for (const char* name : {"X", "Y", "Z"}) {
        node->FindOrCreate(name, true);
    }
    KFCurveNode* layer = node->CreateLayer(1);
    const int seconds = minutes * 60;
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s <= seconds; ++s) {
            node->Get(c)->GetCurve()->AppendKeyFast(KTime(s * KTime::kTicksPerSecond),
                                                    static_cast<float>(10.0 * std::sin(0.3 * s + c)));
            if (s % 2 == 0) {
                layer->Get(c)->GetCurve()->AppendKeyFast(KTime(s * KTime::kTicksPerSecond),
                                                         static_cast<float>(std::cos(0.1 * s)));
            }
        }
    }
    return node;
}

// Plots the channel at 30 keys per second over its whole length into `destination`, then removes
// constant keys and reduces the keys to a precision of 0.01.
void PlotAndReduce(KFCurveNode& channel, KFCurveNode& destination, int minutes)
{
    const KTime stop(static_cast<int64_t>(minutes) * 60 * KTime::kTicksPerSecond);
    channel.SampleToKeys(nullptr, 0, 0, KTime(0), stop, KFCurveNode::GetDefaultSamplePeriod(), &destination, nullptr,
                         false, nullptr);
    KFCurveFilterConstantKeyReducer constant;
    constant.Apply(&destination, true);
    KFCurveFilterKeyReducer reducer;
    reducer.SetPrecision(0.01);
    reducer.Apply(&destination, true);
}

// Plot and reduction of 5, 10 and 20 minutes. Baseline: one walk over the plotted X curve's keys
// (about 1,800 keys a minute), timed in the same run. Linear work keeps x_baseline about the same
// at every length; ns_per_key is the pass's time over the keys plotted on the three channels.
void BM_PlotAndReduce(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    auto channel = MakeLayeredChannel(minutes);
    std::unique_ptr<KFCurveNode> plotted(channel->CloneTree(false, false, true, 0));
    double fastest = 1e30;
    int keysPlotted = 0;
    int keysLeft = 0;
    for (auto _ : state) {
        std::unique_ptr<KFCurveNode> destination(channel->CloneTree(false, false, true, 0));
        const auto start = std::chrono::steady_clock::now();
        PlotAndReduce(*channel, *destination, minutes);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
        keysLeft = destination->GetKeyCount(false);
    }
    // The unreduced plot, for the baseline walk and the key count.
    channel->SampleToKeys(nullptr, 0, 0, KTime(0), KTime(static_cast<int64_t>(minutes) * 60 * KTime::kTicksPerSecond),
                          KFCurveNode::GetDefaultSamplePeriod(), plotted.get(), nullptr, false, nullptr);
    keysPlotted = plotted->GetKeyCount(false);
    const double baseline = BaselineSeconds(*plotted->Get(0)->GetCurve());
    state.counters["keys_plotted"] = keysPlotted;
    state.counters["keys_left"] = keysLeft;
    state.counters["baseline_us"] = baseline * 1e6;
    state.counters["x_baseline"] = fastest / baseline;
    state.counters["ns_per_key"] = fastest * 1e9 / keysPlotted;
}

}  // namespace

BENCHMARK(BM_PlotAndReduce)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_KeyWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EvaluateLeaf, no_hint, Hint::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateLeaf, shared_hint, Hint::kShared)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateRotationQuaternion, no_hint, Hint::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateRotationQuaternion, shared_hint, Hint::kShared)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
