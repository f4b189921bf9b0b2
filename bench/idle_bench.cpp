// What an idle menu costs: the real program, headless, its main script
// thread on Halt with ten regions registered, the pointer outside the
// window and nothing moving. After the menu is up (and has settled past
// the main thread's start pause) the process's CPU time is taken over 3 s of
// wall time and reported as % of one core, in total and per thread, with
// each thread's wake-ups per second: a thread that polls shows as a high
// wake-up rate. The goal is under 1 % of one core.
//
// The figure is only meaningful beside what the machine charges for a
// wake-up, so BM_BareSleepLoop measures a thread of this process that does
// nothing but sleep 1 ms in a loop (relative sleeps, and absolute deadlines
// with clock_nanosleep): the pointer thread's 1 ms poll cannot cost less.
//
// Times come from /proc/PID/task/TID/schedstat (nanoseconds on a CPU) and
// voluntary context switches from .../status; cpu_pct_stat is the
// process's utime+stime from /proc/PID/stat (clock ticks) as a cross-check.
// The run ends by its automation script (`wait`, then `close`), which costs
// nothing while it waits; whatever would still run is killed and reaped.
// With --program=PATH it runs another build of the program, so that two
// builds can be set side by side on the same machine.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

#include "headless_run.h"

namespace {

using namespace ostrel::bench;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kMeasure = std::chrono::milliseconds(3000);

// Ten buttons in two rows, each with enter, leave and click handlers; the
// main thread registers them and halts.
std::string IdleMenu() {
  std::string source =
      "main:\n"
      "  LoadPicture 0, \"back.bmp\", \"\"\n"
      "  SetVisible 0, 1\n"
      "  Commit\n";
  for (int i = 0; i < 10; ++i) {
    const int x = 8 + (i % 5) * 30;
    const int y = 20 + (i / 5) * 50;
    source += "  AddRegion " + std::to_string(x) + ", " + std::to_string(y) + ", 24, 24, lit, unlit, clicked\n";
  }
  source +=
      "idle:\n"
      "  Halt\n"
      "clicked:\n"
      "  Jump idle\n"
      "lit:\n"
      "  LoadPicture 1, \"button.bmp\", \"\"\n"
      "  SetVisible 1, 1\n"
      "  Commit\n"
      "  StopThread\n"
      "unlit:\n"
      "  SetVisible 1, 0\n"
      "  Commit\n"
      "  StopThread\n";
  return source;
}

struct TaskTimes {
  std::uint64_t cpuNs = 0;
  std::uint64_t wakeups = 0;  // voluntary context switches
};

// Every thread of a process by thread id (ascending, which is the order the
// program created them in).
std::map<long, TaskTimes> SampleTasks(pid_t pid) {
  std::map<long, TaskTimes> tasks;
  std::error_code failed;
  const fs::path folder = fs::path("/proc") / std::to_string(pid) / "task";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
    TaskTimes t;
    std::istringstream(ReadWholeFile(entry.path() / "schedstat")) >> t.cpuNs;
    std::istringstream status(ReadWholeFile(entry.path() / "status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stoull(line.substr(24));
    }
    tasks[std::stol(entry.path().filename().string())] = t;
  }
  return tasks;
}

// utime+stime of the whole process (threads that ended included), in
// clock ticks.
std::uint64_t ProcessTicks(pid_t pid) {
  const std::string stat = ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> skip;
  std::uint64_t utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

// What the threads are, in the order the program starts them on a start
// from a fixed drive: the main thread (which runs the window's message
// loop), the run's watchdog, the automation runner (started with the
// window), the renderer, the pointer-tracking thread, the main script
// thread. A timer thread only comes with the first Wait.
const char* const kThreadRoles[] = {"main_loop", "watchdog", "automation", "renderer", "pointer", "script"};

void IdleMenuCost(benchmark::State& state, const fs::path& program) {
  AdoptOrphans();
  Product product(program, IdleMenu(), kWidth, kHeight);
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  const double wallMs = std::chrono::duration<double, std::milli>(kMeasure).count();
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  for (auto _ : state) {
    // The script keeps the menu up well past the measurement, then closes it.
    const auto keepUp = std::chrono::duration_cast<std::chrono::milliseconds>(kSettle + kMeasure).count() + 1500;
    const pid_t pid =
        product.Start(Medium::Fixed, "expect \"frame 1\"\nwait " + std::to_string(keepUp) + "\nclose\nend\n");
    if (pid < 0 || !product.WaitForEvent("frame 1", std::chrono::milliseconds(1), std::chrono::seconds(10))) {
      ReapAll(std::chrono::seconds(1));
      state.SkipWithError("the menu did not come up");
      break;
    }
    std::this_thread::sleep_for(kSettle);
    const auto before = SampleTasks(pid);
    const std::uint64_t ticksBefore = ProcessTicks(pid);
    const auto started = Clock::now();
    std::this_thread::sleep_for(kMeasure);
    const auto after = SampleTasks(pid);
    const std::uint64_t ticksAfter = ProcessTicks(pid);
    const double measuredMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    state.SetIterationTime(measuredMs / 1000.0);
    const bool stillUp = ReadWholeFile(product.Transcript()).find(" exit ") == std::string::npos;

    double totalNs = 0;
    double totalWakes = 0;
    std::size_t index = 0;
    std::fprintf(stderr, "%-12s %8s %10s %12s %10s\n", "thread", "tid", "% core", "wakeups/s", "us/wakeup");
    for (const auto& [tid, end] : after) {
      const auto start = before.find(tid);
      const TaskTimes from = start != before.end() ? start->second : TaskTimes{};
      const double ns = static_cast<double>(end.cpuNs - from.cpuNs);
      const double wakes = static_cast<double>(end.wakeups - from.wakeups);
      totalNs += ns;
      totalWakes += wakes;
      const std::string role = index < std::size(kThreadRoles) ? kThreadRoles[index] : "t" + std::to_string(index);
      ++index;
      const double pct = ns / (measuredMs * 1e6) * 100.0;
      const double perSecond = wakes / (measuredMs / 1000.0);
      std::fprintf(stderr, "%-12s %8ld %10.3f %12.1f %10.1f\n", role.c_str(), tid, pct, perSecond,
                   wakes > 0 ? ns / wakes / 1000.0 : 0.0);
      state.counters[role + "_pct"] = pct;
      state.counters[role + "_wakes"] = perSecond;
    }
    state.counters["cpu_pct"] = totalNs / (measuredMs * 1e6) * 100.0;
    state.counters["wakes_per_s"] = totalWakes / (measuredMs / 1000.0);
    state.counters["cpu_pct_stat"] = static_cast<double>(ticksAfter - ticksBefore) /
                                     static_cast<double>(ticksPerSecond) / (wallMs / 1000.0) * 100.0;
    state.counters["threads"] = static_cast<double>(after.size());
    state.counters["ended_early"] = stillUp ? 0 : 1;
    // The script closes the menu a little after the measurement.
    state.counters["killed"] = ReapAll(std::chrono::seconds(10));
  }
}

// A thread that only sleeps 1 ms, 3 s long: its CPU time per second and per
// wake-up, with relative sleeps (arg 0, as std::this_thread::sleep_for) and
// with absolute deadlines (arg 1, clock_nanosleep TIMER_ABSTIME).
void BM_BareSleepLoop(benchmark::State& state) {
  const bool absolute = state.range(0) == 1;
  for (auto _ : state) {
    double cpuNs = 0;
    long wakes = 0;
    const auto started = Clock::now();
    std::thread([&] {
      timespec cpuStart{}, cpuEnd{}, next{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
      clock_gettime(CLOCK_MONOTONIC, &next);
      const auto until = Clock::now() + kMeasure;
      while (Clock::now() < until) {
        if (absolute) {
          next.tv_nsec += 1000000;
          if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
          }
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++wakes;
      }
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
      cpuNs = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 +
              static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec);
    }).join();
    const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - started).count();
    state.SetIterationTime(wallNs / 1e9);
    state.counters["cpu_pct"] = cpuNs / wallNs * 100.0;
    state.counters["wakes_per_s"] = static_cast<double>(wakes) / (wallNs / 1e9);
    state.counters["us_per_wake"] = wakes > 0 ? cpuNs / static_cast<double>(wakes) / 1000.0 : 0;
  }
}

BENCHMARK(BM_BareSleepLoop)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = TakeProgramFlag(argc, argv, OSTREL_BENCH_PROGRAM);
  RegisterRuns("BM_IdleMenu", 1, [program](benchmark::State& state) { IdleMenuCost(state, program); });
  return RunRegistered(argc, argv);
}
