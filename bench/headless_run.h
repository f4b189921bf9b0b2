// What the benchmarks that run the real program share: a scratch machine
// with a small product on it, the program started there headless, its
// transcript read back, and every process of the run reaped afterwards.
//
// The product is laid out as a maker's disc folder: the program itself
// (copied, since it finds its companions beside its own file), install.ini,
// InstallDebug.ini (DiskStart=1, so a start from a fixed drive goes straight
// to the menu instead of asking for the disc), the menu assembled from the
// benchmark's own source, and one small picture in setup_res. The run keeps
// its key store, temporary folder, lock folder and transcript inside the
// scratch folder, so nothing of the machine it runs on is touched.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap_file.h"
#include "platform/platform.h"
#include "tools/assembler.h"
#include "tools/reaper.h"

extern char** environ;

namespace ostrel::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool WriteWholeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// A 24-bit bottom-up BMP of one colour.
inline std::string SolidBmp(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  graphics::ImageBuffer image = graphics::CreateImage(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = graphics::PixelAt(image, 0, y);
    for (int x = 0; x < width; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  const std::vector<std::uint8_t> bytes = graphics::EncodeBitmap(graphics::FrameOf(image));
  return std::string(bytes.begin(), bytes.end());
}

// The program to run: the build's own, or another build's when the
// arguments hold --program=PATH (to compare two builds on one machine). The
// flag is taken out of the arguments before Google Benchmark reads them.
inline fs::path TakeProgramFlag(int& argc, char** argv, const char* built) {
  fs::path program = built;
  const std::string flag = "--program=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(flag, 0) == 0) {
      program = argument.substr(flag.size());
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return program;
}

// Registers a benchmark of runs of the program: each iteration sets its own
// time (the part of the run it measures), in milliseconds, and the number of
// iterations is fixed, since every run takes seconds of wall time.
template <typename Body>
void RegisterRuns(const char* name, int iterations, Body body) {
  benchmark::RegisterBenchmark(name, body)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(iterations);
}

// Runs what was registered, with Google Benchmark's own flags.
inline int RunRegistered(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The menu and the cleaner a CD start leaves behind are the benchmark's to
// wait for, so that no run outlives its benchmark.
using tools::AdoptOrphans;
using tools::ReapAll;

// The plainest menu: the background on layer 0, then Halt.
inline constexpr const char* kBackgroundMenu = R"(
main:
  LoadPicture 0, "back.bmp", ""
  SetVisible 0, 1
  Commit
idle:
  Halt
)";

// The drive type the product's folder is mapped as.
enum class Medium { Fixed, CdRom };

class Product {
 public:
  // Lays the product out in a new scratch folder. `menuSource` is the menu
  // in assembly; its pictures are taken from setup_res, which holds
  // back.bmp (the window's size, dark blue) and button.bmp (16x16).
  // titlesIni, when given, follows the M_install section's settings (an
  // InstNo_COUNT and the titles' sections).
  Product(const fs::path& program, const std::string& menuSource, int width, int height,
          const std::string& titlesIni = "InstNo_COUNT=0\n") {
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "no scratch folder";
      return;
    }
    root_ = pattern;
    disc_ = root_ / "disc";
    std::error_code failed;
    for (const fs::path& folder :
         {disc_ / "setup_res", root_ / "c", root_ / "tmp", root_ / "run", root_ / "data"}) {
      fs::create_directories(folder, failed);
    }
    fs::copy_file(program, disc_ / "install", failed);
    if (failed) {
      error_ = "cannot copy " + program.string() + ": " + failed.message();
      return;
    }
    std::vector<std::uint8_t> image;
    std::string errors;
    if (!tools::Assemble(menuSource, "menu.asm", image, errors)) {
      error_ = "the menu does not assemble: " + errors;
      return;
    }
    const bool written =
        WriteWholeFile(disc_ / "install.dat", std::string(image.begin(), image.end())) &&
        WriteWholeFile(disc_ / "install.ini",
                       "[M_install]\nAppName=Ostrel Bench\nwnd_siz_x=" + std::to_string(width) +
                           "\nwnd_siz_y=" + std::to_string(height) +
                           "\nMOVE_MODE=0\nREGPATH_COMPANY=StudioOstrel\nREGPATH_PRODUCT=OstrelBench\n"
                           "MenuReg=\n" +
                           titlesIni) &&
        WriteWholeFile(disc_ / "InstallDebug.ini", "[Debug]\nDiskStart=1\n") &&
        WriteWholeFile(disc_ / "setup_res" / "back.bmp", SolidBmp(width, height, 80, 20, 10)) &&
        WriteWholeFile(disc_ / "setup_res" / "button.bmp", SolidBmp(16, 16, 200, 200, 200));
    if (!written) error_ = "cannot write the product";
  }
  ~Product() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  // Empty when the product is ready.
  const std::string& Error() const { return error_; }
  // The product's folder (the program, install.ini, install.dat, setup_res),
  // for a benchmark that lays out more, and the hard disk C: of its runs.
  const fs::path& Disc() const { return disc_; }
  fs::path HardDisk() const { return root_ / "c"; }
  fs::path Transcript() const { return root_ / "transcript.txt"; }

  // Starts the program from the product's folder with an automation script
  // and a fresh transcript; the process id, or -1. With a display (":N")
  // it runs on the GTK backend there instead, and the script is not read.
  pid_t Start(Medium medium, const std::string& automation, const std::string& display = "") {
    std::error_code ignored;
    fs::remove(Transcript(), ignored);
    const fs::path script = root_ / "automation.txt";
    if (!WriteWholeFile(script, automation)) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
          entry.rfind("DISPLAY=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    const char* type = medium == Medium::CdRom ? ":cdrom" : ":fixed";
    if (display.empty()) {
      env.push_back("OSTREL_PLATFORM=headless");
    } else {
      env.push_back("OSTREL_PLATFORM=gtk");
      env.push_back("DISPLAY=" + display);
    }
    env.push_back("OSTREL_DRIVES=C:=" + (root_ / "c").string() + ":fixed;D:=" + disc_.string() + type +
                  ";T:=" + (root_ / "tmp").string() + ":fixed");
    env.push_back("OSTREL_REGISTRY=" + (root_ / "registry.sqlite3").string());
    env.push_back("OSTREL_TRANSCRIPT=" + Transcript().string());
    env.push_back("OSTREL_AUTOMATION=" + script.string());
    env.push_back("OSTREL_TIMEOUT=60");
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = (disc_ / "install").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
  }

  // Waits until the transcript holds a line ending in `event` (after its
  // time stamp), looking every `poll`; false after `limit`.
  bool WaitForEvent(const std::string& event, std::chrono::microseconds poll,
                    std::chrono::milliseconds limit) {
    const std::string needle = " " + event + "\n";
    const auto until = Clock::now() + limit;
    for (;;) {
      if (ReadWholeFile(Transcript()).find(needle) != std::string::npos) return true;
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(poll);
    }
  }

 private:
  fs::path root_;
  fs::path disc_;
  std::string error_;
};

}  // namespace ostrel::bench
