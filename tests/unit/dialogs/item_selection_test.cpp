// The item selection of custom and additional installs, click by click: the
// row texts with their tree lines and marks, the size column, the totals,
// and the status bytes OK leaves.
#include "dialogs/item_selection.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

using resources::kSelectionList;
using resources::kSelectionTotal;
using test::TestDialog;
using testing::DialogWorld;
using Rows = std::vector<std::string>;

// Plays clicks into the selection dialog over a fake view and checks the row texts, sizes, needed
// units and status bytes that follow. Titles fills the shared title table and the ini text, and
// Open then builds a view and runs OnInit, so Titles has to come first. A click changes the
// dialog's choices, the row texts and Progress.overallNeededUnits at once, while the title table
// gets the choices on OK. The status bytes are therefore read in two ways: before OK they say what
// is installed or required, after OK 1 means "install this" and 0 "leave it out".
struct Title {
  const char* name;
  std::uint32_t voice, bgm;
  std::uint8_t game = kStatusNotInstalled, voiceStatus = kStatusNotInstalled, bgmStatus = kStatusNotInstalled;
  int installOn = 0;
};

class SelectionTest : public ::testing::Test {
 protected:
  // The titles as RefreshTitleStatus would leave them; install.ini holds
  // their INSTALL_ON.
  void Titles(const std::vector<Title>& titles) {
    std::string ini = "[M_install]\n";
    app().TitleCount = static_cast<int>(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
      GameEntry& t = app().TitleTable[i];
      // The name stored here and the section header written below have to agree, since INSTALL_ON
      // is found through it: the third title is S2 in both.
      t.sectionName = Text::Cut("S" + std::to_string(i));
      t.title = Text::Cut(testing::Cp(titles[i].name));
      t.gameSize = kGameUnits;
      t.voiceSize = titles[i].voice;
      t.bgmSize = titles[i].bgm;
      t.gameStatus = titles[i].game;
      t.voiceStatus = titles[i].voiceStatus;
      t.bgmStatus = titles[i].bgmStatus;
      // INSTALL_ON=2 hides a title. One that is not installed also shows this in its status byte,
      // but an installed one carries the plain installed byte, so for it this key is what keeps
      // its rows out of the list.
      ini += "[S" + std::to_string(i) + "]\nINSTALL_ON=" + std::to_string(titles[i].installOn) + "\n";
    }
    world.Ini(ini);
    app().InstallFolder = Text::Cut("C:\\Games");
    app().FreeUnits = 5000000;
  }
  // Each call replaces the view but keeps the same dialog object. The page height has to be set
  // before OnInit, because the width of the name column is chosen there from the number of rows
  // and the page.
  TestDialog& Open(int rowsPerPage = 14) {
    view = std::make_unique<TestDialog>(resources::CustomSelectionTemplate());
    view->rowsPerPage = rowsPerPage;
    dialog.OnInit(*view);
    return *view;
  }
  // Rows count from 0 and include the empty separator rows. With two titles of one part each, the
  // second title is row 3 and not row 2.
  void Click(int row) { view->ClickRow(dialog, kSelectionList, row); }
  Rows RowTexts() { return view->RowTexts(kSelectionList); }
  std::string Total() { return view->Item(kSelectionTotal); }
  AppState& app() { return world.app; }

  // The order of these members matters: profile refers to world.files, and dialog to world.app,
  // profile and world.ui, so world has to be built first and destroyed after them.
  DialogWorld world;
  settings::Profile profile{world.files};
  ItemSelectionDialog dialog{world.app, profile, world.ui};
  std::unique_ptr<TestDialog> view;
};

TEST_F(SelectionTest, ATitleWithVoiceAndMusicClickByClick) {
  Titles({{"本編", 500, 300}});
  Open();
  // The extra parentheses around the expected value are needed, as the macro would otherwise split
  // it at the commas inside the braces.
  EXPECT_EQ(RowTexts(), (Rows{"■ 本編", "┣□ 音声のインストール", "┗□ ＢＧＭのインストール"}));
  EXPECT_EQ(view->Sizes(kSelectionList)[0], "  1.88 GB");
  EXPECT_EQ(Total(), "  1.88 ＧＢ");
  EXPECT_EQ(view->Item(resources::kSelectionFolder), "C:\\Games");
  EXPECT_EQ(view->Item(resources::kSelectionFree), "  5.00 ＧＢ");
  EXPECT_EQ(view->Find(kSelectionList)->columns[0].width, 276);
  EXPECT_EQ(view->Find(kSelectionList)->columns[1].width, 70);

  Click(0);  // the title off: its parts hang on light lines
  EXPECT_EQ(RowTexts(), (Rows{"□ 本編", "├□ 音声のインストール", "└□ ＢＧＭのインストール"}));
  EXPECT_EQ(Total(), "     0 ＭＢ");
  EXPECT_EQ(view->Sizes(kSelectionList)[0], "     0 MB");

  Click(2);  // the music on selects the title again
  EXPECT_EQ(RowTexts(), (Rows{"■ 本編", "┣□ 音声のインストール", "┗■ ＢＧＭのインストール"}));
  // The exact units are compared because the texts are too coarse: a GB text moves in steps of
  // 10,000 units, so adding music of 300 units may leave it unchanged.
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), kGameUnits + 300);
  EXPECT_EQ(view->Sizes(kSelectionList)[0], "  1.88 GB");

  Click(1);  // and the voice
  EXPECT_EQ(RowTexts()[1], "┣■ 音声のインストール");
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), kGameUnits + 800);

  Click(0);  // the title off takes both parts with it
  EXPECT_EQ(RowTexts(), (Rows{"□ 本編", "├□ 音声のインストール", "└□ ＢＧＭのインストール"}));
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 0u);

  // A click on a part brings its title back but not the other part, so the music stays off here.
  // Taking the voice off again leaves the title selected, which gives the game's units alone in
  // the last check.
  Click(1);  // the voice on: the music row's line becomes heavy again
  EXPECT_EQ(RowTexts(), (Rows{"■ 本編", "┣■ 音声のインストール", "┗□ ＢＧＭのインストール"}));
  Click(1);
  EXPECT_EQ(RowTexts()[1], "┣□ 音声のインストール");
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), kGameUnits);
}

TEST_F(SelectionTest, MusicWithoutVoiceFollowsTheTitleAndSeparatorsSplitTitles) {
  Titles({{"一", 0, 300}, {"二", 500, 0}});
  Open();
  // Row indexes used below: 0 and 1 are the first title and its music, 2 is the separator, 3 and 4
  // the second title and its voice. A part of size 0 gets no row, and the last part present takes
  // the corner line.
  EXPECT_EQ(RowTexts(), (Rows{"■ 一", "┗□ ＢＧＭのインストール", "", "■ 二", "┗□ 音声のインストール"}));
  Click(0);
  EXPECT_EQ(RowTexts()[1], "└□ ＢＧＭのインストール");
  Click(1);
  EXPECT_EQ(RowTexts()[0], "■ 一");
  EXPECT_EQ(RowTexts()[1], "┗■ ＢＧＭのインストール");
  Click(3);
  EXPECT_EQ(RowTexts()[4], "└□ 音声のインストール");
  // A separator and a click below the rows change nothing.
  const std::uint32_t before = app().Progress.overallNeededUnits.load();
  // By now the first title and its music are on and the second title is off. Row 2 is the
  // separator, and -1 and 99 lie outside rows 0 to 4, so neither the needed units nor the number
  // of items in the view may move.
  const std::size_t items = view->items.size();
  Click(2);
  Click(-1);
  Click(99);
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), before);
  EXPECT_EQ(view->items.size(), items);
}

TEST_F(SelectionTest, ARequiredTitleStaysSelectedButItsPartsToggle) {
  Titles({{"必須", 500, 300, kStatusRequired}});
  Open();
  EXPECT_EQ(RowTexts()[0], "● 必須");
  // The click on a required title is ignored, mark and units alike, while its voice can still be
  // added: the need goes from the game's units to the game's units + 500.
  Click(0);
  EXPECT_EQ(RowTexts()[0], "● 必須");
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), kGameUnits);
  Click(1);
  EXPECT_EQ(RowTexts()[1], "┣■ 音声のインストール");
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), kGameUnits + 500);
  view->Click(dialog, resources::kDialogOk);
  EXPECT_EQ(view->result, 1);
  const GameEntry& t = app().TitleTable[0];
  // On OK the required byte is replaced by the plain 1 for "install", so code that reads the table
  // afterwards sees no difference between a required title and a chosen one.
  EXPECT_EQ((std::array<int, 3>{t.gameStatus, t.voiceStatus, t.bgmStatus}), (std::array<int, 3>{1, 1, 0}));
}

TEST_F(SelectionTest, AnInstalledTitleOffersOnlyWhatIsMissing) {
  Titles({{"済", 500, 300, kStatusInstalled, kStatusInstalled, kStatusNotInstalled}});
  Open();
  // The title is installed, yet its lines are heavy because its music can still be chosen. A title
  // with nothing missing gets light lines, as the test with everything installed shows.
  EXPECT_EQ(RowTexts(), (Rows{"◇ 済", "┣◇ 音声のインストール", "┗□ ＢＧＭのインストール"}));
  EXPECT_EQ(Total(), "     0 ＭＢ");
  Click(0);
  Click(1);
  EXPECT_EQ(RowTexts(), (Rows{"◇ 済", "┣◇ 音声のインストール", "┗□ ＢＧＭのインストール"}));
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 0u);
  Click(2);
  EXPECT_EQ(RowTexts(), (Rows{"◇ 済", "┣◇ 音声のインストール", "┗■ ＢＧＭのインストール"}));
  // Only the music counts, since the game is already on the disk: 300 units, still below the 1000
  // that would show as 1 MB.
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 300u);
  EXPECT_EQ(view->Sizes(kSelectionList)[0], "     0 MB");
  view->Click(dialog, resources::kDialogOk);
  const GameEntry& t = app().TitleTable[0];
  // 5 marks an installed title that gets a part added, 2 a part that is already there and 1 the
  // part to install.
  EXPECT_EQ((std::array<int, 3>{t.gameStatus, t.voiceStatus, t.bgmStatus}), (std::array<int, 3>{5, 2, 1}));
}

TEST_F(SelectionTest, AHiddenRequiredTitleIsCountedNotShownAndAloneIsNoChoice) {
  Titles(
      {{"隠し", 0, 300, kStatusRequiredHidden, kStatusNotInstalled, kStatusNotInstalled, 2}, {"表", 500, 0}});
  Open();
  EXPECT_EQ(RowTexts(), (Rows{"■ 表", "┗□ 音声のインストール"}));
  // Both games count, the hidden one with its 300 units of music and the shown one without its
  // voice, which is not selected yet. ForcedUnits gives the hidden share alone.
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 2 * kGameUnits + 300);
  EXPECT_EQ(Total(), "  3.77 ＧＢ");
  EXPECT_EQ(dialog.ForcedUnits(), kGameUnits + 300);
  // With the one visible title off, the total falls to 0 and not to the hidden title's share: a
  // hidden title counts only along with a visible choice. OK is then refused and leaves the result
  // unset, so the dialog stays open.
  Click(0);
  EXPECT_EQ(Total(), "     0 ＭＢ");
  view->Click(dialog, resources::kDialogOk);
  EXPECT_FALSE(view->result.has_value());
  ASSERT_EQ(world.ui.Boxes().size(), 1u);
  EXPECT_EQ(world.ui.Boxes()[0].text, "インストール項目が何も選択されていません");
  EXPECT_EQ(world.ui.Boxes()[0].caption, "カスタムインストール");
  EXPECT_EQ(world.ui.Boxes()[0].icon, platform::BoxIcon::None);

  // Choosing the voice selects its title too, so this one click is enough for OK to succeed and
  // for the hidden title to come along.
  Click(1);
  view->Click(dialog, resources::kDialogOk);
  EXPECT_EQ(view->result, 1);
  const GameEntry& hidden = app().TitleTable[0];
  const GameEntry& shown = app().TitleTable[1];
  // Installed with whatever data it has; a part without data is 0.
  EXPECT_EQ((std::array<int, 3>{hidden.gameStatus, hidden.voiceStatus, hidden.bgmStatus}),
            (std::array<int, 3>{1, 0, 1}));
  EXPECT_EQ((std::array<int, 3>{shown.gameStatus, shown.voiceStatus, shown.bgmStatus}),
            (std::array<int, 3>{1, 1, 0}));
}

TEST_F(SelectionTest, EverythingInstalledOffersNothingAndOnlyCancelLeaves) {
  Titles({{"一", 500, 300, kStatusInstalled, kStatusInstalled, kStatusInstalled},
          {"二", 500, 0, kStatusInstalled, kStatusInstalled, kStatusNotInstalled},
          {"隠", 500, 300, kStatusInstalled, kStatusInstalled, kStatusInstalled, 2}});
  Open();
  EXPECT_EQ(RowTexts(), (Rows{"◇ 一", "├◇ 音声のインストール", "└◇ ＢＧＭのインストール", "", "◇ 二",
                              "└◇ 音声のインストール"}));
  EXPECT_EQ(Total(), "     0 ＭＢ");
  // Rows 0 to 5 are all there are: three for the first title, the separator, two for the second.
  // The third title is hidden and adds none, not even a separator.
  for (int row = 0; row < 6; ++row) Click(row);
  EXPECT_EQ(app().Progress.overallNeededUnits.load(), 0u);
  view->Click(dialog, resources::kDialogOk);
  EXPECT_FALSE(view->result.has_value());
  EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"インストール項目が何も選択されていません"});
  view->Click(dialog, resources::kDialogCancel);
  EXPECT_EQ(view->result, 0);
  EXPECT_EQ(app().TitleTable[1].bgmStatus, kStatusNotInstalled);  // cancel writes nothing
}

TEST_F(SelectionTest, TheNameColumnMakesRoomForAScrollBarFromTwoRowsBeyondThePage) {
  // Two titles with both parts: 7 rows.
  Titles({{"一", 500, 300}, {"二", 500, 300}});
  // With 7 rows, a page of 6 is exceeded by one row and the width stays 276. A page of 5 is
  // exceeded by two, and the column gives up 16 to become 260.
  for (const auto& [perPage, width] : std::vector<std::pair<int, int>>{{6, 276}, {5, 260}, {7, 276}}) {
    Open(perPage);
    EXPECT_EQ(RowTexts().size(), 7u);
    EXPECT_EQ(view->Find(kSelectionList)->columns[0].width, width) << perPage;
  }
}

TEST_F(SelectionTest, OkWritesTheChoicesInTableOrder) {
  Titles({{"一", 500, 300},
          {"隠", 0, 0, kStatusRequiredHidden, kStatusNotInstalled, kStatusNotInstalled, 2},
          {"三", 0, 300},
          {"済", 500, 300, kStatusInstalled, kStatusInstalled, kStatusInstalled, 2}});
  Open();
  // Row 5 belongs to the third title although the second is hidden: rows 0 to 2 are the first
  // title, 3 the separator, 4 and 5 the third. OK has to map rows back to table entries, or the
  // music would land in the hidden title's bytes.
  Click(0);  // the first title off
  Click(5);  // the third's music on
  view->Click(dialog, resources::kDialogOk);
  ASSERT_EQ(view->result, 1);
  const auto bytes = [&](int i) {
    const GameEntry& t = app().TitleTable[static_cast<std::size_t>(i)];
    return std::array<int, 3>{t.gameStatus, t.voiceStatus, t.bgmStatus};
  };
  EXPECT_EQ(bytes(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(bytes(1), (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(bytes(2), (std::array<int, 3>{1, 0, 1}));
  EXPECT_EQ(bytes(3), (std::array<int, 3>{2, 2, 2}));  // installed and hidden: its empty slot
}

}  // namespace
}  // namespace ostrel::dialogs
