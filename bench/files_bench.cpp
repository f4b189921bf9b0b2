// Opening a file through the drive map in a folder of 5 000 entries: by
// its exact name, and by a name in other case (which Windows finds and the
// drive map must find too), beside a bare open(2) of the host path in the
// same run. Goal: the case-insensitive open under 50 µs, so that a large
// title does not pay a scan of its folder for every file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/linux/posix_files.h"

namespace {

namespace fs = std::filesystem;
using ostrel::platform::DriveEntry;
using ostrel::platform::DriveMap;
using ostrel::platform::DriveType;
using ostrel::platform::OpenMode;
using ostrel::platform::PosixFiles;

constexpr int kEntries = 5000;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "data");
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%04d.bin", i);
      std::ofstream(root / "data" / name) << "x";
    }
    files = std::make_unique<PosixFiles>(
        std::make_unique<DriveMap>(std::vector<DriveEntry>{{'C', root.string(), DriveType::Fixed}}), "/tmp");
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::unique_ptr<PosixFiles> files;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_BareOpen(benchmark::State& state) {
  const std::string host = (TheFolder().root / "data" / "file2500.bin").string();
  for (auto _ : state) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(fd);
    close(fd);
  }
}
BENCHMARK(BM_BareOpen);

void BM_OpenExactName(benchmark::State& state) {
  PosixFiles& files = *TheFolder().files;
  for (auto _ : state) benchmark::DoNotOptimize(files.Open("C:\\data\\file2500.bin", OpenMode::Read));
}
BENCHMARK(BM_OpenExactName);

void BM_OpenOtherCase(benchmark::State& state) {
  PosixFiles& files = *TheFolder().files;
  int i = 0;
  for (auto _ : state) {
    char path[64];
    std::snprintf(path, sizeof path, "C:\\DATA\\FILE%04d.BIN", (i++ * 7919) % kEntries);
    auto file = files.Open(path, OpenMode::Read);
    if (!file) state.SkipWithError("not found");
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_OpenOtherCase);

// A file created in the big folder and removed again, as a copy into it
// would: each creation looks for the name in other case first.
void BM_CreateInTheFolder(benchmark::State& state) {
  PosixFiles& files = *TheFolder().files;
  for (auto _ : state) {
    auto file = files.Open("C:\\data\\new.bin", OpenMode::CreateAlways);
    benchmark::DoNotOptimize(file);
    file.reset();
    files.RemoveFile("C:\\data\\new.bin");
  }
}
BENCHMARK(BM_CreateInTheFolder);

}  // namespace

BENCHMARK_MAIN();
