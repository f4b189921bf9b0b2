// End-to-end runs of install.exe on the headless backend under Wine, over
// the real files, registry and processes.
//
// Drive D: of the prefix is a CD-ROM drive; a run gets a scratch folder of
// its own with its temporary folder (TMP), its transcript and its
// automation scripts, starts the program as a user would, plays the user
// with an automation script and reads what happened from the transcript.
// The runs share the prefix's drive D: and mutexes, so they run one at a
// time.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/win32_key_store.h"
#include "support/demo_menu.h"
#include "support/text_files.h"
#include "win32/helpers.h"

namespace ostrel::test {

namespace fs = std::filesystem;

// The Windows program under test, copied beside the test program.
inline fs::path InstallProgram() { return fs::path(ThisProgram()).parent_path() / "install.exe"; }

// A button or card of the demo's menu, from its source.
inline MenuRegion Region(const char* click) {
  static const std::string source = ReadMenuSource(OSTREL_DEMO_MENU);
  return FindMenuRegion(source, click).value_or(MenuRegion{});
}
inline std::string Centre(const MenuRegion& r) {
  return std::to_string(r.cx()) + " " + std::to_string(r.cy());
}

class Win32Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    root_ = fs::path(temp) / UniqueName("ostrel-e2e");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override {
    test::RemoveTree(root_);
    if (!registryRoot_.empty()) platform::DeleteKeyTree(registryRoot_);
  }

  fs::path Transcript() const { return root_ / "transcript.txt"; }
  std::string TranscriptText() const { return ReadFile(Transcript()); }

  // Starts program on the headless backend with the automation script (none
  // when empty) and a transcript (the run's own when empty); returns the
  // exit code of that process.
  int Start(const fs::path& program, const std::string& automation, const fs::path& transcript = {}) {
    std::string env;
    auto add = [&env](const std::string& entry) { env += entry + '\0'; };
    for (const char* e = GetEnvironmentStringsA(); *e != '\0'; e += std::strlen(e) + 1) {
      const std::string entry = e;
      if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMP=", 0) == 0 || entry.rfind("TEMP=", 0) == 0)
        continue;
      add(entry);
    }
    add("OSTREL_PLATFORM=headless");
    if (!registryRoot_.empty()) add("OSTREL_REGISTRY_ROOT=" + registryRoot_);
    add("OSTREL_TRANSCRIPT=" + (transcript.empty() ? Transcript() : transcript).string());
    add("OSTREL_TIMEOUT=" + std::to_string(timeoutSeconds_));
    add("OSTREL_DIRECTX=0x500");
    add("TMP=" + (root_ / "tmp").string());
    add("TEMP=" + (root_ / "tmp").string());
    if (!automation.empty()) {
      const fs::path script = root_ / ("automation" + std::to_string(++scripts_) + ".txt");
      std::ofstream(script, std::ios::binary) << automation;
      add("OSTREL_AUTOMATION=" + script.string());
    }
    std::string line = "\"" + program.string() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env.data(), nullptr, &startup,
                        &info)) {
      return -1;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
  }

  bool WaitForLines(const std::string& text, int count, const fs::path& transcript = {},
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    return WaitUntil(
        [&] { return CountLines(ReadFile(transcript.empty() ? Transcript() : transcript), text) >= count; },
        limit);
  }

  fs::path root_;
  // The key the run's registry lies below; empty: HKEY_CURRENT_USER itself,
  // as a user's run has it.
  std::string registryRoot_ = "Software\\OstrelTest\\" + UniqueName("e2e");
  // The run's own limit (OSTREL_TIMEOUT).
  int timeoutSeconds_ = 60;
  int scripts_ = 0;
};

}  // namespace ostrel::test
