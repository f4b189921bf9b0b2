// The memory a hostile disc makes the menu take: the peak resident size of
// the process that shows the menu (or ends with a message), headless from a
// fixed drive, beside the same menu on a plain disc run in the same way.
//
// The plain disc: a 640x480 window, its background picture on layer 0, the
// menu on Halt. The hostile ones differ in one thing each:
//   huge_picture       the background is a 30 000 x 30 000 24-bit BMP of
//                      2.7 GB (a sparse file): refused with the
//                      missing-picture message
//   huge_run_length    the same size run-length compressed into a few bytes
//   script_16MiB       install.dat padded to 16 MiB
//   ini_1MiB           1 MiB of comments before the settings of install.ini
//   layers_255         the background on all 255 layers
// Counters: peak_MB of the menu's process, peak_ratio to the plain disc's
// peak in the same run, and ms from the start to the first frame (or to the
// end, for a disc that ends with a message).
#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <string>

#include "headless_run.h"
#include "support/bmp_file.h"

namespace {

using namespace ostrel::bench;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const char* const kShowThenClose = "expect \"frame 1\"\nclose\nend\n";
const char* const kAnswerTheMessage = "box \"画像ファイルが存在しません。\" ok\nend\n";

struct Case {
  const char* name;
  const char* automation;
  const char* awaited;  // the transcript event the time is taken at
  std::string menu;
  void (*prepare)(const fs::path& disc);
};

// One run: the peak of the menu's process in MB and the ms to the event.
bool RunOnce(Product& product, const Case& c, double& peakMb, double& ms) {
  const auto started = Clock::now();
  const pid_t pid = product.Start(Medium::Fixed, c.automation);
  if (pid < 0) return false;
  const bool seen = product.WaitForEvent(c.awaited, std::chrono::microseconds(500), std::chrono::seconds(60));
  ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  ReapAll(std::chrono::seconds(20));
  return seen;
}

double PlainPeak(const fs::path& program) {
  static double peak = -1;
  if (peak >= 0) return peak;
  Product product(program, kBackgroundMenu, kWidth, kHeight);
  double ms = 0;
  if (!product.Error().empty() ||
      !RunOnce(product, Case{"plain", kShowThenClose, "frame 1", kBackgroundMenu, nullptr}, peak, ms)) {
    peak = 0;
  }
  return peak;
}

void Hostile(benchmark::State& state, const fs::path& program, const Case& c) {
  AdoptOrphans();
  const double plain = PlainPeak(program);
  Product product(program, c.menu, kWidth, kHeight);
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  if (c.prepare != nullptr) c.prepare(product.Disc());
  double peak = 0;
  double ms = 0;
  for (auto _ : state) {
    if (!RunOnce(product, c, peak, ms)) {
      state.SkipWithError((std::string("no ") + c.awaited + " in the transcript").c_str());
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["peak_MB"] = peak;
  state.counters["plain_peak_MB"] = plain;
  state.counters["peak_ratio"] = plain > 0 ? peak / plain : 0;
  state.counters["ms"] = ms;
}

std::string LayersMenu() {
  std::string menu;
  for (int layer = 0; layer < 255; ++layer) {
    const std::string n = std::to_string(layer);
    menu += "LoadPicture " + n + ", \"back.bmp\", \"\"\nSetVisible " + n + ", 1\n";
  }
  return menu + "Commit\nHalt\n";
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = TakeProgramFlag(argc, argv, OSTREL_BENCH_PROGRAM);
  static const Case cases[] = {
      {"BM_Plain", kShowThenClose, "frame 1", kBackgroundMenu, nullptr},
      {"BM_HugePicture", kAnswerTheMessage, "exit 0", kBackgroundMenu,
       [](const fs::path& disc) {
         const fs::path file = disc / "setup_res" / "back.bmp";
         constexpr std::uint32_t kPixels = 90000u * 30000u;
         WriteWholeFile(file, ostrel::test::BmpHeaders(30000, 30000, 24, 0, kPixels));
         fs::resize_file(file, 54 + std::uintmax_t{kPixels});
       }},
      {"BM_HugeRunLength", kAnswerTheMessage, "exit 0", kBackgroundMenu,
       [](const fs::path& disc) {
         WriteWholeFile(disc / "setup_res" / "back.bmp",
                        ostrel::test::BmpHeaders(30000, 30000, 8, 1, 2, 54 + 1024) + std::string(1024, '\0') +
                            std::string("\0\1", 2));
       }},
      {"BM_Script16MiB", kShowThenClose, "frame 1", kBackgroundMenu,
       [](const fs::path& disc) { fs::resize_file(disc / "install.dat", std::uintmax_t{16} << 20); }},
      {"BM_Ini1MiB", kShowThenClose, "frame 1", kBackgroundMenu,
       [](const fs::path& disc) {
         std::string padded;
         while (padded.size() < (std::size_t{1} << 20)) padded += "; " + std::string(78, '-') + "\r\n";
         WriteWholeFile(disc / "install.ini", padded + ReadWholeFile(disc / "install.ini"));
       }},
      {"BM_Layers255", kShowThenClose, "frame 1", LayersMenu(), nullptr},
  };
  for (const Case& c : cases) {
    RegisterRuns(c.name, 1, [program, &c](benchmark::State& state) { Hostile(state, program, c); });
  }
  return RunRegistered(argc, argv);
}
