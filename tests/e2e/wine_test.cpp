// The Wine prefix mode against a real prefix: what the program writes
// reaches the prefix's registry (as `wine reg query` shows it), what the
// prefix holds is taken in, the prefix's drives and folders are the
// program's, and a Windows title started by the program reads its key. And
// without Wine the mode refuses to start.
//
// The prefix is made once, in the build folder, by the first test that needs
// it (15 to 30 seconds); the tests share it one after the other (ctest's
// resource lock) and use keys of their own. Without wine they are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/cp932.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/processes.h"
#include "settings/reg_key.h"
#include "unit/platform/scratch_folder.h"

extern char** environ;

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using platform::KeyStore;
using platform::testing::Cp;
using platform::testing::ReadHostFile;
using platform::testing::ScopedEnv;
using platform::testing::ScratchFolder;

const fs::path kRoot = OSTREL_WINE_TEST_ROOT;
const fs::path kPrefix = kRoot / "prefix";
const fs::path kDisc = kRoot / "disc";

struct Ran {
  int status = -1;
  std::string output;  // standard output and error, CRs removed
};

// Runs a program found on PATH and waits for it, with the environment
// without a display and with the entries of extra in place of those of the
// same name. The output goes through a file: wine's server, which the first
// wine run starts, would hold a pipe open long after.
Ran RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.starts_with(name); });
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
  for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;) ran.output.append(chunk, static_cast<std::size_t>(n));
  close(out);
  std::erase(ran.output, '\r');
  return ran;
}

const std::vector<std::string> kWineEnv = {"WINEPREFIX=" + kPrefix.string(), "WINEDEBUG=-all",
                                           "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=ja_JP.UTF-8"};

Ran Wine(std::vector<std::string> args) {
  args.insert(args.begin(), "wine");
  return RunProgram(args, kWineEnv);
}

// Waits until the prefix's wine server has ended, which saves its registry
// files: user.reg then holds every change made so far.
void WaitForWineServer() { RunProgram({"wineserver", "-w"}, kWineEnv); }

bool WineInstalled() { return platform::FindOnSearchPath(std::getenv("PATH"), "wine").has_value(); }

// Makes the prefix once: Wine's own set-up, then D: as a CD-ROM drive on the
// test disc folder. Several test processes may ask at once; one makes it.
void EnsurePrefix() {
  fs::create_directories(kDisc);
  const int lock = open((kRoot / "prefix.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  if (!fs::exists(kPrefix / ".ostrel-test-ready")) {
    fs::remove_all(kPrefix);
    RunProgram({"wineboot", "-u"}, kWineEnv);
    WaitForWineServer();
    fs::create_directory_symlink(kDisc, kPrefix / "dosdevices/d:");
    Wine({"reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "d:", "/d", "cdrom", "/f", "/reg:64"});
    WaitForWineServer();
    std::ofstream(kPrefix / ".ostrel-test-ready") << "made by the Wine tests\n";
  }
  close(lock);
}

class WineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineInstalled()) GTEST_SKIP() << "wine is not installed: ./run test installs it";
    EnsurePrefix();
  }

  // Removes the keys of a company from the prefix (a run before this one
  // may have left them) and lets the server save its registry.
  static void Forget(const std::string& company) {
    Wine({"reg", "delete", "HKCU\\Software\\" + company, "/f"});
    WaitForWineServer();
  }

  // The services of a program run in the prefix, with a key store of this
  // test's own.
  std::unique_ptr<platform::LinuxServices> Services() {
    ScopedEnv prefix("OSTREL_WINEPREFIX", kPrefix.c_str());
    ScopedEnv registry("OSTREL_REGISTRY", (scratch_ / "registry.sqlite3").c_str());
    ScopedEnv drives("OSTREL_DRIVES", nullptr);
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

  ScratchFolder scratch_;
};

TEST_F(WineRun, TheProductKeysReachThePrefixAndLeaveItWithTheUninstall) {
  Forget("OstrelWineTest1");
  auto services = Services();
  ASSERT_TRUE(services);
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest1");
  reg.SetString("Product", "Path", Cp("C:\\Program Files\\オストレル").c_str());
  reg.SetString("Product", "CDPath", "D:");
  reg.SetDword("Product", "Install GAME1", 1);
  reg.SetDword("Product\\GAME1", "Install KOE", 1);
  reg.SetString("Product\\GAME1", "CDPath", "D:");
  // A value that would be a key of its own if it were written as it stands.
  reg.SetString("Product", "Note", "x\"\r\n[HKEY_CURRENT_USER\\Software\\OstrelWineTestEvil]\r\n\"a\"=\"b");
  reg.Close();

  const std::string shown = Query("HKCU\\Software\\OstrelWineTest1");
  // The values of each key, as reg lists them (by name).
  const std::string product = "HKEY_CURRENT_USER\\Software\\OstrelWineTest1\\Product\n";
  const std::string title = "HKEY_CURRENT_USER\\Software\\OstrelWineTest1\\Product\\GAME1\n";
  const std::size_t productAt = shown.find(product);
  const std::size_t titleAt = shown.find(title);
  ASSERT_NE(productAt, std::string::npos) << shown;
  ASSERT_NE(titleAt, std::string::npos) << shown;
  const std::string productValues = shown.substr(productAt, titleAt - productAt);
  for (const char* line : {"\n    Path    REG_SZ    C:\\Program Files\\オストレル\n", "\n    CDPath    REG_SZ    D:\n",
                           "\n    Install GAME1    REG_DWORD    0x1\n"}) {
    EXPECT_NE(productValues.find(line), std::string::npos) << line << "\n" << shown;
  }
  EXPECT_EQ(shown.substr(titleAt), title + "    CDPath    REG_SZ    D:\n    Install KOE    REG_DWORD    0x1\n\n");
  EXPECT_EQ(Query("HKCU\\Software\\OstrelWineTestEvil"), "");

  // The uninstall of the title: its mark goes to 0, its key, then the
  // product's and the company's go.
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest1");
  reg.SetDword("Product", "Install GAME1", 0);
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product\\GAME1"));
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product"));
  reg.Close();
  EXPECT_EQ(Query("HKCU\\Software\\OstrelWineTest1"), "");
}

TEST_F(WineRun, AProductTheWindowsInstallerPutThereIsSeenAsInstalled) {
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest2", "/f"});
  for (const auto& add : std::vector<std::vector<std::string>>{
           {"/v", "Path", "/d", "C:\\Games\\ゲーム"},
           {"/v", "Install GAME1", "/t", "REG_DWORD", "/d", "1"}}) {
    std::vector<std::string> args = {"reg", "add", "HKCU\\Software\\OstrelWineTest2\\Product"};
    args.insert(args.end(), add.begin(), add.end());
    args.push_back("/f");
    ASSERT_EQ(Wine(args).status, 0);
  }
  WaitForWineServer();
  auto services = Services();
  ASSERT_TRUE(services);
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest2");
  EXPECT_EQ(reg.GetDword("Product", "Install GAME1", 0), 1u);
  EXPECT_EQ(reg.GetText("Product", "Path", ""), Cp("C:\\Games\\ゲーム"));
  reg.Close();
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest2", "/f"});
}

TEST_F(WineRun, TheDrivesAndFoldersAreThePrefixs) {
  auto services = Services();
  ASSERT_TRUE(services);
  platform::Files& files = services->files();
  EXPECT_EQ(files.DriveTypeOf("C:"), platform::DriveType::Fixed);
  EXPECT_EQ(files.DriveTypeOf("D:"), platform::DriveType::CdRom);
  EXPECT_EQ(files.HostPath("C:\\windows"), (kPrefix / "drive_c/windows").string());
  EXPECT_EQ(files.HostPath("D:\\"), kDisc.string());
  EXPECT_EQ(files.WindowsFolder(), "C:\\windows");
  const Text temp = files.TempFolder();
  EXPECT_TRUE(temp.view().starts_with("C:\\users\\")) << temp.c_str();
  EXPECT_TRUE(temp.view().ends_with("\\Temp")) << temp.c_str();
  EXPECT_TRUE(files.Attributes(temp.c_str()).has_value()) << temp.c_str();
}

TEST_F(WineRun, AWindowsTitleReadsItsKeyInThePrefix) {
  const fs::path title = OSTREL_WINE_TITLE;
  if (!fs::exists(title)) GTEST_SKIP() << "the test title was not built: mingw-w64 is not installed";
  Forget("OstrelWineTest4");
  auto services = Services();
  ASSERT_TRUE(services);
  const fs::path folder = kPrefix / "drive_c/Program Files/OstrelWineTest4";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(title, folder / "GAME.EXE");
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest4");
  reg.SetString("Product", "Path", "C:\\Program Files\\OstrelWineTest4");
  reg.SetString("Product", "CDPath", Cp("オストレルの試験").c_str());
  reg.Close();

  // As the menu starts a title: its command line, no working folder.
  ASSERT_TRUE(services->processes().Start(
      "\"C:\\Program Files\\OstrelWineTest4\\GAME.EXE\" Software\\OstrelWineTest4\\Product", "", nullptr));
  const fs::path read = folder / "read.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(read) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(read)) << "the title did not write " << read;
  // The text the title read through the ANSI calls: Shift-JIS, as on a
  // Japanese Windows.
  EXPECT_EQ(ReadHostFile(read), Cp("C:\\Program Files\\OstrelWineTest4\nオストレルの試験\n"
                                   "C:\\Program Files\\OstrelWineTest4\n"));
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest4", "/f"});
}

// Needs no Wine: the mode asked for where there is none.
TEST(WineMode, WithoutWineTheProgramSaysSoAndDoesNotStart) {
  ScratchFolder scratch;
  const std::string transcript = scratch / "transcript.txt";
  const Ran ran = RunProgram({std::string(OSTREL_DEMO_DISC) + "/install"},
                      {"PATH=" + scratch / "bin", "OSTREL_WINEPREFIX=" + scratch / "prefix", "OSTREL_PLATFORM=headless",
                       "OSTREL_TRANSCRIPT=" + transcript, "OSTREL_REGISTRY=" + scratch / "registry.sqlite3"});
  EXPECT_EQ(ran.status, 3);
  EXPECT_NE(ran.output.find("install: OSTREL_WINEPREFIX=" + scratch / "prefix" +
                            " asks for a Wine prefix, but Wine is not installed (no `wine` on PATH)"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ReadHostFile(transcript).find(" start "), std::string::npos);
  EXPECT_FALSE(fs::exists(scratch / "registry.sqlite3"));
}

}  // namespace
}  // namespace ostrel
