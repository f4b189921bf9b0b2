// The uninstall flow: when the list is shown, its rows and the rules of
// removal click by click, the save-file choice, the forced uninstall, and
// the status bytes and totals it leaves.
#include "dialogs/uninstall_selection.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

using platform::BoxAnswer;
using resources::kUninstallList;
using test::TestDialog;
using testing::DialogWorld;
using Rows = std::vector<std::string>;
using Bytes = std::array<int, 3>;

// Runs PrepareUninstall against a fake registry and scripted boxes, and checks which titles and
// parts it marks for removal. Ini and Installed describe the disc and what is on the machine, Play
// stores the clicks for the list dialog, and Prepare then runs the flow, calling that script while
// the list is up. The checks inside a script see the dialog between clicks; those after Prepare
// see the bytes it left, where 1 means "remove" and 0 "keep". Prepare rereads the registry marks
// each time, so a test may call it repeatedly without setting up the titles again.
class UninstallTest : public ::testing::Test {
 protected:
  // Titles A, B, ... with GAME_NO 1, 2, ... and the given extra keys; the
  // product's marks live in the company key.
  void Ini(const std::vector<std::string>& titles, const std::string& main = "") {
    std::string ini = "[M_install]\nInstNo_COUNT=" + std::to_string(titles.size()) + "\n" + main;
    // The numbered keys have to be complete before the first title section begins, as a key
    // written after a header would belong to that title.
    for (std::size_t i = 0; i < titles.size(); ++i)
      ini += "InstNo_" + std::to_string(i) + "=" + Name(i) + "\n";
    for (std::size_t i = 0; i < titles.size(); ++i) {
      ini += "[" + Name(i) + "]\nGAME_NO=" + std::to_string(i + 1) + "\nGAME_TITLE=" + Name(i) + "\n" +
             titles[i];
    }
    world.Ini(ini);
    world.reg.String("", "Path", "C:\\Games");
  }
  static std::string Name(std::size_t i) { return std::string(1, static_cast<char>('A' + i)); }
  // The part marks are not tied to gameNo. Titles without GAME_FOLDER read them from one shared
  // key, so a voice or music mark set for one installed title holds for the other installed ones
  // too.
  void Installed(int gameNo, bool voice = false, bool music = false) {
    world.reg.Mark("", ("Install GAME" + std::to_string(gameNo)).c_str(), 1);
    if (voice) world.reg.Mark("", "Install KOE", 1);
    if (music) world.reg.Mark("", "Install BGM", 1);
  }
  int Prepare() { return PrepareUninstall(world.app, world.job, world.services); }
  Bytes Status(int i) {
    // The bytes are widened to int so that three of them compare, and print on failure, as plain
    // numbers.
    const GameEntry& t = world.app.TitleTable[static_cast<std::size_t>(i)];
    return {t.gameStatus, t.voiceStatus, t.bgmStatus};
  }
  // Plays U_INS with play, keeping its view for the test.
  void Play(std::function<void(platform::DialogHandler&, TestDialog&)> play) {
    world.ui.On("U_INS", std::move(play));
  }
  TestDialog& View() { return world.ui.View("U_INS"); }

  DialogWorld world;
};

TEST_F(UninstallTest, OneOptionalTitleNeedsNoListOnlyTheSaveFileQuestion) {
  Ini({"INSTALL_ON=0\n"}, "SaveFile=DaTx\n");
  Installed(1);
  // No means the save files stay, and SaveFileKeep then names the ones to spare. After Yes it is
  // empty and nothing is spared.
  world.ui.Answers({BoxAnswer::No});
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(world.ui.Opened().empty());
  ASSERT_EQ(world.ui.Boxes().size(), 1u);
  EXPECT_EQ(world.ui.Boxes()[0].text, "セーブファイルも削除しますか？");
  EXPECT_EQ(world.ui.Boxes()[0].caption, "Ostrel_Install");
  EXPECT_EQ(world.ui.Boxes()[0].icon, platform::BoxIcon::Information);
  EXPECT_EQ(world.app.SaveFileKeep, "dat");  // cut to three characters, lower case
  EXPECT_EQ(Status(0)[0], 1);
  EXPECT_EQ(world.job.uninstalling.load(), 1);
  EXPECT_EQ(world.job.uninstallTotal.load(), 1u);
  EXPECT_EQ(world.app.InstallFolder, "C:\\Games");
  EXPECT_EQ(world.app.ModalBoxUp.load(), 0);

  // The second run has to clear the "dat" left by the first, or the save files would be kept
  // against the user's answer.
  world.ui.Answers({BoxAnswer::Yes});
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(world.app.SaveFileKeep.empty());

  Ini({"INSTALL_ON=0\n"});  // no SaveFile: no question
  // The boxes of the earlier runs are dropped first, so that the empty list proves that no
  // question was asked this time.
  world.ui.ClearBoxes();
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(world.ui.Boxes().empty());
}

TEST_F(UninstallTest, ARequiredTitleIsListedAndTheSaveFileBoxFollowsSaveFile) {
  Ini({"INSTALL_ON=1\nKOE_SIZE=500\n"}, "SaveFile=sav\n");
  Installed(1, true);
  // One title would need no list if it were optional; being required is what brings it up here.
  // The list has its own check box for the save files, so no separate question follows.
  Play([](platform::DialogHandler& h, TestDialog& v) {
    EXPECT_EQ(v.RowTexts(kUninstallList), (Rows{"● A", "┗■ 音声のアンインストール"}));
    EXPECT_TRUE(v.Find(resources::kUninstallKeepSaves)->shown);
    EXPECT_FALSE(v.Checked(resources::kUninstallKeepSaves));
    v.Click(h, resources::kUninstallKeepSaves);
    v.Click(h, resources::kDialogOk);
  });
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(world.ui.Opened(), std::vector<std::string>{"U_INS"});
  EXPECT_EQ(world.app.SaveFileKeep, "sav");
  // The last byte is 2 and not 0: a part without a row, here music without a size, can be neither
  // chosen nor kept.
  EXPECT_EQ(Status(0), (Bytes{1, 1, 2}));

  // Left unchecked, the save files go too; without SaveFile the box is hidden.
  Play([](platform::DialogHandler& h, TestDialog& v) { v.Click(h, resources::kDialogOk); });
  // The first run left "sav" behind, so the empty text below shows that an unchecked box clears
  // it.
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(world.app.SaveFileKeep.empty());
  Ini({"INSTALL_ON=1\nKOE_SIZE=500\n"});
  Play([](platform::DialogHandler& h, TestDialog& v) {
    EXPECT_FALSE(v.Find(resources::kUninstallKeepSaves)->shown);
    v.Click(h, resources::kDialogOk);
  });
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(world.app.SaveFileKeep.empty());
}

TEST_F(UninstallTest, RequiredTitlesCannotGoWhileAnOptionalOneStays) {
  Ini({"INSTALL_ON=1\nKOE_SIZE=500\nBGM_SIZE=300\n", "BGM_SIZE=300\n"});
  Installed(1, true, true);
  // B gets no part marks of its own, but it shares the key with A and so counts as having music.
  // Its voice has no size and therefore no row.
  Installed(2);
  world.app.FreeUnits = 1000000;
  Play([&](platform::DialogHandler& h, TestDialog& v) {
    EXPECT_EQ(v.RowTexts(kUninstallList),
              (Rows{"● A", "┣■ 音声のアンインストール", "┗■ ＢＧＭのアンインストール", "", "■ B",
                    "┗■ ＢＧＭのアンインストール"}));
    // Everything starts selected: two games, 500 for A's voice and 300 for the music of each
    // title.
    EXPECT_EQ(v.Item(resources::kUninstallTotal), "  3.77 ＧＢ");
    v.ClickRow(h, kUninstallList, 4);  // keep B
    EXPECT_EQ(v.RowTexts(kUninstallList)[4], "□ B");
    // B is optional and stays while the required A would go, so OK is refused and the list remains
    // open. The other way round, with A kept and B removed, it is accepted below.
    v.Click(h, resources::kDialogOk);
    EXPECT_FALSE(v.result.has_value());
    v.ClickRow(h, kUninstallList, 4);  // B goes again, with its music
    v.ClickRow(h, kUninstallList, 0);  // and A stays instead
    EXPECT_EQ(v.RowTexts(kUninstallList)[0], "○ A");
    EXPECT_EQ(v.RowTexts(kUninstallList)[1], "┣■ 音声のアンインストール");
    EXPECT_EQ(v.Sizes(kUninstallList)[0], "     0 MB");
    v.Click(h, resources::kDialogOk);
  });
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(
      world.ui.Texts(),
      std::vector<std::string>{"「●」のゲームは「■」のゲームを残してアンインストールすることは出来ません"});
  EXPECT_EQ(world.ui.Boxes()[0].caption, "アンインストール");
  // A's game stays but its voice and music go, since keeping a title does not deselect its parts.
  // For B the 2 stands for the voice that has no row.
  EXPECT_EQ(Status(0), (Bytes{0, 1, 1}));
  EXPECT_EQ(Status(1), (Bytes{1, 2, 1}));
}

TEST_F(UninstallTest, DeselectingAPartKeepsItsTitleAndSelectingTheTitleTakesEveryPart) {
  Ini({"KOE_SIZE=500\nBGM_SIZE=300\n", ""});
  Installed(1, true, true);
  Installed(2);
  world.app.FreeUnits = 0;
  Play([&](platform::DialogHandler& h, TestDialog& v) {
    const std::uint32_t all = 2 * kGameUnits + 800;
    EXPECT_EQ(world.app.Progress.overallNeededUnits.load(), all);
    // A part cannot stay without its game, so keeping the music keeps A as well. What is left to
    // remove is B's game and A's voice: the game's units + 500.
    v.ClickRow(h, kUninstallList, 2);  // A's music stays: so does A's game
    EXPECT_EQ(v.RowTexts(kUninstallList)[0], "□ A");
    EXPECT_EQ(v.RowTexts(kUninstallList)[2], "┗□ ＢＧＭのアンインストール");
    EXPECT_EQ(world.app.Progress.overallNeededUnits.load(), all - kGameUnits - 300);
    EXPECT_EQ(v.Sizes(kUninstallList)[0], "     0 MB");
    v.ClickRow(h, kUninstallList, 1);  // the voice stays too
    EXPECT_EQ(v.RowTexts(kUninstallList)[1], "┣□ 音声のアンインストール");
    // Unlike in the install list, choosing a part does not select its title, because a voice can
    // be removed from a game that stays.
    v.ClickRow(h, kUninstallList, 1);  // and goes again, without the title
    EXPECT_EQ(v.RowTexts(kUninstallList)[0], "□ A");
    EXPECT_EQ(v.Sizes(kUninstallList)[0], "     0 MB");
    // Selecting the title has to take the music too, or music would be left behind without its
    // game. The total is then back at its full value.
    v.ClickRow(h, kUninstallList, 0);  // the title takes the music along
    EXPECT_EQ(v.RowTexts(kUninstallList),
              (Rows{"■ A", "┣■ 音声のアンインストール", "┗■ ＢＧＭのアンインストール", "", "■ B"}));
    EXPECT_EQ(world.app.Progress.overallNeededUnits.load(), all);
    EXPECT_EQ(v.Sizes(kUninstallList)[0], "  1.88 GB");
    v.ClickRow(h, kUninstallList, 3);  // the separator: nothing
    v.ClickRow(h, kUninstallList, 4);
    // Both titles are now kept, but A's voice and music are still marked. This is enough for OK,
    // which refuses only when nothing at all is selected.
    v.ClickRow(h, kUninstallList, 0);
    v.Click(h, resources::kDialogOk);
  });
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(Status(0), (Bytes{0, 1, 1}));
  EXPECT_EQ(Status(1), (Bytes{0, 2, 2}));
}

TEST_F(UninstallTest, NothingLeftToRemoveIsRefusedAndTheTotalsShowTheFreeSpaceAlone) {
  Ini({"INSTALL_ON=2\nBGM_SIZE=300\n", "", ""});
  Installed(1, false, true);
  Installed(2);
  world.files.SetFreeBytes(2'000'000'000);  // 2,000,000 units
  Play([&](platform::DialogHandler& h, TestDialog& v) {
    // The hidden title has no rows; the one not installed shows "◇".
    EXPECT_EQ(v.RowTexts(kUninstallList), (Rows{"■ B", "", "◇ C"}));
    // The hidden title is counted although it has no row: two games and 300 units of music give
    // 3.77, and with the 2.00 already free this makes 5.77.
    EXPECT_EQ(v.Item(resources::kUninstallTotal), "  3.77 ＧＢ");
    EXPECT_EQ(v.Item(resources::kUninstallFreeAfter), "  5.77 ＧＢ");
    v.ClickRow(h, kUninstallList, 2);  // not installed: nothing
    v.ClickRow(h, kUninstallList, 0);
    // With B kept, no visible title is left to remove, so the hidden one is not counted either and
    // only the free space remains.
    EXPECT_EQ(v.Item(resources::kUninstallTotal), "     0 ＭＢ");
    EXPECT_EQ(v.Item(resources::kUninstallFreeAfter), "  2.00 ＧＢ");
    v.Click(h, resources::kDialogOk);
    EXPECT_FALSE(v.result.has_value());
    v.Click(h, resources::kDialogCancel);
  });
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"アンインストール項目が何も選択されていません"});
  EXPECT_EQ(world.app.ModalBoxUp.load(), 0);
  EXPECT_EQ(world.job.uninstalling.load(), 0);
}

TEST_F(UninstallTest, HiddenTitlesGoExactlyWhenNoOptionalTitleStays) {
  Ini({"INSTALL_ON=2\n", "", ""});
  Installed(1);
  Installed(2);
  Installed(3);
  // Rows are 0 for B, 1 for the separator and 2 for C. The second pass keeps C and expects the
  // hidden title to stay with all its bytes at 0, although B still goes. The marks are untouched
  // by Prepare, so both passes start alike.
  for (const bool keepOne : {false, true}) {
    Play([&](platform::DialogHandler& h, TestDialog& v) {
      if (keepOne) v.ClickRow(h, kUninstallList, 2);
      v.Click(h, resources::kDialogOk);
    });
    EXPECT_EQ(Prepare(), 1);
    EXPECT_EQ(Status(0), keepOne ? (Bytes{0, 0, 0}) : (Bytes{1, 1, 1})) << keepOne;
    EXPECT_EQ(Status(1)[0], 1);
    EXPECT_EQ(Status(2)[0], keepOne ? 0 : 1);
  }
}

TEST_F(UninstallTest, OnlyHiddenTitlesInstalledAsksForAForcedUninstallAtOnce) {
  Ini({"INSTALL_ON=2\n", ""}, "REGPATH_PRODUCT=Prod\n");
  world.reg.Mark("Prod", "Install GAME1", 1);
  // No comes first, so that the status bytes checked after the loop are those of the accepted run.
  for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
    world.ui.ClearBoxes();
    world.ui.Answers({answer});
    Play([](platform::DialogHandler&, TestDialog&) { ADD_FAILURE() << "the list must not be shown"; });
    EXPECT_EQ(Prepare(), answer == BoxAnswer::Yes ? 1 : 0);
    // The script was not used, as no list opened, and is removed so that it cannot pile up with
    // that of the next pass.
    world.ui.ClearPlays();
    ASSERT_EQ(world.ui.Boxes().size(), 1u);
    EXPECT_EQ(world.ui.Boxes()[0].text,
              "インストール情報が壊れている可能性があります、強制的なアンインストールを試しますか？");
    EXPECT_EQ(world.ui.Boxes()[0].caption, "アンインストール");
    EXPECT_EQ(world.ui.Boxes()[0].buttons, platform::BoxButtons::YesNo);
  }
  EXPECT_EQ(Status(0), (Bytes{1, 1, 1}));
  // A forced uninstall marks every title and part, even this title that has no mark at all,
  // because the registry is not believed in this case.
  EXPECT_EQ(Status(1), (Bytes{1, 1, 1}));
}

TEST_F(UninstallTest, NoTitleInstalledRemovesTheProductKeyWhenNothingIsBelowIt) {
  // The pass without a subkey has to come first, since Prod\Other stays once it is written. Path
  // is set in each pass because the first one removes its key.
  for (const bool subKey : {false, true}) {
    Ini({"GAME_FOLDER=a\n"}, "REGPATH_PRODUCT=Prod\n");
    world.reg.String("Prod", "Path", "C:\\Games");
    if (subKey) world.reg.String("Prod\\Other", "x", "y");
    EXPECT_EQ(Prepare(), 1);  // one title: no list, everything goes
    // The folder is known even when the product key is gone afterwards, so it has to be read
    // before the key is removed.
    EXPECT_EQ(world.app.InstallFolder, "C:\\Games");
    world.reg.key.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    // "gone" is the default for a value that does not exist, which shows the removal. With a
    // subkey present the product key and its Path stay.
    EXPECT_EQ(world.reg.key.GetText("Prod", "Path", "gone"), subKey ? "C:\\Games" : "gone") << subKey;
    world.reg.key.Close();
  }
}

}  // namespace
}  // namespace ostrel::dialogs
