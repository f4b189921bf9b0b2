// The install process on the three-title, two-disc test product: what is
// copied, marked and confirmed for each kind of choice, the DirectX offer,
// the refusals before anything is touched, and a worker that cannot start.
#include "engine/install_process.h"

#include <gtest/gtest.h>

#include "engine/directx_probe.h"
#include "engine/install_log.h"
#include "install_test_product.h"

namespace ostrel::installer {
namespace {

using testing::ProductTest;

// Drives RunInstall with the fixture's own services and keeps both of its answers: the byte it
// writes through its reference and the bool it returns. In the tests below a completed install
// gives 1 and true, a refused or failed one 0 and false.
class InstallTest : public ProductTest {
 protected:
  // The starter is a parameter so that a test can make the start of a worker fail; the other tests
  // take the ordinary StartStdThread.
  std::uint8_t Run(const ThreadStarter& starter = StartStdThread) {
    // 9 is neither of the results the tests expect, so a RunInstall that returns without writing
    // the result fails the check for 0 as well as the one for 1.
    std::uint8_t result = 9;
    returned = RunInstall(app, services, job, result, starter);
    return result;
  }
  // Overwritten by each Run: in a test that loops over cases it speaks for the latest run only.
  bool returned = false;
};

// The numbers given to Choose are the title counted from 0, then game, voice and music. GameMark
// counts titles from 1, so Choose(2, ...) is checked by GameMark(3).
TEST_F(InstallTest, AFullInstallCopiesEveryTitleFromBothDiscsAndConfirmsTheMarks) {
  Choose(0, 1, 1, 0);
  Choose(1, 1, 0, 1);
  Choose(2, 1, 0, 0);
  Prepared();
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(returned);

  EXPECT_EQ(Installed("T1/t1.exe"), "t1 program");
  EXPECT_EQ(Installed("T1/data/a.bin"), std::string(1500, 'a'));
  EXPECT_EQ(Installed("T1/voice/v1.ogg"), "voice");
  EXPECT_EQ(Installed("T2/t2.exe").size(), 3000u);
  EXPECT_EQ(Installed("T2/t2b.dat"), "t2b");
  EXPECT_EQ(Installed("T2/bgm/m1.ogg"), "music");
  EXPECT_EQ(Installed("T3/t3.exe"), "t3 program");
  EXPECT_TRUE(std::filesystem::is_directory(Host("c/Games/Studio/T3/save")));
  // Each title's worker ended before the next title's lists were written.
  EXPECT_EQ(job.worker.running.load(), 0);

  for (int game = 1; game <= 3; ++game) EXPECT_EQ(GameMark(game), 1u) << game;
  EXPECT_EQ(Mark("Product\\T1", "Install KOE"), 1u);
  // A part that was not chosen has its mark written as 0, while the voice chosen for the same
  // title is marked 1.
  EXPECT_EQ(Mark("Product\\T1", "Install BGM"), 0u);
  EXPECT_EQ(Mark("Product\\T2", "Install BGM"), 1u);
  EXPECT_EQ(Value("Product", "Path"), "C:\\Games\\Studio");
  EXPECT_EQ(Value("Product", "CDPath"), "D:");
  EXPECT_EQ(Value("Product\\T3", "CDPath"), "D:");
  EXPECT_EQ(app.InstalledState.load(), 1);

  EXPECT_EQ(app.Install.load(), InstallPhase::Idle);
  EXPECT_FALSE(clock.TimerRunning());
  const std::vector<std::string> texts = ui.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "done");
  // The comparison is exact: the log names files relative to the title's own folder, in this
  // order, and has no entry for the bgm folder itself.
  std::vector<std::string> entries;
  ASSERT_TRUE(ReadLogEntries(files, "C:\\Games\\Studio\\T2\\install.log", entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"t2.exe", "t2b.dat", "bgm\\m1.ogg"}));
}

TEST_F(InstallTest, ANormalInstallLeavesVoiceAndMusicOnTheDisc) {
  Choose(0, 1, 0, 0);
  Choose(1, 1, 0, 0);
  Choose(2, 0, 0, 0);
  Prepared();
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(InstalledExists("T1/voice"));
  EXPECT_FALSE(InstalledExists("T3"));
  EXPECT_EQ(Mark("Product\\T1", "Install KOE"), 0u);
  EXPECT_EQ(GameMark(3), 0u);
  EXPECT_EQ(app.InstalledState.load(), 2);  // some title is not complete
}

// A game choice of 2 leaves that part as it is, unlike 0. The mark is set to 1 beforehand so that
// a run which wrote the game mark as not installed would show at the end.
TEST_F(InstallTest, OnlyAVoiceCopiesNoGameFilesAndLeavesTheGameMarkAlone) {
  SetMark("Product\\Menu", "Install GAME1", 1);
  Choose(0, 2, 1, 0);
  Prepared();
  // Read from inside the box callback, while the run is still going on. Each box overwrites it, so
  // the value compared is the one seen at the last box.
  std::uint32_t needed = 0;
  ui.Respond([&](const test::FakeUi::Box&) {
    needed = app.Progress.titleNeededUnits.load();
    return platform::BoxAnswer::Ok;
  });
  EXPECT_EQ(Run(), 1);
  // The 5 added here is the length of v1.ogg, whose content is the five letters checked on the
  // next line.
  EXPECT_EQ(needed, 1885768u + 5);
  EXPECT_EQ(Installed("T1/voice/v1.ogg"), "voice");
  EXPECT_FALSE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(InstalledExists("T1/data"));
  EXPECT_EQ(Mark("Product\\T1", "Install KOE"), 1u);
  EXPECT_EQ(GameMark(1), 1u);
}

TEST_F(InstallTest, NothingChosenStillConfirmsScansAndSaysDone) {
  Prepared();
  EXPECT_EQ(Run(), 1);
  // The marks are written as 0, and with nothing installed the scan then
  // removes the keys that hold them.
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel"));
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"done"}));
  EXPECT_EQ(app.InstalledState.load(), 0);
}

// Prepared is left out on purpose. The refusal must still write a result of 0, and it comes before
// any key is made.
TEST_F(InstallTest, AnInstallNotPreparedIsRefused) {
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"インストール設定がされてません"}));
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel"));
}

TEST_F(InstallTest, CountsBeyondTheJobAreRefusedBeforeAnythingIsMarkedOrCopied) {
  struct Case {
    std::string line;  // replaces a line of T1's section
    std::string with;
    bool voice;
    std::string message;
  };
  // Each count is just past its limit or would slip by if narrowed or read as signed. In the
  // folder case 100 folders alone would fit, but the chosen voice adds KOE_FOLDER and makes 101.
  // The count of -1 is below the limit as a signed number, yet must get the same message as one
  // that is too large.
  const Case cases[] = {
      {"DISK_NAME_COUNT=1", "DISK_NAME_COUNT=11", false,
       "install.ini の [T1] の DISK_NAME_COUNT が多すぎます。10 までしかインストールできません。"},
      // 300 keeps 44 in its low 8 bits, which would pass unnoticed.
      {"FILE_NAME_COUNT=1", "FILE_NAME_COUNT=300", false,
       "install.ini の [T1] の FILE_NAME_COUNT が多すぎます。100 までしかインストールできません。"},
      {"FOLDER_NAME_COUNT=1", "FOLDER_NAME_COUNT=100", true,
       "install.ini の [T1] の FOLDER_NAME_COUNT（KOE_FOLDER と BGM_FOLDER を含めて） が多すぎます。100 "
       "までしかインストールできません。"},
      {"FILE_NAME_COUNT=1", "FILE_NAME_COUNT=-1", false,
       "install.ini の [T1] の FILE_NAME_COUNT が多すぎます。100 までしかインストールできません。"},
  };
  for (const Case& c : cases) {
    std::string ini = testing::kProductIni;
    // Changes the first match only. The line has to occur in kProductIni word for word: if find
    // returned npos, replace would throw.
    ini.replace(ini.find(c.line), c.line.size(), c.with);
    Write("c/ini/install.ini", ini);
    Choose(0, 1, c.voice ? 1 : 0, 0);
    Prepared();
    EXPECT_EQ(Run(), 0) << c.with;
    EXPECT_FALSE(returned);
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), c.message);
    EXPECT_FALSE(KeyExists("Software\\StudioOstrel")) << c.with;
    EXPECT_FALSE(Exists("c/Games")) << c.with;
    EXPECT_EQ(app.Install.load(), InstallPhase::Idle);
  }
  // 100 folders with no voice or music fit (what their empty names then
  // copy is another matter).
  std::string ini = testing::kProductIni;
  // 19 is the length of "FOLDER_NAME_COUNT=1". The count becomes exactly 100, the highest value
  // allowed, to show that the limit itself is still accepted.
  ini.replace(ini.find("FOLDER_NAME_COUNT=1"), 19, "FOLDER_NAME_COUNT=100");
  Write("c/ini/install.ini", ini);
  Choose(0, 1, 0, 0);
  Prepared();
  // The result byte is ignored here; the returned true is enough to show that the count was not
  // refused.
  Run();
  EXPECT_TRUE(returned);
}

// A disc whose install.ini names files or folders outside the disc or the
// install folder, or names too long for any path: refused with its message
// before anything is marked, created or copied, and nothing outside is
// touched.
TEST_F(InstallTest, ValuesThatLeaveTheirFolderAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    std::string line;  // replaces a line of install.ini
    std::string with;
    std::string where;  // section and key in the message
  };
  const Case cases[] = {
      {"FILE_NAME00=t1.exe", "FILE_NAME00=..\\..\\outside.txt", "[T1] の FILE_NAME00"},
      {"FILE_NAME00=t1.exe", "FILE_NAME00=C:\\outside.txt", "[T1] の FILE_NAME00"},
      {"FILE_NAME00=t1.exe", "FILE_NAME00=\\outside.txt", "[T1] の FILE_NAME00"},
      {"FILE_NAME00=t1.exe", "FILE_NAME00=data/../../outside.txt", "[T1] の FILE_NAME00"},
      {"FOLDER_NAME00=data", "FOLDER_NAME00=...", "[T1] の FOLDER_NAME00"},
      {"KOE_FOLDER=voice", "KOE_FOLDER=D:voice", "[T1] の KOE_FOLDER"},
      {"GAME_FOLDER=T1", "GAME_FOLDER=..", "[T1] の GAME_FOLDER"},
      {"SAV_FOLDER_NAME=save", "SAV_FOLDER_NAME=..\\..\\..", "[M_install] の SAV_FOLDER_NAME"},
      {"DISK_MARK=disc.mrk", "DISK_MARK=..\\disc.mrk", "[M_install] の DISK_MARK"},
      {"InstallMsg=done", "InstallMsg=done\nINSTALL_PATH=\\..\\..\\Windows", "[M_install] の INSTALL_PATH"},
  };
  // Has no replacement text of its own: the value is built below as the key followed by 259
  // letters.
  struct Long {
    std::string line;
    std::string key;
    std::string where;
  };
  // Names of 259 bytes: no path below a folder can hold them.
  const Long longCases[] = {
      {"FILE_NAME00=t1.exe", "FILE_NAME00=", "[T1] の FILE_NAME00"},
      {"FOLDER_NAME00=data", "FOLDER_NAME00=", "[T1] の FOLDER_NAME00"},
      {"GAME_FOLDER=T1", "GAME_FOLDER=", "[T1] の GAME_FOLDER"},
  };
  // Both kinds of case go through the same loop, each paired with its full message, because a path
  // that leaves its folder and a path that is too long are reported in different words.
  std::vector<std::pair<Case, std::string>> all;
  for (const Case& c : cases) all.emplace_back(c, testing::OutsideMessage(c.where));
  for (const Long& c : longCases) {
    all.emplace_back(
        Case{c.line, c.key + std::string(259, 'n'), c.where},
        "install.ini の " + c.where + " は、フォルダと合わせると 259 バイトを超えるパスになります。");
  }
  Write("outside.txt", "not ours");
  // The fixture is shared by all cases, so each pass writes the whole install.ini anew and sets
  // the title's folder again. Otherwise the ".." of the GAME_FOLDER case would still be in the
  // title table for the cases after it.
  for (const auto& [c, message] : all) {
    // Cut to 40 characters so that the 259-letter names do not flood a failure message.
    SCOPED_TRACE(c.with.substr(0, 40));
    std::string ini = testing::kProductIni;
    ini.replace(ini.find(c.line), c.line.size(), c.with);
    Write("c/ini/install.ini", ini);
    // The title table comes from install.ini, GAME_FOLDER with it.
    app.TitleTable[0].folder = Text::Cut(c.with.rfind("GAME_FOLDER=", 0) == 0 ? c.with.substr(12) : "T1");
    // The voice is chosen along with the game so that KOE_FOLDER is among the values this install
    // would use.
    Choose(0, 1, 1, 0);
    Prepared();
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(returned);
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), message);
    EXPECT_FALSE(KeyExists("Software\\StudioOstrel"));
    EXPECT_FALSE(Exists("c/Games"));
    EXPECT_EQ(Read("outside.txt"), "not ours");
    EXPECT_EQ(app.Install.load(), InstallPhase::Idle);
  }
}

// The first worker starts and the second does not, so the failure comes when T1 has already had
// its turn. Nothing here calls RunUninstall, so the files and keys checked below must be gone by
// the time RunInstall itself returns.
TEST_F(InstallTest, AWorkerThatCannotStartLeavesNothingOfTheRunBehind) {
  Choose(0, 1, 1, 0);
  Choose(1, 1, 0, 0);
  Prepared();
  int starts = 0;
  const ThreadStarter failSecond = [&](std::function<void()> body, std::thread& thread) {
    // Reports failure without running the body or touching the thread object, so there is no
    // thread to join.
    if (++starts == 2) return false;
    return StartStdThread(std::move(body), thread);
  };
  EXPECT_EQ(Run(failSecond), 0);
  EXPECT_FALSE(returned);
  const std::vector<std::string> texts = ui.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "インストールに失敗しました"), texts.end());
  EXPECT_FALSE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(Exists("c/Games/Studio"));
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel\\Product\\T1"));
  // Only the value 2 is ruled out; any other reading of the mark passes.
  EXPECT_NE(GameMark(1), 2u);
  EXPECT_NE(GameMark(2), 2u);
  EXPECT_EQ(app.Install.load(), InstallPhase::Idle);
  EXPECT_FALSE(clock.TimerRunning());
}

class DirectXTest : public InstallTest {
 protected:
  // Writes the product's install.ini with a [DirectX] section added at its end, replacing that of
  // an earlier call, and chooses only the game of T3.
  void Product(const std::string& section) {
    Write("c/ini/install.ini", std::string(testing::kProductIni) + "[DirectX]\n" + section);
    Choose(2, 1, 0, 0);
    Prepared();
  }
};

TEST_F(DirectXTest, TheSetupIsOfferedOnlyBelowTheRequiredLevel) {
  struct Case {
    std::string settings;
    std::uint32_t level;
    bool offered;
  };
  // The level is what the machine reports. 0x300 meets the default requirement but not a
  // DirectXVersion of 0x0500, so the third case is offered the setup. In the last two the level is
  // 0, below the default, and still nothing is offered: neither 0 nor 2 as DIRECTX_SETUP turns the
  // offer on.
  const Case cases[] = {
      {"DIRECTX_SETUP=1\n", 0x300, false},  // default requirement 0x0300: equal is enough
      {"DIRECTX_SETUP=1\n", 0x200, true},
      {"DIRECTX_SETUP=1\nDirectXVersion=0x0500\n", 0x300, true},
      {"DIRECTX_SETUP=1\nDirectXVersion=500\n", 0x500, false},
      {"DIRECTX_SETUP=0\n", 0, false},
      {"DIRECTX_SETUP=2\n", 0, false},
  };
  for (const Case& c : cases) {
    Product(c.settings + "DIRECTX_EXE=dx\\setup.exe\n");
    directx.level = c.level;
    ui.Respond([this](const test::FakeUi::Box& box) {
      // The disc has to be changed before the box is answered, as the answer tells the install to
      // go on with the disc that is then in the drive.
      if (box.text == "『DISC2』 に入れ替えて下さい。") SwapDisc("d2");
      if (box.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
      // Decline the setup: the install completes all the same.
      return box.text.rfind("ＤｉｒｅｃｔＸ", 0) == 0 ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
    });
    // The box texts pile up over the cases. The search starts at this mark, or the offer made in
    // the second case would be found again in the fourth.
    const std::size_t before = ui.Texts().size();
    EXPECT_EQ(Run(), 1) << c.settings;
    const auto texts = ui.Texts();
    const bool offered =
        std::find(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end(),
                  "ＤｉｒｅｃｔＸのインストールが必要です。\nインストールしますか？") != texts.end();
    EXPECT_EQ(offered, c.offered) << c.settings << " level " << c.level;
    EXPECT_EQ(texts.back(), "done");
  }
  // Every offer was declined, so no case may have started a process.
  EXPECT_TRUE(processes.Started().empty());
}

// Sets no answers of its own and relies on the fixture's to accept the offer. The install still
// counts as complete, with result 1 and the game marked; only the ending differs, as the window is
// sent one close in place of the "done" box.
TEST_F(DirectXTest, AcceptedTheSetupStartsAndTheMenuClosesWithoutTheClosingMessage) {
  Product("DIRECTX_SETUP=1\nDIRECTX_EXE=dx\\setup.exe\nDirectX_Disc=DISC1\n");
  directx.level = 0x200;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(processes.CommandLines(), (std::vector<std::string>{"\"D:\\dx\\setup.exe\""}));
  EXPECT_EQ(window.sentCloses.load(), 1);
  EXPECT_NE(ui.Texts().back(), "done");
  EXPECT_FALSE(clock.TimerRunning());
  EXPECT_EQ(GameMark(3), 1u);
}

// A setup that fails to start does not fail the install: the result stays 1, the menu is not
// closed, and "done" follows the box that names the program.
TEST_F(DirectXTest, ASetupThatCannotStartIsNamedAndTheInstallEndsAsUsual) {
  Product("DIRECTX_SETUP=1\nDIRECTX_EXE=dx\\setup.exe\n");
  directx.level = 0;
  processes.SetStartSucceeds(false);
  EXPECT_EQ(Run(), 1);
  const auto texts = ui.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "「D:\\dx\\setup.exe」を起動できませんでした。"),
            texts.end());
  EXPECT_EQ(window.sentCloses.load(), 0);
  EXPECT_EQ(texts.back(), "done");
}

// Digits are hexadecimal even without a prefix, so "200" is 0x200. A leading blank is skipped and
// reading stops at the first character that is no digit, which drops "; DX1". Text without digits
// gives 0, a requirement no level is below. A value over 32 bits becomes the largest one instead
// of wrapping round to 0x23456789.
TEST(DirectXRequirementTest, ParsesHexadecimalWithOrWithoutItsPrefix) {
  EXPECT_EQ(ParseDirectXRequirement("0x0300"), 0x300u);
  EXPECT_EQ(ParseDirectXRequirement("0X500"), 0x500u);
  EXPECT_EQ(ParseDirectXRequirement("200"), 0x200u);
  EXPECT_EQ(ParseDirectXRequirement(" 0x100 ; DX1"), 0x100u);
  EXPECT_EQ(ParseDirectXRequirement(""), 0u);
  EXPECT_EQ(ParseDirectXRequirement("zz"), 0u);
  EXPECT_EQ(ParseDirectXRequirement("0x123456789"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace ostrel::installer
