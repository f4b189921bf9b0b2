// Running things in the Wine prefix of the end-to-end tests, made once in
// the build folder by the first test that needs it (15 to 30 seconds): D:
// is a CD-ROM drive on the test disc folder. The tests share it one after
// the other (ctest's resource lock) and use keys of their own; without wine
// they are skipped.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cp932.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/processes.h"
#include "unit/platform/scoped_env.h"
#include "unit/platform/scratch_folder.h"

extern char** environ;

namespace ostrel::e2e {

namespace fs = std::filesystem;

inline const fs::path kWineRoot = OSTREL_WINE_TEST_ROOT;
inline const fs::path kWinePrefix = kWineRoot / "prefix";
inline const fs::path kWineDisc = kWineRoot / "disc";

struct Ran {
  int status = -1;
  std::string output;  // standard output and error, CRs removed
};

// Runs a program found on PATH and waits for it, with the environment
// without a display and with the entries of extra in place of those of the
// same name. The output goes through a file: wine's server, which the first
// wine run starts, would hold a pipe open long after.
inline Ran RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    const bool replaced =
        std::any_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.starts_with(name); });
    if (replaced || name == "DISPLAY=" || name == "WAYLAND_DISPLAY=") continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::string outName = (fs::temp_directory_path() / "ostrel-wine-out-XXXXXX").string();
  const int out = mkstemp(outName.data());
  unlink(outName.c_str());
  std::vector<std::string> argvCopy = argv;
  std::vector<char*> args = platform::PointerArray(argvCopy);
  std::vector<char*> envp = platform::PointerArray(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  Ran ran;
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  lseek(out, 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;)
    ran.output.append(chunk, static_cast<std::size_t>(n));
  close(out);
  std::erase(ran.output, '\r');
  return ran;
}

inline const std::vector<std::string> kWineEnv = {"WINEPREFIX=" + kWinePrefix.string(), "WINEDEBUG=-all",
                                                  "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=ja_JP.UTF-8"};

inline Ran Wine(std::vector<std::string> args) {
  args.insert(args.begin(), "wine");
  return RunProgram(args, kWineEnv);
}

// Waits until the prefix's wine server has ended, which saves its registry
// files: user.reg then holds every change made so far.
inline void WaitForWineServer() { RunProgram({"wineserver", "-w"}, kWineEnv); }

inline bool WineInstalled() { return platform::FindOnSearchPath(std::getenv("PATH"), "wine").has_value(); }

// Makes the prefix once: Wine's own set-up, then D: as a CD-ROM drive on the
// test disc folder. Several test processes may ask at once; one makes it.
inline void EnsurePrefix() {
  fs::create_directories(kWineDisc);
  const int lock = open((kWineRoot / "prefix.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  if (!fs::exists(kWinePrefix / ".ostrel-test-ready")) {
    fs::remove_all(kWinePrefix);
    RunProgram({"wineboot", "-u"}, kWineEnv);
    WaitForWineServer();
    fs::create_directory_symlink(kWineDisc, kWinePrefix / "dosdevices/d:");
    Wine({"reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "d:", "/d", "cdrom", "/f", "/reg:64"});
    WaitForWineServer();
    std::ofstream(kWinePrefix / ".ostrel-test-ready") << "made by the Wine tests\n";
  }
  close(lock);
}

class WinePrefixRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineInstalled()) GTEST_SKIP() << "wine is not installed: ./run test installs it";
    // Without the locale Wine takes another code page, and Japanese names
    // come back as other characters.
    const locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    ASSERT_NE(japanese, nullptr) << "the locale ja_JP.UTF-8 is missing: ./run test makes it";
    freelocale(japanese);
    EnsurePrefix();
  }

  // Removes the keys of a company from the prefix (a run before this one
  // may have left them) and lets the server save its registry.
  static void Forget(const std::string& company) {
    Wine({"reg", "delete", "HKCU\\Software\\" + company, "/f"});
    WaitForWineServer();
  }

  // The services of a program run in the prefix, with a key store of this
  // test's own (store: its file name).
  std::unique_ptr<platform::LinuxServices> Services(const std::string& store = "registry.sqlite3") {
    platform::testing::ScopedEnv prefix("OSTREL_WINEPREFIX", kWinePrefix.c_str());
    platform::testing::ScopedEnv registry("OSTREL_REGISTRY", (scratch_ / store).c_str());
    platform::testing::ScopedEnv drives("OSTREL_DRIVES", nullptr);
    std::string error;
    auto services = platform::LinuxServices::FromEnvironment(error);
    EXPECT_TRUE(services) << error;
    return services;
  }

  // `wine reg query KEY /s` in UTF-8; empty when the key is missing.
  std::string Query(const std::string& key) {
    const Ran ran = Wine({"reg", "query", key, "/s"});
    if (ran.status != 0) return {};
    return Cp932ToUtf8Lossy(ran.output);
  }

  // Waits up to two minutes for a file a Windows program writes (its first
  // start in the prefix may take a while).
  static bool WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(path);
  }

  platform::testing::ScratchFolder scratch_;
};

}  // namespace ostrel::e2e
