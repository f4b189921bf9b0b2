// Uninstall, rollback and stop on the test product: whole titles with and
// without their saves, a voice part by its folder, log entries that point
// outside the title, the stop prompt during a copy and the rollback after
// it, and the start-up removal of what an interrupted run copied.
#include "engine/uninstall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/install_log.h"
#include "engine/install_process.h"
#include "engine/stop_install.h"
#include "install_test_product.h"

namespace ostrel::installer {
namespace {

using std::string_literals::operator""s;
using testing::ProductTest;

// Lets a test start from what a real install leaves: Install calls RunInstall on the test's own
// thread, so files, log and marks are in place when it returns, and Uninstall then works on those.
class UninstallTest : public ProductTest {
 protected:
  // Installs titles the way the install menu would have chosen them.
  void Install(std::initializer_list<std::array<std::uint8_t, 3>> choice) {
    // The position in the list is the title's index and the three bytes are game, voice and music:
    // {{1, 1, 0}, {1, 0, 1}, {0, 0, 0}} installs T1 with its voice and T2 with its music, and
    // leaves T3 out.
    int i = 0;
    for (const auto& c : choice) Choose(i++, c[0], c[1], c[2]);
    Prepared();
    std::uint8_t result = 0;
    ASSERT_TRUE(RunInstall(app, services, job, result));
    ASSERT_EQ(result, 1);
    // Installing T2 changes D: to the second disc for t2b.dat, so the first one is put back for
    // whatever the test does next.
    SwapDisc("d1");
  }
  void Uninstall(UninstallMode mode = UninstallMode::Normal) {
    // RunUninstall is entered with the flag at 1 and has to clear it itself; the check after the
    // call catches a path that returns without doing so.
    job.uninstalling.store(1);
    RunUninstall(app, services, job, mode);
    EXPECT_EQ(job.uninstalling.load(), 0);
  }
};

TEST_F(UninstallTest, RemovingEverythingKeepsSavesWithTheEndingAndRemovesTheKeys) {
  Install({{1, 1, 0}, {1, 0, 1}, {0, 0, 0}});
  Write("c/Games/Studio/T1/save/slot1.SAV", "kept");
  Write("c/Games/Studio/T1/save/slot2.txt", "gone");
  Write("c/Games/Studio/T1/save/sav", "gone too: too short for an ending");
  Write("c/Games/Studio/T2/save/a.sav", "kept");
  // The ending is given without a dot and compared without regard to case, which is why slot1.SAV
  // has to survive.
  app.SaveFileKeep = Text::Cut("sav");
  // A game status of 1 takes the whole title: voice and music are 0 here, yet T1/voice and T2/bgm
  // have to go as well.
  Choose(0, 1, 0, 0);
  Choose(1, 1, 0, 0);
  Choose(2, 2, 2, 2);
  Uninstall();

  EXPECT_FALSE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(InstalledExists("T1/data"));
  EXPECT_FALSE(InstalledExists("T1/voice"));
  EXPECT_FALSE(InstalledExists("T1/install.log"));
  EXPECT_EQ(Installed("T1/save/slot1.SAV"), "kept");
  EXPECT_FALSE(InstalledExists("T1/save/slot2.txt"));
  EXPECT_FALSE(InstalledExists("T1/save/sav"));
  EXPECT_EQ(Installed("T2/save/a.sav"), "kept");
  EXPECT_FALSE(InstalledExists("T2/bgm"));
  // The total counts log entries, not the files in the save folders: T1 logged t1.exe, data\a.bin
  // and voice\v1.ogg, T2 logged t2.exe, t2b.dat and bgm\m1.ogg, so 3 + 3 = 6.
  EXPECT_EQ(job.uninstallTotal.load(), 3u + 3u);
  EXPECT_EQ(job.uninstallDone.load(), 6u);
  EXPECT_EQ(app.InstalledState.load(), 0);
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel"));
}

TEST_F(UninstallTest, TheCountReachesItsTotalWhenATitleIsKept) {
  Install({{1, 1, 0}, {1, 0, 1}, {0, 0, 0}});
  Choose(0, 0, 2, 2);  // kept, with nothing else to remove
  Choose(1, 0, 0, 1);  // only its music goes
  Choose(2, 2, 2, 2);
  Uninstall();
  EXPECT_TRUE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(InstalledExists("T2/bgm"));
  // T1 and T2 logged three entries apiece. The total is one log's worth, not six, and it is not 1
  // either, although bgm\m1.ogg is the one file that goes.
  EXPECT_EQ(job.uninstallTotal.load(), 3u);
  EXPECT_EQ(job.uninstallDone.load(), job.uninstallTotal.load());
}

// An install.ini changed since the install to name folders outside the
// install folder: the uninstall deletes nothing at all, inside or outside,
// and says why; the start-up removal of interrupted parts likewise.
TEST_F(UninstallTest, ValuesThatLeaveTheInstallFolderStopTheRemovalBeforeAnyDeletion) {
  Install({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}});
  Write("c/Games/mine/letter.txt", "not ours");
  std::string ini = testing::kProductIni;
  // The 20 characters replaced are the whole of SAV_FOLDER_NAME=save. From C:\Games\Studio\T1 the
  // new value climbs two folders to C:\Games and ends in C:\Games\mine, where the letter lies.
  ini.replace(ini.find("SAV_FOLDER_NAME=save"), 20, "SAV_FOLDER_NAME=..\\..\\mine");
  Write("c/ini/install.ini", ini);
  Choose(0, 1, 0, 0);
  Uninstall();
  EXPECT_EQ(Read("c/Games/mine/letter.txt"), "not ours");
  EXPECT_TRUE(InstalledExists("T1/t1.exe"));
  EXPECT_TRUE(InstalledExists("T1/install.log"));
  EXPECT_EQ(GameMark(1), 1u);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), testing::OutsideMessage("[M_install] の SAV_FOLDER_NAME"));

  // A mark of 2 makes T1 look interrupted. With the mark still at 1 the start-up removal would
  // pass the title by, and the files staying would prove nothing about the folder check.
  SetMark("Product\\Menu", "Install GAME1", 2);
  settings::RegKey reg(*store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  RemoveInterruptedParts(files, profile, reg, app.IniPath.c_str());
  reg.Close();
  EXPECT_EQ(Read("c/Games/mine/letter.txt"), "not ours");
  EXPECT_TRUE(InstalledExists("T1/t1.exe"));
}

TEST_F(UninstallTest, WithoutSavesTheTitleAndTheInstallFoldersGoWhole) {
  Install({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}});
  Write("c/Games/Studio/T1/save/slot1.sav", "saved");
  std::string ini = testing::kProductIni;
  // Changed after the install, so that run still had its InstallMsg; the removal finds
  // UnInstallMsg_2 in the same section and shows it in its last box.
  ini.replace(ini.find("InstallMsg=done"), 15, "UnInstallMsg_2=removed");
  Write("c/ini/install.ini", ini);
  // With no ending to keep, slot1.sav goes too. That empties T1, and then C:\Games\Studio and
  // C:\Games, which are removed in turn.
  app.SaveFileKeep.Clear();
  Choose(0, 1, 0, 0);
  Uninstall();
  EXPECT_FALSE(Exists("c/Games/Studio"));
  EXPECT_FALSE(Exists("c/Games"));
  EXPECT_EQ(ui.Texts().back(), "removed");
}

TEST_F(UninstallTest, AVoiceRemovalTakesOnlyItsOwnFolderAndRewritesTheLog) {
  Install({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}});
  // Entries of folders whose names begin like the voice folder's.
  Write("c/Games/Studio/T1/voice2/x.ogg", "x");
  Write("c/Games/Studio/T1/voiceover.txt", "y");
  // Opening the existing log keeps its three entries and adds these two behind them. Taking out
  // voice\v1.ogg then leaves the four that the rewritten log must hold.
  InstallLogWriter writer;
  ASSERT_TRUE(writer.Open(files, "C:\\Games\\Studio\\T1\\install.log"));
  writer.Append("voice2\\x.ogg");
  writer.Append("voiceover.txt");
  writer.Finish();
  Choose(0, 0, 1, 0);
  Uninstall();

  EXPECT_FALSE(InstalledExists("T1/voice"));
  EXPECT_TRUE(InstalledExists("T1/voice2/x.ogg"));
  EXPECT_TRUE(InstalledExists("T1/voiceover.txt"));
  EXPECT_TRUE(InstalledExists("T1/t1.exe"));
  // The log is a 4-byte little-endian count followed by names that each end in a zero byte. The s
  // suffix matters: a plain literal would be cut at its first zero when made into a string.
  EXPECT_EQ(Read("c/Games/Studio/T1/install.log"),
            "\x04\0\0\0"s
            "t1.exe\0"s
            "data\\a.bin\0"s
            "voice2\\x.ogg\0"s
            "voiceover.txt\0"s);
  EXPECT_EQ(Mark("Product\\T1", "Install KOE"), 0u);
  EXPECT_EQ(GameMark(1), 1u);
  // State 2 is a partial install: T1's game is still marked, but its voice and the other two
  // titles are not there.
  EXPECT_EQ(app.InstalledState.load(), 2);
}

TEST_F(UninstallTest, EntriesThatPointOutsideTheTitlesFolderAreNeverDeleted) {
  Install({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  Write("c/outside.txt", "mine");
  Write("c/Games/Studio/T2keep.txt", "mine");
  Write("c/Games/Studio/T1/data/inner.txt", "ours");
  InstallLogWriter writer;
  ASSERT_TRUE(writer.Open(files, "C:\\Games\\Studio\\T1\\install.log"));
  // Five of the six leave C:\Games\Studio\T1: by climbing, by a drive, by a leading backslash, by
  // climbing out from within data, and by a forward slash. data\inner.txt stays inside and has to
  // be deleted, or T1 could not disappear.
  for (const char* entry : {"..\\..\\..\\outside.txt", "C:\\outside.txt", "\\outside.txt",
                            "data\\..\\..\\T2keep.txt", "../T2keep.txt", "data\\inner.txt"}) {
    writer.Append(entry);
  }
  writer.Finish();
  Choose(0, 1, 0, 0);
  Uninstall();
  EXPECT_EQ(Read("c/outside.txt"), "mine");
  EXPECT_EQ(Read("c/Games/Studio/T2keep.txt"), "mine");
  EXPECT_FALSE(InstalledExists("T1/data/inner.txt"));
  EXPECT_FALSE(InstalledExists("T1"));
  const auto lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "uninstall: 5 log entries outside their title's folder were left alone");
}

TEST_F(UninstallTest, AMissingLogIsReportedOnlyForAnInstalledGame) {
  Choose(0, 1, 0, 0);
  // The mark alone says that T1 is installed. Nothing was copied, so there is no install.log for
  // the removal to read.
  SetMark("Product\\Menu", "Install GAME1", 1);
  Uninstall();
  EXPECT_EQ(ui.Texts(),
            (std::vector<std::string>{"インストール情報が見つかりません、アンインストールに失敗しました"}));
  Choose(0, 1, 0, 0);
  Uninstall();  // the mark is 0 now: nothing to say
  EXPECT_EQ(ui.Texts().size(), 1u);
  // A rollback says nothing at all.
  SetMark("Product\\Menu", "Install GAME1", 2);
  Uninstall(UninstallMode::Rollback);
  EXPECT_EQ(ui.Texts().size(), 1u);
}

// An install held in the middle of T2's big file, for the stop.
class StopTest : public UninstallTest {
 protected:
  // Everything the worker reads is set before its thread starts. On return T1 is copied, T2 is
  // held inside t2.exe and T3 has not begun.
  void SetUp() override {
    UninstallTest::SetUp();
    Write("d1/T2/t2.exe", std::string(200000, '2'));
    hooked.hooks.holdAfterFirstChunk = "D:\\T2\\t2.exe";
    Choose(0, 1, 1, 0);
    Choose(1, 1, 0, 1);
    Choose(2, 1, 0, 0);
    Prepared();
    install = std::thread([this] { RunInstall(app, hookedServices, job, result); });
    std::unique_lock<std::mutex> lock(hooked.hooks.mutex);
    // The condition is tested under the lock, so a worker that reached the hold before this wait
    // began is not missed.
    hooked.hooks.changed.wait(lock, [&] { return hooked.hooks.held; });
  }
  // Releasing comes first, since joining a worker that is still held would never end. A test that
  // failed early gets here with the thread unjoined, and destroying a joinable std::thread ends
  // the program.
  void TearDown() override {
    Release();
    if (install.joinable()) install.join();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(hooked.hooks.mutex);
    hooked.hooks.release = true;
    hooked.hooks.changed.notify_all();
  }
  // Keeps the worker held until the stop is posted; let go earlier, it could finish the run before
  // there was a stop to find. It needs a thread beside PromptStopInstall, because polling before
  // that call would never end.
  void ReleaseOnceStopAsked() {
    while (job.copyState.load() != CopyState::StopRequested)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Release();
  }

  testing::HookedFiles hooked{files};
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts, notes};
  std::thread install;
  // Neither 0 (stopped) nor 1 (completed), so a run that never sets its result shows up.
  std::uint8_t result = 9;
};

TEST_F(StopTest, WithoutAQuestionTheStopEndsTheRunAndTheRollbackRemovesItAll) {
  Write("c/Games/Studio/T1/save/old.sav", "an earlier install's save");
  std::thread release([this] { ReleaseOnceStopAsked(); });
  EXPECT_TRUE(PromptStopInstall(app, hookedServices, job));
  release.join();
  install.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(job.uninstalling.load(), 1);  // the rollback is prepared for the script
  // T1 was copied in full before the hold, yet its mark is 2 like T2's: the marks do not become 1
  // while the run is incomplete.
  EXPECT_EQ(GameMark(1), 2u);
  EXPECT_EQ(GameMark(2), 2u);
  EXPECT_EQ(GameMark(3), 99u);                // the third title never started
  EXPECT_TRUE(InstalledExists("T2/t2.exe"));  // partly copied, and logged

  // T1's choice is cleared, and the rollback must remove it all the same, going by what the run
  // left behind.
  Choose(0, 0, 0, 0);
  Uninstall(UninstallMode::Rollback);
  EXPECT_FALSE(InstalledExists("T1/t1.exe"));
  EXPECT_FALSE(InstalledExists("T2"));
  EXPECT_FALSE(Exists("c/Games/Studio/T3"));
  // The save of an earlier install stays, and so does its folder.
  EXPECT_EQ(Installed("T1/save/old.sav"), "an earlier install's save");
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel\\Product\\Menu"));
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel\\Product\\T2"));
}

TEST_F(StopTest, AnsweringNoGoesOnAndTheTimeAskingDoesNotCount) {
  std::string ini = testing::kProductIni;
  ini.replace(ini.find("InstallMsg=done"), 15, "InstallStopMsg=stop?\nInstallMsg=done");
  Write("c/ini/install.ini", ini);
  Write("d1/disc.mrk", "DISC1");
  app.Progress.elapsedSeconds.store(3);
  // This replaces the fixture's answers, so the change to disc 2 is repeated here; the resumed run
  // still needs it. Adding 30 stands for the seconds that pass while the question is open, and the
  // count must be back at 3 afterwards.
  ui.Respond([this](const test::FakeUi::Box& box) {
    if (box.text == "stop?") {
      EXPECT_TRUE(box.defaultNo);
      EXPECT_TRUE(job.worker.Paused());
      app.Progress.elapsedSeconds.fetch_add(30);
      return platform::BoxAnswer::No;
    }
    if (box.text == "『DISC2』 に入れ替えて下さい。") SwapDisc("d2");
    return box.buttons == platform::BoxButtons::Ok ? platform::BoxAnswer::Ok : platform::BoxAnswer::Yes;
  });
  EXPECT_FALSE(PromptStopInstall(app, hookedServices, job));
  EXPECT_EQ(app.Progress.elapsedSeconds.load(), 3u);
  EXPECT_FALSE(job.worker.Paused());
  Release();
  install.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Installed("T2/t2.exe").size(), 200000u);
}

TEST_F(StopTest, AWorkerThatHasAlreadyFailedIsRolledBackByTheStopItself) {
  // The worker stops by itself (a failed copy) and nobody has seen it yet.
  job.copyState.store(CopyState::StopRequested);
  Release();
  while (job.worker.running.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  install.join();
  // Sets up by hand what a worker leaves when it ends by itself. No worker remains to answer a
  // stop, so StopInstall has to resume the pause, roll back and clear the uninstalling flag on its
  // own.
  job.copyState.store(CopyState::Stopped);
  app.Install.store(InstallPhase::Running);
  job.uninstalling.store(1);
  job.worker.Pause();
  StopInstall(app, services, job);
  EXPECT_FALSE(job.worker.Paused());
  EXPECT_EQ(job.uninstalling.load(), 0);
  EXPECT_FALSE(InstalledExists("T1"));
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel\\Product\\Menu"));
}

TEST_F(UninstallTest, AStopWhileTheWorkerWaitsForADiscIsKeptForIt) {
  Write("d1/disc.mrk", "DISC1");
  app.Install.store(InstallPhase::Running);
  job.copyState.store(CopyState::WaitingForDisc);
  job.worker.running.store(1);
  job.worker.Pause();
  // No real worker runs here; the fields set above play one. StopInstall gets its own thread
  // because the test must act as that worker and set running to 0 while the call is under way.
  std::thread stop([this] { StopInstall(app, services, job); });
  // The worker finds the stop when its prompt returns, and ends.
  while (job.copyState.load() != CopyState::StopRequested)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Checked as soon as the request is visible, so the pause has to be lifted before the request is
  // stored.
  EXPECT_FALSE(job.worker.Paused());
  job.worker.running.store(0);
  stop.join();
}

TEST_F(UninstallTest, AtStartUpTheInterruptedPartsGoAndACompleteTitleStays) {
  Install({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}});
  // A later run began T2 and T1's voice was never there: marks of 2, some
  // files copied, a log whose count never got written.
  SetMark("Product\\Menu", "Install GAME2", 2);
  SetMark("Product\\T2", "Install BGM", 2);
  Write("c/Games/Studio/T2/t2.exe", "partial");
  Write("c/Games/Studio/T2/bgm/m1.ogg", "music");
  Write("c/Games/Studio/T2/save/slot.sav", "save");
  // The count is 0 though two names follow. A removal that went by the count would find nothing to
  // delete.
  Write("c/Games/Studio/T2/install.log", "\0\0\0\0t2.exe\0bgm\\m1.ogg\0"s);
  settings::RegKey reg(*store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  // The call gets no AppState, so neither the dialogs' choices nor SaveFileKeep take part; the
  // marks decide, and the save folder is left as it is.
  RemoveInterruptedParts(files, profile, reg, app.IniPath.c_str());
  reg.Close();
  EXPECT_FALSE(InstalledExists("T2/t2.exe"));
  EXPECT_FALSE(InstalledExists("T2/bgm"));
  EXPECT_EQ(Installed("T2/save/slot.sav"), "save");
  EXPECT_EQ(Installed("T1/t1.exe"), "t1 program");
  EXPECT_EQ(Installed("T1/voice/v1.ogg"), "voice");
  EXPECT_EQ(GameMark(1), 1u);
  EXPECT_EQ(Mark("Product\\T1", "Install KOE"), 1u);
  EXPECT_EQ(GameMark(2), 0u);
  EXPECT_FALSE(KeyExists("Software\\StudioOstrel\\Product\\T2"));
}

}  // namespace
}  // namespace ostrel::installer
