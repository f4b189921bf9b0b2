// Failures for real, and what the log says of them: a read-only install
// folder, an install.log that cannot be written, a disc pulled in the middle
// of a title, and a file the rollback cannot remove, which the next start
// removes. The box keeps the system's message; the log (OSTREL_LOG) names
// the file and the system's reason. Also the rules that keep an uninstall
// to what the install copied, on a real run: a voice folder's name takes
// only the entries below it, and a log whose last name has lost its zero
// byte still gives that name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "product_run.h"

namespace ostrel::e2e {
namespace {

inline const std::string kCopyFailed = "box \"ファイルのコピーに失敗しました。\" ok\n";

class FailureRun : public ProductRun {
 protected:
  void TearDown() override {
    if (mounted_) umount2(Installed().c_str(), MNT_DETACH);
    if (!immutable_.empty()) SetImmutable(immutable_, false);
    ProductRun::TearDown();
  }
  fs::path LogPath() const { return root_ / "program.log"; }
  std::vector<std::string> WithLog() const { return {"OSTREL_LOG=" + LogPath().string()}; }
  std::string LogText() const { return ReadFile(LogPath()); }

  // The install folder as a small disk of its own (root only).
  bool MountInstallFolder(unsigned long flags = 0) {
    fs::create_directories(Installed());
    if (mount("tmpfs", Installed().c_str(), "tmpfs", flags, "size=1m") != 0) return false;
    mounted_ = true;
    return true;
  }
  static bool SetImmutable(const fs::path& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }
  bool MakeImmutable(const fs::path& path) {
    if (!SetImmutable(path, true)) return false;
    immutable_ = path;
    return true;
  }

  bool mounted_ = false;
  fs::path immutable_;
};

TEST_F(FailureRun, AReadOnlyFolderIsLoggedAsAccessDeniedToTheInstallLog) {
  if (!MountInstallFolder()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  fs::create_directories(Installed("T1/data"));
  ASSERT_EQ(mount("tmpfs", Installed().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
      << std::strerror(errno);
  const std::string text =
      Run(kReady + InstallFirstTitle(false) + kCopyFailed + "expect \"frame 3\"\n" + kLeave, WithLog());
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  EXPECT_NE(LogText().find("copy failed: the install log cannot be written: "
                           "C:\\Games\\TestProduct\\T1\\install.log: access denied"),
            std::string::npos)
      << LogText();
}

TEST_F(FailureRun, AnInstallLogThatCannotBeWrittenIsNamedAndNothingIsCopied) {
  fs::create_directories(Installed("T1/install.log"));  // a folder where the log goes
  const std::string text =
      Run(kReady + InstallFirstTitle(false) + kCopyFailed + "expect \"frame 3\"\n" + kLeave, WithLog());
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  EXPECT_NE(LogText().find("copy failed: the install log cannot be written: "
                           "C:\\Games\\TestProduct\\T1\\install.log: "),
            std::string::npos)
      << LogText();
  EXPECT_FALSE(fs::exists(Installed("T1/game.exe")));
}

TEST_F(FailureRun, ADiscPulledInTheMiddleOfATitleIsLoggedAndRolledBack) {
  // The folder's files are copied in name order: the disc goes while a.bin
  // is copied, and b.bin is not there any more.
  const std::string text = Run("hold \"D:\\\\T1\\\\data\\\\a.bin\"\n" + kReady + InstallFirstTitle(false) +
                                   "expect \"held\"\n" + "disc D: \"@NODISC@\"\nrelease\n" + kCopyFailed +
                                   "expect \"frame 3\"\ndisc D: \"@CD1@\"\n" + kLeave,
                               WithLog());
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  EXPECT_NE(LogText().find("copy failed: "), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("the disc's file cannot be read: D:\\T1\\data\\b.bin: No such file or directory"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(InstalledFiles(), FileList{});
  EXPECT_EQ(Registry(), Keys());
}

TEST_F(FailureRun, AFileTheRollbackCannotRemoveIsNamedAndTheNextStartRemovesIt) {
  // A file of the title that nobody may change: its copy fails, and the
  // rollback cannot take it away.
  const fs::path blocked = Installed("T1/data/a.bin");
  Put(blocked, "old");
  if (!MakeImmutable(blocked)) GTEST_SKIP() << "no immutable files here: " << std::strerror(errno);
  const std::string text =
      Run(kReady + InstallFirstTitle(false) + kCopyFailed +
              "box \"元に戻せなかったファイルが 1 個残っています。\" ok\n" + "expect \"frame 3\"\n" + kLeave,
          WithLog());
  EXPECT_EQ(CountLines(text, "C:\\Games\\TestProduct\\T1\\data\\a.bin\" -> ok"), 1) << text;
  const std::string log = LogText();
  EXPECT_NE(log.find("copy failed: the copy of the file failed: C:\\Games\\TestProduct\\T1\\data\\a.bin: "
                     "access denied"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("uninstall: cannot remove C:\\Games\\TestProduct\\T1\\data\\a.bin: access denied"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(blocked));
  EXPECT_FALSE(fs::exists(Installed("T1/game.exe")));

  // Once it may go, the next start takes it with the rest of the run.
  ASSERT_TRUE(SetImmutable(blocked, false));
  immutable_.clear();
  Run(kReady + kLeave, WithLog());
  EXPECT_NE(LogText().find("start-up repair: removed 1 file an interrupted install had copied, the first "
                           "C:\\Games\\TestProduct\\T1\\data\\a.bin"),
            std::string::npos)
      << LogText();
  EXPECT_FALSE(fs::exists(blocked));
  EXPECT_EQ(Registry(), Keys());
}

// The test product with two more things in the first title beside its voice
// folder: a file and a folder whose names begin with "voice".
class VoiceNamesRun : public ProductRun {
 protected:
  void SetUp() override {
    ProductRun::SetUp();
    std::string ini = ReadFile(cd1_ / "install.ini");
    const std::size_t t1 = ini.find("[T1]");
    ASSERT_NE(t1, std::string::npos);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                       "FILE_NAME_COUNT=1", "FILE_NAME_COUNT=2\r\nFILE_NAME01=voiceover.txt"},
                                   {"FOLDER_NAME_COUNT=1", "FOLDER_NAME_COUNT=2\r\nFOLDER_NAME01=voice2"}}) {
      const std::size_t at = ini.find(from, t1);
      ASSERT_NE(at, std::string::npos) << from;
      ini.replace(at, from.size(), to);
    }
    Put(cd1_ / "install.ini", ini);
    Put(cd1_ / "T1/voiceover.txt", "notes");
    Put(cd1_ / "T1/voice2/extra.ogg", "extra");
  }
};

TEST_F(VoiceNamesRun, RemovingTheVoiceTakesOnlyWhatIsBelowItsFolder) {
  Run(kReady + InstallFirstTitle(true) + kInstalled + kLeave);
  ASSERT_TRUE(fs::exists(Installed("T1/voice/v1.ogg")));
  Run(kReady + ClickUninstall() + "dialog U_INS\nrow 0\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_FALSE(fs::exists(Installed("T1/voice")));
  EXPECT_EQ(ReadFile(Installed("T1/voiceover.txt")), "notes");
  EXPECT_EQ(ReadFile(Installed("T1/voice2/extra.ogg")), "extra");
  EXPECT_TRUE(fs::exists(Installed("T1/data/b.bin")));
}

TEST_F(ProductRun, ALogWhoseLastNameLostItsZeroByteStillUninstallsThatFile) {
  Run(kReady + InstallFirstTitle(false) + kInstalled + kLeave);
  std::string log = ReadFile(Installed("T1/install.log"));
  ASSERT_EQ(log.back(), '\0');
  log.pop_back();
  Put(Installed("T1/install.log"), log);
  Run(kReady + ClickUninstall() + "dialog U_INS\nclick 1\n" + kUninstalled + kLeave);
  EXPECT_FALSE(fs::exists(root_ / "c" / "Games")) << ::testing::PrintToString(InstalledFiles());
  EXPECT_EQ(Registry(), Keys());
}

}  // namespace
}  // namespace ostrel::e2e
