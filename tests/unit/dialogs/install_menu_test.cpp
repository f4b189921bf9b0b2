// The install menu: the typed folder's checks and completion, the kinds of
// install with their confirming dialogs, the room check, cancel and close,
// the folder browser and the hover help line.
#include "dialogs/install_menu.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

using resources::kDialogCancel;
using resources::kDialogOk;
using resources::kInstMenuFolder;
using test::TestDialog;
using testing::Cp;
using testing::DialogWorld;

// The folders are checked as CP932 bytes, so the check has to step over whole characters: in 表|ソ
// the bar must be found although a 0x5C trail byte stands right before it. A colon is allowed only
// after the drive letter, and only a component that is exactly two dots is refused, so a..b and a
// single dot pass.
TEST(CompleteFolder, ChecksTheTypedFolderAndAppendsTheSubfolderOnce) {
  test::MemoryFiles files;
  files.SetDrive('E', platform::DriveType::Remote);
  struct Case {
    std::string typed;  // UTF-8
    std::string sub;
    FolderProblem problem;
    std::string out = "";
  };
  // 3 + 252 = 255 bytes. With \abc it is 259, the most a Path holds beside its zero; with \abcd it
  // is 260 and TooLong.
  const std::string long256 = "C:\\" + std::string(252, 'a');  // 255 bytes
  const Case cases[] = {
      {"C:\\Program Files", "\\Game", FolderProblem::None, "C:\\Program Files\\Game"},
      {"D:\\", "\\Game", FolderProblem::UnknownDrive},
      {"C:\\", "\\Game", FolderProblem::None, "C:\\Game"},
      {"c:\\Games", "", FolderProblem::None, "c:\\Games"},
      {"E:\\share\\", "\\Game", FolderProblem::None, "E:\\share\\Game"},
      // A trail byte 0x5C ends "ソ": no backslash there, nor a doubled one.
      {"C:\\ソ", "\\Game", FolderProblem::None, "C:\\ソ\\Game"},
      {"C:\\表|ソ", "", FolderProblem::BadCharacter},
      {"C:\\能", "", FolderProblem::None, "C:\\能"},  // 0x94 0x5C
      {"", "", FolderProblem::Empty},
      {"\\\\server\\share", "", FolderProblem::NoDrive},
      {"Games", "", FolderProblem::NoDrive},
      {"C:", "", FolderProblem::Relative},
      {"C:Games", "", FolderProblem::Relative},
      {"C:\\a<b", "", FolderProblem::BadCharacter},
      {"C:\\a\"b", "", FolderProblem::BadCharacter},
      {"C:\\a?", "", FolderProblem::BadCharacter},
      {"C:\\a*", "", FolderProblem::BadCharacter},
      {"C:\\a>b", "", FolderProblem::BadCharacter},
      {"C:\\a:b", "", FolderProblem::BadCharacter},
      {"C:\\a\tb", "", FolderProblem::BadCharacter},
      {"C:\\..", "", FolderProblem::ParentComponent},
      {"C:\\a\\..\\b", "", FolderProblem::ParentComponent},
      {"C:\\a..b\\.", "", FolderProblem::None, "C:\\a..b\\."},
      {"Q:\\Games", "", FolderProblem::UnknownDrive},
      {"1:\\Games", "", FolderProblem::UnknownDrive},
      {long256, "\\abc", FolderProblem::None, long256 + "\\abc"},  // 259 bytes
      {long256, "\\abcd", FolderProblem::TooLong},
  };
  for (const Case& c : cases) {
    Path out = Path::Cut("unchanged");
    EXPECT_EQ(CompleteFolder(Cp(c.typed), Cp(c.sub), files, out), c.problem) << c.typed;
    if (c.problem == FolderProblem::None) {
      EXPECT_EQ(testing::Utf8(out), c.out) << c.typed;
    }
  }
}

// Plays the menu against the fake ui. Confirm and Cancel queue the answers for the dialogs that OK
// opens, and Run opens the menu and clicks in it. Queue first, then Run, because RunDialog plays
// the whole menu before it returns.
class InstallMenuTest : public ::testing::Test {
 protected:
  InstallMenuTest() {
    // A has voice 500 and music 300, B only music 200, so a full install needs 2 * kGameUnits +
    // 1000 units and a normal one 2 * kGameUnits. There is no Install_Mode, which leaves the full
    // install checked.
    Ini("[M_install]\nInstNo_COUNT=2\nInstNo_0=A\nInstNo_1=B\nINSTALL_PATH=\\Ostrel\\Game\n"
        "[A]\nGAME_TITLE=A\nKOE_SIZE=500\nBGM_SIZE=300\n[B]\nGAME_TITLE=B\nINSTALL_ON=2\nBGM_SIZE=200\n");
  }
  // install.ini and the titles PrepareInstall loads from it before the menu.
  void Ini(const std::string& text) {
    // A second call replaces both the ini file and the titles of the first.
    world.Ini(text);
    settings::Profile profile(world.files);
    LoadTitleTable(world.app, profile);
  }
  // Opens the menu from template t and plays it; returns its view.
  TestDialog& Run(const resources::DialogTemplate& t,
                  std::function<void(InstallMenuDialog&, TestDialog&)> play) {
    // Each Run makes a new menu, while world and app keep their state from one Run to the next. A
    // player that returns without closing the menu has it closed with the close box.
    InstallMenuDialog menu(world.app, world.services);
    world.ui.On(std::string(t.name), [&](platform::DialogHandler&, TestDialog& v) { play(menu, v); });
    world.ui.RunDialog(t, menu);
    // The view outlives the menu, so a test can read its result, items and timer after the dialog
    // has closed.
    return world.ui.View(std::string(t.name));
  }
  TestDialog& Run(std::function<void(InstallMenuDialog&, TestDialog&)> play) {
    return Run(resources::InstMenuTemplate(), std::move(play));
  }
  // Serves one opening of the dialog; a further Confirm or Cancel adds the answer for the next
  // opening, in order.
  void Confirm(const std::string& name) {
    world.ui.On(name, [](platform::DialogHandler& h, TestDialog& v) { v.Click(h, kDialogOk); });
  }
  void Cancel(const std::string& name) {
    world.ui.On(name, [](platform::DialogHandler& h, TestDialog& v) { v.Click(h, kDialogCancel); });
  }
  AppState& app() { return world.app; }

  DialogWorld world;
};

// Checks inside the player see the menu open, those after Run see it closed. The centring values
// are WindowPos 100, 50 and the 640 by 480 WindowRect of DialogWorld.
TEST_F(InstallMenuTest, OpensCentredOnTheDefaultFolderWithTheFullInstallChecked) {
  TestDialog& v = Run([](InstallMenuDialog&, TestDialog& view) {
    EXPECT_EQ(view.Item(kInstMenuFolder), "C:\\Program Files");
    EXPECT_FALSE(view.Checked(resources::kInstMenuNormal));
    EXPECT_TRUE(view.Checked(resources::kInstMenuFull));
    EXPECT_FALSE(view.Checked(resources::kInstMenuCustom));
    EXPECT_EQ(view.timerMs, 100);
  });
  EXPECT_EQ(v.centredOver, (std::array<int, 4>{100, 50, 640, 480}));
  EXPECT_EQ(app().WindowsDriveRoot, "C:\\");
  EXPECT_EQ(app().InstallSubfolder, "\\Ostrel\\Game");
  EXPECT_EQ(v.timerMs, 0);  // the close box stopped the help line
  EXPECT_EQ(v.result, 0);
}

TEST_F(InstallMenuTest, TheFullInstallCompletesTheFolderAndCountsEveryPart) {
  Confirm("F_MSG");
  app().Install = InstallPhase::Running;
  TestDialog& v = Run([](InstallMenuDialog& menu, TestDialog& view) { view.Click(menu, kDialogOk); });
  EXPECT_EQ(world.ui.Opened(), (std::vector<std::string>{"INSTMENU", "F_MSG"}));
  EXPECT_EQ(app().InstallFolder, "C:\\Program Files\\Ostrel\\Game");
  EXPECT_EQ(v.Item(kInstMenuFolder), "C:\\Program Files");  // the box keeps what was typed
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 2 * kGameUnits + 1000);
  // 100000000000 bytes free, at 1000 bytes to the unit.
  EXPECT_EQ(app().FreeUnits.load(), 100000000u);
  // The free space is asked of the drive's root, not of the target folder.
  EXPECT_EQ(world.files.FreeQueries().back(), "C:\\");
  const GameEntry& a = app().TitleTable[0];
  const GameEntry& b = app().TitleTable[1];
  // B's voice stays 0 even in a full install, because it has no KOE_SIZE.
  EXPECT_EQ((std::array<int, 6>{a.gameStatus, a.voiceStatus, a.bgmStatus, b.gameStatus, b.voiceStatus,
                                b.bgmStatus}),
            (std::array<int, 6>{1, 1, 1, 1, 0, 1}));
  TestDialog& summary = world.ui.View("F_MSG");
  EXPECT_EQ(summary.Item(resources::kSummaryFolder), "C:\\Program Files\\Ostrel\\Game");
  EXPECT_EQ(summary.Item(resources::kSummaryNeeded), "  3.77 ＧＢ");
  EXPECT_EQ(summary.Item(resources::kSummaryFree), "100.00 ＧＢ");
  EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed);
  // The result is 0 for OK, Cancel and the close box alike, so it is Install that tells a
  // confirmed install from a cancelled one.
  EXPECT_EQ(v.result, 0);
}

// The subfolder begins with a backslash and the root ends with one; a single one is kept. A normal
// install leaves out voice and music, although A has both, so only the two games are counted.
TEST_F(InstallMenuTest, ARootTakesTheSubfolderWithoutDoublingItsBackslash) {
  Confirm("N_MSG");
  Run([](InstallMenuDialog& menu, TestDialog& view) {
    view.Click(menu, resources::kInstMenuNormal);
    view.Type(kInstMenuFolder, "C:\\");
    view.Click(menu, kDialogOk);
  });
  EXPECT_EQ(app().InstallFolder, "C:\\Ostrel\\Game");
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 2 * kGameUnits);
  EXPECT_EQ(app().TitleTable[0].voiceStatus, 0);
  EXPECT_EQ(app().InstallMode, InstallMode::Normal);
  EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed);
}

// The completed folder goes to InstallFolder while the box keeps the typed text. Were the box
// overwritten, the second OK would give D:\Games\Ostrel\Game\Ostrel\Game.
TEST_F(InstallMenuTest, ACancelledSummaryAndOkAgainAppendsTheSubfolderOnce) {
  Cancel("F_MSG");
  Confirm("F_MSG");
  Run([&](InstallMenuDialog& menu, TestDialog& view) {
    view.Type(kInstMenuFolder, "D:\\Games");
    // DialogWorld makes D: a CD-ROM drive; here it is the target, so it becomes a fixed disk
    // before OK.
    world.files.SetDrive('D', platform::DriveType::Fixed);
    view.Click(menu, kDialogOk);
    EXPECT_FALSE(view.result.has_value());
    EXPECT_EQ(app().Install.load(), InstallPhase::Idle);
    view.Click(menu, kDialogOk);
  });
  EXPECT_EQ(app().InstallFolder, "D:\\Games\\Ostrel\\Game");
  EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed);
}

TEST_F(InstallMenuTest, WithoutRoomTheMenuStays) {
  Confirm("F_MSG");
  Confirm("F_MSG");
  Run([&](InstallMenuDialog& menu, TestDialog& view) {
    // Free bytes are cut down to whole units: 999 bytes on top of needed - 1 units still count as
    // needed - 1, so a single missing byte is enough for a refusal.
    world.files.SetFreeBytes((2ull * kGameUnits + 1000 - 1) * 1000 + 999);  // one unit short
    view.Click(menu, kDialogOk);
    EXPECT_FALSE(view.result.has_value());
    EXPECT_EQ(world.ui.Texts(),
              std::vector<std::string>{
                  "インストール先の空きディスク領域が足りません、3.77Ｇバイト以上の空き領域が必要です。"});
    world.files.SetFreeBytes((2ull * kGameUnits + 1000) * 1000);  // just enough
    view.Click(menu, kDialogOk);
  });
  EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed);
}

// With GAME_SIZE the summaries and the room check count what the titles
// hold; the room check passes with exactly that much free and speaks up one
// unit short.
TEST_F(InstallMenuTest, GameSizeSetsTheSummariesAndTheRoomCheck) {
  // A normal install takes the games only, 250000 + 4500 = 254500 units; a full one adds 500 + 300
  // + 200 = 1000, giving 255500. Amounts this small are shown in MB, and the fraction is cut, not
  // rounded: 255500 shows as 255.
  Ini("[M_install]\nInstNo_COUNT=2\nInstNo_0=A\nInstNo_1=B\n"
      "[A]\nGAME_SIZE=250000\nKOE_SIZE=500\nBGM_SIZE=300\n[B]\nGAME_SIZE=4500\nBGM_SIZE=200\n");
  struct Case {
    int kind;
    const char* summary;
    std::uint32_t needed;
    const char* shown;
    const char* message;
  };
  const Case cases[] = {
      {resources::kInstMenuNormal, "N_MSG", 254500, "   254 ＭＢ",
       "インストール先の空きディスク領域が足りません、254Ｍバイト以上の空き領域が必要です。"},
      {resources::kInstMenuFull, "F_MSG", 255500, "   255 ＭＢ",
       "インストール先の空きディスク領域が足りません、255Ｍバイト以上の空き領域が必要です。"},
  };
  for (const Case& c : cases) {
    Confirm(c.summary);
    Confirm(c.summary);
    // The messages of the earlier case would otherwise still be in Texts.
    world.ui.ClearBoxes();
    Run([&](InstallMenuDialog& menu, TestDialog& view) {
      view.Click(menu, c.kind);
      world.files.SetFreeBytes((std::uint64_t{c.needed} - 1) * 1000);
      view.Click(menu, kDialogOk);
      EXPECT_FALSE(view.result.has_value()) << c.summary;
      EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{c.message});
      world.files.SetFreeBytes(std::uint64_t{c.needed} * 1000);
      view.Click(menu, kDialogOk);
    });
    EXPECT_EQ(app().Progress.overallNeededUnits.load(), c.needed) << c.summary;
    EXPECT_EQ(world.ui.View(c.summary).Item(resources::kSummaryNeeded), c.shown);
    EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed) << c.summary;
  }
}

// Malformed text puts the default folder back into the box, while a well-formed one that cannot be
// used stays there. An unknown drive has a message of its own. The long case has 3 + 250 = 253
// bytes and becomes 265 with the 12 of \Ostrel\Game, more than the 259 a Path holds.
TEST_F(InstallMenuTest, BadInputIsRefusedAndMalformedInputResetToTheDefault) {
  const std::string recheck = "もう一度、入力を確認して下さい。";
  struct Case {
    std::string typed;
    std::string shownAfter;
    std::string message;
  };
  const Case cases[] = {
      {"", "C:\\Program Files", recheck},
      {"\\\\server\\share", "C:\\Program Files", recheck},
      {"C:games", "C:\\Program Files", recheck},
      {"C:\\a|b", "C:\\Program Files", recheck},
      {"C:\\a\\..\\b", "C:\\Program Files", recheck},
      // Well formed: the user corrects it.
      {"Q:\\Games", "Q:\\Games", "インストール先のドライブが認識出来ませんでした。"},
      {"C:\\" + std::string(250, 'x'), "C:\\" + std::string(250, 'x'), recheck},
  };
  for (const Case& c : cases) {
    world.ui.ClearBoxes();
    TestDialog& v = Run([&](InstallMenuDialog& menu, TestDialog& view) {
      view.Type(kInstMenuFolder, c.typed);
      view.Click(menu, kDialogOk);
      EXPECT_FALSE(view.result.has_value()) << c.typed;
      view.Click(menu, kDialogCancel);
    });
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{c.message}) << c.typed;
    EXPECT_EQ(world.ui.Boxes()[0].caption, "Ostrel_Install");
    EXPECT_EQ(world.ui.Boxes()[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(v.Item(kInstMenuFolder), c.shownAfter) << c.typed;
    EXPECT_EQ(world.ui.Opened().back(), "INSTMENU") << "no summary for " << c.typed;
  }
  // Without a source folder even a good folder is refused, and stays typed.
  app().SourceFolder.Clear();
  // The empty source folder is noticed before the drive: Q:\Games now gets the general message
  // instead of the one about the drive, and neither text is reset.
  for (const std::string typed : {"C:\\Games", "Q:\\Games"}) {
    world.ui.ClearBoxes();
    TestDialog& v = Run([&](InstallMenuDialog& menu, TestDialog& view) {
      view.Type(kInstMenuFolder, typed);
      view.Click(menu, kDialogOk);
    });
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{recheck}) << typed;
    EXPECT_EQ(v.Item(kInstMenuFolder), typed);
    EXPECT_EQ(world.ui.Opened().back(), "INSTMENU");
  }
}

TEST_F(InstallMenuTest, TheModeOfTheIniDecidesTheCheckAndTheDialogOfOk) {
  // Install_Mode 2 without the custom button: nothing checked, OK opens the
  // custom selection; 3: nothing checked and OK does nothing until a pick.
  Ini("[M_install]\nInstNo_COUNT=1\nInstNo_0=A\nInstall_Mode=2\n[A]\nGAME_TITLE=A\n");
  world.ui.On("C_MSG", [&](platform::DialogHandler& h, TestDialog& v) {
    // One row only: A has no parts, and the two titles the fixture loaded are gone.
    EXPECT_EQ(v.RowTexts(resources::kSelectionList), std::vector<std::string>{"■ A"});
    v.Click(h, kDialogCancel);
  });
  Run(resources::InstMenu1Template(), [](InstallMenuDialog& menu, TestDialog& view) {
    EXPECT_FALSE(view.Checked(resources::kInstMenuNormal));
    EXPECT_FALSE(view.Checked(resources::kInstMenuFull));
    view.Click(menu, kDialogOk);
  });
  EXPECT_EQ(world.ui.Opened(), (std::vector<std::string>{"INSTMENU1", "C_MSG"}));
  EXPECT_EQ(app().TitleTable[0].gameStatus, kStatusNotInstalled);  // refreshed without the registry

  // The second half compares the whole list of opened dialogs, so the entries of the first half
  // have to go.
  world.ui.ClearOpened();
  Ini("[M_install]\nInstNo_COUNT=1\nInstNo_0=A\nInstall_Mode=259\n[A]\nGAME_TITLE=A\n");  // low 8 bits: 3
  Confirm("N_MSG");
  Run([](InstallMenuDialog& menu, TestDialog& view) {
    for (int id : {resources::kInstMenuNormal, resources::kInstMenuFull, resources::kInstMenuCustom}) {
      EXPECT_FALSE(view.Checked(id));
    }
    view.Click(menu, kDialogOk);
    // No kind is picked yet, so OK neither closes the menu nor opens a dialog; the list at the end
    // has only N_MSG after the menu.
    EXPECT_FALSE(view.result.has_value());
    view.Click(menu, resources::kInstMenuNormal);
    view.Click(menu, kDialogOk);
  });
  EXPECT_EQ(world.ui.Opened(), (std::vector<std::string>{"INSTMENU", "N_MSG"}));
}

// Closing the menu leaves an earlier Confirmed in place, so Install can read Confirmed although
// nothing was clicked in this run. Cancel is what sets it to Idle.
TEST_F(InstallMenuTest, CancelClearsTheConfirmationAndTheCloseBoxLeavesIt) {
  app().Install = InstallPhase::Confirmed;
  Run([](InstallMenuDialog&, TestDialog&) {});  // closed with the close box
  EXPECT_EQ(app().Install.load(), InstallPhase::Confirmed);
  TestDialog& v = Run([](InstallMenuDialog& menu, TestDialog& view) { view.Click(menu, kDialogCancel); });
  EXPECT_EQ(app().Install.load(), InstallPhase::Idle);
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(v.timerMs, 0);
}

TEST_F(InstallMenuTest, TheBrowserReplacesTheFolderOnlyWhenAFolderIsChosen) {
  // The answers are used in order: the first click gets a folder, the second gets nullopt, a
  // browser left without a choice. The text typed in between shows that the second click left the
  // box alone, and the two titles show that the browser did open.
  world.ui.Browses({std::string("E:\\ゲーム"), std::nullopt});
  Run([](InstallMenuDialog& menu, TestDialog& view) {
    view.Click(menu, resources::kInstMenuBrowse);
    EXPECT_EQ(view.Item(kInstMenuFolder), "E:\\ゲーム");
    view.Type(kInstMenuFolder, "C:\\typed");
    view.Click(menu, resources::kInstMenuBrowse);
    EXPECT_EQ(view.Item(kInstMenuFolder), "C:\\typed");
  });
  EXPECT_EQ(world.ui.BrowseTitles(), (std::vector<std::string>{"インストール先を選択して下さい。",
                                                               "インストール先を選択して下さい。"}));
}

// The help line is refreshed from OnTimer, not from the hover, so each step sets the pointer first
// and then calls OnTimer by hand. Text is written only when it differs from what the line holds,
// which the item counts show.
TEST_F(InstallMenuTest, TheHelpLineNamesTheControlUnderThePointer) {
  const auto help = [](TestDialog& v) { return v.Item(resources::kInstMenuHelp); };
  for (const resources::DialogTemplate* t :
       {&resources::InstMenuTemplate(), &resources::InstMenu1Template()}) {
    Run(*t, [&](InstallMenuDialog& menu, TestDialog& view) {
      const std::size_t before = view.items.size();
      view.Hover(-1);
      menu.OnTimer(view);
      EXPECT_EQ(view.items.size(), before);  // empty already: nothing written
      const std::pair<int, const char*> cases[] = {
          {resources::kInstMenuBrowse, "インストールする場所を変更できます"},
          {resources::kInstMenuNormal, "標準的な内容でゲームをインストールします"},
          {resources::kInstMenuFull, "全てのゲームデータをインストールします"},
          {kDialogOk, "インストールを開始します"},
          {kDialogCancel, "インストールを中止します"},
          {resources::kInstMenuFolder, ""},
      };
      // The folder box comes last: it has no help, so the line must be emptied again after the
      // text for Cancel.
      for (const auto& [id, text] : cases) {
        view.Hover(id);
        menu.OnTimer(view);
        EXPECT_EQ(help(view), text) << id;
      }
      // INSTMENU1 has no custom button, so its id brings no text there.
      view.Hover(resources::kInstMenuCustom);
      menu.OnTimer(view);
      EXPECT_EQ(help(view),
                t == &resources::InstMenuTemplate() ? "インストールするゲームの内容を選択できます" : "");
      const std::size_t written = view.items.size();
      menu.OnTimer(view);
      EXPECT_EQ(view.items.size(), written);  // unchanged: not written again
    });
  }
}

}  // namespace
}  // namespace ostrel::dialogs
