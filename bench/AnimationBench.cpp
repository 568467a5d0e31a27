// Animation benchmarks: a curve node of 100,000 keys evaluated at 100,000 increasing times, and a
// layered channel plotted at 30 keys per second and reduced; each pass beside a baseline pass over
// the same keys in the same run.
//
// Baseline: one linear walk over the curve's key array, reading every key's time and value once
// (100,000 key reads, the least any pass that touches each key can cost). The `x_baseline`
// counter is a pass's time over the baseline pass's time: a search that walked the keys on every
// call would be tens of thousands of times the baseline; a logarithmic one a small multiple.
//
// A take of 500 curves read from a generated file, ASCII and binary, beside reading the same file
// into memory in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterKeyReducer.h"
#include "animation/KFCurveNode.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFile.h"
#include "foundation/KDataType.h"
#include "tests/fbx/BinaryRecordBuilder.h"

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

// Runs `pass` as the benchmark's timed work; the fastest pass in seconds.
template <typename Pass>
double Fastest(benchmark::State& state, Pass pass) {
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
    return fastest;
}

// Runs `pass` as the timed work and reports its time per pass against the baseline pass.
template <typename Pass>
void RunAgainstBaseline(benchmark::State& state, const KFCurve& keys, Pass pass)
{
    const double fastest = Fastest(state, pass);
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

// ---- a take read from a file ---------------------------------------------------------------------

constexpr int kTakeCurves = 500;

// The generated files live in a private folder removed at exit.
class TakeFiles {
public:
    TakeFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-animbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_folder = pattern;
        }
    }
    ~TakeFiles() {
        std::error_code error;
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder, error);
        }
    }
    // The path of the take of `keys` keys in all, written on first use.
    const std::string& Path(bool binary, int keys) {
        std::string& path = m_paths[binary ? 1 : 0][keys];
        if (path.empty() && !m_folder.empty()) {
            path = (m_folder / ((binary ? "binary-" : "ascii-") + std::to_string(keys) + ".fbx")).string();
            std::ofstream(path, std::ios::binary) << (binary ? Binary(keys) : Ascii(keys));
        }
        return path;
    }

private:
    // Key k of a curve: a user tangent, every fifth an auto one, every seventh linear.
    static char Kind(int k) { return k % 7 == 6 ? 'L' : (k % 5 == 4 ? 'a' : 's'); }
    static int64_t Time(int k) { return static_cast<int64_t>(k) * kKeyStep; }
    static double Value(int curve, int k) { return std::sin(0.01 * k + curve); }

    static std::string Ascii(int keys) {
        const int perCurve = keys / kTakeCurves;
        std::string text = "; FBX 6.1.0 project file\nTakes:  {\n\tTake: \"Take 001\" {\n"
                           "\t\tModel: \"Model::Bench\" {\n\t\t\tChannel: \"Transform\" {\n";
        char buffer[128];
        for (int c = 0; c < kTakeCurves; ++c) {
            text += "\t\t\t\tChannel: \"C" + std::to_string(c) + "\" {\n\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n";
            text += "\t\t\t\t\tKeyCount: " + std::to_string(perCurve) + "\n\t\t\t\t\tKey: ";
            for (int k = 0; k < perCurve; ++k) {
                const char kind = Kind(k);
                const char* tail = kind == 'L' ? "L" : (kind == 'a' ? "U,a,n" : "U,s,0.5,-0.5,n");
                std::snprintf(buffer, sizeof buffer, "%s%lld,%.9g,%s", k == 0 ? "" : (k % 4 == 0 ? "\n\t\t\t\t\t," : ","),
                              static_cast<long long>(Time(k)), Value(c, k), tail);
                text += buffer;
            }
            text += "\n\t\t\t\t\tColor: 1,1,1\n\t\t\t\t}\n";
        }
        return text + "\t\t\t}\n\t\t}\n\t}\n}\n";
    }

    static std::string Binary(int keys) {
        const int perCurve = keys / kTakeCurves;
        testing_fbx::RecordBuilder body(false, KFbxBinaryFormat::kHeaderSize);
        body.Begin("Takes").Begin("Take").S("Take 001").Begin("Model").S("Model::Bench");
        body.Begin("Channel").S("Transform");
        for (int c = 0; c < kTakeCurves; ++c) {
            body.Begin("Channel").S("C" + std::to_string(c));
            body.Begin("Default").D(0).End().Begin("KeyVer").I(4005).End().Begin("KeyCount").I(perCurve).End();
            body.Begin("Key");
            for (int k = 0; k < perCurve; ++k) {
                body.L(Time(k)).D(Value(c, k));
                const char kind = Kind(k);
                if (kind == 'L') {
                    body.C('L');
                } else if (kind == 'a') {
                    body.C('U').C('a').C('n');
                } else {
                    body.C('U').C('s').D(0.5).D(-0.5).C('n');
                }
            }
            body.End().Begin("Color").D(1).D(1).D(1).End().End();
        }
        body.End().End().End().End();
        std::string header(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature),
                           KFbxBinaryFormat::kSignatureSize);
        header += std::string("\0\x1a\0", 3);
        for (int b = 0; b < 4; ++b) {
            header += static_cast<char>(6100u >> (8 * b));
        }
        body.Null();
        return header + body.Text();
    }

    std::filesystem::path m_folder;
    std::map<int, std::string> m_paths[2];
};

TakeFiles& Files() {
    static TakeFiles files;
    return files;
}

// Reads the file whole into memory: the floor under any read of the same bytes.
int64_t ReadIntoMemory(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::vector<char> data(static_cast<size_t>(std::filesystem::file_size(path)));
    const size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(data.data());
    return static_cast<int64_t>(got);
}

// Opens the file and reads the take's channel tree with its curves; the number of keys read.
int ReadTake(const std::string& path) {
    KFbxFile file;
    if (!file.Open(path.c_str()) || !file.SelectMainSection() || !file.FieldReadBegin("Takes") ||
        !file.FieldReadBlockBegin() || !file.FieldReadBegin("Take") || !file.FieldReadBlockBegin() ||
        !file.FieldReadBegin("Model") || !file.FieldReadBlockBegin()) {
        return 0;
    }
    std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Defaults", nullptr, 0, 0));
    while (KFCurveNode::ReadFbxChannel(file, root.get(), false, true, false) != nullptr) {
    }
    return root->GetKeyCount(false);
}

// A take of 500 curves with state.range(0) keys in all, ASCII or binary. Baseline: reading the
// same file into memory, timed in the same run (fastest of 20); x_baseline is the fastest read of
// the take over it, ns_per_key the fastest read over the keys.
void BM_ReadTake(benchmark::State& state, bool binary) {
    const int keys = static_cast<int>(state.range(0));
    const std::string& path = Files().Path(binary, keys);
    int read = 0;
    const double fastest = Fastest(state, [&] { read = ReadTake(path); });
    if (read != keys) {
        state.SkipWithError("the take did not read all its keys");
        return;
    }
    double baseline = 1e30;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ReadIntoMemory(path);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        baseline = std::min(baseline, elapsed.count());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["baseline_us"] = baseline * 1e6;
    state.counters["x_baseline"] = fastest / baseline;
    state.counters["ns_per_key"] = fastest * 1e9 / keys;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadTake, ascii, false)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTake, binary, true)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotAndReduce)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_KeyWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EvaluateLeaf, no_hint, Hint::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateLeaf, shared_hint, Hint::kShared)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateRotationQuaternion, no_hint, Hint::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateRotationQuaternion, shared_hint, Hint::kShared)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
