// Faults for real: the menu killed in the middle of a copy, and a copy
// into a disk that fills up. After a kill the next start removes what the
// interrupted parts copied and resets their marks; a title installed
// before stays as it was. A full disk ends in the copy's message and a
// rollback that leaves nothing of ours behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "product_run.h"

namespace ostrel::e2e {
namespace {

class FaultRun : public ProductRun {
 protected:
  // The two titles the interrupted install copies get many files, the
  // last of them large, so that kill points spread by bytes fall in both.
  void SetUp() override {
    ProductRun::SetUp();
    for (int i = 0; i < 40; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.bin", i);
      Put(cd1_ / "T2/data" / name, std::string(8000 + 500 * i, 'p'));
      Put(cd2_ / "T3/data" / name, std::string(8000 + 500 * i, 'q'));
    }
    Put(cd2_ / "T3/data/z.bin", std::string(2u << 20, 'z'));
  }

  // Bytes below the folders of the second and third titles.
  std::uintmax_t CopiedBytes() const {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const char* title : {"T2", "T3"}) {
      for (auto it = fs::recursive_directory_iterator(Installed(title), ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A file may go or change while it is looked at: it counts as 0.
        std::error_code sizeError;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError && it->is_regular_file(sizeError)) bytes += size;
      }
    }
    return bytes;
  }
  // The install folder and the key store, copied to folder and put back
  // from there while no program runs.
  static constexpr const char* kStoreFiles[] = {"registry.sqlite3", "registry.sqlite3-wal",
                                                "registry.sqlite3-shm", "registry.sqlite3.last-good"};
  void Keep(const fs::path& folder) const {
    fs::create_directories(folder);
    fs::copy(Installed(), folder / "installed", fs::copy_options::recursive);
    for (const char* name : kStoreFiles) {
      if (fs::exists(root_ / name)) fs::copy_file(root_ / name, folder / name);
    }
  }
  void PutBack(const fs::path& folder) const {
    fs::remove_all(Installed());
    fs::copy(folder / "installed", Installed(), fs::copy_options::recursive);
    for (const char* name : kStoreFiles) {
      fs::remove(root_ / name);
      if (fs::exists(folder / name)) fs::copy_file(folder / name, root_ / name);
    }
  }
  // What the additional install of the second and third titles copies
  // (their music is not chosen).
  static std::uintmax_t BytesOfTheSecondAndThird() {
    std::uintmax_t bytes = 2000 + 70000 + 9000 + 2 * std::strlen(kTitleProgram) + (2u << 20);
    for (int i = 0; i < 40; ++i) bytes += 2 * (8000 + 500 * i);
    return bytes;
  }
};

TEST_F(FaultRun, AKillAnywhereInTheCopyIsRepairedAtTheNextStart) {
  // The first title, installed whole before any kill.
  Run(kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  const FileList first = InstalledFiles();
  const std::string firstKeys = Registry();
  ASSERT_EQ(first, FirstTitleFiles(false));
  const fs::path kept = root_ / "first-title";
  Keep(kept);

  const std::uintmax_t total = BytesOfTheSecondAndThird();
  constexpr int kPoints = 40;
  int inSecond = 0;  // kills while the second title was being copied
  int inThird = 0;
  int late = 0;  // kills that came after the install had confirmed its titles
  for (int point = 1; point <= kPoints; ++point) {
    SCOPED_TRACE("kill point " + std::to_string(point));
    const std::uintmax_t at = total * static_cast<std::uintmax_t>(point) / (kPoints + 1);
    // The additional install offers the second and third titles chosen.
    const pid_t menu = StartMenu(kReady + ClickInstall() + "dialog P_MSG\nclick 1\n" + Discs({2}) + "end\n");
    ASSERT_GT(menu, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (CopiedBytes() < at) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << TranscriptText();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(kill(menu, SIGKILL), 0);
    EXPECT_EQ(WaitExit(menu), -1);
    const std::string killedKeys = Registry();
    if (killedKeys.find(Dword("Install GAME2", 1)) != std::string::npos ||
        killedKeys.find(Dword("Install GAME3", 1)) != std::string::npos) {
      // On a busy machine the kill may land after the last copy, once the
      // marks' confirmation has begun (they are confirmed title by title):
      // no kill in the copy, and the next start keeps what is confirmed as
      // it should. The next point starts from the first title.
      ++late;
      PutBack(kept);
      continue;
    }
    EXPECT_EQ(CountLines(TranscriptText(), "Install complete."), 0) << "killed after the install was done";
    EXPECT_GT(InstalledFiles().size(), first.size()) << "nothing of the interrupted titles to repair";
    ++(fs::exists(Installed("T3/game.exe")) ? inThird : inSecond);

    // The next start repairs before it shows the menu; it is ended there.
    const pid_t next = StartMenu("");
    EXPECT_TRUE(WaitForLines(Transcript(), "frame 2", 1)) << TranscriptText();
    kill(next, SIGKILL);
    WaitExit(next);
    EXPECT_EQ(InstalledFiles(), first);
    EXPECT_EQ(Registry(), firstKeys);
  }
  EXPECT_GT(inSecond, 0);
  EXPECT_GT(inThird, 0);

  // Two points the transcript shows: at the prompt for the second disc,
  // which the script leaves unanswered, and at the closing message, once
  // the marks are confirmed. The script waits for a line that never comes,
  // so that the box waits too.
  struct Moment {
    const char* what;
    std::string discs;
    std::string killAt;
    bool installed;  // the marks were confirmed: the next start keeps both titles
  };
  const Moment moments[] = {
      {"at the prompt for disc 2", "", "ask Ostrel_Install information yesno \"『DISC2』", false},
      {"after the marks were confirmed", Discs({2, 1}), "Install complete.", true},
  };
  int atMoments = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    const pid_t menu = StartMenu(kReady + ClickInstall() + "dialog P_MSG\nclick 1\n" + m.discs +
                                 "timeout 120\nexpect \"test: never\"\n");
    ASSERT_GT(menu, 0);
    ASSERT_TRUE(WaitForLines(Transcript(), m.killAt, 1, std::chrono::seconds(120))) << TranscriptText();
    ASSERT_EQ(kill(menu, SIGKILL), 0);
    WaitExit(menu);
    const std::string keys = Registry();
    const pid_t next = StartMenu("");
    EXPECT_TRUE(WaitForLines(Transcript(), "frame 2", 1)) << TranscriptText();
    kill(next, SIGKILL);
    WaitExit(next);
    if (m.installed) {
      EXPECT_GT(InstalledFiles().size(), first.size());
      EXPECT_TRUE(fs::exists(Installed("T3/game.exe")));
      EXPECT_EQ(Registry(), keys) << "the next start changed confirmed marks";
    } else {
      EXPECT_EQ(InstalledFiles(), first);
      EXPECT_EQ(Registry(), firstKeys);
    }
    ++atMoments;
    PutBack(kept);
  }
  std::printf(
      "[ kills  ] %d kill points survived: %d in the second title (disc 1), %d in the third (disc 2), "
      "%d at the disc prompt and after the confirmation; %d landed after the install\n",
      inSecond + inThird + atMoments, inSecond, inThird, atMoments, late);
}

class FullDiskRun : public ProductRun {
 protected:
  void TearDown() override {
    if (mounted_) umount2(Installed().c_str(), MNT_DETACH);
    ProductRun::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(FullDiskRun, ACopyIntoAFullDiskIsReportedAndRolledBack) {
  // The install folder is a small disk of its own; the room check asks the
  // drive's root, which has room.
  fs::create_directories(Installed());
  if (mount("tmpfs", Installed().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full-disk test needs root";
  }
  mounted_ = true;
  Put(cd1_ / "T1/data/b.bin", std::string(1u << 20, 'b'));
  const std::string text =
      Run(kReady + InstallFirstTitle(true) + "box \"ファイルのコピーに失敗しました。\" ok\n" +
              "expect \"frame 3\"\n" + kLeave,
          {"OSTREL_LOG=" + (root_ / "program.log").string()});
  EXPECT_EQ(CountLines(text, "ファイルのコピーに失敗しました。"), 2) << text;  // asked and answered
  // The log says why, and of which file.
  const std::string log = ReadFile(root_ / "program.log");
  EXPECT_NE(log.find("copy failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("C:\\Games\\TestProduct\\T1\\"), std::string::npos) << log;
  EXPECT_NE(log.find("disk full"), std::string::npos) << log;
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  // Only the mount point itself is left, empty.
  EXPECT_EQ(InstalledFiles(), FileList{});
  EXPECT_EQ(Registry(), Keys());
}

}  // namespace
}  // namespace ostrel::e2e
