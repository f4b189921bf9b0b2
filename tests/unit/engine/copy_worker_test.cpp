// The copy worker over real files: what each disc pass copies and logs,
// the size check and its one retry, a stop in the middle of a file, a full
// disk, and the disc prompt with the time spent waiting for a disc.
#include "engine/copy_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <utility>

#include "engine/install_log.h"
#include "platform/forwarding_files.h"
#include "platform/shared/std_clock.h"
#include "engine_fixture.h"

namespace ostrel::installer {
namespace {

using std::string_literals::operator""s;
using platform::BoxAnswer;

using testing::HookedFiles;

// Runs the copy worker for real on a scratch folder, where D: is the source and C: the target. A
// test fills the job with discs, files and folders, lays the matching files and the disc mark on
// D:, and runs the worker to its end. It then checks the result against the copy state, the
// install log, the progress counters and the boxes shown. To disturb or watch single reads and
// writes, a test wraps the real files and hands the worker a second set of services, in which the
// screen stays the fixture's own and can still be checked.
class CopyWorkerTest : public testing::EngineTest {
 protected:
  // The worker logs into C:\Game and copies there, so that folder has to exist first. A chunk of
  // 1000 bytes makes each block 66000 bytes, so the small files here go over in a single write.
  void SetUp() override {
    std::filesystem::create_directories(Host("c/Game"));
    job.discMarkPath = Text::Cut("D:\\disc.mrk");
    job.sourceDir = Text::Cut("D:\\Game");
    job.targetDir = Text::Cut("C:\\Game");
    job.chunkSize = 1000;
  }
  // Writes the very file that discMarkPath names. A second call replaces the mark, which is how a
  // test changes discs.
  void Disc(const std::string& name) { Write("d/disc.mrk", name); }
  // The count starts again from zero, so a second call replaces the list instead of adding to it;
  // the tests that run the worker in a loop depend on that.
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
  // A log whose count can't be read gives 4294967295, so it can't be mistaken for a log that is
  // there and counts 0 entries.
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
  ui.Respond([&](const test::FakeUi::Box& box) {
    EXPECT_EQ(box.text, "『DISC2』 に入れ替えて下さい。");
    // The first disc's files must go before the second pass, or a.exe and x.bin would still be on
    // D: beside the new ones.
    std::filesystem::remove_all(Host("d"));
    Write("d/Game/b.dat", "bb");
    Write("d/Game/data/y.bin", "y22");
    Disc("DISC2");
    return BoxAnswer::Yes;
  });

  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(job.copyState.load(), CopyState::Finished);
  // The order shows the path of the work: disc by disc, and within a disc the single files before
  // the folders' contents.
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"a.exe", "data\\x.bin", "b.dat", "data\\y.bin"}));
  EXPECT_EQ(LogCount(), 4u);
  EXPECT_EQ(Read("c/Game/a.exe"), std::string(2500, 'a'));
  EXPECT_EQ(Read("c/Game/data/y.bin"), "y22");
  EXPECT_FALSE(Exists("c/Game/nowhere.dat"));
  // 2500 + 2 + 2 + 3 bytes: the remainder is carried across files.
  EXPECT_EQ(app.Progress.titleDoneUnits.load(), 2u);
  // The four files make 2507 bytes, which is two whole units of 1000 with 507 bytes left over.
  EXPECT_EQ(app.Progress.overallDoneUnits.load(), 2u);
  // One box for two discs: DISC1 was already in the drive, so its pass began without asking.
  EXPECT_EQ(ui.Texts().size(), 1u);
}

TEST_F(CopyWorkerTest, ADeclinedDiscStopsWithTheLogFinished) {
  Discs({"DISC1", "DISC2"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  Disc("DISC1");
  ui.Respond([](const test::FakeUi::Box&) { return BoxAnswer::No; });
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  // The file copied from DISC1 is counted even though the install stopped at DISC2, so the log
  // matches what lies on the target.
  EXPECT_EQ(LogCount(), 1u);
}

TEST_F(CopyWorkerTest, AFolderHoldingAFolderStopsTheInstallAfterOneRetry) {
  Discs({"DISC1"});
  Folders({"data"});
  // The entry "sub" inside data is itself a folder, which can't be copied as a file. Its failure
  // ends the whole install and isn't passed over like a file the disc doesn't hold.
  Write("d/Game/data/sub/deep.bin", "d");
  std::filesystem::create_directories(Host("c/Game/data"));
  Disc("DISC1");
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  // The copy is tried twice but the user sees one box, shown once the retry has failed too.
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ファイルのコピーに失敗しました。"}));
  EXPECT_GE(clock.Slept(), 200u);  // the two pauses around the retry
}

TEST_F(CopyWorkerTest, AnExistingLogIsAppendedToAndAReadOnlyTargetReplacedByAWritableProgram) {
  // The log is a four-byte count, lowest byte first, followed by names that each end in a zero
  // byte. The s suffix is needed because a plain literal would end at the first zero.
  Write("c/Game/install.log", "\x02\0\0\0old1\0old2\0"s);
  // The old file has 16 bytes and the new one 3, so a target that was overwritten without being
  // cut would keep a tail and fail the check.
  Write("c/Game/a.exe", "stale and longer");
  ::chmod(Host("c/Game/a.exe").c_str(), 0444);
  Discs({"DISC1"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "new");
  ::chmod(Host("d/Game/a.exe").c_str(), 0555);  // a program on a read-only disc
  Disc("DISC1");
  EXPECT_EQ(RunWorker(), 1);
  // The count goes from 2 to 3 and the new name follows the old ones, which stay untouched.
  EXPECT_EQ(Read("c/Game/install.log"), "\x03\0\0\0old1\0old2\0a.exe\0"s);
  EXPECT_EQ(Read("c/Game/a.exe"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(Host("c/Game/a.exe").c_str(), &st), 0);
  // The source grants read and execute but no write, so the owner's write bit has to be added to
  // the permissions taken over from it.
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // it stays a program
}

TEST_F(CopyWorkerTest, ASourceWhosePermissionsCannotBeToldLeavesTheTargetAsItWasCreated) {
  HookedFiles hooked(files);
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts, notes};
  // The hook makes Permissions() answer 0. Taken as a real mode, with the owner's write bit added,
  // that would leave a file nobody can read.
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
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts, notes};
  // Compared as plain text with the path given to Open, so it must be spelled just as the worker
  // joins it. The hook holds the second read, when the first block has already been written.
  hooked.hooks.holdAfterFirstChunk = "D:\\Game\\big.bin";
  Discs({"DISC1"});
  Files({"a.exe", "big.bin", "c.dat"});
  Write("d/Game/a.exe", "a");
  const std::size_t block = CopyBlockBytes(1000);
  // Three blocks of 66000 bytes: one goes over before the hold, one after it, and the third is
  // there to be left out.
  Write("d/Game/big.bin", std::string(3 * block, 'b'));
  Write("d/Game/c.dat", "c");
  Disc("DISC1");

  int result = -1;
  std::thread worker([&] { result = RunCopyWorker(app, hookedServices, job); });
  {
    std::unique_lock<std::mutex> lock(hooked.hooks.mutex);
    // The condition also covers a worker that reached the hold before this thread began to wait; a
    // bare wait would then never wake.
    hooked.hooks.changed.wait(lock, [&] { return hooked.hooks.held; });
    // The stop must be stored before release is set, so that the worker can't run on without
    // seeing it.
    job.copyState.store(CopyState::StopRequested);
    hooked.hooks.release = true;
    hooked.hooks.changed.notify_all();
  }
  // result is a plain int written by the worker's thread, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(job.copyState.load(), CopyState::Stopped);
  // big.bin has its entry although it is incomplete: a file is logged without waiting for its copy
  // to succeed, so a partial one is still known.
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"a.exe", "big.bin"}));
  EXPECT_EQ(LogCount(), 2u);
  EXPECT_EQ(Read("c/Game/big.bin").size(), 2 * block);  // two blocks, then the stop
  EXPECT_FALSE(Exists("c/Game/c.dat"));
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(CopyWorkerTest, AFullDiskEndsInTheCopyFailureMessage) {
  HookedFiles hooked(files);
  platform::Services hookedServices{hooked, *store, clock, window, ui, processes, directx, log, fonts, notes};
  hooked.hooks.writeBudget = 1500;
  Discs({"DISC1"});
  Files({"a.exe", "b.dat"});
  Write("d/Game/a.exe", std::string(1000, 'a'));
  // a.exe takes 1000 of the 1500 bytes, so at most 500 are left for these 3000 and the write fails
  // partway. The hook also refuses whole-file copies while a budget is set, so a second try can't
  // succeed either.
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
  ui.Respond([&](const test::FakeUi::Box&) {
    app.Progress.elapsedSeconds.fetch_add(60);  // a minute at the prompt
    // The state is already set while the box is open, so other threads can tell a wait for a disc
    // from copying.
    EXPECT_EQ(job.copyState.load(), CopyState::WaitingForDisc);
    Disc("DISC2");
    return BoxAnswer::Yes;
  });
  EXPECT_EQ(RunWorker(), 1);
  // 7 seconds became 67 at the prompt and are 7 again afterwards; otherwise the wait would lower
  // the average rate behind the time estimate.
  EXPECT_EQ(app.Progress.elapsedSeconds.load(), 7u);
}

TEST_F(CopyWorkerTest, NoDiscsCopyNothingAndFinishAtOnce) {
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_FALSE(Exists("c/Game/a.exe"));
  // The log is still created, with a count of 0; a missing one would give 4294967295 here.
  EXPECT_EQ(LogCount(), 0u);
}

TEST_F(CopyWorkerTest, AStopAskedForBeforeTheWorkerRunsIsNotLost) {
  Discs({"DISC1"});
  Files({"a.exe"});
  Write("d/Game/a.exe", "a");
  Disc("DISC1");
  // The worker must not overwrite the state with Running when it starts, or a stop asked for this
  // early would vanish.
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
    // Each case starts without a mark, so the one with an empty mark really finds no file.
    std::filesystem::remove(Host("d/disc.mrk"));
    if (!c.mark.empty()) Disc(c.mark);
    int asked = 0;
    ui.Respond([&](const test::FakeUi::Box& box) {
      ++asked;
      EXPECT_EQ(box.icon, platform::BoxIcon::Information);
      return BoxAnswer::No;
    });
    EXPECT_EQ(PromptForDisc(app, services, "D:\\disc.mrk", c.name), c.result) << c.mark << " / " << c.name;
    // A found disc gives 1 and no box. A missing one gives 0 after one box, because the answer No
    // ends the asking.
    EXPECT_EQ(asked, 1 - c.result) << c.mark;
  }
  // With no mark path there is nothing to compare, so any disc name counts as present.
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
  // An ordinary name gets no such exception: with no file on either side the check fails.
  EXPECT_FALSE(VerifyCopy(app, services, "D:\\none", "C:\\none", "none"));
}

// What the target of each copy is handed, block by block, with the bytes
// of the file the worker had counted as done before each block.
class BlockRecordingFiles final : public platform::ForwardingFiles {
 public:
  struct Block {
    std::uint32_t doneBefore;
    std::size_t bytes;
  };
  BlockRecordingFiles(platform::Files& inner, const InstallProgress& progress)
      : ForwardingFiles(inner), progress_(progress) {}
  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    auto file = inner_.Open(path, mode);
    // Only targets are opened with Replace, so reads of the source pass through unrecorded.
    if (!file || mode != platform::OpenMode::Replace) return file;
    return std::make_unique<Target>(std::move(file), *this);
  }
  std::vector<Block> blocks;

 private:
  class Target final : public platform::ForwardingFile {
   public:
    Target(std::unique_ptr<platform::File> inner, BlockRecordingFiles& owner)
        : ForwardingFile(std::move(inner)), owner_(owner) {}
    std::int64_t Write(const void* buffer, std::size_t size) override {
      // Recorded before the write is passed on, so the counter still shows the bytes of the
      // earlier blocks.
      owner_.blocks.push_back({owner_.progress_.fileDoneBytes.load(), size});
      return inner_->Write(buffer, size);
    }

   private:
    BlockRecordingFiles& owner_;
  };
  const InstallProgress& progress_;
};

// Files whose copies come out `delta` bytes off their source (one byte
// lost, or one too many), while each write says it wrote what it was
// given; whole-file copies (the check's repair) are counted, and fail when
// asked to, with the disk full as their reason.
class OffByFiles final : public platform::ForwardingFiles {
 public:
  OffByFiles(platform::Files& inner, int delta) : ForwardingFiles(inner), delta_(delta) {}
  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    auto file = inner_.Open(path, mode);
    if (!file || mode != platform::OpenMode::Replace) return file;
    return std::make_unique<Target>(std::move(file), delta_);
  }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    ++copies;
    // Follows the latest copy, so LastFailure() gives the made-up reason only after a copy that
    // was made to fail.
    failed_ = failCopies;
    return !failCopies && inner_.Copy(from, to, failIfExists);
  }
  std::string LastFailure() override { return failed_ ? "disk full" : inner_.LastFailure(); }
  int copies = 0;
  bool failCopies = false;

 private:
  class Target final : public platform::ForwardingFile {
   public:
    Target(std::unique_ptr<platform::File> inner, int delta)
        : ForwardingFile(std::move(inner)), delta_(delta) {}
    std::int64_t Write(const void* buffer, std::size_t size) override {
      // Only the first write of an opened target is altered. For 5000 bytes in one block, the
      // deltas -1, 0 and 1 leave 4999, 5000 and 5001 on the disk.
      if (std::exchange(first_, false) && size > 0) {
        if (delta_ < 0) inner_->Write(buffer, size - 1);
        if (delta_ == 0) inner_->Write(buffer, size);
        if (delta_ > 0) {
          inner_->Write(buffer, size);
          inner_->Write("!", 1);
        }
        // Reports the full size whatever was written, so the worker can notice the difference only
        // by comparing file sizes afterwards.
        return static_cast<std::int64_t>(size);
      }
      return inner_->Write(buffer, size);
    }

   private:
    const int delta_;
    bool first_ = true;
  };
  const int delta_;
  bool failed_ = false;
};

TEST_F(CopyWorkerTest, ACopyOffByOneByteIsCopiedAgainWholeAndOnlyAnEqualOneIsTakenAsItIs) {
  for (const int delta : {-1, 0, 1}) {
    SCOPED_TRACE("a copy " + std::to_string(delta) + " byte(s) off its source");
    std::filesystem::remove_all(Host("c/Game"));
    std::filesystem::create_directories(Host("c/Game"));
    Discs({"DISC1"});
    Files({"a.exe"});
    Write("d/Game/a.exe", std::string(5000, 'a'));
    Disc("DISC1");
    // The previous round left the state at Finished, and the worker doesn't begin from a fresh job
    // here.
    job.copyState.store(CopyState::Running);
    OffByFiles off(files, delta);
    platform::Services offServices{off, *store, clock, window, ui, processes, directx, log, fonts, notes};
    EXPECT_TRUE(RunCopyWorker(app, offServices, job));
    EXPECT_EQ(Read("c/Game/a.exe"), std::string(5000, 'a'));
    EXPECT_EQ(off.copies, delta == 0 ? 0 : 1);
    EXPECT_TRUE(ui.Texts().empty());
  }
}

TEST_F(CopyWorkerTest, ACopyThatCannotBeRepairedNamesItsCauseInTheLog) {
  Discs({"DISC1"});
  Files({"a.exe"});
  Write("d/Game/a.exe", std::string(5000, 'a'));
  Disc("DISC1");
  OffByFiles off(files, -1);
  off.failCopies = true;
  platform::Services offServices{off, *store, clock, window, ui, processes, directx, log, fonts, notes};
  EXPECT_FALSE(RunCopyWorker(app, offServices, job));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ファイルのコピーに失敗しました。"});
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  // The last line gives the failed second copy first, then in brackets the size mismatch that had
  // called for it.
  EXPECT_EQ(lines.back(),
            "copy failed: the copy of the file failed: C:\\Game\\a.exe: disk full "
            "(before: C:\\Game\\a.exe has 4999 bytes of the 5000 of D:\\Game\\a.exe)");
}

// The block is 64 KiB rounded up to whole chunks: 1000 needs 66 of them, so 66000, while 65535
// just misses and needs two, 131070. A chunk above 64 KiB is a block by itself, and 0 counts as
// 1000.
TEST(CopyBlockTest, AWholeNumberOfChunksOfAtLeast64KiB) {
  const struct {
    std::size_t copySize;
    std::size_t block;
  } cases[] = {
      {0, 66000},  // the default CopySize
      {1, 65536},     {1000, 66000},  {4096, 65536},        {65535, 131070},
      {65536, 65536}, {65537, 65537}, {1u << 20, 1u << 20},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyBlockBytes(c.copySize), c.block) << c.copySize;
}

TEST_F(CopyWorkerTest, ProgressMovesInCopySizeStepsWhateverTheBlock) {
  for (const std::int32_t copySize : {1000, 4096, 1 << 20}) {
    const std::size_t chunk = static_cast<std::size_t>(copySize);
    const std::size_t block = CopyBlockBytes(chunk);
    // Sizes on both sides of one chunk, plus an empty file and one of two full blocks with a
    // 7-byte tail.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, chunk - 1, chunk, chunk + 1, 2 * block + 7}) {
      SCOPED_TRACE("CopySize " + std::to_string(copySize) + ", file of " + std::to_string(size));
      std::filesystem::remove_all(Host("c/Game"));
      std::filesystem::create_directories(Host("c/Game"));
      Write("d/Game/f.bin", std::string(size, 'f'));
      Disc("DISC1");
      Discs({"DISC1"});
      Files({"f.bin"});
      job.chunkSize = copySize;
      job.copyState.store(CopyState::Running);
      app.Progress.overallDoneUnits.store(0);
      app.Progress.titleDoneUnits.store(0);
      BlockRecordingFiles recording(files, app.Progress);
      platform::Services recorded{recording, *store,  clock, window, ui,
                                  processes, directx, log,   fonts,  notes};

      ASSERT_TRUE(RunCopyWorker(app, recorded, job));
      EXPECT_EQ(Read("c/Game/f.bin").size(), size);
      // This counter isn't reset between rounds as the other two are, so the worker has to start
      // it again at 0 for each file.
      EXPECT_EQ(app.Progress.fileDoneBytes.load(), size);
      // A unit is 1000 bytes whatever the chunk: with CopySize 4096, the file of 131079 bytes
      // gives 131.
      EXPECT_EQ(app.Progress.titleDoneUnits.load(), size / 1000);
      EXPECT_EQ(app.Progress.overallDoneUnits.load(), size / 1000);
      std::size_t done = 0;
      for (const auto& b : recording.blocks) {
        // The counter must have caught up with all earlier blocks before the next one is written,
        // neither lagging nor running ahead.
        EXPECT_EQ(b.doneBefore, done);
        EXPECT_EQ(b.doneBefore % chunk, 0u);
        EXPECT_LE(b.bytes, block);
        done += b.bytes;
        if (done < size) {
          EXPECT_EQ(b.bytes, block);  // only the last may be short
        }
      }
      EXPECT_EQ(done, size);
    }
  }
}

TEST_F(CopyWorkerTest, TheWorkersPausesAreTheClocksYieldsAndNoSleep) {
  // A clock of its own, so that the counts below come from this run alone.
  test::FakeClock counting;
  platform::Services counted{files, *store, counting, window, ui, processes, directx, log, fonts, notes};
  Discs({"DISC1"});
  Files({"a.exe", "b.dat"});
  Write("d/Game/a.exe", "a");
  // At 66000 bytes a block this file takes two writes, yet it adds no more yields than the
  // one-byte file: there is no pause per block.
  Write("d/Game/b.dat", std::string(100000, 'b'));
  Disc("DISC1");
  ASSERT_TRUE(RunCopyWorker(app, counted, job));
  // The disc's mark, then for each file: its open, the log entry, and the
  // two looks of the size check.
  EXPECT_EQ(counting.Yields(), 1u + 2 * 4);
  EXPECT_EQ(counting.Slept(), 0u);
}

TEST(StdClockTest, AYieldSleepsOnlyOnASingleProcessor) {
  EXPECT_TRUE(platform::StdClock(1).YieldSleeps());
  EXPECT_FALSE(platform::StdClock(2).YieldSleeps());
  EXPECT_GE(platform::UsableProcessors(), 1u);
  // One processor: the pause is a real millisecond asleep.
  platform::StdClock single(1);
  const std::uint64_t before = single.NowMs();
  single.YieldToOthers();
  EXPECT_GE(single.NowMs() - before, 1u);
}

// The elapsed seconds count one more than given: 100 units after 9 seconds are 100 / 10 = 10 a
// second, and the 900 left take 90. That also keeps 0 elapsed seconds from dividing by zero. When
// done exceeds needed the answer must be 0, as the unsigned difference would wrap to a huge
// number.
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
