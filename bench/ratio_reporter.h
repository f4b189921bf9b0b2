// A console reporter that also keeps the time of every benchmark it
// reports, so that a program can print its figures as ratios to the
// reference it timed in the same run: the median where there are
// repetitions, and every repetition's own time in the order they ran.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace ostrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration) {
        repetitions[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Adjusted real time per iteration, by benchmark name.
  std::map<std::string, double> times;
  // The same for each repetition, by benchmark name.
  std::map<std::string, std::vector<double>> repetitions;
};

}  // namespace ostrel::bench
