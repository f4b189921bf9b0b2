// The copy worker over real files: what each disc pass copies and logs,
// the size check and its one retry, a stop in the middle of a file, a full
// disk, and the disc prompt with the time spent waiting for a disc.
#include "engine/copy_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "engine/install_log.h"
#include "engine_fixture.h"

namespace ostrel::installer {
namespace {

using std::string_literals::operator""s;
using platform::BoxAnswer;

using testing::HookedFiles;

class CopyWorkerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Host("c/Game"));
    job.discMarkPath = Text::Cut("D:\\disc.mrk");
    job.sourceDir = Text::Cut("D:\\Game");
    job.targetDir = Text::Cut("C:\\Game");
    job.chunkSize = 1000;
  }
  void Disc(const std::string& name) { Write("d/disc.mrk", name); }
  void Discs(std::initializer_list<const char*> names) {
    job.discCount = 0;
    for (const char* n : names) job.discNames[job.discCount++] = Text::Cut(n);
  }
  void Files(std::initializer_list<const char*> names) {
    job.fileCount = 0;
    for (const char* n : names) job.files[job.fileCount++] = Text::Cut(n);
  }
  void Folders(std::initializer_list<const char*> names) {
    job.folderCount = 0;
    for (const char* n : names) job.folders[job.folderCount++] = Text::Cut(n);
  }
  int RunWorker() { return RunCopyWorker(app, services, job); }
  std::vector<std::string> LogEntries() {
    std::vector<std::string> entries;
    ReadLogEntries(files, "C:\\Game\\install.log", entries);
    return entries;
  }
  std::uint32_t LogCount() { return ReadLogCount(files, "C:\\Game\\install.log").value_or(~0u); }
};

TEST_F(CopyWorkerTest, EachDiscGivesWhatItHoldsAndAFileOnNeitherIsSkippedUnlogged) {
  Discs({"DISC1", "DISC2"});
  Files({"a.exe", "b.dat", "nowhere.dat"});
  Folders({"data"});
  Write("d/Game/a.exe", std::string(2500, 'a'));
  Write("d/Game/data/x.bin", "x1");
  std::filesystem::create_directories(Host("c/Game/data"));  // the install process makes the folders
  Disc("DISC1");
  // The second disc holds the rest: the test changes the medium when the
  // worker asks for it.
  ui.Respond([&](const std::string& text, const platform::BoxRequest&) {
    EXPECT_EQ(text, "『DISC2』 に入れ替えて下さい。");
    std::filesystem::remove_all(Host("d"));
    Write("d/Game/b.dat", "bb");
    Write("d/Game/data/y.bin", "y22");
    Disc("DISC2");
    return BoxAnswer::Yes;
  });

  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(job.copyState.load(), CopyState::Finished);
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"a.exe", "data\\x.bin", "b.dat", "data\\y.bin"}));
  EXPECT_EQ(LogCount(), 4u);
  EXPECT_EQ(Read("c/Game/a.exe"), std::string(2500, 'a'));
  EXPECT_EQ(Read("c/Game/data/y.bin"), "y22");
  EXPECT_FALSE(Exists("c/Game/nowhere.dat"));
  // 2500 + 2 + 2 + 3 bytes: the remainder is carried across files.
  EXPECT_EQ(app.Progress.titleDoneUnits.load(), 2u);
  EXPECT_EQ(app.Progress.overallDoneUnits.load(), 2u);
  EXPECT_EQ(ui.Texts().size(), 1u);
}

TEST_F(CopyWorkerTest, ADeclinedDiscStopsWithTheLogFinished) {
  Discs({"DISC1", "DISC2"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  Disc("DISC1");
  ui.Respond([](const std::string&, const platform::BoxRequest&) { return BoxAnswer::No; });
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  EXPECT_EQ(LogCount(), 1u);
}

TEST_F(CopyWorkerTest, AFolderHoldingAFolderStopsTheInstallAfterOneRetry) {
  Discs({"DISC1"});
  Folders({"data"});
  Write("d/Game/data/sub/deep.bin", "d");
  std::filesystem::create_directories(Host("c/Game/data"));
  Disc("DISC1");
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ファイルのコピーに失敗しました。"}));
  EXPECT_GE(clock.Slept(), 200u);  // the two pauses around the retry
}

TEST_F(CopyWorkerTest, AnExistingLogIsAppendedToAndAReadOnlyTargetReplacedByAWritableProgram) {
  Write("c/Game/install.log", "\x02\0\0\0old1\0old2\0"s);
  Write("c/Game/a.exe", "stale and longer");
  ::chmod(Host("c/Game/a.exe").c_str(), 0444);
  Discs({"DISC1"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "new");
  ::chmod(Host("d/Game/a.exe").c_str(), 0555);  // a program on a read-only disc
  Disc("DISC1");
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(Read("c/Game/install.log"), "\x03\0\0\0old1\0old2\0a.exe\0"s);
  EXPECT_EQ(Read("c/Game/a.exe"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(Host("c/Game/a.exe").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // it stays a program
}

TEST_F(CopyWorkerTest, ASourceWhosePermissionsCannotBeToldLeavesTheTargetAsItWasCreated) {
  HookedFiles hooked(files);
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts};
  hooked.hooks.permissionsUnknown = true;
  Discs({"DISC1"});
  Files({"a.dat"});
  Write("d/Game/a.dat", "a");
  Disc("DISC1");
  EXPECT_TRUE(RunCopyWorker(app, hookedServices, job));
  struct stat st {};
  ASSERT_EQ(::stat(Host("c/Game/a.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRUSR, 0u);  // not a write-only file
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST_F(CopyWorkerTest, AStopDuringALargeFileLeavesItPartlyCopiedAndLogged) {
  HookedFiles hooked(files);
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts};
  hooked.hooks.holdAfterFirstChunk = "D:\\Game\\big.bin";
  Discs({"DISC1"});
  Files({"a.exe", "big.bin", "c.dat"});
  Write("d/Game/a.exe", "a");
  Write("d/Game/big.bin", std::string(100000, 'b'));
  Write("d/Game/c.dat", "c");
  Disc("DISC1");

  int result = -1;
  std::thread worker([&] { result = RunCopyWorker(app, hookedServices, job); });
  {
    std::unique_lock<std::mutex> lock(hooked.hooks.mutex);
    hooked.hooks.changed.wait(lock, [&] { return hooked.hooks.held; });
    job.copyState.store(CopyState::StopRequested);
    hooked.hooks.release = true;
    hooked.hooks.changed.notify_all();
  }
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"a.exe", "big.bin"}));
  EXPECT_EQ(LogCount(), 2u);
  EXPECT_EQ(Read("c/Game/big.bin").size(), 2000u);  // two chunks, then the stop
  EXPECT_FALSE(Exists("c/Game/c.dat"));
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(CopyWorkerTest, AFullDiskEndsInTheCopyFailureMessage) {
  HookedFiles hooked(files);
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts};
  hooked.hooks.writeBudget = 1500;
  Discs({"DISC1"});
  Files({"a.exe", "b.dat"});
  Write("d/Game/a.exe", std::string(1000, 'a'));
  Write("d/Game/b.dat", std::string(3000, 'b'));
  Disc("DISC1");
  EXPECT_FALSE(RunCopyWorker(app, hookedServices, job));
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ファイルのコピーに失敗しました。"}));
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"a.exe", "b.dat"}));
}

TEST_F(CopyWorkerTest, TimeSpentWaitingForADiscDoesNotCount) {
  Discs({"DISC1", "DISC2"});
  Disc("DISC1");
  app.Progress.elapsedSeconds.store(7);
  ui.Respond([&](const std::string&, const platform::BoxRequest&) {
    app.Progress.elapsedSeconds.fetch_add(60);  // a minute at the prompt
    EXPECT_EQ(job.copyState.load(), CopyState::WaitingForDisc);
    Disc("DISC2");
    return BoxAnswer::Yes;
  });
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(app.Progress.elapsedSeconds.load(), 7u);
}

TEST_F(CopyWorkerTest, NoDiscsCopyNothingAndFinishAtOnce) {
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_FALSE(Exists("c/Game/a.exe"));
  EXPECT_EQ(LogCount(), 0u);
}

TEST_F(CopyWorkerTest, AStopAskedForBeforeTheWorkerRunsIsNotLost) {
  Discs({"DISC1"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  Disc("DISC1");
  job.copyState.store(CopyState::StopRequested);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  EXPECT_FALSE(Exists("c/Game/a.exe"));
}

TEST_F(CopyWorkerTest, TheDiscIsFoundByItsNamesLengthOfTheMark) {
  struct Case {
    std::string mark;  // empty: no mark file
    std::string name;
    int result;
  };
  const Case cases[] = {
      {"DISC1", "DISC1", 1}, {"DISC1 and more", "DISC1", 1},  // only the name's length is compared
      {"DISC", "DISC1", 0},                                   // content shorter than the name
      {"disc1", "DISC1", 0}, {"", "DISC1", 0},
      {"anything", "", 1},  // an empty name: any mark that opens
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host("d/disc.mrk"));
    if (!c.mark.empty()) Disc(c.mark);
    int asked = 0;
    ui.Respond([&](const std::string&, const platform::BoxRequest& request) {
      ++asked;
      EXPECT_EQ(request.icon, platform::BoxIcon::Information);
      return BoxAnswer::No;
    });
    EXPECT_EQ(PromptForDisc(app, services, "D:\\disc.mrk", c.name), c.result) << c.mark << " / " << c.name;
    EXPECT_EQ(asked, 1 - c.result) << c.mark;
  }
  EXPECT_TRUE(PromptForDisc(app, services, "", "DISC9"));
}

TEST_F(CopyWorkerTest, VerifyCopyRepairsOneSizeMismatchSilently) {
  Write("d/Game/a.exe", "full content");
  Write("c/Game/a.exe", "half");
  EXPECT_TRUE(VerifyCopy(app, services, "D:\\Game\\a.exe", "C:\\Game\\a.exe", "a.exe"));
  EXPECT_EQ(Read("c/Game/a.exe"), "full content");
  EXPECT_TRUE(ui.Texts().empty());
  // "." and ".." are good without a look.
  EXPECT_TRUE(VerifyCopy(app, services, "D:\\none", "C:\\none", "."));
  EXPECT_TRUE(VerifyCopy(app, services, "D:\\none", "C:\\none", ".."));
  EXPECT_FALSE(VerifyCopy(app, services, "D:\\none", "C:\\none", "none"));
}

TEST(EstimateTest, SecondsLeftAtTheAverageRateSoFar) {
  struct Case {
    std::uint32_t needed, done, elapsed, left;
  };
  const Case cases[] = {
      {1000, 100, 9, 90},  // 10 units a second, 900 to go
      {1000, 1000, 5, 0},  // nothing left
      {1000, 1200, 5, 0},  // more copied than announced
      {1000, 9, 9, 0},     // below one unit a second: no rate yet
      {1000, 10, 9, 990},  // exactly one unit a second
      {0xFFFFFFFFu, 1, 0, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimateSecondsLeft(c.needed, c.done, c.elapsed), c.left)
        << c.needed << " " << c.done << " " << c.elapsed;
  }
}

}  // namespace
}  // namespace ostrel::installer
