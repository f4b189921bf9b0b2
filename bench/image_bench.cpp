// Copying a title from a disc image as `ostrel play` reads it (the image
// mounted read-only as play's own FUSE file system) beside copying the same
// files from a folder on the same file system, in the same run, from a warm
// cache: the copy worker with CopySize 1 MiB, 512 MiB in four files of
// 96 MiB and 128 MiB of 4-64 KiB files in 16 folders. Goal: the image at
// least 0.8 times the folder's throughput. The large files alone are copied
// too: a file opened through the image costs more than the bytes it holds.
// And the title once more from an image mounted afresh, as a player's first
// install reads it: every byte through the file system's server (the image
// file itself still in the cache).
//
// The runs take turns (random interleaving, unless the command line says
// otherwise); each round's ratio is reported beside the ratio of the
// medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "copy_machine.h"
#include "core/app_state.h"
#include "core/install_job.h"
#include "engine/copy_worker.h"
#include "ratio_reporter.h"
#include "tools/disc_image.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr int kLargeFiles = 4;
constexpr std::size_t kLargeBytes = 96u << 20;
constexpr int kFolders = 16;
constexpr std::size_t kSmallBytesPerFolder = (128u << 20) / kFolders;
constexpr int kRounds = 7;

// The title as a folder (src) and as an image of it mounted at img.
struct Title {
  Title() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-image-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    std::mt19937_64 random(12345);
    std::vector<char> bytes(kLargeBytes);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t r = random();
      std::memcpy(bytes.data() + i, &r, 8);
    }
    for (int i = 0; i < kLargeFiles; ++i) {
      fs::create_directories(root / "src");
      std::ofstream out(root / "src" / ("big" + std::to_string(i) + ".dat"), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytesTotal += bytes.size();
      largeBytes += bytes.size();
    }
    std::uniform_int_distribution<std::size_t> size(4u << 10, 64u << 10);
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = "d" + std::to_string(f);
      fs::create_directories(root / "src" / folder);
      for (std::size_t done = 0, n = 0; done < kSmallBytesPerFolder; ++n) {
        const std::size_t s = size(random);
        std::ofstream out(root / "src" / folder / ("f" + std::to_string(n) + ".bin"), std::ios::binary);
        out.write(bytes.data() + n * 4096 % (kLargeBytes - s), static_cast<std::streamsize>(s));
        done += s;
        bytesTotal += s;
      }
    }
    const std::string image = (root / "title.iso").string();
    if (std::system(("genisoimage -quiet -J -R -input-charset utf-8 -o '" + image + "' '" +
                     (root / "src").string() + "'")
                        .c_str()) != 0) {
      std::abort();
    }
    fs::create_directories(root / "img");
    Remount();
    // Warm: every file read once from the folder and from the image.
    for (const char* from : {"src", "img"}) {
      std::system(("cat -- $(find '" + (root / from).string() + "' -type f) > /dev/null").c_str());
    }
  }
  ~Title() {
    mount.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Remount() {
    mount.reset();
    std::string error;
    auto mounted = tools::MountedImage::Mount((root / "title.iso").string(), (root / "img").string(), error);
    if (!mounted) {
      std::fprintf(stderr, "cannot mount the image: %s\n", error.c_str());
      std::abort();
    }
    mount.emplace(std::move(*mounted));
  }
  void Clear() const {
    std::error_code ignored;
    fs::remove_all(root / "dst", ignored);
    std::system("sync");
  }
  fs::path root;
  std::uint64_t bytesTotal = 0;
  std::uint64_t largeBytes = 0;
  std::optional<tools::MountedImage> mount;
};

Title& TheTitle() {
  static Title title;
  return title;
}

// The whole title, or its large files alone (smallFiles false); from an
// image mounted afresh before each round (remount).
void Copy(benchmark::State& state, const char* from, bool smallFiles, bool remount = false) {
  Title& title = TheTitle();
  for (auto _ : state) {
    title.Clear();
    if (remount) title.Remount();
    bench::InstantClock clock;
    bench::CopyMachine machine(title.root, clock);
    AppState app;
    auto job = std::make_unique<InstallJob>();
    job->sourceDir = Text::Cut(std::string("C:\\") + from);
    job->targetDir = Text::Cut("C:\\dst");
    job->chunkSize = 1 << 20;
    job->discCount = 1;  // no mark file: the disc is taken as there
    for (int i = 0; i < kLargeFiles; ++i)
      job->files[job->fileCount++] = Text::Cut("big" + std::to_string(i) + ".dat");
    // The install process makes the folders before the worker runs.
    fs::create_directories(title.root / "dst");
    for (int f = 0; smallFiles && f < kFolders; ++f) {
      job->folders[job->folderCount++] = Text::Cut("d" + std::to_string(f));
      fs::create_directories(title.root / "dst" / ("d" + std::to_string(f)));
    }
    const auto start = std::chrono::steady_clock::now();
    if (!installer::RunCopyWorker(app, machine.services, *job)) state.SkipWithError("the copy failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const std::uint64_t bytes = smallFiles ? title.bytesTotal : title.largeBytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  title.Clear();
}

void BM_CopyFromFolder(benchmark::State& state) { Copy(state, "src", true); }
void BM_CopyFromImage(benchmark::State& state) { Copy(state, "img", true); }
void BM_LargeFilesFromFolder(benchmark::State& state) { Copy(state, "src", false); }
void BM_LargeFilesFromImage(benchmark::State& state) { Copy(state, "img", false); }
void BM_FirstCopyFromImage(benchmark::State& state) { Copy(state, "img", true, true); }

#define OSTREL_ROUNDS(b) \
  BENCHMARK(b)->UseManualTime()->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond)
OSTREL_ROUNDS(BM_CopyFromFolder);
OSTREL_ROUNDS(BM_CopyFromImage);
OSTREL_ROUNDS(BM_LargeFilesFromFolder);
OSTREL_ROUNDS(BM_LargeFilesFromImage);
OSTREL_ROUNDS(BM_FirstCopyFromImage);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunTakingTurns(argc, argv, [](const bench::RatioReporter& reporter) {
    std::printf(
        "\nCopying from the image beside the folder (the folder's median time divided by the image's, goal "
        "at "
        "least 0.8; each round's in brackets):\n");
    reporter.PrintBeside("the title", 34, "BM_CopyFromFolder", "BM_CopyFromImage");
    reporter.PrintBeside("its large files alone", 34, "BM_LargeFilesFromFolder", "BM_LargeFilesFromImage");
    reporter.PrintBeside("the title, first read of the image", 34, "BM_CopyFromFolder",
                         "BM_FirstCopyFromImage");
  });
}
