// The install flow end to end over fakes: which menu opens, the additional
// install into the earlier folder, the destination drive's types, the disc
// check, the refusals before any dialog, and what a prepared install leaves.
#include "dialogs/prepare_install.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

using platform::BoxAnswer;
using platform::DriveType;
using resources::kDialogOk;
using test::TestDialog;
using testing::DialogWorld;

// Runs PrepareInstall from start to finish with scripted dialogs and message boxes, and checks
// what it opened, asked and left in the application state. Ini writes the disc's settings, and
// Press or Additional stores what the fake user will do in a named dialog; both have to come
// before Prepare, which runs the whole flow in one call. A menu without a script is simply closed,
// and Prepare then gives 0. Success leaves Install at Ready, which makes a further call refuse, so
// a test that prepares again after a success has to set it back to Idle.
class PrepareInstallTest : public ::testing::Test {
 protected:
  // The disc mark has to be on the drive in all tests but the two about a missing disc, as the
  // flow would otherwise stop to ask for it.
  PrepareInstallTest() { world.files.Put("D:\\disc.id", "DISC1"); }
  // install.ini with the titles' sections, each given as its keys; the disc
  // mark is disc.id.
  void Ini(const std::vector<std::string>& titles, const std::string& main = "DISK_MARK=disc.id\n") {
    std::string ini = "[M_install]\nInstNo_COUNT=" + std::to_string(titles.size()) + "\n" + main;
    // The InstNo keys belong to [M_install], so all of them are written before the first title
    // section opens. In a single loop InstNo_1 would end up inside [T0] and the second title would
    // not be found.
    for (std::size_t i = 0; i < titles.size(); ++i)
      ini += "InstNo_" + std::to_string(i) + "=T" + std::to_string(i) + "\n";
    for (std::size_t i = 0; i < titles.size(); ++i) {
      ini += "[T" + std::to_string(i) + "]\nGAME_NO=" + std::to_string(i + 1) + "\n" + titles[i];
    }
    world.Ini(ini);
  }
  // The result becomes an int so that it can be compared with the result column of the drive
  // table.
  int Prepare() { return PrepareInstall(world.app, world.services) ? 1 : 0; }
  void Press(const std::string& dialog, int id) {
    // The id is captured by value because the script runs later, inside Prepare, when this call
    // has long returned.
    world.ui.On(dialog, [id](platform::DialogHandler& h, TestDialog& v) { v.Click(h, id); });
  }
  // Something installed: the additional install into "Path", with the first
  // title's music offered and chosen.
  void Additional(const char* path) {
    Ini({"BGM_SIZE=300\n"});
    // This state, together with the registry path and the game mark, sends the flow past the menus
    // straight to P_MSG. Row 0 there is the installed title, so the script clicks row 1, its
    // music.
    world.app.InstalledState = 2;
    world.reg.String("", "Path", path);
    world.reg.Mark("", "Install GAME1", 1);
    world.ui.On("P_MSG", [](platform::DialogHandler& h, TestDialog& v) {
      v.ClickRow(h, resources::kSelectionList, 1);
      v.Click(h, kDialogOk);
    });
  }

  DialogWorld world;
};

TEST_F(PrepareInstallTest, TheCustomInstallIsOfferedUnlessOneTitleLacksAPartOrAllAreHidden) {
  struct Case {
    const char* what;
    std::vector<std::string> titles;
    const char* menu;
  };
  const Case cases[] = {
      {"no title", {}, "INSTMENU1"},
      {"one title without voice", {"BGM_SIZE=300\n"}, "INSTMENU1"},
      {"one title without music", {"KOE_SIZE=300\n"}, "INSTMENU1"},
      {"one title with both", {"KOE_SIZE=1\nBGM_SIZE=1\n"}, "INSTMENU"},
      {"two titles without voice", {"", ""}, "INSTMENU"},
      {"every title hidden", {"INSTALL_ON=2\n", "INSTALL_ON=2\n"}, "INSTMENU1"},
      {"one hidden, one not", {"INSTALL_ON=2\n", "INSTALL_ON=1\n"}, "INSTMENU"},
  };
  // Each case rewrites the ini and clears the list of opened dialogs, which otherwise grows from
  // case to case and would no longer equal the single expected menu.
  for (const Case& c : cases) {
    Ini(c.titles);
    world.ui.ClearOpened();
    EXPECT_EQ(Prepare(), 0) << c.what;  // the menu is closed with its close box
    EXPECT_EQ(world.ui.Opened(), std::vector<std::string>{c.menu}) << c.what;
    // The counter has to be back at 0 on this early way out as well, or the application would go
    // on believing that a box is up.
    EXPECT_EQ(world.app.ModalBoxUp.load(), 0);
  }
}

TEST_F(PrepareInstallTest, WithoutTitlesNothingIsNeededAndTheInstallCanBeConfirmed) {
  Ini({});
  Press("INSTMENU1", kDialogOk);
  Press("F_MSG", kDialogOk);
  // Leftovers of an earlier run. Each field gets a different value other than its cleared one, so
  // the checks below show that preparing an install resets every one of them.
  world.app.Progress.titleDoneUnits = 5;
  world.app.Progress.fileDoneBytes = 6;
  world.app.Progress.currentFile.Set("old.dat");
  world.app.Progress.overallDoneUnits = 7;
  world.app.Progress.secondsLeft = 8;
  world.app.Progress.elapsedSeconds = 9;
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(world.ui.View("F_MSG").Item(resources::kSummaryNeeded), "     0 ＭＢ");
  // A need of 0 units always fits, so the flow runs through to Ready even though the table is
  // empty.
  EXPECT_EQ(world.app.Install.load(), InstallPhase::Ready);
  EXPECT_EQ(world.app.InstallFolder, "C:\\Program Files");
  EXPECT_EQ(world.app.Progress.titleDoneUnits.load(), 0u);
  EXPECT_EQ(world.app.Progress.fileDoneBytes.load(), 0u);
  EXPECT_TRUE(world.app.Progress.currentFile.Get().empty());
  EXPECT_EQ(world.app.Progress.overallDoneUnits.load(), 0u);
  EXPECT_EQ(world.app.Progress.secondsLeft.load(), 0u);
  EXPECT_EQ(world.app.Progress.elapsedSeconds.load(), 0u);
  EXPECT_TRUE(world.ui.Boxes().empty());
}

TEST_F(PrepareInstallTest, TheDestinationMustBeALocalHardDisk) {
  struct Case {
    DriveType type;
    const char* message;  // nullptr: none
    int result;
  };
  const Case cases[] = {
      {DriveType::Fixed, nullptr, 1},
      {DriveType::Remote, "インストール先がネットワークドライブです。", 1},
      {DriveType::NoRootDir, "インストール先のドライブが認識出来ませんでした。", 0},
      {DriveType::Removable, "インストール先がハードディスクではありません。", 0},
      {DriveType::CdRom, "インストール先がハードディスクではありません。", 0},
      {DriveType::RamDisk, "インストール先がハードディスクではありません。", 0},
      {DriveType::Unknown, "インストール先がハードディスクではありません。", 0},
  };
  for (const Case& c : cases) {
    world.ui.ClearBoxes();
    // The cases for Fixed and Remote leave Install at Ready, and the next call would be refused
    // before it reached the drive check.
    world.app.Install = InstallPhase::Idle;
    world.files.SetDrive('G', c.type);
    Additional("G:\\Games");
    EXPECT_EQ(Prepare(), c.result) << static_cast<int>(c.type);
    EXPECT_EQ(world.ui.Opened().back(), "P_MSG");
    EXPECT_EQ(world.app.InstallFolder, "G:\\Games");
    // Free space is asked for at the root of the destination drive, here the first three
    // characters of G:\Games.
    EXPECT_EQ(world.files.FreeQueries().back(), "G:\\");
    // A network drive brings a warning but is accepted, so a box alone does not mean failure. The
    // other types end the flow with Install still Idle.
    EXPECT_EQ(world.app.Install.load(), c.result == 1 ? InstallPhase::Ready : InstallPhase::Idle);
    if (c.message == nullptr) {
      EXPECT_TRUE(world.ui.Boxes().empty());
    } else {
      ASSERT_EQ(world.ui.Boxes().size(), 1u);
      EXPECT_EQ(world.ui.Boxes()[0].text, c.message);
      EXPECT_EQ(world.ui.Boxes()[0].icon, platform::BoxIcon::Warning);
    }
    // The bytes are the same for refused drives, because P_MSG writes the choices on OK before the
    // drive is judged. Code that reads them has to look at Install first.
    const GameEntry& t = world.app.TitleTable[0];
    EXPECT_EQ((std::array<int, 3>{t.gameStatus, t.voiceStatus, t.bgmStatus}), (std::array<int, 3>{5, 0, 1}));
  }
}

TEST_F(PrepareInstallTest, AnEarlierInstallWithoutAPathFailsTheDriveCheck) {
  // An empty path has no drive root, so the user gets the same message as for a drive that does
  // not exist, and no install is prepared.
  Additional("");
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"インストール先のドライブが認識出来ませんでした。"});
}

TEST_F(PrepareInstallTest, AnAdditionalInstallWithoutRoomIsNotPrepared) {
  Additional("C:\\Games");
  // One unit is 1000 bytes and fractions are dropped: 299,999 bytes are 299 units against a need
  // of 300. The message says 0 because 300 units are less than one megabyte.
  world.files.SetFreeBytes(299'999);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(world.ui.Texts(),
            std::vector<std::string>{
                "インストール先の空きディスク領域が足りません、0Ｍバイト以上の空き領域が必要です。"});
  EXPECT_EQ(world.app.Install.load(), InstallPhase::Idle);
  // The refused attempt left Install at Idle, so a second one may follow directly. 300,000 bytes
  // make exactly 300 units.
  Additional("C:\\Games");
  world.files.SetFreeBytes(300'000);  // room equal to need is room
  EXPECT_EQ(Prepare(), 1);
}

TEST_F(PrepareInstallTest, RefusalsBeforeAnyDialog) {
  Ini({""});
  world.app.Install = InstallPhase::Ready;
  EXPECT_EQ(Prepare(), 0);
  EXPECT_TRUE(world.ui.Opened().empty());
  EXPECT_EQ(world.app.Install.load(), InstallPhase::Ready);  // the install under way keeps its job

  // Back to Idle, so that the next refusal comes from the number of titles. The single box
  // expected further down also shows that the refusal above was silent.
  world.app.Install = InstallPhase::Idle;
  std::vector<std::string> eleven(11, "");
  Ini(eleven);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_TRUE(world.ui.Opened().empty());
  ASSERT_EQ(world.ui.Boxes().size(), 1u);
  EXPECT_EQ(world.ui.Boxes()[0].text, Cp932ToUtf8Lossy(Msg(kTooManyTitlesMessage).view()));
  EXPECT_EQ(world.app.TitleCount, 0);

  // Ten titles are the most that load. The result is still 0, but only because the menu opens and
  // no script answers it.
  std::vector<std::string> ten(10, "");
  Ini(ten);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(world.ui.Opened(), std::vector<std::string>{"INSTMENU"});
}

TEST_F(PrepareInstallTest, AMissingDiscIsAskedForUntilTheUserLeaves) {
  Ini({""}, "DISK_MARK=other.id\n");
  Press("INSTMENU1", kDialogOk);
  Press("F_MSG", kDialogOk);
  // Disc? No. Leave? No. Disc? No. Leave? Yes.
  world.ui.Answers({BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::Yes});
  EXPECT_EQ(Prepare(), 0);
  ASSERT_EQ(world.ui.Boxes().size(), 4u);
  EXPECT_EQ(world.ui.Boxes()[0].text, "ディスクを正しくセットして下さい");
  EXPECT_EQ(world.ui.Boxes()[0].icon, platform::BoxIcon::Information);
  EXPECT_FALSE(world.ui.Boxes()[0].defaultNo);
  EXPECT_EQ(world.ui.Boxes()[1].text, "インストーラを終了しますか？");
  // No is the default button of this question, so a hasty Enter does not end the installer.
  EXPECT_TRUE(world.ui.Boxes()[1].defaultNo);
  EXPECT_EQ(world.app.QuitRequested.load(), 1);
  EXPECT_EQ(world.window.sentCloses.load(), 1);
  EXPECT_EQ(world.window.restores.load(), 2);
  // The closing window found no install under way.
  EXPECT_EQ(world.app.Install.load(), InstallPhase::Idle);

  // Once the user has left, the check returns at once.
  world.ui.ClearBoxes();
  Press("INSTMENU1", kDialogOk);
  Press("F_MSG", kDialogOk);
  // QuitRequested is still 1 from the first run, and this ends the disc check before it can show a
  // box.
  EXPECT_EQ(Prepare(), 0);
  EXPECT_TRUE(world.ui.Boxes().empty());
}

TEST_F(PrepareInstallTest, ADiscPutInWhileAskedIsFound) {
  Ini({""}, "DISK_MARK=other.id\nCDChkMsg=Disc 2?\n");
  Press("INSTMENU1", kDialogOk);
  Press("F_MSG", kDialogOk);
  // The response runs while the box is up and puts the file on the drive. It returns no answer of
  // its own, so the Yes given below is used; the check then looks again and finds the disc, which
  // is why there is one box only.
  world.ui.Respond([&](const test::FakeUi::Box&) -> std::optional<platform::BoxAnswer> {
    world.files.Put("D:\\other.id", "DISC2");
    return std::nullopt;
  });
  world.ui.Answers({BoxAnswer::Yes});
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"Disc 2?"});
  EXPECT_EQ(world.app.ModalBoxUp.load(), 0);
}

}  // namespace
}  // namespace ostrel::dialogs
