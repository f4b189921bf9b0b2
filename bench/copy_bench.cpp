// The copy worker's throughput on a 1 GiB title of mixed file sizes (five
// files of 100 MiB, the rest 4-64 KiB files in 50 folders), beside `cp -r`
// of the same tree in the same run, on the same file system, from a warm
// cache. The worker runs with CopySize 1 MiB (goal: at least 0.9 times the
// throughput of cp) and with the default CopySize of 1000 bytes.
//
// The worker's 1 ms yields (before each file it opens, and in the check of
// each copy) keep a menu smooth on a small machine; here they run on a
// clock that returns at once, so that the copy itself is what is compared,
// and their count is reported with the time they would add.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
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
    std::mt19937 random(12345);
    std::vector<char> bytes(kLargeBytes);
    for (char& b : bytes) b = static_cast<char>(random());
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

void BM_CpR(benchmark::State& state) {
  Tree& tree = TheTree();
  const std::string command = "cp -r '" + (tree.root / "src").string() + "' '" + (tree.root / "cp").string() + "'";
  for (auto _ : state) {
    tree.Clear("cp");
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  tree.Clear("cp");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.sourceBytes));
}

// The worker's yields in its last run, and the chunk size of that run.
std::uint64_t lastYields = 0;

void Worker(benchmark::State& state, std::int32_t chunkSize) {
  Tree& tree = TheTree();
  for (auto _ : state) {
    tree.Clear("dst");
    Machine machine(tree.root);
    AppState app;
    InstallJob job;
    job.sourceDir = Text::Cut("C:\\src");
    job.targetDir = Text::Cut("C:\\dst");
    job.chunkSize = chunkSize;
    job.discCount = 1;  // no mark file: the disc is taken as there
    for (int i = 0; i < kLargeFiles; ++i) job.files[job.fileCount++] = Text::Cut("big" + std::to_string(i) + ".dat");
    // The install process makes the folders before the worker runs.
    fs::create_directories(tree.root / "dst");
    for (int f = 0; f < kFolders; ++f) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "d%02d", f);
      job.folders[job.folderCount++] = Text::Cut(folder);
      fs::create_directories(tree.root / "dst" / folder);
    }
    const auto start = std::chrono::steady_clock::now();
    if (engine::RunCopyWorker(app, machine.services, job) != 1) state.SkipWithError("the copy failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    lastYields = machine.clock.yields.load();
  }
  tree.Clear("dst");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.sourceBytes));
}

void BM_WorkerCopySize1MiB(benchmark::State& state) { Worker(state, 1 << 20); }
void BM_WorkerCopySize1000(benchmark::State& state) { Worker(state, 1000); }

// Runs of cp and of the worker take turns, each run on its own, and the
// medians are compared: a shared machine's load comes and goes.
BENCHMARK(BM_CpR)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerCopySize1MiB)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerCopySize1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ostrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  const Tree& tree = TheTree();
  std::printf("\nThe tree: %llu files, %.2f GiB\n", static_cast<unsigned long long>(tree.files),
              static_cast<double>(tree.sourceBytes) / (1u << 30));
  if (t.count("BM_CpR") != 0) {
    for (const char* run : {"BM_WorkerCopySize1MiB", "BM_WorkerCopySize1000"}) {
      if (t.count(run) == 0) continue;
      std::printf("  %-24s throughput %.2f x cp -r\n", run, t.at("BM_CpR") / t.at(run));
    }
  }
  std::printf("  the 1 ms yields of one copy: %llu, which would add %.1f s on a real clock\n",
              static_cast<unsigned long long>(lastYields), static_cast<double>(lastYields) / 1000.0);
  benchmark::Shutdown();
  return 0;
}
