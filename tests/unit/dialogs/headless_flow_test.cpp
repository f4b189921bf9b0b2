// The install and uninstall flows on the headless backend, played by an
// automation script: what the transcript shows of every dialog, and that
// the script's commands (set, click, row, hover) reach the handlers.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialog_fakes.h"
#include "dialogs/prepare_install.h"
#include "dialogs/title_table.h"
#include "dialogs/uninstall_selection.h"
#include "platform/headless/headless_backend.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::dialogs {
namespace {

using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;
using platform::testing::WriteHostFile;

// Runs the prepare functions against the fake world, with the dialogs served by a headless
// session. A test fills the world, calls Play with a script, then PrepareInstall or
// PrepareUninstall with *services, and reads Events last, because that finishes the session.
class HeadlessFlowTest : public ::testing::Test {
 protected:
  // Must come before services is used. It may be called again for a second flow in the same world
  // and then rewrites the script and replaces session and services. ASSERT_NE needs a void
  // function and returns from Play alone, not from the test.
  void Play(const std::string& script) {
    platform::headless::HeadlessSettings settings;
    settings.transcriptPath = scratch / "transcript.txt";
    settings.automationPath = scratch / "script.txt";
    settings.timeoutSeconds = 60;
    WriteHostFile(settings.automationPath, script);
    std::string error;
    auto transcript = platform::headless::Transcript::Open(settings.transcriptPath, error);
    ASSERT_NE(transcript, nullptr) << error;
    // The services below are built from session->ui(), so the session has to exist first.
    session = std::make_unique<platform::headless::HeadlessSession>(std::move(transcript), settings, nullptr,
                                                                    [this](int code) { terminated = code; });
    services = std::make_unique<platform::Services>(
        platform::Services{world.files, world.keys, world.clock, world.window, session->ui(), world.processes,
                           world.directx, world.log, world.fonts, world.notes});
  }
  // The transcript's events after the script has ended, times taken off.
  std::vector<std::string> Events() {
    session->Finish(0);
    std::vector<std::string> events;
    std::string text = ReadHostFile(scratch / "transcript.txt");
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      // Without a final newline end is npos; end - at is then larger than the rest, and substr
      // stops at the end of the text.
      const std::string line = text.substr(at, end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      // Drops everything up to and including the first space, which is the time. A line without a
      // space stays whole, since npos + 1 wraps to 0.
      events.push_back(line.substr(line.find(' ') + 1));
    }
    return events;
  }
  // Whether the wanted lines appear in this order (others may lie between).
  static void ExpectInOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
    auto at = events.begin();
    for (const std::string& w : wanted) {
      // The search goes on from the last match, so a line that occurs only earlier does not count.
      // This lets the tests check the same row before and after a click.
      at = std::find(at, events.end(), w);
      ASSERT_NE(at, events.end()) << "missing, or out of order: " << w;
    }
  }

  ScratchFolder scratch;
  testing::DialogWorld world;
  std::unique_ptr<platform::headless::HeadlessSession> session;
  std::unique_ptr<platform::Services> services;
  // Keeps -1 unless the session calls its callback with a code.
  std::atomic<int> terminated{-1};
};

// A has voice and music parts; B has neither and is required through INSTALL_ON=1. Sizes are in
// units of 1000 bytes, so 500000 is 500 MB, and everything together is 2 * kGameUnits + 800000,
// shown as 4.57 GB.
constexpr const char* kTwoTitles =
    "[M_install]\nDISK_MARK=disc.id\nInstNo_COUNT=2\nInstNo_0=A\nInstNo_1=B\nINSTALL_PATH=\\Ostrel\n"
    "[A]\nGAME_NO=1\nGAME_TITLE=本編\nKOE_SIZE=500000\nBGM_SIZE=300000\n"
    "[B]\nGAME_NO=2\nGAME_TITLE=外伝\nINSTALL_ON=1\n";

// The last kind clicked decides: 1012 replaces 1011, and OK opens F_MSG. The help line changes on
// the menu's timer rather than at the hover, so each hover is followed by an expect of the text it
// brings.
TEST_F(HeadlessFlowTest, AFullInstallThroughTheMenuAndItsSummary) {
  world.Ini(kTwoTitles);
  world.files.Put("D:\\disc.id", "DISC1");
  Play(
      "dialog INSTMENU\n"
      "hover 1002\n"
      "expect \"dialog INSTMENU item 2000 \\\"インストールする場所を変更できます\\\"\"\n"
      "hover none\n"
      "expect \"dialog INSTMENU item 2000 \\\"\\\"\"\n"
      "set 1001 \"C:\\ゲーム\"\n"
      "click 1011\n"
      "click 1012\n"
      "click 1\n"
      "dialog F_MSG\n"
      "click 1\n");
  EXPECT_TRUE(PrepareInstall(world.app, *services));
  EXPECT_EQ(testing::Utf8(world.app.InstallFolder), "C:\\ゲーム\\Ostrel");
  ExpectInOrder(Events(), {
                              "dialog INSTMENU open",
                              "dialog INSTMENU item 1001 \"C:\\Program Files\"",
                              "dialog INSTMENU item 2000 \"インストールする場所を変更できます\"",
                              "dialog INSTMENU item 2000 \"\"",
                              "dialog F_MSG open",
                              "dialog F_MSG item 1000 \"C:\\ゲーム\\Ostrel\"",
                              "dialog F_MSG item 1001 \"  4.57 ＧＢ\"",
                              "dialog F_MSG item 1002 \"100.00 ＧＢ\"",
                              "dialog F_MSG end 1",
                              "dialog INSTMENU end 0",
                          });
  EXPECT_EQ(terminated.load(), -1);
}

// Rows are numbered across the whole list: 本編 is 0, its parts are 1 and 2, an empty row 3 closes
// the title, and 外伝 is 4. The empty row after the last title is removed again, hence rowdel 5. The
// script turns the first title off, brings it back through its music, and clicks the required one,
// which does not change.
TEST_F(HeadlessFlowTest, ACustomInstallClickedRowByRow) {
  world.Ini(kTwoTitles);
  world.files.Put("D:\\disc.id", "DISC1");
  Play(
      "dialog INSTMENU\n"
      "click 1013\n"
      "click 1\n"
      "dialog C_MSG\n"
      "row 0\n"
      "row 2\n"
      "row 4\n"
      "click 1\n");
  EXPECT_TRUE(PrepareInstall(world.app, *services));
  ExpectInOrder(Events(), {
                              "dialog C_MSG open",
                              "dialog C_MSG row 0 \"■ 本編\" \"  1.88 GB\"",
                              "dialog C_MSG row 1 \"┣□ 音声のインストール\" \"\"",
                              "dialog C_MSG row 2 \"┗□ ＢＧＭのインストール\" \"\"",
                              "dialog C_MSG row 3 \"\" \"\"",
                              "dialog C_MSG row 4 \"● 外伝\" \"  1.88 GB\"",
                              "dialog C_MSG row 5 \"\" \"\"",
                              "dialog C_MSG rowdel 5",
                              "dialog C_MSG item 2000 \"  3.77 ＧＢ\"",
                              // row 0: the title off
                              "dialog C_MSG row 0 \"□ 本編\" \"  1.88 GB\"",
                              "dialog C_MSG row 1 \"├□ 音声のインストール\" \"\"",
                              "dialog C_MSG row 2 \"└□ ＢＧＭのインストール\" \"\"",
                              "dialog C_MSG row 0 \"□ 本編\" \"     0 MB\"",
                              "dialog C_MSG item 2000 \"  1.88 ＧＢ\"",
                              // row 2: the music on, and with it the title
                              "dialog C_MSG row 2 \"┗■ ＢＧＭのインストール\" \"\"",
                              "dialog C_MSG row 0 \"■ 本編\" \"     0 MB\"",
                              "dialog C_MSG row 1 \"┣□ 音声のインストール\" \"\"",
                              "dialog C_MSG row 0 \"■ 本編\" \"  2.18 GB\"",
                              "dialog C_MSG item 2000 \"  4.07 ＧＢ\"",
                              // row 4: a required title stays
                              "dialog C_MSG row 4 \"● 外伝\" \"  1.88 GB\"",
                              "dialog C_MSG end 1",
                              "dialog INSTMENU end 0",
                          });
  const GameEntry& a = world.app.TitleTable[0];
  EXPECT_EQ((std::array<int, 3>{a.gameStatus, a.voiceStatus, a.bgmStatus}), (std::array<int, 3>{1, 0, 1}));
  // Both games and the music of the first, without its voice: 3.77 GB plus 0.30 gives the last
  // total, 4.07 GB. Totals are summed in units and cut to two decimals afterwards, so 1.88 and
  // 1.88 make 3.77.
  EXPECT_EQ(world.app.Progress.overallNeededUnits.load(), 2 * kGameUnits + 300000);
}

// GAME_SIZE is what the lists and their totals count of a title's game;
// a title without it counts 1.88 GB as before.
TEST_F(HeadlessFlowTest, TheSelectionListsCountGameSize) {
  // 本編 has a voice part only, so 外伝 is row 3 here. The first total is 250000 + kGameUnits, 2.13
  // GB; row 1 turns the voice on and adds 500000, giving 750 MB for the title and 2.63 GB in all.
  world.Ini(
      "[M_install]\nDISK_MARK=disc.id\nInstNo_COUNT=2\nInstNo_0=A\nInstNo_1=B\n"
      "[A]\nGAME_NO=1\nGAME_TITLE=本編\nGAME_SIZE=250000\nKOE_SIZE=500000\n"
      "[B]\nGAME_NO=2\nGAME_TITLE=外伝\n");
  world.files.Put("D:\\disc.id", "DISC1");
  Play("dialog INSTMENU\nclick 1013\nclick 1\ndialog C_MSG\nrow 1\nclick 1\n");
  EXPECT_TRUE(PrepareInstall(world.app, *services));
  ExpectInOrder(Events(), {
                              "dialog C_MSG row 0 \"■ 本編\" \"   250 MB\"",
                              "dialog C_MSG row 3 \"■ 外伝\" \"  1.88 GB\"",
                              "dialog C_MSG item 2000 \"  2.13 ＧＢ\"",
                              "dialog C_MSG row 0 \"■ 本編\" \"   750 MB\"",
                              "dialog C_MSG item 2000 \"  2.63 ＧＢ\"",
                              "dialog C_MSG end 1",
                          });
  EXPECT_EQ(world.app.Progress.overallNeededUnits.load(), 250000 + 500000 + kGameUnits);

  // The uninstall list is built from the registry marks, so they are set before the second flow;
  // the KOE mark is what brings the title to 750 MB again.
  world.reg.String("", "Path", "C:\\Games");
  world.reg.Mark("", "Install GAME1", 1);
  world.reg.Mark("", "Install GAME2", 1);
  world.reg.Mark("", "Install KOE", 1);
  Play("dialog U_INS\nclick 1\n");
  EXPECT_EQ(PrepareUninstall(world.app, world.job, *services), 1);
  ExpectInOrder(Events(), {
                              "dialog U_INS row 0 \"■ 本編\" \"   750 MB\"",
                              "dialog U_INS row 3 \"■ 外伝\" \"  1.88 GB\"",
                              "dialog U_INS item 2001 \"  2.63 ＧＢ\"",
                              "dialog U_INS end 1",
                          });
}

// Parts pull their title along in the other direction than when installing: taking the music off
// in row 1 takes the title off too, so its 2.18 GB leave the total and 4.07 GB drops to 1.88 GB.
TEST_F(HeadlessFlowTest, AnUninstallKeepingTheSaveFiles) {
  world.Ini(
      "[M_install]\nInstNo_COUNT=2\nInstNo_0=A\nInstNo_1=B\nSaveFile=sav\n"
      "[A]\nGAME_NO=1\nGAME_TITLE=本編\nBGM_SIZE=300000\n[B]\nGAME_NO=2\nGAME_TITLE=外伝\n");
  world.reg.String("", "Path", "C:\\Games");
  world.reg.Mark("", "Install GAME1", 1);
  world.reg.Mark("", "Install GAME2", 1);
  world.reg.Mark("", "Install BGM", 1);
  Play(
      "dialog U_INS\n"
      "click 2000\n"
      "row 1\n"
      "click 1\n");
  EXPECT_EQ(PrepareUninstall(world.app, world.job, *services), 1);
  ExpectInOrder(Events(), {
                              "dialog U_INS open",
                              "dialog U_INS row 0 \"■ 本編\" \"  2.18 GB\"",
                              "dialog U_INS row 1 \"┗■ ＢＧＭのアンインストール\" \"\"",
                              "dialog U_INS row 3 \"■ 外伝\" \"  1.88 GB\"",
                              "dialog U_INS item 2001 \"  4.07 ＧＢ\"",
                              "dialog U_INS row 0 \"□ 本編\" \"  2.18 GB\"",
                              "dialog U_INS row 1 \"┗□ ＢＧＭのアンインストール\" \"\"",
                              "dialog U_INS row 0 \"□ 本編\" \"     0 MB\"",
                              "dialog U_INS item 2001 \"  1.88 ＧＢ\"",
                              "dialog U_INS end 1",
                          });
  EXPECT_EQ(world.app.SaveFileKeep, "sav");
  // 0 means the title is not to be removed, 1 that it is.
  EXPECT_EQ(world.app.TitleTable[0].gameStatus, 0);
  EXPECT_EQ(world.app.TitleTable[1].gameStatus, 1);
}

}  // namespace
}  // namespace ostrel::dialogs
