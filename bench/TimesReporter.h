// Benchmark helper: the console output, with each figure's time kept by name for a table of ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <malloc.h>
#include <map>
#include <system_error>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace benchsupport {

/// Prints what the console reporter prints and keeps the time of every run (the median when
/// repetitions are aggregated), in the run's own unit, under the benchmark's name: the time on
/// the wall and the process's CPU time (which a machine shared with other work disturbs less).
/// A derived reporter prints its ratios in `Finalize`.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) {
                continue;
            }
            m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            m_cpuSeconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

protected:
    /// The time kept under `name`; 0 when there is none.
    static double Seconds(const std::map<std::string, double>& seconds, const std::string& name) {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }
    /// `figure` / `baseline`; 0 when either is missing.
    static double Ratio(double figure, double baseline) { return baseline > 0 && figure > 0 ? figure / baseline : 0.0; }

    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_cpuSeconds;
};

/// No step before a pass.
struct NoPreparation {
    void operator()() const {}
};

/// Runs the loop and keeps in `wall` and `cpu` what one pass took, the fastest of every run of
/// the benchmark (its repetitions, and the runs that size the loop): the machine is shared, and
/// load only slows. `prepare` runs before each pass, its time taken out of both figures. A pass
/// that answers false ends the benchmark with an error.
template <typename Pass, typename Prepare = NoPreparation>
void Timed(benchmark::State& state, double& wall, double& cpu, Pass pass, Prepare prepare = {}) {
    double preparedWall = 0;
    std::clock_t preparedCpu = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        if constexpr (!std::is_same_v<Prepare, NoPreparation>) {
            state.PauseTiming();
            const auto prepareWallStart = std::chrono::steady_clock::now();
            const std::clock_t prepareCpuStart = std::clock();
            prepare();
            preparedCpu += std::clock() - prepareCpuStart;
            preparedWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - prepareWallStart).count();
            state.ResumeTiming();
        }
        if (!pass()) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
    const double passes = static_cast<double>(state.iterations());
    const double wallPass =
        (std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() - preparedWall) / passes;
    const double cpuPass = static_cast<double>(std::clock() - cpuStart - preparedCpu) / CLOCKS_PER_SEC / passes;
    wall = wall > 0 ? std::min(wall, wallPass) : wallPass;
    cpu = cpu > 0 ? std::min(cpu, cpuPass) : cpuPass;
}

/// Hands the memory the passes before freed back to the system, so that the next pass faults its
/// pages in as a new process does, whatever its size. Without it a small file's pass reuses the
/// last pass's pages, while glibc gives a big one's back and it faults them in again: the sizes
/// of one class would then be timed in different conditions. (A fault costs about 11 us on the
/// virtual machines these figures come from, against a fraction of that on bare hardware.) Only
/// whole free pages go back: a small file's pass still finds some of its pages in place.
inline void ReturnFreedMemory() {
    malloc_trim(0);
}

/// The baseline of every ratio: the whole file read into memory once; false when it cannot be.
inline bool ReadIntoMemoryOnce(const std::string& path) {
    std::error_code error;
    std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(path, error)));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const bool read = !error && file && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) {
        std::fclose(file);
    }
    benchmark::DoNotOptimize(bytes.data());
    return read;
}

// Registers each run of a case as "<road>/<label>", timed in milliseconds.
template <typename Case>
void RegisterRuns(const std::string& label, Case* c,
                  std::initializer_list<std::pair<const char*, void (*)(benchmark::State&, Case*)>> runs) {
    for (const auto& [road, run] : runs) {
        benchmark::RegisterBenchmark((std::string(road) + "/" + label).c_str(), run, c)->Unit(benchmark::kMillisecond);
    }
}

}  // namespace benchsupport
