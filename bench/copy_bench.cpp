// The copy worker's throughput on a 1 GiB title of mixed file sizes (five
// files of 100 MiB, the rest 4-64 KiB files in 50 folders), beside `cp -r`
// of the same tree in the same run, on the same file system, from a warm
// cache. The worker runs with CopySize 1 MiB (goal: at least 0.9 times the
// throughput of cp) and with the default CopySize of 1000 bytes.
//
// The worker's 1 ms yields (before each file it opens, and in the check of
// each copy) keep a menu smooth on a small machine; here they run on a
// clock that returns at once, so that the copy itself is what is compared.
// Their count is reported with the time they would add, at the length of a
// real 1 ms sleep measured in the same run.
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
#include "platform/linux/posix_files.h"
#include "ratio_reporter.h"
#include "../tests/support/fakes.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr int kLargeFiles = 5;
constexpr std::size_t kLargeBytes = 100u << 20;
constexpr int kFolders = 50;
constexpr std::size_t kSmallBytesPerFolder = (1024u << 20) / 2 / kFolders;
constexpr int kRounds = 7;

// Sleeps return at once; the 1 ms ones are counted.
class InstantClock final : public platform::Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    if (ms == 1) yields.fetch_add(1);
  }
  std::uint64_t NowMs() override { return 0; }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t, std::function<void()>) override { return 0; }
  void StopPeriodic(TimerId) override {}
  std::atomic<std::uint64_t> yields{0};
};

// The services of a copy: real files below root as C:, the instant clock,
// and stand-ins for what a copy that goes well never calls.
struct Machine {
  explicit Machine(const fs::path& root)
      : files(std::make_unique<platform::DriveMap>(
                  std::vector<platform::DriveEntry>{{'C', root.string(), platform::DriveType::Fixed}}),
              "/tmp") {}
  platform::PosixFiles files;
  InstantClock clock;
  test::NullKeyStore keys;
  test::FakeWindow window;
  test::FakeUi ui;
  test::NullProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  test::FakeFonts fonts;
  platform::Services services{files, keys, clock, window, ui, processes, directx, log, fonts};
};

struct Tree {
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-copy-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    std::mt19937_64 random(12345);
    std::vector<char> bytes(kLargeBytes);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t r = random();
      std::memcpy(bytes.data() + i, &r, 8);
    }
    fs::create_directories(root / "src");
    for (int i = 0; i < kLargeFiles; ++i) {
      std::ofstream out(root / "src" / ("big" + std::to_string(i) + ".dat"), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      sourceBytes += bytes.size();
      ++files;
    }
    std::uniform_int_distribution<std::size_t> size(4u << 10, 64u << 10);
    for (int f = 0; f < kFolders; ++f) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "d%02d", f);
      fs::create_directories(root / "src" / folder);
      for (std::size_t done = 0, n = 0; done < kSmallBytesPerFolder; ++n) {
        const std::size_t s = size(random);
        std::ofstream out(root / "src" / folder / ("f" + std::to_string(n) + ".bin"), std::ios::binary);
        out.write(bytes.data() + n * 4096 % (kLargeBytes - s), static_cast<std::streamsize>(s));
        done += s;
        sourceBytes += s;
        ++files;
      }
    }
    // Warm: every source file read once.
    std::system(("cat -- $(find '" + (root / "src").string() + "' -type f) > /dev/null").c_str());
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Clear(const char* name) const {
    std::error_code ignored;
    fs::remove_all(root / name, ignored);
    std::system("sync");
  }
  fs::path root;
  std::uint64_t sourceBytes = 0;
  std::uint64_t files = 0;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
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
void Timed(benchmark::State& state, const std::string& what, int who, Prepare prepare, Body body) {
  Tree& tree = TheTree();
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

void BM_CpR(benchmark::State& state) {
  const std::string command =
      "cp -r '" + (TheTree().root / "src").string() + "' '" + (TheTree().root / "cp").string() + "'";
  Timed(
      state, "cp -r", RUSAGE_CHILDREN, [](Tree& tree) { tree.Clear("cp"); },
      [&](Tree&) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
      });
  TheTree().Clear("cp");
}

// The worker's yields in its last run.
std::uint64_t lastYields = 0;

void Worker(benchmark::State& state, std::int32_t chunkSize) {
  std::unique_ptr<Machine> machine;
  std::unique_ptr<AppState> app;
  std::unique_ptr<InstallJob> job;
  auto prepare = [&](Tree& tree) {
    tree.Clear("dst");
    machine = std::make_unique<Machine>(tree.root);
    app = std::make_unique<AppState>();
    job = std::make_unique<InstallJob>();
    job->sourceDir = Text::Cut("C:\\src");
    job->targetDir = Text::Cut("C:\\dst");
    job->chunkSize = chunkSize;
    job->discCount = 1;  // no mark file: the disc is taken as there
    for (int i = 0; i < kLargeFiles; ++i) {
      job->files[job->fileCount++] = Text::Cut("big" + std::to_string(i) + ".dat");
    }
    // The install process makes the folders before the worker runs.
    fs::create_directories(tree.root / "dst");
    for (int f = 0; f < kFolders; ++f) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "d%02d", f);
      job->folders[job->folderCount++] = Text::Cut(folder);
      fs::create_directories(tree.root / "dst" / folder);
    }
  };
  Timed(state, "CopySize " + std::to_string(chunkSize), RUSAGE_SELF, prepare, [&](Tree&) {
    if (!installer::RunCopyWorker(*app, machine->services, *job)) state.SkipWithError("the copy failed");
  });
  if (machine) lastYields = machine->clock.yields.load();
  TheTree().Clear("dst");
}

void BM_WorkerCopySize1MiB(benchmark::State& state) { Worker(state, 1 << 20); }
void BM_WorkerCopySize1000(benchmark::State& state) { Worker(state, 1000); }

// What one real 1 ms sleep lasts here, to price the yields.
void BM_Sleep1ms(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

BENCHMARK(BM_CpR)->UseManualTime()->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerCopySize1MiB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerCopySize1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sleep1ms)->Iterations(1000)->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRatios(const bench::RatioReporter& reporter) {
  const Tree& tree = TheTree();
  std::printf("\nThe tree: %llu files, %.2f GiB\n", static_cast<unsigned long long>(tree.files),
              static_cast<double>(tree.sourceBytes) / (1u << 30));
  const auto cp = reporter.repetitions.find("BM_CpR");
  if (cp == reporter.repetitions.end()) return;
  const auto sleep = reporter.times.find("BM_Sleep1ms");
  const double sleepMs = sleep != reporter.times.end() ? sleep->second / 1000 : 1.0;
  std::printf(
      "Throughput beside cp -r (cp's median time divided by the worker's; each round's in brackets):\n");
  for (const char* run : {"BM_WorkerCopySize1MiB", "BM_WorkerCopySize1000"}) {
    const auto worker = reporter.repetitions.find(run);
    if (worker == reporter.repetitions.end()) continue;
    std::vector<double> rounds;
    for (std::size_t i = 0; i < worker->second.size() && i < cp->second.size(); ++i) {
      rounds.push_back(cp->second[i] / worker->second[i]);
    }
    std::sort(rounds.begin(), rounds.end());
    std::string each;
    for (const double r : rounds) each += (each.empty() ? "" : " ") + std::to_string(r).substr(0, 4);
    const double workerMs = Median(worker->second);
    std::printf("  %-22s %.2f x  [%s]\n", run, Median(cp->second) / workerMs, each.c_str());
  }
  std::printf("Processor time, median ms:");
  for (const auto& [what, runs] : cpuMs) std::printf("  %s %.0f;", what.c_str(), Median(runs));
  std::printf("\n");
  std::printf(
      "The 1 ms yields of one copy: %llu; a real 1 ms sleep lasts %.2f ms here, so they would add %.1f s\n",
      static_cast<unsigned long long>(lastYields), sleepMs, static_cast<double>(lastYields) * sleepMs / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const bool ordered = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
  });
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!ordered) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
