// End-to-end installs and uninstalls of the three-title, two-disc test
// product on the headless backend: what lands on the hard disk and in the
// registry after each kind of install, a stop with its rollback, the
// uninstalls, starting a title, the DirectX offer, the document and the way
// out of the disc check.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "product_run.h"

namespace ostrel::e2e {
namespace {

class InstallRun : public ProductRun {};

TEST_F(InstallRun, AFullInstallCopiesEveryTitleFromBothDiscs) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  Run(kReady + InstallMenu(kFull) + "dialog F_MSG\nclick 1\n" + Discs({2, 1}) + kInstalled + kLeave);
  FileList files = FirstTitleFiles(true);
  files.insert(files.end(),
               {"T2/", "T2/bgm/", "T2/bgm/m1.ogg 6000", "T2/data/", "T2/data/a.bin 2000",
                "T2/data/b.bin 70000", "T2/game.exe 55", "T2/install.log 46", "T2/save/", "T3/", "T3/data/",
                "T3/data/c.bin 9000", "T3/game.exe 55", "T3/install.log 24", "T3/save/"});
  EXPECT_EQ(InstalledFiles(), files);
  EXPECT_EQ(
      Registry(),
      Keys(Key("", kProductValues) +
           Key("\\Menu", Dword("Install GAME1", 1) + Dword("Install GAME2", 1) + Dword("Install GAME3", 1)) +
           Key("\\T1", TitleValues(1, 0)) + Key("\\T2", TitleValues(0, 1)) + Key("\\T3", TitleValues(0, 0))));
}

TEST_F(InstallRun, ANormalInstallLeavesVoiceAndMusicOnTheDiscs) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  Run(kReady + InstallMenu(kNormal) + "dialog N_MSG\nclick 1\n" + Discs({2, 1}) + kInstalled + kLeave);
  const FileList files = InstalledFiles();
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) {
                            return f.find("voice") != std::string::npos || f.find("bgm") != std::string::npos;
                          }),
            0);
  EXPECT_NE(std::find(files.begin(), files.end(), "T2/data/b.bin 70000"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "T3/game.exe 55"), files.end());
  EXPECT_EQ(
      Registry(),
      Keys(Key("", kProductValues) +
           Key("\\Menu", Dword("Install GAME1", 1) + Dword("Install GAME2", 1) + Dword("Install GAME3", 1)) +
           Key("\\T1", TitleValues(0, 0)) + Key("\\T2", TitleValues(0, 0)) + Key("\\T3", TitleValues(0, 0))));
}

TEST_F(InstallRun, ACustomInstallThenAnAdditionalOneForTheVoice) {
  Run(kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  EXPECT_EQ(InstalledFiles(), FirstTitleFiles(false));
  EXPECT_EQ(Registry(), FirstTitleKeys(0));

  // Something is installed: the install button offers what is missing.
  // The titles not installed yet are offered chosen: only the voice stays.
  Run(kReady + ClickInstall() + "dialog P_MSG\nrow 1\nrow 3\nrow 6\nclick 1\n" + kInstalled + kLeave);
  EXPECT_EQ(InstalledFiles(), FirstTitleFiles(true));
  EXPECT_EQ(Registry(), FirstTitleKeys(1));
}

// A stop during the copy, asked for by closing the window or by the menu's
// stop button (a script thread of its own).
class StopRun : public ProductRun, public ::testing::WithParamInterface<bool> {};

TEST_P(StopRun, AStopDuringTheCopyRollsEverythingBack) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  // The copy is held at a file of disc 2 until the stop is confirmed.
  Put(cd2_ / "T2/data/b.bin", std::string(1u << 20, 'b'));
  const std::string stop = GetParam() ? std::string("close\n") : ClickStop();
  const std::string text =
      Run("hold \"D:\\T2\\data\\b.bin\"\n" + kReady + InstallMenu(kFull) + "dialog F_MSG\nclick 1\n" +
          Discs({2}) + "expect \"held\"\n" + stop +
          // The menu hides its panel when the rollback is done; the first
          // disc goes back in for the cleaner.
          "box \"Stop the install?\" yes\nrelease\nexpect \"frame 3\"\ndisc D: \"@CD1@\"\n" + kLeave);
  EXPECT_EQ(CountLines(text, "box Ostrel_Install information yesno \"Stop the install?\" -> yes"), 1) << text;
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  EXPECT_EQ(InstalledFiles(), FileList{});
  EXPECT_FALSE(fs::exists(root_ / "c" / "Games"));
  EXPECT_EQ(Registry(), Keys());
}

INSTANTIATE_TEST_SUITE_P(Ways, StopRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Close" : "StopButton";
                         });

TEST_F(InstallRun, UninstallingEverythingKeepsTheSavesWhenAsked) {
  Run(kReady + InstallFirstTitle(true) + kInstalled + kLeave);
  Put(Installed("T1/save/slot1.sav"), "saved");
  Put(Installed("T1/save/notes.txt"), "not a save");
  Run(kReady + ClickUninstall() + "dialog U_INS\nclick 2000\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_EQ(InstalledFiles(), (FileList{"T1/", "T1/save/", "T1/save/slot1.sav 5"}));
  EXPECT_EQ(Registry(), Keys());
}

TEST_F(InstallRun, UninstallingWithTheSavesLeavesNothing) {
  Run(kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  Put(Installed("T1/save/slot1.sav"), "saved");
  Run(kReady + ClickUninstall() + "dialog U_INS\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_FALSE(fs::exists(root_ / "c" / "Games"));
  EXPECT_EQ(Registry(), Keys());
}

TEST_F(InstallRun, UninstallingTheVoiceLeavesTheGame) {
  Run(kReady + InstallFirstTitle(true) + kInstalled + kLeave);
  // Keep the title: its voice stays chosen for removal.
  Run(kReady + ClickUninstall() + "dialog U_INS\nrow 0\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_EQ(InstalledFiles(), FirstTitleFiles(false));
  EXPECT_EQ(Registry(), FirstTitleKeys(0));
}

TEST_F(InstallRun, StartTitleStartsTheInstalledProgramAndTheMenuCloses) {
  Run(kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  const std::string text = Run(kReady + ClickStart() + "end\n");
  EXPECT_EQ(CountLines(text, "process \"\"C:\\Games\\TestProduct\\T1\\game.exe\"\""), 1) << text;
  ASSERT_TRUE(WaitForLines(Installed("T1/started.txt"), "started", 1, std::chrono::seconds(30)));
}

TEST_F(InstallRun, BelowTheRequiredDirectXLevelTheSetupIsOfferedAndStarted) {
  const std::string text =
      Run(kReady + InstallFirstTitle(false) + "box \"ＤｉｒｅｃｔＸのインストールが必要です。\" yes\nend\n",
          {"OSTREL_DIRECTX=0x200"});
  EXPECT_EQ(CountLines(text, "process \"\"D:\\directx\\dxsetup.exe\"\""), 1) << text;
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  ASSERT_TRUE(WaitForLines(cd1_ / "directx/started.txt", "started", 1, std::chrono::seconds(30)));
  // The install itself is complete.
  EXPECT_EQ(Registry(), FirstTitleKeys(0));
}

// The bytes this user may still write on the hard disk, in units (as many
// as 32 bits hold).
std::uint64_t WritableUnits(const fs::path& folder) {
  struct statvfs vfs {};
  if (statvfs(folder.c_str(), &vfs) != 0) return 0;
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize / 1000, 0xFFFFFFFFu);
}

TEST_F(InstallRun, TheSummaryShowsTheSpaceTheUserMayWrite) {
  const std::uint64_t before = WritableUnits(root_ / "c");
  const std::string text =
      Run(kReady + InstallMenu(kFull) + "dialog F_MSG\nclick 2\ndialog INSTMENU\nclick 2\n" + kLeave);
  const std::uint64_t after = WritableUnits(root_ / "c");
  // The free space line: blanks, whole units, maybe two decimals, the unit.
  const std::string item = "dialog F_MSG item 1002 \"";
  const std::size_t at = text.find(item);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(at + item.size(), text.find('"', at + item.size()) - at - item.size());
  std::size_t whole = 0;
  const std::uint64_t number = std::stoull(line, &whole);
  std::uint64_t hundredths = 0;
  std::size_t next = whole;
  if (next < line.size() && line[next] == '.') {
    hundredths = std::stoull(line.substr(next + 1, 2));
    next += 3;
  }
  const std::string unit = line.substr(next + 1);
  ASSERT_TRUE(unit == "ＧＢ" || unit == "ＭＢ") << line;
  // The summary shows GB to the hundredth or whole MB: the units it stands for.
  const std::uint64_t step = unit == "ＧＢ" ? 10'000 : 1'000;
  const std::uint64_t units = unit == "ＧＢ" ? number * 1'000'000 + hundredths * 10'000 : number * 1'000;
  const std::uint64_t slack = 256'000;  // other programs write meanwhile
  EXPECT_LE(units, std::max(before, after) + slack) << line;
  EXPECT_GE(units + step, std::min(before, after) - std::min(std::min(before, after), slack)) << line;
}

TEST_F(InstallRun, ADriveThatIsNotThereIsSaidAtOnceAndTheTypedFolderKept) {
  const std::string text =
      Run(kReady + ClickInstall() + "dialog INSTMENU\nset 1001 \"Q:\\Games\"\nclick 1\n" +
          "box \"インストール先のドライブが認識出来ませんでした。\" ok\nclick 2\n" + kLeave);
  EXPECT_EQ(
      CountLines(text, "box Ostrel_Install warning ok \"インストール先のドライブが認識出来ませんでした。\""),
      1)
      << text;
  EXPECT_EQ(CountLines(text, "もう一度"), 0) << text;
  EXPECT_EQ(CountLines(text, "_MSG open"), 0) << text;
  // The program set the folder once, when the menu opened: the typed one stayed.
  EXPECT_EQ(CountLines(text, "dialog INSTMENU item 1001 "), 1) << text;
  EXPECT_EQ(Registry(), Keys());
}

TEST_F(InstallRun, TheDocumentOpensFromTheDisc) {
  const std::string text = Run(kReady + ClickDocument() + "expect \"document \"\n" + kLeave);
  EXPECT_EQ(CountLines(text, "document \"D:\\setup_res\\readme.txt\""), 1) << text;
}

TEST_F(InstallRun, LeavingAtTheDiscCheckEndsTheMenuWithoutTheCleaner) {
  const std::string text =
      Run(kReady + "disc D: \"@NODISC@\"\n" + ClickDocument() +
          "box \"ディスクを正しくセットして下さい\" no\nbox \"インストーラを終了しますか？\" yes\nend\n");
  EXPECT_EQ(CountLines(text, "document "), 0) << text;
  EXPECT_EQ(CountLines(text, " del\""), 0) << text;
  EXPECT_EQ(CountLines(text, "exit 0"), 2) << text;
}

}  // namespace
}  // namespace ostrel::e2e
