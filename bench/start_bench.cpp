// How long the real program takes from its start to its first presented
// frame, headless, on a small product: a 64x48 window with one picture, the
// menu on Halt. The clock runs from just before the process is spawned to
// the moment the transcript holds its `frame 1` line, so it takes in the
// program's loading, its window, the main script thread's 100 ms pause and
// the renderer's first frame.
//
// Two starts: from a fixed drive (the menu runs in the process started) and
// from a CD-ROM drive, where the disc instance first copies the program to
// the temporary folder and starts that copy, which shows the menu. Each run
// is closed by its automation script after the first frame and waited for
// to the end (on a CD start also the cleaner, about a second later), so
// that one run never overlaps the next.
//
// The counter frame1_ms is the mean over the iterations; the goal is under
// 200 ms for both. With --program=PATH it runs another build of the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "headless_run.h"

namespace {

using namespace ostrel::bench;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The automation: close the menu as soon as it is up, then wait for its end.
const char* const kCloseAfterFirstFrame = "expect \"frame 1\"\nclose\nend\n";

void StartToFirstFrame(benchmark::State& state, const fs::path& program, Medium medium) {
  AdoptOrphans();
  Product product(program, kBackgroundMenu, kWidth, kHeight);
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  double totalMs = 0;
  double worstMs = 0;
  int missed = 0;
  int leftBehind = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    const pid_t pid = product.Start(medium, kCloseAfterFirstFrame);
    if (pid < 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    // A fine poll: its step is the error of the measurement.
    const bool shown =
        product.WaitForEvent("frame 1", std::chrono::microseconds(200), std::chrono::seconds(10));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    state.SetIterationTime(ms / 1000.0);
    if (shown) {
      totalMs += ms;
      worstMs = std::max(worstMs, ms);
    } else {
      ++missed;
    }
    leftBehind += ReapAll(std::chrono::seconds(20));
  }
  const double counted = static_cast<double>(state.iterations() - missed);
  state.counters["frame1_ms"] = counted > 0 ? totalMs / counted : 0;
  state.counters["worst_ms"] = worstMs;
  state.counters["no_frame"] = missed;
  state.counters["killed"] = leftBehind;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = TakeProgramFlag(argc, argv, OSTREL_BENCH_PROGRAM);
  RegisterRuns("BM_StartFixedDrive", 10,
               [program](benchmark::State& state) { StartToFirstFrame(state, program, Medium::Fixed); });
  RegisterRuns("BM_StartFromCd", 5,
               [program](benchmark::State& state) { StartToFirstFrame(state, program, Medium::CdRom); });
  return RunRegistered(argc, argv);
}
