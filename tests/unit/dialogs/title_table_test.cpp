// The title table from install.ini, the size texts at their boundaries, the
// free-space query, the room check and the status refresh from the marks.
#include "dialogs/title_table.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"

namespace ostrel::dialogs {
namespace {

using test::MemoryFiles;
using testing::kIniPath;
using testing::Registry;
using testing::Utf8;

// Checks the building blocks of the install and uninstall flows: size texts, free space, drive
// roots, the room check and the title table. Sizes are counted in units of 1000 bytes held in 32
// bits, and divisions drop the remainder, which explains most of the boundary values. The table is
// filled in two steps: LoadTitleTable reads names, folders, numbers and sizes from the ini file,
// then RefreshTitleStatus uses them to find the registry marks and set the status bytes. The
// second step depends on the first for the folder and game number of each title.
TEST(SizeText, BothFormsAtTheBoundaries) {
  struct Case {
    std::uint32_t units;
    const char* wide;
    const char* narrow;
  };
  // Below 1,000,000 units the text is whole megabytes, from there on gigabytes with two decimals.
  // Digits are cut and not rounded: 1,885,768 gives 1.88 and 1,009,999 gives 1.00. Numbers are
  // padded to six places, and the largest value needs seven and runs over.
  const Case cases[] = {
      {0, "     0 ＭＢ", "     0 MB"},       {999, "     0 ＭＢ", "     0 MB"},
      {1000, "     1 ＭＢ", "     1 MB"},    {999999, "   999 ＭＢ", "   999 MB"},
      {1000000, "  1.00 ＧＢ", "  1.00 GB"}, {1234567, "  1.23 ＧＢ", "  1.23 GB"},
      {1500000, "  1.50 ＧＢ", "  1.50 GB"}, {1885768, "  1.88 ＧＢ", "  1.88 GB"},
      {1009999, "  1.00 ＧＢ", "  1.00 GB"}, {4294967295u, "4294.96 ＧＢ", "4294.96 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(SizeText(c.units)), c.wide) << c.units;
    EXPECT_EQ(Utf8(SizeText(c.units, SizeForm::Narrow)), c.narrow) << c.units;
  }
}

TEST(QueryFreeUnits, WholeUnitsCappedAtThirtyTwoBitsAndNoneOnFailure) {
  test::MemoryFiles files;
  // 1999 bytes hold one whole unit. 4,294,967,295,999 bytes are the last value whose units fit in
  // 32 bits; one byte more makes 4,294,967,296 units, which would wrap to 0 and make a huge drive
  // look full, so the result is capped.
  const std::pair<std::optional<std::uint64_t>, std::uint32_t> cases[] = {
      {std::nullopt, 0},
      {999, 0},
      {1999, 1},
      {4294967295999ull, 4294967295u},
      {4294967296000ull, 4294967295u},
      {~0ull, 4294967295u},
  };
  for (const auto& [bytes, units] : cases) {
    files.SetFreeBytes(bytes);
    EXPECT_EQ(QueryFreeUnits(files, "C:\\"), units);
  }
  EXPECT_EQ(files.FreeQueries().back(), "C:\\");
}

TEST(DriveRoot, TheFirstThreeCharacters) {
  EXPECT_EQ(DriveRoot("C:\\Program Files\\Game"), "C:\\");
  // Text shorter than three characters comes back whole, and no backslash is added, so the result
  // is not a usable root for every input.
  EXPECT_EQ(DriveRoot("C:"), "C:");
  EXPECT_EQ(DriveRoot(""), "");
}

TEST(CheckRoom, EqualIsRoomAndTheMessageSaysWhatIsNeeded) {
  struct Case {
    std::uint32_t free, needed;
    const char* message;  // nullptr: room
  };
  // The message takes its number from the needed units, without the padding of the size column:
  // 999,999 is still 999 megabytes, one unit more is 1.00 gigabytes. One unit too few is enough
  // for a refusal.
  const Case cases[] = {
      {0, 0, nullptr},
      {1885768, 1885768, nullptr},
      {1885767, 1885768,
       "インストール先の空きディスク領域が足りません、1.88Ｇバイト以上の空き領域が必要です。"},
      {0, 2500000, "インストール先の空きディスク領域が足りません、2.50Ｇバイト以上の空き領域が必要です。"},
      {0, 999999, "インストール先の空きディスク領域が足りません、999Ｍバイト以上の空き領域が必要です。"},
      {0, 1000000, "インストール先の空きディスク領域が足りません、1.00Ｇバイト以上の空き領域が必要です。"},
  };
  for (const Case& c : cases) {
    // State and fake are new for each case, so the lists of texts and captions hold only what this
    // case produced.
    AppState app;
    test::FakeUi ui;
    app.FreeUnits = c.free;
    app.Progress.overallNeededUnits = c.needed;
    EXPECT_EQ(CheckRoom(app, ui), c.message == nullptr) << c.needed;
    if (c.message == nullptr) {
      EXPECT_TRUE(ui.Texts().empty());
    } else {
      EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message});
      EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Ostrel_Install"});
    }
  }
}

class TitleTableTest : public ::testing::Test {
 protected:
  TitleTableTest() { app.IniPath = Text::Cut(kIniPath); }

  // The members depend on those above them: profile reads from files and reg writes to world.keys,
  // so neither may move ahead of its source.
  test::World world{{.scratchKeys = true}};
  test::MemoryFiles files;
  settings::Profile profile{files};
  Registry reg{world.keys};
  AppState app;
};

TEST_F(TitleTableTest, LoadsNamesAndSizesInIniOrderAndLeavesTheStatusBytes) {
  files.Put(
      kIniPath,
      "[M_install]\nInstNo_COUNT=3\nInstNo_0=First\nInstNo_1=Second\nInstNo_2=Missing\n"
      "[First]\nGAME_NO=7\nGAME_TITLE=One\nGAME_FOLDER=one\nGAME_SIZE=1234\nKOE_SIZE=500\nBGM_SIZE=300\n"
      "[Second]\nGAME_NO=8\nGAME_TITLE=Two\nGAME_SIZE=0\nKOE_SIZE=-1\n");
  // A value the loader would not produce, set beforehand so that the check below can tell "left
  // alone" from "set again".
  app.TitleTable[0].gameStatus = 9;
  ASSERT_TRUE(LoadTitleTable(app, profile));
  ASSERT_EQ(app.TitleCount, 3);
  const GameEntry& first = app.TitleTable[0];
  EXPECT_EQ(first.sectionName, "First");
  EXPECT_EQ(first.title, "One");
  EXPECT_EQ(first.folder, "one");
  EXPECT_EQ(first.gameNo, 7);
  EXPECT_EQ(first.gameSize, 1234u);
  EXPECT_EQ(first.voiceSize, 500u);
  EXPECT_EQ(first.bgmSize, 300u);
  EXPECT_EQ(first.gameStatus, 9);
  EXPECT_EQ(app.TitleTable[1].folder, "");
  EXPECT_EQ(app.TitleTable[1].gameSize, 0u);  // a game of nothing, not the fixed size
  // The -1 from the ini lands in an unsigned 32-bit field and becomes the largest value there, so
  // a negative size is neither rejected nor turned into 0.
  EXPECT_EQ(app.TitleTable[1].voiceSize, 4294967295u);
  // A section that is not there gives every default, the fixed game size
  // of a disc made before GAME_SIZE among them.
  const GameEntry& missing = app.TitleTable[2];
  EXPECT_EQ(missing.sectionName, "Missing");
  EXPECT_EQ(missing.title, "");
  EXPECT_EQ(missing.gameNo, 0);
  EXPECT_EQ(missing.voiceSize, 0u);
  EXPECT_EQ(missing.gameSize, kGameUnits);
}

TEST_F(TitleTableTest, TheCountIsBoundedByTheTable) {
  // A missing or negative count means no titles and is no failure. The case of ten has no InstNo
  // keys at all and still loads, since the count alone decides how many entries are filled.
  const std::pair<const char*, int> cases[] = {{"", 0}, {"InstNo_COUNT=-3\n", 0}, {"InstNo_COUNT=10\n", 10}};
  for (const auto& [line, count] : cases) {
    files.Put(kIniPath, std::string("[M_install]\n") + line);
    EXPECT_TRUE(LoadTitleTable(app, profile)) << line;
    EXPECT_EQ(app.TitleCount, count) << line;
  }
  // One more than the table takes fails as a whole: the count drops to 0 instead of staying at the
  // ten left by the last case, so no caller can walk stale entries.
  files.Put(kIniPath, "[M_install]\nInstNo_COUNT=11\n");
  EXPECT_FALSE(LoadTitleTable(app, profile));
  EXPECT_EQ(app.TitleCount, 0);
}

TEST_F(TitleTableTest, RefreshReadsTheMarksAndInstallOn) {
  files.Put(kIniPath,
            "[M_install]\nREGPATH_PRODUCT=Prod\nMenuReg=Menu\nInstNo_COUNT=5\n"
            "InstNo_0=A\nInstNo_1=B\nInstNo_2=C\nInstNo_3=D\nInstNo_4=E\n"
            "[A]\nGAME_NO=1\nGAME_FOLDER=a\nINSTALL_ON=1\n"
            "[B]\nGAME_NO=2\nINSTALL_ON=2\n"
            "[C]\nGAME_NO=3\nINSTALL_ON=1\n"
            "[D]\nGAME_NO=4\nINSTALL_ON=3\n"
            "[E]\nGAME_NO=5\nGAME_FOLDER=e\n");
  // Game marks lie in the menu key under the product, part marks in the product key followed by
  // the title's folder. A part's status is its mark + 1, so A gets 2 for the voice and 3 for the
  // music.
  reg.Mark("Prod\\Menu", "Install GAME1", 1);
  reg.Mark("Prod\\A", "Install KOE", 1);
  reg.Mark("Prod\\A", "Install BGM", 2);
  reg.Mark("Prod\\Menu", "Install GAME2", 2);
  // C and D have no folder either and share this key with B, yet their voice stays 1, because the
  // part marks count only for a title whose game is marked.
  reg.Mark("Prod", "Install KOE", 1);  // B has no folder: its marks are in Prod
  reg.Mark("Prod\\Menu", "Install GAME5", 1);
  reg.Mark("Prod\\E", "Install KOE", 255);
  ASSERT_TRUE(LoadTitleTable(app, profile));

  struct Expect {
    std::uint8_t game, voice, bgm;
  };
  const auto statuses = [&] {
    std::vector<Expect> out;
    for (int i = 0; i < app.TitleCount; ++i) {
      const GameEntry& t = app.TitleTable[static_cast<std::size_t>(i)];
      out.push_back({t.gameStatus, t.voiceStatus, t.bgmStatus});
    }
    return out;
  };
  // The size check leaves only this lambda when it fails, which keeps the loop from reading past
  // the end of the shorter list. Such a check also requires the lambda to return nothing.
  const auto same = [](const std::vector<Expect>& got, const std::vector<Expect>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].game, want[i].game) << i;
      EXPECT_EQ(got[i].voice, want[i].voice) << i;
      EXPECT_EQ(got[i].bgm, want[i].bgm) << i;
    }
  };

  // The mark paths are relative to this key, so it has to be open for the refresh to find
  // anything.
  reg.key.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  RefreshTitleStatus(app, profile, reg.key);
  reg.key.Close();
  // Installed titles are 2 whatever INSTALL_ON says; a mark of 255 + 1 wraps to 0.
  same(statuses(), {{2, 2, 3}, {2, 2, 1}, {3, 1, 1}, {1, 1, 1}, {2, 0, 1}});

  // Without the registry open nothing counts as installed.
  RefreshTitleStatus(app, profile, reg.key);
  // With no marks to read, INSTALL_ON alone decides the game byte: 1 gives 3, 2 gives 4, and 3 or
  // a missing key gives 1. All part bytes fall back to 1, so nothing of the earlier refresh
  // remains.
  same(statuses(), {{3, 1, 1}, {4, 1, 1}, {3, 1, 1}, {1, 1, 1}, {1, 1, 1}});
}

}  // namespace
}  // namespace ostrel::dialogs
