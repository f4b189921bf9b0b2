// The test product installed into a Wine prefix by the real program, as a
// user with the disc in a drive of the prefix would: the product's keys in
// the prefix's registry (`wine reg query`), its first title (a Windows
// program) started by the menu and reading its key, and an uninstall that
// takes files and keys out of the prefix again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "product_run.h"
#include "wine_run.h"

namespace ostrel::e2e {
namespace {

// The test product's own files, as its install tests lay them out.
struct ProductFiles : ProductRun {
  using ProductRun::Put;
  using ProductRun::TitleFiles;
};

class WineInstall : public WinePrefixRun {
 protected:
  void SetUp() override {
    WinePrefixRun::SetUp();
    if (IsSkipped()) return;
    const fs::path title = OSTREL_WINE_TITLE;
    if (!fs::exists(title)) GTEST_SKIP() << "the test title was not built: mingw-w64 is not installed";
    // The first disc in the prefix's CD-ROM drive D:, with the first title's
    // files; its program is the Windows title.
    fs::remove_all(kWineDisc);
    fs::create_directories(kWineDisc);
    fs::copy(OSTREL_E2E_PRODUCT, kWineDisc, fs::copy_options::recursive);
    ProductFiles::Put(kWineDisc / "disc.mrk", "DISC1");
    for (const TitleFile& f : ProductFiles::TitleFiles()) {
      if (std::string(f.disc) == "cd1" && std::string(f.path).starts_with("T1/")) {
        ProductFiles::Put(kWineDisc / f.path, std::string(f.size, 'x'));
      }
    }
    fs::copy_file(title, kWineDisc / "T1/game.exe");
    Forget("StudioOstrel");
    fs::remove_all(installed_.parent_path());
    for (const char* store : {"ostrel-registry.sqlite3", "ostrel-registry.sqlite3-wal",
                              "ostrel-registry.sqlite3-shm", "ostrel-registry.sqlite3.last-good"}) {
      fs::remove(kWinePrefix / store);
    }
  }

  // One start of the menu from the disc, playing automation; waits until
  // the disc instance, the menu and its cleaner have ended.
  std::string Run(const std::string& automation) { return Finish(Start(automation)); }

  // The start of a run: the disc instance has ended, the menu plays on.
  // Returns the run's transcript.
  fs::path Start(const std::string& automation) {
    const fs::path transcript = scratch_ / ("transcript" + std::to_string(++runs_) + ".txt");
    const fs::path script = scratch_ / ("automation" + std::to_string(runs_) + ".txt");
    std::ofstream(script) << automation;
    std::vector<std::string> env = CleanEnvironment();
    for (const std::string& entry :
         {std::string("OSTREL_PLATFORM=headless"), "OSTREL_WINEPREFIX=" + kWinePrefix.string(),
          std::string("OSTREL_TIMEOUT=120"), "OSTREL_TRANSCRIPT=" + transcript.string(),
          "OSTREL_AUTOMATION=" + script.string(), "XDG_RUNTIME_DIR=" + scratch_.path()}) {
      env.push_back(entry);
    }
    // The test's own TMPDIR, which its wine runs have: Debian's wine keeps
    // its server's socket below it, and the program's wine runs must meet
    // the same server.
    if (const char* tmp = std::getenv("TMPDIR")) env.push_back(std::string("TMPDIR=") + tmp);
    EXPECT_EQ(WaitExit(SpawnProgram((kWineDisc / "install").string(), env)), 0);
    return transcript;
  }
  std::string Finish(const fs::path& transcript) {
    EXPECT_TRUE(WaitForLines(transcript, " exit ", 3, std::chrono::seconds(180))) << ReadFile(transcript);
    const std::string text = ReadFile(transcript);
    EXPECT_EQ(CountLines(text, "automation "), 0) << text;
    return text;
  }

  // One `ostrel play --wine-prefix` of the first disc as a folder without
  // our program, playing automation; play ends when every process of the
  // run has.
  std::string Play(const fs::path& disc, const std::string& automation) {
    const fs::path transcript = scratch_ / ("transcript" + std::to_string(++runs_) + ".txt");
    const fs::path script = scratch_ / ("automation" + std::to_string(runs_) + ".txt");
    std::ofstream(script) << automation;
    std::vector<std::string> env = CleanEnvironment();
    for (const std::string& entry :
         {std::string("OSTREL_PLATFORM=headless"), std::string("OSTREL_TIMEOUT=120"),
          "OSTREL_TRANSCRIPT=" + transcript.string(), "OSTREL_AUTOMATION=" + script.string(),
          "XDG_RUNTIME_DIR=" + scratch_.path(),
          std::string("OSTREL_INSTALL_PROGRAM=" OSTREL_E2E_PRODUCT "/install")}) {
      env.push_back(entry);
    }
    if (const char* tmp = std::getenv("TMPDIR")) env.push_back(std::string("TMPDIR=") + tmp);
    const fs::path said = scratch_ / "play.txt";
    EXPECT_EQ(WaitExit(SpawnProgram(OSTREL_TOOL_PATH, env, said,
                                    {"play", "--wine-prefix", kWinePrefix.string(), disc.string()})),
              0)
        << ReadFile(said);
    const std::string text = ReadFile(transcript);
    EXPECT_EQ(CountLines(text, "automation "), 0) << text;
    return text;
  }

  const fs::path installed_ = kWinePrefix / "drive_c/Games/TestProduct";
  int runs_ = 0;
};

TEST_F(WineInstall, TheProductGoesIntoThePrefixItsTitleReadsItsKeyAndTheUninstallTakesItOut) {
  const std::string installing = Run(kReady + InstallFirstTitle(true) + kInstalled + kLeave);
  // The menu ran from the prefix user's temporary folder.
  EXPECT_EQ(CountLines(installing, "process \"\"C:\\users\\"), 1) << installing;
  EXPECT_TRUE(fs::exists(installed_ / "T1/game.exe"));
  EXPECT_TRUE(fs::exists(installed_ / "T1/voice/v2.ogg"));
  const std::string keys = Query("HKCU\\Software\\StudioOstrel\\TestProduct");
  for (const char* shown : {"HKEY_CURRENT_USER\\Software\\StudioOstrel\\TestProduct\n"
                            "    CDPath    REG_SZ    D:\n"
                            "    Path    REG_SZ    C:\\Games\\TestProduct\n",
                            "HKEY_CURRENT_USER\\Software\\StudioOstrel\\TestProduct\\Menu\n"
                            "    Install GAME1    REG_DWORD    0x1\n"
                            "    Install GAME2    REG_DWORD    0x0\n"
                            "    Install GAME3    REG_DWORD    0x0\n",
                            "HKEY_CURRENT_USER\\Software\\StudioOstrel\\TestProduct\\T1\n"
                            "    CDPath    REG_SZ    D:\n"
                            "    Install BGM    REG_DWORD    0x0\n"
                            "    Install KOE    REG_DWORD    0x1\n"}) {
    EXPECT_NE(keys.find(shown), std::string::npos) << shown << "\nin\n" << keys;
  }

  // The menu's start button: the title runs in its folder of the prefix
  // and finds what the install wrote.
  const std::string starting = Run(kReady + ClickStart() + "end\n");
  EXPECT_EQ(CountLines(starting, "process \"\"C:\\Games\\TestProduct\\T1\\game.exe\"\""), 1) << starting;
  const fs::path read = installed_ / "T1/read.txt";
  ASSERT_TRUE(WaitForFile(read)) << "the title did not write " << read;
  EXPECT_EQ(ReadFile(read), "C:\\Games\\TestProduct\nD:\nC:\\Games\\TestProduct\\T1\n");
  fs::remove(read);
  fs::remove(installed_ / "T1/disc.txt");

  Run(kReady + ClickUninstall() + "dialog U_INS\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_FALSE(fs::exists(installed_));
  EXPECT_EQ(Query("HKCU\\Software\\StudioOstrel"), "");
}

// The disc of drive D: changed the way a user of the prefix changes it:
// its dosdevices link pointed at another folder while the menu asks.
class WineDiscChange : public WineInstall {
 protected:
  void TearDown() override {
    if (!IsSkipped()) PutIn(kWineDisc);  // the prefix is shared: disc 1 goes back
    WineInstall::TearDown();
  }
  // At once, as a disc goes in: a file is opened on one disc or the other.
  static void PutIn(const fs::path& disc) {
    const fs::path link = kWinePrefix / "dosdevices/d:";
    const fs::path next = kWinePrefix / "dosdevices/d.next";
    std::error_code error;
    fs::remove(next, error);
    fs::create_directory_symlink(disc, next, error);
    if (!error) fs::rename(next, link, error);
    EXPECT_FALSE(error) << error.message();
  }
  // Waits for the menu's question for a disc, puts that disc in and tells
  // the automation so with a line of the transcript, which it waits for.
  static void WhenAskedPutIn(const fs::path& transcript, const std::string& name, const fs::path& disc) {
    ASSERT_TRUE(WaitForLines(transcript, "ask Ostrel_Install information yesno \"『" + name + "』", 1,
                             std::chrono::seconds(180)))
        << ReadFile(transcript);
    PutIn(disc);
    std::ofstream(transcript, std::ios::app) << "0 test: " << name << " is in\n";
  }
  static std::string Answer(const std::string& name) {
    return "expect \"ask Ostrel_Install information yesno \\\"『" + name + "』\"\nexpect \"test: " + name +
           " is in\"\nbox \"『" + name + "』\" yes\n";
  }
};

TEST_F(WineDiscChange, TheSecondDiscIsSeenOnceTheDriveLinkPointsAtIt) {
  // The second title alone: its data starts on disc 1 and ends on disc 2.
  const fs::path disc2 = kWineRoot / "disc2";
  fs::remove_all(disc2);
  ProductFiles::Put(disc2 / "disc.mrk", "DISC2");
  for (const TitleFile& f : ProductFiles::TitleFiles()) {
    if (std::string(f.path).starts_with("T2/")) {
      ProductFiles::Put((std::string(f.disc) == "cd1" ? kWineDisc : disc2) / f.path,
                        std::string(f.size, 'x'));
    }
  }
  ProductFiles::Put(kWineDisc / "T2/game.exe", "the second title");
  const fs::path transcript = Start(kReady + InstallMenu(kCustom) + "dialog C_MSG\nrow 0\nrow 6\nclick 1\n" +
                                    Answer("DISC2") + Answer("DISC1") + kInstalled + kLeave);
  WhenAskedPutIn(transcript, "DISC2", disc2);
  WhenAskedPutIn(transcript, "DISC1", kWineDisc);  // the game disc, asked for at the end
  const std::string text = Finish(transcript);
  // Each disc was asked for once: the new link was seen at the first answer.
  EXPECT_EQ(CountLines(text, "ask Ostrel_Install information yesno \"『DISC2』"), 1) << text;
  EXPECT_EQ(CountLines(text, "box Ostrel_Install information ok \"Install complete.\" -> ok"), 1) << text;
  EXPECT_EQ(fs::file_size(installed_ / "T2/data/a.bin"), 2000u);
  EXPECT_EQ(fs::file_size(installed_ / "T2/data/b.bin"), 70000u);
}

TEST_F(WineInstall, APlayedDiscIsACdRomDriveOfThePrefixWhileTheMenuRuns) {
  // The disc as a folder of its own: the prefix's D: holds another.
  const fs::path disc = scratch_ / "disc";
  fs::copy(kWineDisc, disc, fs::copy_options::recursive);
  fs::remove(disc / "install");
  Play(disc, kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  const std::string starting = Play(disc, kReady + ClickStart() + "end\n");
  EXPECT_EQ(CountLines(starting, "process \"\"C:\\Games\\TestProduct\\T1\\game.exe\"\""), 1) << starting;
  // Play has ended after the title: what it read is there. E: is the first
  // letter the prefix does not use.
  EXPECT_EQ(ReadFile(installed_ / "T1/read.txt"), "C:\\Games\\TestProduct\nE:\nC:\\Games\\TestProduct\\T1\n");
  // DRIVE_CDROM, and the disc's mark.
  EXPECT_EQ(ReadFile(installed_ / "T1/disc.txt"), "5\nDISC1\n");
  // The prefix's drives are as they were.
  EXPECT_FALSE(fs::exists(fs::symlink_status(kWinePrefix / "dosdevices/e:")));
  EXPECT_EQ(Query("HKLM\\Software\\Wine\\Drives").find("e:"), std::string::npos)
      << Query("HKLM\\Software\\Wine\\Drives");
  fs::remove(installed_ / "T1/read.txt");
  fs::remove(installed_ / "T1/disc.txt");
  Run(kReady + ClickUninstall() + "dialog U_INS\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_FALSE(fs::exists(installed_));
}

}  // namespace
}  // namespace ostrel::e2e
