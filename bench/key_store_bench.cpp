// What the key store's last good copy costs. A sequence of marks (a RegKey's
// Open, three values, Close) on a store holding twenty titles, with the copy
// it saves at its end and without one, beside copying 2 000 files of 8 KiB
// (an install of thousands of files) in the same run, on the same file
// system. An install makes a few sequences per title, whatever its number of
// files; goal: the copies of a three-title install (eleven sequences) cost
// under a quarter of copying 2 000 files from the cache (a real install
// reads them from a disc, and takes far longer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/linux/sqlite_key_store.h"
#include "ratio_reporter.h"
#include "settings/reg_key.h"

namespace {

namespace fs = std::filesystem;
using ostrel::platform::KeyStore;
using ostrel::platform::SqliteKeyStore;

constexpr int kTitles = 20;
constexpr int kFiles = 2000;
// RunInstall's sequences for three titles: the path, a mark and a disc
// location per title, and the confirmation.
constexpr int kSequencesPerInstall = 11;

struct Scratch {
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-keys-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "from");
    const std::string bytes(8192, 'x');
    for (int i = 0; i < kFiles; ++i) std::ofstream(root / "from" / std::to_string(i)) << bytes;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void Sequence(KeyStore& store, int title, std::uint32_t value) {
  ostrel::settings::RegKey reg(store);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  const std::string key = "Product\\Title " + std::to_string(title);
  reg.SetDword("Product", ("Install GAME" + std::to_string(title)).c_str(), value);
  reg.SetDword(key.c_str(), "Install KOE", value);
  reg.SetString(key.c_str(), "CDPath", "D:");
  reg.Close();
}

void RunSequences(benchmark::State& state, SqliteKeyStore::Opening opening, const char* name) {
  const std::string file = (TheScratch().root / name).string();
  std::string error;
  auto store = SqliteKeyStore::Open(file, error, opening);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (int t = 1; t <= kTitles; ++t) Sequence(*store, t, 1);
  std::uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    Sequence(*store, static_cast<int>(value % kTitles) + 1, value % 3);
  }
}

void BM_SequenceWithoutCopy(benchmark::State& state) {
  RunSequences(state, SqliteKeyStore::Opening::AsItIs, "plain.sqlite3");
}
BENCHMARK(BM_SequenceWithoutCopy)->Unit(benchmark::kMicrosecond);

void BM_SequenceWithCopy(benchmark::State& state) {
  RunSequences(state, SqliteKeyStore::Opening::Checked, "kept.sqlite3");
}
BENCHMARK(BM_SequenceWithCopy)->Unit(benchmark::kMicrosecond);

void BM_CopyTheFiles(benchmark::State& state) {
  const fs::path from = TheScratch().root / "from";
  const fs::path to = TheScratch().root / "to";
  for (auto _ : state) {
    fs::create_directories(to);
    for (int i = 0; i < kFiles; ++i) fs::copy_file(from / std::to_string(i), to / std::to_string(i));
    state.PauseTiming();
    fs::remove_all(to);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyTheFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ostrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  if (t.count("BM_SequenceWithCopy") == 0 || t.count("BM_SequenceWithoutCopy") == 0 ||
      t.count("BM_CopyTheFiles") == 0) {
    return 0;
  }
  const double copy = t.at("BM_SequenceWithCopy") - t.at("BM_SequenceWithoutCopy");  // µs
  const double install = kSequencesPerInstall * copy / 1000.0;                       // ms
  std::printf(
      "last good copy: %.0f us a sequence (the sequence alone %.0f us); a three-title install adds "
      "%.2f ms, %.2f %% of copying %d files of 8 KiB (%.1f ms; goal under 25 %%)\n",
      copy, t.at("BM_SequenceWithoutCopy"), install, 100.0 * install / t.at("BM_CopyTheFiles"), kFiles,
      t.at("BM_CopyTheFiles"));
  benchmark::Shutdown();
  return 0;
}
