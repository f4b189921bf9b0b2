// A console reporter that also keeps the time of every benchmark it
// reports, so that a program can print its figures as ratios to the
// reference it timed in the same run: the median where there are
// repetitions, and every repetition's own time in the order they ran.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ostrel::bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

  // A line "  LABEL  R x  [r1 r2 ...]": the reference's median time divided
  // by run's, and each round's ratio, smallest first. Nothing when either
  // did not run.
  void PrintBeside(const char* label, int width, const char* referenceRun, const char* run) const {
    const auto reference = repetitions.find(referenceRun);
    const auto measured = repetitions.find(run);
    if (reference == repetitions.end() || measured == repetitions.end()) return;
    std::vector<double> rounds;
    for (std::size_t i = 0; i < reference->second.size() && i < measured->second.size(); ++i) {
      rounds.push_back(reference->second[i] / measured->second[i]);
    }
    std::sort(rounds.begin(), rounds.end());
    std::string each;
    for (const double r : rounds) each += (each.empty() ? "" : " ") + std::to_string(r).substr(0, 4);
    std::printf("  %-*s %.2f x  [%s]\n", width, label, Median(reference->second) / Median(measured->second),
                each.c_str());
  }
};

// Runs the benchmarks of the command line, taking turns in random order
// unless it says how they take turns itself, and then report(reporter).
// The exit code of main.
template <typename Report>
int RunTakingTurns(int argc, char** argv, Report report) {
  std::vector<char*> args(argv, argv + argc);
  const bool ordered = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
  });
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!ordered) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(static_cast<const RatioReporter&>(reporter));
  benchmark::Shutdown();
  return 0;
}

}  // namespace ostrel::bench
