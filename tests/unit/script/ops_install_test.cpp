// The install opcodes: the progress queries at their edges, the busy flags,
// the questions before the uninstall menu, and starting a title.
#include <gtest/gtest.h>

#include "../../../tools/assembler.h"
#include "graphics/layer_table.h"
#include "script/engine.h"
#include "unit/engine/engine_fixture.h"

namespace ostrel::script {
namespace {

// Scripts run against an ini file and a disc folder written below the test's host folder. Write
// takes host names such as c/ini, while the program's settings name the same places as C:\ini.
class InstallOpsTest : public installer::testing::EngineTest {
 protected:
  // There are two titles, numbered 0 and 1. The mark on the disc holds the same text as
  // GameDiscName, so the right disc is in the drive until a test removes the mark. T2 has no
  // GAME_FOLDER, which shows in the name of its executable.
  void SetUp() override {
    Write(
        "c/ini/install.ini",
        "[M_install]\nREGPATH_PRODUCT=Product\nInstNo_COUNT=2\nInstNo_0=T1\nInstNo_1=T2\nDISK_MARK=disc.mrk\n"
        "EXE_NAME=game.exe\nGameDiscName=GAME\n[T1]\nGAME_FOLDER=Title One\n[T2]\n");
    Write("d/disc.mrk", "GAME");
    app.IniPath = Text::Cut("C:\\ini\\install.ini");
    app.ProgramFolder = Text::Cut("D:");
    app.SourceFolder = Text::Cut("D:");
    app.ModalBoxUp.store(0);
  }
  // Runs the source on this thread to its last instruction (not past it,
  // which would end the script and close the menu).
  void Run(const std::string& source) {
    // The two declarations come first, so $a is variable 1 and $b variable 2, the numbers that A
    // and B read.
    std::vector<std::uint8_t> image;
    std::string errors;
    ASSERT_TRUE(tools::Assemble(".var a\n.var b\n" + source + "\n", "test.s", image, errors)) << errors;
    engine.LoadImageBytes(std::move(image));
    ScriptContext context(0, clock);
    // The loop ends once the counter reaches the end of the image, so the sources here need no
    // EndScript. The limit of 1000 stops a script that never gets there.
    for (int i = 0; i < 1000 && engine.mainPC.Get() < engine.Size(); ++i) engine.StepScript(nullptr, context);
  }
  std::int32_t A() const { return engine.Variable(1); }
  std::int32_t B() const { return engine.Variable(2); }

  graphics::LayerTable layers;
  // The engine is built with references to the layers, so they have to be declared before it;
  // members are destroyed in reverse order, which lets the engine go first.
  ScriptEngine engine{app, services, layers, job};
};

// Ratios are cut, not rounded: 99998 of 100000 scaled to 200 is 199.996 and gives 199, and 1 of 3
// gives 66. From 0.99999 upwards the ratio counts as 1, so the last step is not held at 99
// percent.
TEST_F(InstallOpsTest, RatiosAreOneFromNinetyNinePointNineNineNinePercentAndZeroOverNothing) {
  struct Case {
    std::uint32_t done, total;
    std::int32_t percent;
    std::int32_t scaled200;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {50, 100, 50, 100},
      {99998, 100000, 99, 199},
      {99999, 100000, 100, 200},  // 0.99999 counts as done
      {1, 3, 33, 66},
      {5, 0, 100, 200},      // a count over a total of 0 is done
      {250, 100, 100, 200},  // more than announced is done too
  };
  for (const Case& c : cases) {
    // All three pairs get the same numbers, so one table checks the overall, title and file
    // queries alike.
    app.Progress.overallDoneUnits.store(c.done);
    app.Progress.overallNeededUnits.store(c.total);
    app.Progress.titleDoneUnits.store(c.done);
    app.Progress.titleNeededUnits.store(c.total);
    app.Progress.fileDoneBytes.store(c.done);
    app.Progress.fileSizeBytes.store(c.total);
    for (const char* query : {"Overall", "Title", "File"}) {
      Run(std::string("Get") + query + "Percent $a\nGet" + query + "Scaled $b, 200");
      EXPECT_EQ(A(), c.percent) << query << " " << c.done << "/" << c.total;
      EXPECT_EQ(B(), c.scaled200) << query << " " << c.done << "/" << c.total;
    }
  }
}

// The uninstall differs from the other ratios: 4 over a total of 0 is 0 here, not 100 percent.
TEST_F(InstallOpsTest, TheUninstallShowsNoProgressBeforeItsTotalIsKnown) {
  job.uninstallDone.store(4);
  job.uninstallTotal.store(0);
  // The 7 is stored first so that a 0 afterwards proves the query wrote it.
  Run("SetVar $a, 7\nGetUninstallPercent $a\nSetVar $b, 7\nGetUninstallScaled $b, 200");
  EXPECT_EQ(A(), 0);
  EXPECT_EQ(B(), 0);
  job.uninstallTotal.store(8);
  // 4 of 8 is one half. The scale may be negative, and -200 then gives -100.
  Run("GetUninstallPercent $a\nGetUninstallScaled $b, -200");
  EXPECT_EQ(A(), 50);
  EXPECT_EQ(B(), -100);
}

// GetInstallBusy turns the phase into a flag, 1 for Running; the other three hand on the stored
// number.
TEST_F(InstallOpsTest, StateQueriesCopyTheEnginesValues) {
  app.InstalledState.store(2);
  app.Install.store(InstallPhase::Running);
  job.titleIndex.store(3);
  job.uninstalling.store(1);
  Run("GetInstalledState $a\nGetInstallBusy $b");
  EXPECT_EQ(A(), 2);
  EXPECT_EQ(B(), 1);
  Run("GetTitleIndex $a\nGetUninstalling $b");
  EXPECT_EQ(A(), 3);
  EXPECT_EQ(B(), 1);
}

TEST_F(InstallOpsTest, AnOperationAlreadyRunningOnAnotherThreadDoesNothing) {
  // Set by hand as if another thread were inside each operation. The opcodes must then return at
  // once, without a message and without touching their variable.
  engine.installOps.installRun.store(1);
  engine.installOps.installMenu.store(1);
  engine.installOps.uninstallMenu.store(1);
  Run("SetVar $a, 7\nInstallRun $a\nSetVar $b, 8\nInstallMenu $b\nUninstallMenu $b");
  EXPECT_EQ(A(), 7);
  EXPECT_EQ(B(), 8);
  EXPECT_TRUE(ui.Texts().empty());
  // With no install under way the stop prompt leaves its variable alone.
  Run("SetVar $a, 7\nStopPrompt $a");
  EXPECT_EQ(A(), 7);
}

// This ini replaces the one from SetUp and has only the question. The fake box gets no answer of
// its own here, and the script takes the result as No.
TEST_F(InstallOpsTest, NoToTheUninstallQuestionStoresZeroWithoutTheMenu) {
  Write("c/ini/install.ini", "[M_install]\nUnInstallMsg_1=Remove?\n");
  Run("SetVar $a, 7\nUninstallMenu $a");
  EXPECT_EQ(A(), 0);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Remove?"}));
  // The flag has to be cleared on this path too, or every later UninstallMenu would do nothing.
  EXPECT_EQ(engine.installOps.uninstallMenu.load(), 0);
}

// The command line is the registered Path, the title's GAME_FOLDER and EXE_NAME joined by
// backslashes. Both folders contain a space, so without the quotes the program name would be
// ambiguous.
TEST_F(InstallOpsTest, StartTitleStartsTheInstalledExecutableQuotedAndClosesTheMenu) {
  settings::RegKey reg(*store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetString("Product", "Path", "C:\\My Games");
  reg.Close();
  Run("StartTitle 0");
  EXPECT_EQ(processes.CommandLines(), (std::vector<std::string>{"\"C:\\My Games\\Title One\\game.exe\""}));
  EXPECT_EQ(window.sentCloses.load(), 1);
  // Once started, the title is not started again.
  Run("StartTitle 1");
  EXPECT_EQ(processes.Started().size(), 1u);
}

// Nothing is registered and T2 has no folder, so only "\game.exe" is left to name. The failure
// must leave the start open for another try.
TEST_F(InstallOpsTest, ATitleThatCannotStartIsNamedAndTheMenuStays) {
  processes.SetStartSucceeds(false);
  Run("StartTitle 1");
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"「\\game.exe」を起動できませんでした。"}));
  EXPECT_EQ(window.sentCloses.load(), 0);
  processes.SetStartSucceeds(true);
  Run("StartTitle 1");
  // The list counts attempts, the failed one as well as the one that worked.
  EXPECT_EQ(processes.Started().size(), 2u);
}

TEST_F(InstallOpsTest, StartTitleBeyondTheTitlesChecksTheDiscAndThenNothingMore) {
  std::filesystem::remove(Host("d/disc.mrk"));
  // The answer puts the mark back before it says Yes, so the check that follows finds the disc and
  // asks no second time.
  ui.Respond([this](const test::FakeUi::Box&) {
    Write("d/disc.mrk", "GAME");
    return platform::BoxAnswer::Yes;
  });
  Run("StartTitle 2");
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ディスクを正しくセットして下さい"}));
  // Number 2 lies past the last title and starts nothing, but the run still counts as the one
  // start: title 0 is not started afterwards either.
  Run("StartTitle 0");
  EXPECT_TRUE(processes.Started().empty());
  EXPECT_EQ(window.sentCloses.load(), 0);
}

// The mark is a value named "Install GAME" plus the title's GAME_NO, so title 1 is looked up as
// "Install GAME2", not by its index.
TEST_F(InstallOpsTest, TitleInstalledReadsEachTitlesMarkAndNothingWhenNothingIsInstalled) {
  Write("c/ini/install.ini",
        "[M_install]\nREGPATH_PRODUCT=Product\nInstNo_COUNT=2\nInstNo_0=T1\nInstNo_1=T2\n[T1]\nGAME_NO=1\n"
        "[T2]\nGAME_NO=2\n");
  // Nothing installed: 0 for every title, and no key made by looking.
  Run("SetVar $a, 7\nGetTitleInstalled $a, 1");
  EXPECT_EQ(A(), 0);
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel"));

  settings::RegKey reg(*store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetDword("Product", "Install GAME2", 1);
  reg.Close();
  app.InstalledState.store(2);
  // $b is both the title number and the destination: the 1 has to be read before the result
  // overwrites it. Title 0 has no mark of its own and gives 0.
  Run("SetVar $b, 1\nGetTitleInstalled $a, 0\nGetTitleInstalled $b, $b");
  EXPECT_EQ(A(), 0);
  EXPECT_EQ(B(), 1);
  // The first number past the last title.
  Run("SetVar $a, 7\nGetTitleInstalled $a, 2");
  EXPECT_EQ(A(), 0);
}

// The first run comes before InstalledState is set and shows no box. After that a No ends each
// question at once, so there is one box per disc. Title 5 does not exist and is not asked for.
TEST_F(InstallOpsTest, TheGameDiscIsAskedForOnlyWhenSomethingIsInstalled) {
  std::filesystem::remove(Host("d/disc.mrk"));
  ui.Respond([](const test::FakeUi::Box&) { return platform::BoxAnswer::No; });
  Run("AskGameDisc");
  EXPECT_TRUE(ui.Texts().empty());
  app.InstalledState.store(1);
  Run("AskGameDisc\nAskTitleDisc 1\nAskTitleDisc 5");
  EXPECT_EQ(ui.Texts(),
            (std::vector<std::string>{"『GAME』 に入れ替えて下さい。", "『T2』 に入れ替えて下さい。"}));
}

}  // namespace
}  // namespace ostrel::script
