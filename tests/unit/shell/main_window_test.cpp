/*
 * Feeds presses, moves, closes and destruction straight to a window procedure and checks what it
 * leaves in the shared AppState and in the recording fakes. Each test sets the state it needs,
 * calls the handler, then reads flags, counters and recorded calls. Closing takes two calls: the
 * first OnClose records the request and returns false, a later one returns true. A running install
 * or an uninstall turns the close away before any of that state changes.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include "shell_fakes.h"

namespace ostrel::shell {
namespace {

class MainWindowTest : public ::testing::Test, protected test::World {
 protected:
  // The procedure is already built when this body runs. A unique_ptr cannot be copied, so the
  // procedure refers to this member and sees the mutex assigned here.
  MainWindowTest() { mutex = processes.AcquireMutex(kAppCaption); }

  AppState app;
  testing::FakeInstall install;
  std::unique_ptr<platform::NamedMutex> mutex;
  graphics::LayerTable layers;
  // Declared last because it is built from the members above, which must exist before it and
  // outlive it.
  MainWindowProcedure procedure{app, layers, window, ui, processes, clock, install, mutex};
};

TEST_F(MainWindowTest, APressIsAPossibleClickAndDragsOnlyWithMoveMode) {
  procedure.OnPress();
  EXPECT_EQ(app.ButtonPressed.load(), 1);
  EXPECT_EQ(window.beginDrags.load(), 1);

  // The drag moves the window: that press is no click any more.
  procedure.OnMove(-20, 35);
  EXPECT_EQ(app.ButtonPressed.load(), 0);
  EXPECT_EQ(app.WindowPos.x.load(), -20);
  EXPECT_EQ(app.WindowPos.y.load(), 35);

  app.MoveMode = 0;
  procedure.OnPress();
  EXPECT_EQ(app.ButtonPressed.load(), 1);
  // Still 1 from the first press: with MoveMode 0 the second press counts as a click but starts no
  // drag.
  EXPECT_EQ(window.beginDrags.load(), 1);
}

// The pointer thread and the renderer sleep until told: each event that
// changes what they look at wakes them.
TEST_F(MainWindowTest, PointerEventsWakeThePointerThreadAndACloseTheRenderer) {
  struct Case {
    const char* event;
    void (*send)(MainWindowProcedure&);
  };
  for (const Case& c : {Case{"press", [](MainWindowProcedure& p) { p.OnPress(); }},
                        Case{"pointer motion", [](MainWindowProcedure& p) { p.OnPointerMove(); }},
                        Case{"window move", [](MainWindowProcedure& p) { p.OnMove(1, 2); }}}) {
    // Read anew for each event, since the count carries over from the events before.
    const std::uint64_t before = app.PointerWake.Count();
    c.send(procedure);
    EXPECT_GT(app.PointerWake.Count(), before) << c.event;
  }
  const std::uint64_t requests = layers.RequestCount();
  EXPECT_FALSE(procedure.OnClose());
  EXPECT_GT(layers.RequestCount(), requests) << "the renderer sleeps through the close";
}

TEST_F(MainWindowTest, TheWindowGoesOnlyAfterTheScriptHasLeftItsLoop) {
  EXPECT_FALSE(procedure.OnClose());
  EXPECT_EQ(app.CloseRequested.load(), 1);
  EXPECT_EQ(app.ScriptRunning.load(), 0);
  // One wait of 10 and no more, recorded by the clock during the first close.
  EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{10});
  // The main script thread's own close, once it has stopped.
  EXPECT_TRUE(procedure.OnClose());
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(MainWindowTest, ACloseDuringAnUninstallIsRefusedWithItsMessage) {
  install.uninstalling = true;
  app.Install.store(InstallPhase::Running);  // the refusal comes before the stop prompt
  app.ModalBoxUp.store(0);
  EXPECT_FALSE(procedure.OnClose());
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{kUninstallCloseRefusal});
  EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Ostrel_Install"});
  EXPECT_EQ(install.prompts, 0);
  EXPECT_EQ(app.CloseRequested.load(), 0);
  EXPECT_EQ(app.ScriptRunning.load(), 1);
  EXPECT_EQ(app.ModalBoxUp.load(), 0);
}

// The fake prompt returns false, so the close stays refused and a second attempt asks again: two
// closes, two prompts, and the script still running.
TEST_F(MainWindowTest, ACloseDuringAnInstallOpensTheStopPrompt) {
  app.Install.store(InstallPhase::Running);
  EXPECT_FALSE(procedure.OnClose());
  EXPECT_FALSE(procedure.OnClose());
  EXPECT_EQ(install.prompts, 2);
  EXPECT_EQ(app.CloseRequested.load(), 0);
  EXPECT_EQ(app.ScriptRunning.load(), 1);
}

TEST_F(MainWindowTest, DestroyStartsTheCleanerReleasesTheMutexAndQuits) {
  app.ExitCommand = Text::Cut("\"D:\\install\" del");
  procedure.OnDestroy();
  // Fatal on failure, because the next lines index the first started process.
  ASSERT_EQ(processes.Started().size(), 1u);
  EXPECT_EQ(processes.Started()[0].commandLine, "\"D:\\install\" del");
  EXPECT_FALSE(processes.Started()[0].handedOver);
  EXPECT_FALSE(processes.MutexExists(kAppCaption));
  EXPECT_EQ(window.Quits(), std::vector<int>{0});
}

// Two destroys in one test: the first has no command, the second has one but also QuitRequested at
// 1. Neither starts a process, yet both quit, hence two recorded quits.
TEST_F(MainWindowTest, NoCleanerWithoutAnExitCommandOrAfterTheUserQuit) {
  procedure.OnDestroy();
  app.ExitCommand = Text::Cut("\"D:\\install\" del");
  app.QuitRequested.store(1);
  procedure.OnDestroy();
  EXPECT_TRUE(processes.Started().empty());
  EXPECT_EQ(window.Quits().size(), 2u);
}

}  // namespace
}  // namespace ostrel::shell
