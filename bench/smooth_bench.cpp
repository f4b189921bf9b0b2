// Whether the menu stays smooth while the copy worker copies: the real
// program, headless, with a thread of its menu fading a full-window picture
// in over 40 s, one fade for the whole run (a fade's start and end are not
// what is measured). The same run measures the frames
// of the fade alone for 3 s (the reference) and then, after a click that
// starts a full install of a title of 1 000 files (4-64 KiB) and one of
// 100 MiB with the default CopySize, the frames of the fade during the copy
// (from the end of the install's summary to its closing message).
//
// Reported: the worst gap between two frames and the 99th percentile of the
// gaps, in each window, with the frames per second. The goal is frames
// every 10-20 ms during the copy as without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

#include "headless_run.h"

namespace {

using namespace ostrel::bench;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 250;

const char* const kMenu = R"(
.var ok
.var done
main:
  LoadPicture 0, "back.bmp", ""
  SetVisible 0, 1
  Commit
  Spawn 1, fader
  AddRegion 0, 0, 320, 240, none, none, install
idle:
  Halt
install:
  InstallMenu $ok
  JumpIfNe $ok, 1, idle
  InstallRun $done
  Jump idle
fader:
  LoadPicture 1, "fade.bmp", ""
  SetVisible 1, 1
  Fade 1, 40000, 0
  Commit
fader_idle:
  Halt
)";

std::string TitlesIni() {
  std::string ini =
      "InstNo_COUNT=1\nInstNo_0=T\nDISK_MARK=disc.mrk\nInstallMsg=done\n"
      "[T]\nGAME_NO=1\nGAME_TITLE=Title\nGAME_FOLDER=T\nDISK_NAME_COUNT=1\nDISK_NAME0=DISC1\n"
      "FILE_NAME_COUNT=1\nFILE_NAME00=big.dat\nFOLDER_NAME_COUNT=" +
      std::to_string(kFolders) + "\n";
  for (int f = 0; f < kFolders; ++f)
    ini += "FOLDER_NAME0" + std::to_string(f) + "=d" + std::to_string(f) + "\n";
  return ini;
}

// The time stamps of the frame lines between the first line holding
// `from` and the first after it holding `to` (to the end when empty).
std::vector<long> FrameTimes(const std::string& transcript, const std::string& from, const std::string& to) {
  std::vector<long> times;
  std::istringstream lines(transcript);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inside) {
      inside = line.find(from) != std::string::npos;
      continue;
    }
    if (!to.empty() && line.find(to) != std::string::npos) break;
    if (line.find(" frame ") != std::string::npos) times.push_back(std::strtol(line.c_str(), nullptr, 10));
  }
  return times;
}

struct Gaps {
  long worst = 0;
  long p99 = 0;
  double fps = 0;
};

Gaps Measure(const std::vector<long>& times) {
  Gaps g;
  if (times.size() < 2) return g;
  std::vector<long> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  g.worst = gaps.back();
  g.p99 = gaps[gaps.size() * 99 / 100];
  g.fps = 1000.0 * static_cast<double>(gaps.size()) / static_cast<double>(times.back() - times.front());
  return g;
}

void FramesDuringACopy(benchmark::State& state, const fs::path& program) {
  AdoptOrphans();
  Product product(program, kMenu, kWidth, kHeight, TitlesIni());
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  const fs::path disc = product.Disc();
  WriteWholeFile(disc / "setup_res" / "fade.bmp", SolidBmp(kWidth, kHeight, 10, 160, 220));
  WriteWholeFile(disc / "disc.mrk", "DISC1");
  fs::create_directories(disc / "T");
  std::mt19937 random(7);
  std::string bytes(100u << 20, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  WriteWholeFile(disc / "T" / "big.dat", bytes);
  std::uniform_int_distribution<std::size_t> size(4u << 10, 64u << 10);
  for (int f = 0; f < kFolders; ++f) {
    fs::create_directories(disc / "T" / ("d" + std::to_string(f)));
    for (int i = 0; i < kFilesPerFolder; ++i) {
      WriteWholeFile(disc / "T" / ("d" + std::to_string(f)) / ("f" + std::to_string(i) + ".bin"),
                     bytes.substr(static_cast<std::size_t>(i) * 4096, size(random)));
    }
  }
  const std::string automation =
      "timeout 120\nexpect \"frame 1\"\nwait 3000\nexpect \"frame \"\nmove 100 100\npress\n"
      "dialog INSTMENU1\nset 1001 \"C:\\Games\"\nclick 1012\nclick 1\ndialog F_MSG\nclick 1\n"
      "box \"done\" ok\nclose\nend\n";
  Gaps alone, copying;
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove_all(product.HardDisk() / "Games", ignored);
    const auto started = Clock::now();
    const pid_t pid = product.Start(Medium::Fixed, automation);
    if (pid < 0 ||
        !product.WaitForEvent("exit 0", std::chrono::milliseconds(20), std::chrono::seconds(150))) {
      std::fprintf(stderr, "%s\n", ReadWholeFile(product.Transcript()).c_str());
      state.SkipWithError("the run did not end");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    ReapAll(std::chrono::seconds(5));
    const std::string transcript = ReadWholeFile(product.Transcript());
    if (std::getenv("OSTREL_BENCH_SHOW") != nullptr) std::fprintf(stderr, "%s", transcript.c_str());
    alone = Measure(FrameTimes(transcript, "window show", "dialog INSTMENU1 open"));
    copying =
        Measure(FrameTimes(transcript, "dialog F_MSG end", "ask Ostrel_Install information ok \"done\""));
  }
  state.counters["fade_alone_worst_gap_ms"] = static_cast<double>(alone.worst);
  state.counters["fade_alone_p99_gap_ms"] = static_cast<double>(alone.p99);
  state.counters["fade_alone_fps"] = alone.fps;
  state.counters["copying_worst_gap_ms"] = static_cast<double>(copying.worst);
  state.counters["copying_p99_gap_ms"] = static_cast<double>(copying.p99);
  state.counters["copying_fps"] = copying.fps;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = TakeProgramFlag(argc, argv, OSTREL_BENCH_PROGRAM);
  RegisterRuns("BM_FramesDuringACopy", 1,
               [program](benchmark::State& state) { FramesDuringACopy(state, program); });
  return RunRegistered(argc, argv);
}
