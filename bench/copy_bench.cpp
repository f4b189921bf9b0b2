// The copy worker's throughput beside `cp -r` of the same tree in the same
// run, on the same file system, from a warm cache, on two trees:
//
// - a 1 GiB title of mixed file sizes (five files of 100 MiB, the rest
//   4-64 KiB files in 50 folders), with CopySize 1 MiB (goal: at least 0.9
//   times the throughput of cp) and with the default CopySize of 1000
//   bytes, on a clock whose sleeps return at once (the copy itself) and on
//   the real clock (what an install takes);
// - a title of 3 000 files of mixed sizes (1-192 KiB, 288 MiB in all, in 30
//   folders) on the real clock, with the default CopySize (goal: at least
//   0.5 times cp) and with CopySize 1 MiB (goal: at least 0.9 times).
//
// On the real clock the worker's yields before each file are what they are
// on this machine: a plain yield where there is more than one processor, a
// 1 ms sleep on one (`taskset -c 0` shows that case). On the instant clock
// they are counted and priced at the length of a real 1 ms sleep measured
// in the same run.
//
// The runs of cp and of the worker take turns (random interleaving, unless
// the command line says otherwise), as a shared machine's load comes and
// goes: each round's ratio is reported besides the ratio of the medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/install_job.h"
#include "engine/copy_worker.h"
#include "copy_machine.h"
#include "platform/shared/std_clock.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr int kRounds = 7;

using bench::InstantClock;
using Machine = bench::CopyMachine;

// What a tree holds: large files at its top, and folders of small files
// whose sizes are drawn from [smallMin, smallMax].
struct Shape {
  const char* name;
  int largeFiles;
  std::size_t largeBytes;
  int folders;
  std::size_t smallBytesPerFolder;
  std::size_t smallMin, smallMax;
};

constexpr Shape kGib{"1 GiB title", 5, 100u << 20, 50, (1024u << 20) / 2 / 50, 4u << 10, 64u << 10};
constexpr Shape kMixed{"3 000 files", 0, 0, 30, (288u << 20) / 30, 1u << 10, 192u << 10};

struct Tree {
  explicit Tree(const Shape& of) : shape(of) {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-copy-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    std::mt19937_64 random(12345);
    const std::size_t noiseBytes = std::max<std::size_t>(shape.largeBytes, 4u << 20);
    std::vector<char> bytes(noiseBytes);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t r = random();
      std::memcpy(bytes.data() + i, &r, 8);
    }
    fs::create_directories(root / "src");
    for (int i = 0; i < shape.largeFiles; ++i) {
      std::ofstream out(root / "src" / ("big" + std::to_string(i) + ".dat"), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(shape.largeBytes));
      sourceBytes += shape.largeBytes;
      ++files;
    }
    std::uniform_int_distribution<std::size_t> size(shape.smallMin, shape.smallMax);
    for (int f = 0; f < shape.folders; ++f) {
      fs::create_directories(root / "src" / Folder(f));
      for (std::size_t done = 0, n = 0; done < shape.smallBytesPerFolder; ++n) {
        const std::size_t s = size(random);
        std::ofstream out(root / "src" / Folder(f) / ("f" + std::to_string(n) + ".bin"), std::ios::binary);
        out.write(bytes.data() + n * 4096 % (noiseBytes - s), static_cast<std::streamsize>(s));
        done += s;
        sourceBytes += s;
        ++files;
      }
    }
    // Warm: every source file read once.
    std::system(("find '" + (root / "src").string() + "' -type f -exec cat {} + > /dev/null").c_str());
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  static std::string Folder(int f) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "d%02d", f);
    return folder;
  }
  void Clear(const char* name) const {
    std::error_code ignored;
    fs::remove_all(root / name, ignored);
    std::system("sync");
  }
  const Shape& shape;
  fs::path root;
  std::uint64_t sourceBytes = 0;
  std::uint64_t files = 0;
};

Tree& TreeOf(const Shape& shape) {
  static Tree gib(kGib);
  if (&shape == &kGib) return gib;
  static Tree mixed(kMixed);
  return mixed;
}

// User and system time of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN), in seconds.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of each run in milliseconds, by what ran.
std::map<std::string, std::vector<double>> cpuMs;

// Times body (after prepare, untimed) as each iteration's time, and the
// processor time that `who` spent in it as the counter cpu_ms (and in
// cpuMs under what).
template <typename Prepare, typename Body>
void Timed(benchmark::State& state, Tree& tree, const std::string& what, int who, Prepare prepare,
           Body body) {
  double cpu = 0;
  for (auto _ : state) {
    prepare(tree);
    const double cpuBefore = CpuSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    body(tree);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu += CpuSeconds(who) - cpuBefore;
  }
  cpuMs[what].push_back(1000 * cpu / static_cast<double>(state.iterations()));
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.sourceBytes));
}

void CpR(benchmark::State& state, const Shape& shape) {
  Tree& tree = TreeOf(shape);
  const std::string command =
      "cp -r '" + (tree.root / "src").string() + "' '" + (tree.root / "cp").string() + "'";
  Timed(
      state, tree, std::string("cp -r, ") + shape.name, RUSAGE_CHILDREN, [](Tree& t) { t.Clear("cp"); },
      [&](Tree&) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
      });
  tree.Clear("cp");
}

// The instant clock's count of yields in its last run.
std::uint64_t lastYields = 0;

void Worker(benchmark::State& state, const Shape& shape, std::int32_t chunkSize, bool realClock) {
  Tree& tree = TreeOf(shape);
  InstantClock instant;
  platform::StdClock real;
  platform::Clock& clock = realClock ? static_cast<platform::Clock&>(real) : instant;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<AppState> app;
  std::unique_ptr<InstallJob> job;
  auto prepare = [&](Tree& t) {
    t.Clear("dst");
    machine = std::make_unique<Machine>(t.root, clock);
    app = std::make_unique<AppState>();
    job = std::make_unique<InstallJob>();
    job->sourceDir = Text::Cut("C:\\src");
    job->targetDir = Text::Cut("C:\\dst");
    job->chunkSize = chunkSize;
    job->discCount = 1;  // no mark file: the disc is taken as there
    for (int i = 0; i < t.shape.largeFiles; ++i) {
      job->files[job->fileCount++] = Text::Cut("big" + std::to_string(i) + ".dat");
    }
    // The install process makes the folders before the worker runs.
    fs::create_directories(t.root / "dst");
    for (int f = 0; f < t.shape.folders; ++f) {
      job->folders[job->folderCount++] = Text::Cut(Tree::Folder(f));
      fs::create_directories(t.root / "dst" / Tree::Folder(f));
    }
  };
  const std::string what =
      std::string(shape.name) + ", CopySize " + std::to_string(chunkSize) + (realClock ? ", real clock" : "");
  Timed(state, tree, what, RUSAGE_SELF, prepare, [&](Tree&) {
    if (!installer::RunCopyWorker(*app, machine->services, *job)) state.SkipWithError("the copy failed");
  });
  if (!realClock) lastYields = instant.yields.load();
  tree.Clear("dst");
}

void BM_CpR(benchmark::State& state) { CpR(state, kGib); }
void BM_WorkerCopySize1MiB(benchmark::State& state) { Worker(state, kGib, 1 << 20, false); }
void BM_WorkerCopySize1000(benchmark::State& state) { Worker(state, kGib, 1000, false); }
void BM_WorkerCopySize1000RealClock(benchmark::State& state) { Worker(state, kGib, 1000, true); }
void BM_CpRMixed(benchmark::State& state) { CpR(state, kMixed); }
void BM_MixedCopySize1000RealClock(benchmark::State& state) { Worker(state, kMixed, 1000, true); }
void BM_MixedCopySize1MiBRealClock(benchmark::State& state) { Worker(state, kMixed, 1 << 20, true); }

// What one real 1 ms sleep lasts here, to price the yields.
void BM_Sleep1ms(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

#define OSTREL_ROUNDS(b) \
  BENCHMARK(b)->UseManualTime()->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond)
OSTREL_ROUNDS(BM_CpR);
OSTREL_ROUNDS(BM_WorkerCopySize1MiB);
OSTREL_ROUNDS(BM_WorkerCopySize1000);
OSTREL_ROUNDS(BM_WorkerCopySize1000RealClock);
OSTREL_ROUNDS(BM_CpRMixed);
OSTREL_ROUNDS(BM_MixedCopySize1000RealClock);
OSTREL_ROUNDS(BM_MixedCopySize1MiBRealClock);
BENCHMARK(BM_Sleep1ms)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Each worker run's throughput beside cp's on the same tree.
void PrintBeside(const bench::RatioReporter& reporter, const char* cpRun,
                 std::initializer_list<const char*> runs) {
  for (const char* run : runs) reporter.PrintBeside(run, 32, cpRun, run);
}

void PrintRatios(const bench::RatioReporter& reporter) {
  std::printf(
      "\nThroughput beside cp -r (cp's median time divided by the worker's; each round's in brackets)\n");
  std::printf("on %u usable processors:\n", platform::UsableProcessors());
  for (const Shape* shape : {&kGib, &kMixed}) {
    const Tree& tree = TreeOf(*shape);
    std::printf("%s: %llu files, %.2f GiB\n", shape->name, static_cast<unsigned long long>(tree.files),
                static_cast<double>(tree.sourceBytes) / (1u << 30));
    if (shape == &kGib) {
      PrintBeside(reporter, "BM_CpR",
                  {"BM_WorkerCopySize1MiB", "BM_WorkerCopySize1000", "BM_WorkerCopySize1000RealClock"});
    } else {
      PrintBeside(reporter, "BM_CpRMixed",
                  {"BM_MixedCopySize1000RealClock", "BM_MixedCopySize1MiBRealClock"});
    }
  }
  std::printf("Processor time, median ms:");
  for (const auto& [what, runs] : cpuMs) std::printf("  %s %.0f;", what.c_str(), bench::Median(runs));
  std::printf("\n");
  const auto sleep = reporter.times.find("BM_Sleep1ms");
  const double sleepMs = sleep != reporter.times.end() ? sleep->second / 1000 : 1.0;
  std::printf(
      "The yields of one copy of the 1 GiB title: %llu; as 1 ms sleeps (one processor), each lasting %.2f ms "
      "here, they would add %.1f s\n",
      static_cast<unsigned long long>(lastYields), sleepMs, static_cast<double>(lastYields) * sleepMs / 1000);
}

}  // namespace

int main(int argc, char** argv) { return ostrel::bench::RunTakingTurns(argc, argv, PrintRatios); }
