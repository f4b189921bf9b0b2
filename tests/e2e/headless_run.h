// The scratch machine of the end-to-end runs of the real program on the
// headless backend, and where the demo's buttons are.
//
// Each test lays out a machine of its own: a disc in a CD-ROM drive (D:),
// a fixed drive for the temporary folder, a drive C: to install to, a key
// store, a lock folder and a transcript. It starts the program from the
// disc as a user would, plays the user with an automation script and reads
// what happened from the transcript, the files, the keys and the frames
// the script wrote out with `shot`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_colours.h"
#include "program_run.h"
#include "support/demo_menu.h"
#include "support/run_checks.h"

namespace ostrel::e2e {

namespace fs = std::filesystem;
using demo::Bgr;
using test::MenuRegion;
using test::Shot;

// A button or card of the demo's menu, from its source.
inline MenuRegion Region(const char* click) {
  static const std::string source = test::ReadMenuSource(OSTREL_DEMO_SOURCE "/menu.asm");
  return test::FindMenuRegion(source, click).value_or(MenuRegion{});
}
// Where `move` puts the pointer to press the region.
inline std::string Centre(const MenuRegion& r) {
  return std::to_string(r.cx()) + " " + std::to_string(r.cy());
}

class ScratchMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"c", "tmp", "run", "data"}) fs::create_directories(root_ / folder);
  }
  void TearDown() override { test::RemoveTree(root_); }

  fs::path Transcript() const { return root_ / "transcript.txt"; }
  std::string TranscriptText() const { return ReadFile(Transcript()); }
  fs::path Registry() const { return root_ / "registry.sqlite3"; }

  // Starts the program on the disc as its normal start, with the automation
  // script (none when empty), a transcript (the run's own when empty),
  // further environment entries and, when named, files for its standard
  // error and its standard output (which the processes it starts share).
  // Returns the exit code of the process started, which is the disc
  // instance: it ends once it has started the temporary copy.
  int StartFromDisc(const std::string& automation, const fs::path& transcript = {},
                    const std::vector<std::string>& moreEnv = {}, const fs::path& errors = {},
                    const fs::path& output = {}) {
    std::vector<std::string> env = CleanEnvironment();
    env.push_back("OSTREL_PLATFORM=headless");
    env.push_back("OSTREL_DRIVES=C:=" + (root_ / "c").string() + ":fixed;D:=" + driveD_.string() +
                  ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed");
    env.push_back("OSTREL_REGISTRY=" + Registry().string());
    env.push_back("OSTREL_TRANSCRIPT=" + (transcript.empty() ? Transcript() : transcript).string());
    env.push_back("OSTREL_TIMEOUT=" + std::to_string(timeoutSeconds_));
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    if (!automation.empty()) {
      const fs::path script = root_ / ("automation" + std::to_string(++scripts_) + ".txt");
      std::ofstream(script) << automation;
      env.push_back("OSTREL_AUTOMATION=" + script.string());
    }
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    return WaitExit(SpawnProgram(program_.string(), env, errors, {}, output));
  }

  // Waits until the file holds `count` lines that contain text (the
  // transcript when no file is named).
  bool WaitForLines(const std::string& text, int count, const fs::path& file = {},
                    std::chrono::seconds limit = std::chrono::seconds(30)) {
    return e2e::WaitForLines(file.empty() ? Transcript() : file, text, count, limit);
  }
  static int CountLines(const std::string& transcript, const std::string& text) {
    return e2e::CountLines(transcript, text);
  }
  // The time stamp of the first line holding text, after the line holding
  // `after` (ms since that process started its transcript), or -1.
  static long StampOf(const std::string& transcript, const std::string& text, const std::string& after = {}) {
    std::istringstream lines(transcript);
    bool armed = after.empty();
    for (std::string line; std::getline(lines, line);) {
      if (!armed) {
        armed = line.find(after) != std::string::npos;
        continue;
      }
      if (line.find(text) != std::string::npos) return std::strtol(line.c_str(), nullptr, 10);
    }
    return -1;
  }

  fs::path root_;
  fs::path driveD_;   // the host folder of the CD-ROM drive D:
  fs::path program_;  // the program the user starts
  int timeoutSeconds_ = 60;
  int scripts_ = 0;
};

}  // namespace ostrel::e2e
