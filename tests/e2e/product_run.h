// The test product on a scratch machine, for the end-to-end install tests:
// its first disc (the built product with the titles' files laid out
// beside it) and its second disc as two host folders, D: a CD-ROM drive
// holding the first, C: the hard disk, a key store and a transcript of
// their own. The program is started from D: as a user would start it, and
// the automation script plays the user; `disc D: "..."` changes the disc.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/sqlite_key_store.h"
#include "program_run.h"

namespace ostrel::e2e {

namespace fs = std::filesystem;

// Where the test product's files go, and what they hold.
struct TitleFile {
  const char* disc;  // "cd1" or "cd2"
  const char* path;
  std::size_t size;
};

// What every title's program does when started: it leaves a note of its
// start beside itself.
inline constexpr const char* kTitleProgram = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n";

class ProductRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-product-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    cd1_ = root_ / "cd1";
    cd2_ = root_ / "cd2";
    fs::create_directories(cd1_);
    fs::copy(OSTREL_E2E_PRODUCT, cd1_, fs::copy_options::recursive);
    for (const char* folder : {"c", "tmp", "run", "data", "cd2", "nodisc"})
      fs::create_directories(root_ / folder);
    Put(cd1_ / "disc.mrk", "DISC1");
    Put(cd2_ / "disc.mrk", "DISC2");
    for (const TitleFile& f : TitleFiles()) Put(root_ / f.disc / f.path, std::string(f.size, 'x'));
    for (const char* program :
         {"cd1/T1/game.exe", "cd1/T2/game.exe", "cd2/T3/game.exe", "cd1/directx/dxsetup.exe"}) {
      Put(root_ / program, kTitleProgram);
      fs::permissions(root_ / program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
  }
  void TearDown() override { test::RemoveTree(root_); }

  // The title files of both discs (the programs apart).
  static std::vector<TitleFile> TitleFiles() {
    return {
        {"cd1", "T1/data/a.bin", 5000},   {"cd1", "T1/data/b.bin", 12345}, {"cd1", "T1/voice/v1.ogg", 3000},
        {"cd1", "T1/voice/v2.ogg", 4000}, {"cd1", "T2/data/a.bin", 2000},  {"cd2", "T2/data/b.bin", 70000},
        {"cd2", "T2/bgm/m1.ogg", 6000},   {"cd2", "T3/data/c.bin", 9000},
    };
  }

  static void Put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // Each run has a transcript of its own: an `expect` counts the lines
  // written before it, and must not find an earlier run's.
  fs::path Transcript() const { return root_ / ("transcript" + std::to_string(runs_) + ".txt"); }
  std::string TranscriptText() const { return ReadFile(Transcript()); }
  // The install folder the tests choose: C:\Games plus INSTALL_PATH.
  fs::path Installed(const std::string& rest = {}) const {
    return root_ / "c" / "Games" / "TestProduct" / rest;
  }
  std::string Cd1() const { return cd1_.string(); }
  std::string Cd2() const { return cd2_.string(); }
  std::string NoDisc() const { return (root_ / "nodisc").string(); }

  // Whether the hard disk holds what the room check asks of an install of
  // every title (each title's game data counts 1.88 GB).
  bool RoomForEverything() const {
    struct statvfs vfs {};
    if (statvfs((root_ / "c").c_str(), &vfs) != 0) return false;
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize > 6'000'000'000ull;
  }

  // The program's environment for a run: the drives (D: the CD-ROM drive),
  // the key store, this run's transcript and automation script. In the
  // script, @CD1@, @CD2@ and @NODISC@ stand for the discs' folders.
  std::vector<std::string> Environment(std::string automation, const std::vector<std::string>& moreEnv = {}) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"@CD1@", Cd1()}, {"@CD2@", Cd2()}, {"@NODISC@", NoDisc()}}) {
      for (std::size_t at; (at = automation.find(mark)) != std::string::npos;)
        automation.replace(at, mark.size(), value);
    }
    const fs::path script = root_ / ("automation" + std::to_string(++runs_) + ".txt");
    std::ofstream(script) << automation;
    std::vector<std::string> env = CleanEnvironment();
    env.push_back("OSTREL_PLATFORM=headless");
    env.push_back("OSTREL_DRIVES=C:=" + (root_ / "c").string() + ":fixed;D:=" + Cd1() +
                  ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed");
    env.push_back("OSTREL_REGISTRY=" + (root_ / "registry.sqlite3").string());
    env.push_back("OSTREL_TRANSCRIPT=" + Transcript().string());
    env.push_back("OSTREL_TIMEOUT=120");
    env.push_back("OSTREL_AUTOMATION=" + script.string());
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    return env;
  }

  // Starts the program from the disc as a user would and waits until every
  // process of the run has ended: the disc instance, the menu and, when the
  // menu started it, the cleaner. Returns the run's transcript.
  std::string Run(const std::string& automation, const std::vector<std::string>& moreEnv = {}) {
    const std::vector<std::string> env = Environment(automation, moreEnv);
    EXPECT_EQ(WaitExit(SpawnProgram((cd1_ / "install").string(), env)), 0);
    // The disc instance has ended; then the menu, then its cleaner when the
    // menu started one.
    EXPECT_TRUE(WaitForLines(Transcript(), " exit ", 2, std::chrono::seconds(180))) << TranscriptText();
    const int cleaners = CountLines(TranscriptText(), " del\"");
    EXPECT_TRUE(WaitForLines(Transcript(), " exit ", 2 + cleaners)) << TranscriptText();
    const std::string all = TranscriptText();
    EXPECT_EQ(CountLines(all, "automation "), 0) << all;
    return all;
  }

  // Starts the menu itself, as the disc instance would have started it:
  // the temporary copy of the program and its settings, with "path/D:", so
  // that the test holds the menu's process.
  pid_t StartMenu(const std::string& automation) {
    // Renamed into place: the program of an earlier run may still be
    // ending, and a running program's file cannot be written.
    for (const char* name : {"install", "install.ini", "install.dat"}) {
      const fs::path target = root_ / "tmp" / name;
      fs::copy_file(cd1_ / name, target.string() + ".new", fs::copy_options::overwrite_existing);
      fs::rename(target.string() + ".new", target);
    }
    return SpawnProgram((root_ / "tmp" / "install").string(), Environment(automation), {}, {"path/D:"});
  }

  // The key store as `ostrel reg export` writes it, below the company key.
  std::string Registry() const {
    std::string error;
    auto store = platform::SqliteKeyStore::Open((root_ / "registry.sqlite3").string(), error);
    if (!store) return "<" + error + ">";
    std::string text;
    if (!store->ExportText(text, error)) return "<" + error + ">";
    return text;
  }

  // Every file below the install folder, relative to it, with its size.
  std::vector<std::string> InstalledFiles() const {
    std::vector<std::string> out;
    if (!fs::exists(Installed())) return out;
    for (const auto& e : fs::recursive_directory_iterator(Installed())) {
      std::string line = fs::relative(e.path(), Installed()).generic_string();
      if (e.is_regular_file()) line += " " + std::to_string(e.file_size());
      if (e.is_directory()) line += "/";
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
  fs::path cd1_;
  fs::path cd2_;
  int runs_ = 0;
};

// The automation lines that click a button of the test product's menu.
inline std::string Click(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\n";
}
inline std::string ClickInstall() { return Click(50, 25); }
inline std::string ClickUninstall() { return Click(150, 25); }
inline std::string ClickStart() { return Click(250, 25); }
inline std::string ClickDocument() { return Click(350, 25); }
inline std::string ClickQuit() { return Click(450, 25); }
inline std::string ClickStop() { return Click(50, 125); }

// What the tests' automation scripts and expectations are made of.
using FileList = std::vector<std::string>;

inline constexpr int kNormal = 1011;
inline constexpr int kFull = 1012;
inline constexpr int kCustom = 1013;

inline const std::string kReady = "timeout 60\nexpect \"frame 2\"\n";
inline const std::string kInstalled = "box \"Install complete.\" ok\n";
inline const std::string kUninstalled = "box \"Uninstall complete.\" ok\n";
inline const std::string kLeave = ClickQuit() + "end\n";

// The install menu with C:\Games as the folder and one kind of install.
inline std::string InstallMenu(int kind) {
  return ClickInstall() + "dialog INSTMENU\nset 1001 \"C:\\Games\"\nclick " + std::to_string(kind) +
         "\nclick 1\n";
}

// A custom install of the first title alone, with its voice or without.
inline std::string InstallFirstTitle(bool voice) {
  return InstallMenu(kCustom) + "dialog C_MSG\n" + (voice ? "row 1\n" : "") + "row 3\nrow 6\nclick 1\n";
}

// The disc prompts of a copy that asks for the discs in this order.
inline std::string Discs(std::initializer_list<int> discs) {
  std::string lines;
  for (int d : discs) {
    const std::string name = "DISC" + std::to_string(d);
    lines += "expect \"ask Ostrel_Install information yesno \\\"『" + name + "』\"\n";
    lines += "disc D: \"" + std::string(d == 1 ? "@CD1@" : "@CD2@") + "\"\n";
    lines += "box \"『" + name + "』\" yes\n";
  }
  return lines;
}

// The key store's text: the company key's blocks after the root's.
inline std::string Keys(const std::string& blocks = {}) {
  return "[HKEY_CURRENT_USER\\Software]\n" +
         (blocks.empty() ? std::string() : "\n[HKEY_CURRENT_USER\\Software\\StudioOstrel]\n" + blocks);
}
inline std::string Key(const std::string& below, const std::string& values) {
  return "\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\TestProduct" + below + "]\n" + values;
}
inline std::string Dword(const std::string& name, int value) {
  return "\"" + name + "\"=dword:0000000" + std::to_string(value) + "\n";
}
inline const std::string kProductValues = "\"CDPath\"=\"D:\"\n\"Path\"=\"C:\\\\Games\\\\TestProduct\"\n";
inline std::string TitleValues(int voice, int music) {
  return "\"CDPath\"=\"D:\"\n" + Dword("Install BGM", music) + Dword("Install KOE", voice);
}

// What a custom install of the first title alone leaves.
inline FileList FirstTitleFiles(bool voice) {
  FileList files = {"T1/",
                    "T1/data/",
                    "T1/data/a.bin 5000",
                    "T1/data/b.bin 12345",
                    "T1/game.exe 55",
                    voice ? "T1/install.log 61" : "T1/install.log 35",
                    "T1/save/"};
  if (voice) files.insert(files.end(), {"T1/voice/", "T1/voice/v1.ogg 3000", "T1/voice/v2.ogg 4000"});
  std::sort(files.begin(), files.end());
  return files;
}
inline std::string FirstTitleKeys(int voice) {
  return Keys(
      Key("", kProductValues) +
      Key("\\Menu", Dword("Install GAME1", 1) + Dword("Install GAME2", 0) + Dword("Install GAME3", 0)) +
      Key("\\T1", TitleValues(voice, 0)));
}

}  // namespace ostrel::e2e
