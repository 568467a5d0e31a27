// Benchmark helper: the console output, with each figure's time kept by name for a table of ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

/// Prints what the console reporter prints and keeps the time of every run (the median when
/// repetitions are aggregated), in the run's own unit, under the benchmark's name. A derived
/// reporter prints its ratios in `Finalize`.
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
        }
    }

protected:
    std::map<std::string, double> m_seconds;
};

}  // namespace benchsupport
