// PosixFiles: drive-form CP932 paths to host paths and the file operations
// the core uses, on a scratch folder mapped as drives.
#include "platform/linux/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "scoped_env.h"
#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::Cp;
using testing::ReadHostFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::WriteHostFile;

// The tests drive PosixFiles against real files in a scratch folder whose subfolders c and d stand
// for the drives C: and D:. Before each fixture test SetUp plants a small tree there; the test may
// then add host files or drives and build its PosixFiles. Calls go in with drive-form CP932 paths,
// while the outcome is mostly checked on the host side through Host, ReadHostFile and
// std::filesystem, so a wrong mapping cannot confirm itself. Host names are UTF-8, and Cp turns a
// literal into the bytes the class takes. The last test skips the fixture and builds its object
// from environment variables.
class PosixFilesTest : public ::testing::Test {
 protected:
  // Each call builds a separate object with its own drive map over the same scratch folder. R: is
  // mapped to a folder that SetUp does not make, which gives the tests a known drive with nothing
  // behind it. Entries in extra come after the three standard ones, and hostTemp is the host
  // folder TempFolder starts from.
  PosixFiles MakeFiles(std::vector<DriveEntry> extra = {}, std::string hostTemp = "/tmp") {
    std::vector<DriveEntry> entries{{'C', scratch_ / "c", DriveType::Fixed},
                                    {'D', scratch_ / "d", DriveType::CdRom},
                                    {'R', scratch_ / "missing", DriveType::Remote}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return PosixFiles(std::make_unique<DriveMap>(std::move(entries)), std::move(hostTemp));
  }
  std::string Host(const std::string& rest) const { return scratch_ / rest; }

  // WriteHostFile makes the parent folders, so these files also bring the roots c and d into
  // being. The names cover mixed case, CP932 characters with a 0x5C trail byte and full-width
  // letters, whose case has to be matched as well.
  void SetUp() override {
    WriteHostFile(Host("c/Games/Save/a.txt"), "save a");
    WriteHostFile(Host("c/セーブ/データ.dat"), "data");
    WriteHostFile(Host("c/ソ表/x"), "so");
    WriteHostFile(Host("c/ｓａｖｅ/f"), "wide");
    WriteHostFile(Host("d/setup_res/A.BMP"), "bmp");
  }

  // As a member it exists before SetUp runs and goes only after the test body has ended, so the
  // PosixFiles objects and open files local to a test are gone before the folder is removed.
  ScratchFolder scratch_;
};

TEST_F(PosixFilesTest, MapsDrivePathsToHostPaths) {
  PosixFiles files = MakeFiles();
  struct Case {
    std::string drivePath;
    std::string host;
  };
  // The host column is relative to the scratch folder. Dots are resolved name by name: Games,
  // Save, back to Games, Save, a.txt gives c/Games/Save/a.txt. Stepping back from Games reaches
  // the root, which is written as plain "c" with no slash at its end.
  const Case cases[] = {
      {"C:\\Games\\Save\\a.txt", "c/Games/Save/a.txt"},
      // Letter, names and separators as the core may write them.
      {"c:/games\\SAVE//A.TXT", "c/Games/Save/a.txt"},
      {"d:\\SETUP_RES\\a.bmp", "d/setup_res/A.BMP"},
      // Below a missing name the rest stays as written.
      {"C:\\GAMES\\New\\Sub\\b.txt", "c/Games/New/Sub/b.txt"},
      {"C:\\Games\\.\\Save\\..\\Save\\.\\a.txt", "c/Games/Save/a.txt"},
      {Cp("C:\\セーブ\\データ.dat"), "c/セーブ/データ.dat"},
      // The trail bytes of ソ and 表 are 0x5C: no separators.
      {Cp("C:\\ソ表\\x"), "c/ソ表/x"},
      {Cp("C:\\ＳＡＶＥ\\F"), "c/ｓａｖｅ/f"},
      {"C:\\", "c"},
      {"C:", "c"},
      {"C:\\Games\\..", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drivePath);
    EXPECT_EQ(files.HostPath(c.drivePath.c_str()), Host(c.host));
  }
}

TEST_F(PosixFilesTest, RefusesPathsNoDriveNames) {
  PosixFiles files = MakeFiles();
  // The second path climbs above the root and comes back in through the host's own folder name c;
  // it would end inside the drive, yet the climb alone refuses it. In the CP932 cases 0x81 and
  // 0x83 are lead bytes: the first is followed by 0x20, which is no trail byte, and the second by
  // the end of the string.
  const char* refused[] = {
      "C:\\..",  // above the root
      "C:\\Games\\..\\..\\c\\Games",
      "C:..\\x",
      "Q:\\x",         // no drive Q:
      "Games\\a.txt",  // no drive at all
      "\\\\server\\share\\a",
      "",
      "C:\\\x81\x20",  // not CP932
      "C:\\a\x83",     // cut in the middle of a character
  };
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.HostPath(path), std::nullopt);
    // CreateAlways is the mode that would leave a new file behind if a refused path got through to
    // the host.
    EXPECT_FALSE(files.Open(path, OpenMode::CreateAlways));
  }
  EXPECT_EQ(files.HostPath(nullptr), std::nullopt);
  EXPECT_FALSE(fs::exists(scratch_ / "c/Games/x"));
}

TEST_F(PosixFilesTest, NamesHostPathsInDriveForm) {
  fs::create_directories(Host("c/Games/Save"));
  // The link lies beside c, so the text of a path through it is below no mapped root. Only
  // resolving the link brings such a path under C:.
  fs::create_directory_symlink(Host("c"), Host("link"));
  WriteHostFile(Host("c/yen¥"), "");
  WriteHostFile(Host("c/back\\slash"), "");
  // N: has its root inside that of C:, so everything below c/Games could be named through either
  // drive.
  PosixFiles files = MakeFiles({{'N', scratch_ / "c/Games", DriveType::Fixed}});
  struct Case {
    std::string host;
    std::optional<std::string> drivePath;
  };
  // The first path could also be C:\Games\Save, but the root of N: is the longer match. "cc/x"
  // begins with the same characters as the root c and must still be refused, because the match has
  // to end at a separator. The name of 300 characters yields no path at all rather than a
  // shortened one.
  const Case cases[] = {
      {Host("c/Games/Save/../Save/"), "N:\\Save"},  // the longest root wins
      {Host("c/Games"), "N:\\"},
      {Host("c/セーブ"), Cp("C:\\セーブ")},
      {Host("c"), "C:\\"},
      {Host("link/セーブ"), Cp("C:\\セーブ")},  // through a symbolic link
      {Host("cc/x"), std::nullopt},             // a prefix, not a parent folder
      {"/", std::nullopt},
      {Host("c/yen¥"), std::nullopt},  // would read back as a backslash
      {Host("c/back\\slash"), std::nullopt},
      {Host("c/caf\xC3\xA9"), std::nullopt},  // no CP932 for é
      {Host("c/" + std::string(300, 'x')), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto t = files.DrivePath(c.host);
    // With both sides known to agree here, a value in t means the expected path has one too, so
    // dereferencing it below is valid.
    ASSERT_EQ(t.has_value(), c.drivePath.has_value());
    if (t) {
      EXPECT_EQ(t->view(), *c.drivePath);
    }
  }
}

TEST_F(PosixFilesTest, NamesTheReasonOfTheLastFailure) {
  PosixFiles files = MakeFiles();
  // Several error numbers share one wording: a full device and an exhausted quota both read "disk
  // full". ENOENT shows the system's own text, and 0, meaning no error, gives an empty string.
  const struct {
    int error;
    const char* words;
  } cases[] = {{0, ""},
               {ENOSPC, "disk full"},
               {EDQUOT, "disk full"},
               {EACCES, "access denied"},
               {EPERM, "access denied"},
               {EROFS, "access denied"},
               {EIO, "read error"},
               {ENOENT, "No such file or directory"}};
  for (const auto& c : cases) {
    // Set directly before the question, since LastFailure answers from errno and other library
    // calls in between could change it.
    errno = c.error;
    EXPECT_EQ(files.LastFailure(), c.words) << c.error;
  }
  // A real failure, asked right after it.
  EXPECT_EQ(files.Open("C:\\missing\\a.txt", OpenMode::Read), nullptr);
  EXPECT_EQ(files.LastFailure(), "No such file or directory");
}

TEST_F(PosixFilesTest, OpensReadsWritesAndAppends) {
  PosixFiles files = MakeFiles();
  {
    // The block closes the file at its end, so the next opening finds the content complete.
    auto f = files.Open("C:\\Games\\log.txt", OpenMode::CreateAlways);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("first line\n", 11), 11);
  }
  {
    auto f = files.Open("c:\\GAMES\\LOG.TXT", OpenMode::Append);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("second\n", 7), 7);
    // The size is that of the whole file, 11 bytes from before plus the 7 just appended, not only
    // what this handle wrote.
    EXPECT_EQ(f->Size(), 18);
  }
  EXPECT_EQ(ReadHostFile(Host("c/Games/log.txt")), "first line\nsecond\n");
  {
    auto f = files.Open("C:\\Games\\log.txt", OpenMode::Read);
    ASSERT_TRUE(f);
    char buf[64];
    EXPECT_EQ(f->Read(buf, 5), 5);
    // Of the 18 bytes 5 are already read, so a request for 64 returns the remaining 13. The next
    // one returns 0 for the end of the file, which differs from the -1 of a failure.
    EXPECT_EQ(f->Read(buf, sizeof buf), 13);
    EXPECT_EQ(f->Read(buf, sizeof buf), 0);
    EXPECT_EQ(f->Write("x", 1), -1);  // opened for reading
  }
  // The handle is a temporary and closes at the end of the statement; the opening alone empties
  // the existing file.
  ASSERT_TRUE(files.Open("C:\\Games\\log.txt", OpenMode::CreateAlways));
  EXPECT_EQ(ReadHostFile(Host("c/Games/log.txt")), "");

  // Filled beforehand to show that ReadAll replaces the content of the vector instead of appending
  // to it. The empty file further down must succeed and leave the vector empty, so an empty result
  // is no sign of failure.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(files.ReadAll(Cp("C:\\セーブ\\データ.dat").c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "data");
  ASSERT_TRUE(files.ReadAll("C:\\Games\\log.txt", bytes));
  EXPECT_TRUE(bytes.empty());

  // A folder is no file; a file in a missing folder is not created.
  EXPECT_FALSE(files.Open("C:\\Games", OpenMode::Read));
  EXPECT_FALSE(files.ReadAll("C:\\Games", bytes));
  EXPECT_FALSE(files.Open("C:\\Games", OpenMode::CreateAlways));
  EXPECT_FALSE(files.Open("C:\\nowhere\\a.txt", OpenMode::Append));
  EXPECT_FALSE(files.Open("C:\\Games\\missing.txt", OpenMode::Read));
  EXPECT_FALSE(files.ReadAll("C:\\Games\\missing.txt", bytes));
}

TEST_F(PosixFilesTest, AttributesAndListing) {
  const std::string folder = Host("c/list");
  WriteHostFile(folder + "/b.txt", "bb");
  WriteHostFile(folder + "/A.txt", "a");
  WriteHostFile(folder + "/セーブ", "12345");
  WriteHostFile(folder + "/caf\xC3\xA9", "");  // no CP932 name: left out
  WriteHostFile(folder + "/yen¥", "");
  WriteHostFile(folder + "/a\\b", "");
  fs::create_directory(folder + "/sub");
  // Leaves b.txt without any write permission, which Attributes has to report as readOnly below.
  fs::permissions(folder + "/b.txt", fs::perms::owner_read | fs::perms::group_read);
  PosixFiles files = MakeFiles();

  std::vector<FolderEntry> list;
  ASSERT_TRUE(files.List("C:\\LIST", list));
  // Seven entries were made and three are left out: one has no CP932 form, and the other two would
  // show a backslash inside a name. The indexes below rely on the list being sorted by name, with
  // the folder placed among the files, since the host promises no order.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "A.txt");
  EXPECT_EQ(list[1].name, "b.txt");
  EXPECT_EQ(list[1].size, 2u);
  EXPECT_EQ(list[2].name, "sub");
  EXPECT_TRUE(list[2].folder);
  EXPECT_EQ(list[3].name, Cp("セーブ"));
  EXPECT_EQ(list[3].size, 5u);
  EXPECT_FALSE(list[3].folder);

  EXPECT_FALSE(files.List("C:\\list\\A.txt", list));
  EXPECT_FALSE(files.List("C:\\nothing", list));
  // The list still held four entries before the two failed calls, so a failure must not leave an
  // earlier result behind.
  EXPECT_TRUE(list.empty());

  const auto file = files.Attributes(Cp("c:\\list\\セーブ").c_str());
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->folder);
  EXPECT_FALSE(file->readOnly);
  EXPECT_EQ(file->size, 5u);
  EXPECT_TRUE(files.Attributes("C:\\list\\B.TXT")->readOnly);
  EXPECT_TRUE(files.Attributes("C:\\list\\sub")->folder);
  EXPECT_TRUE(files.Attributes("C:\\")->folder);
  EXPECT_FALSE(files.Attributes("C:\\list\\none"));
  EXPECT_FALSE(files.Attributes("R:\\"));  // mapped, but its folder is missing
}

TEST_F(PosixFilesTest, CreatesAndRemovesFoldersAndFiles) {
  PosixFiles files = MakeFiles();
  EXPECT_TRUE(files.CreateFolder(Cp("C:\\Program Files").c_str()));
  // The parent is given in another case than it was made in. The new folder has to land in the
  // existing "Program Files", not in a second folder beside it, which the host would allow.
  EXPECT_TRUE(files.CreateFolder(Cp("c:\\program files\\ゲーム").c_str()));
  EXPECT_TRUE(fs::is_directory(Host("c/Program Files/ゲーム")));
  EXPECT_FALSE(files.CreateFolder("C:\\Program Files"));  // exists
  EXPECT_FALSE(files.CreateFolder("C:\\no\\such\\parent"));
  EXPECT_FALSE(files.CreateFolder("C:\\"));

  const std::string file = Cp("C:\\Program Files\\ゲーム\\a.dat");
  ASSERT_TRUE(files.Open(file.c_str(), OpenMode::CreateAlways));
  EXPECT_FALSE(files.RemoveFolder(Cp("C:\\Program Files\\ゲーム").c_str()));  // not empty
  EXPECT_FALSE(files.RemoveFile(Cp("C:\\Program Files\\ゲーム").c_str()));    // a folder
  EXPECT_TRUE(files.RemoveFile(Cp("C:\\PROGRAM FILES\\ゲーム\\A.DAT").c_str()));
  EXPECT_FALSE(files.RemoveFile(Cp("C:\\Program Files\\ゲーム\\a.dat").c_str()));
  EXPECT_TRUE(files.RemoveFolder(Cp("C:\\Program Files\\ゲーム").c_str()));
  EXPECT_FALSE(fs::exists(Host("c/Program Files/ゲーム")));

  EXPECT_FALSE(files.RemoveFolder("C:\\"));
  // This names the root by way of "..", so the refusal has to hold for the resolved path and not
  // just for the spelling "C:\".
  EXPECT_FALSE(files.RemoveFolder("C:\\Games\\.."));
  EXPECT_FALSE(files.RemoveFile("C:"));
  EXPECT_TRUE(fs::is_directory(Host("c")));
}

TEST_F(PosixFilesTest, CopiesFiles) {
  WriteHostFile(Host("d/install"), "program");
  fs::permissions(Host("d/install"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::others_read);
  // Set a day back so that a copy carrying the time of its own making could not pass for one that
  // took over the source's time.
  const auto sourceTime = fs::last_write_time(Host("d/install")) - std::chrono::hours(24);
  fs::last_write_time(Host("d/install"), sourceTime);
  PosixFiles files = MakeFiles();

  ASSERT_TRUE(files.Copy("D:\\INSTALL", "C:\\install", true));
  EXPECT_EQ(ReadHostFile(Host("c/install")), "program");
  // Still a program, and replaceable although the disc's file is read-only.
  const fs::perms p = fs::status(Host("c/install")).permissions();
  EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(p & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::last_write_time(Host("c/install")), sourceTime);

  WriteHostFile(Host("c/install"), "older");
  // The last argument set to true means that an existing target makes the copy fail, and its
  // content stays "older". With false, below, the same target is overwritten, and it is found
  // although its name is spelled in capitals.
  EXPECT_FALSE(files.Copy("D:\\install", "C:\\install", true));
  EXPECT_EQ(ReadHostFile(Host("c/install")), "older");
  EXPECT_TRUE(files.Copy("D:\\install", "C:\\INSTALL", false));
  EXPECT_EQ(ReadHostFile(Host("c/install")), "program");

  // Onto itself, under another spelling: refused, and the file is intact.
  EXPECT_FALSE(files.Copy("C:\\install", "c:\\INSTALL", false));
  EXPECT_EQ(ReadHostFile(Host("c/install")), "program");

  EXPECT_FALSE(files.Copy("D:\\missing", "C:\\m", false));
  // The missing source has to be noticed without leaving an empty target behind.
  EXPECT_FALSE(fs::exists(Host("c/m")));
  EXPECT_FALSE(files.Copy("D:\\setup_res", "C:\\m", false));  // a folder
  EXPECT_FALSE(files.Copy("D:\\install", "C:\\no\\folder\\x", false));
  EXPECT_FALSE(files.Copy("D:\\install", "C:\\", false));
}

TEST_F(PosixFilesTest, ReplaceTakesTheFileOfAnyCaseInAFolderItKnowsOrThatChanged) {
  PosixFiles files = MakeFiles();
  fs::create_directories(Host("c/title"));
  // Succeeds only if the file opens and takes the whole content. The handle closes on return, so
  // the checks that follow read a finished file.
  auto replace = [&files](const char* path, const std::string& content) {
    auto f = files.Open(path, OpenMode::Replace);
    return f && f->Write(content.data(), content.size()) == static_cast<std::int64_t>(content.size());
  };
  // The first file made there has the folder's names read; after it the
  // folder is known, and its names are found in any case.
  ASSERT_TRUE(replace("C:\\title\\first.dat", "1"));
  ASSERT_TRUE(replace("C:\\TITLE\\FIRST.DAT", "2"));
  ASSERT_TRUE(replace("C:\\title\\Second.dat", "3"));
  EXPECT_EQ(ReadHostFile(Host("c/title/first.dat")), "2");
  EXPECT_EQ(ReadHostFile(Host("c/title/Second.dat")), "3");

  // Someone else puts a read-only file there (the folder's time is set
  // apart, as a clock that ticks coarsely may not).
  WriteHostFile(Host("c/title/DATA.BIN"), "old");
  fs::permissions(Host("c/title/DATA.BIN"), fs::perms::owner_read);
  fs::last_write_time(Host("c/title"), fs::last_write_time(Host("c/title")) + std::chrono::seconds(10));
  // The name is known to the host only as DATA.BIN, put there after the folder's names were read.
  // The changed folder time has to cause a new look; otherwise a second file, data.bin, would
  // appear beside it.
  ASSERT_TRUE(replace("C:\\title\\data.bin", "new"));
  EXPECT_EQ(ReadHostFile(Host("c/title/DATA.BIN")), "new");
  EXPECT_NE(fs::status(Host("c/title/DATA.BIN")).permissions() & fs::perms::owner_write, fs::perms::none);
  std::vector<FolderEntry> list;
  ASSERT_TRUE(files.List("C:\\title", list));
  // DATA.BIN, first.dat and Second.dat: a file made anew under another case would make this four
  // or more.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "DATA.BIN");
}

TEST_F(PosixFilesTest, SizeAndPermissionsFollowTheFilesOwnWrites) {
  WriteHostFile(Host("d/tool"), "abc");
  fs::permissions(Host("d/tool"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  PosixFiles files = MakeFiles();
  auto in = files.Open("D:\\tool", OpenMode::Read);
  auto out = files.Open("C:\\tool", OpenMode::Replace);
  ASSERT_TRUE(in && out);
  EXPECT_EQ(out->Size(), 0);
  char buffer[16];
  // The buffer is only the means of transfer; the result is the number of bytes copied, here the 3
  // of "abc". The write after it goes on behind them, so the size grows from 3 to 5.
  EXPECT_EQ(out->CopyFrom(*in, buffer, sizeof buffer), 3);
  EXPECT_EQ(out->Size(), 3);
  EXPECT_EQ(out->Write("de", 2), 2);
  EXPECT_EQ(out->Size(), 5);

  EXPECT_EQ(in->Permissions(), 0555u);
  // Asks the file system rather than the open file, and without masking, so a bit above 0777 would
  // show.
  auto hostMode = [this] { return static_cast<unsigned>(fs::status(Host("c/tool")).permissions()); };
  // The mode is what was given, cut to 0777, with 0200 added: 0400 becomes 0600, and 04755 loses
  // its set-user-ID bit and becomes 0755.
  const struct Case {
    std::uint32_t given;
    std::uint32_t mode;  // with the owner's write bit, and nothing above 0777
  } cases[] = {{0555, 0755}, {0755, 0755}, {0400, 0600}, {04755, 0755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_TRUE(out->SetPermissions(c.given));
    EXPECT_EQ(out->Permissions(), c.mode);
    EXPECT_EQ(hostMode(), c.mode);
  }
  EXPECT_EQ(out->Size(), 5);
}

TEST_F(PosixFilesTest, DriveTypesFreeSpaceAndFolders) {
  PosixFiles files = MakeFiles();
  struct Case {
    const char* root;
    DriveType type;
  };
  // A root may end in a slash of either kind or in none, but a folder below it is not a root. R:
  // keeps its type although its folder is missing, while Q:, which is not mapped, has none.
  const Case cases[] = {
      {"C:", DriveType::Fixed},    {"c:\\", DriveType::Fixed},     {"D:/", DriveType::CdRom},
      {"R:\\", DriveType::Remote}, {"Q:\\", DriveType::NoRootDir}, {"C:\\Games", DriveType::NoRootDir},
      {"C", DriveType::NoRootDir}, {"", DriveType::NoRootDir},     {nullptr, DriveType::NoRootDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? c.root : "null");
    EXPECT_EQ(files.DriveTypeOf(c.root), c.type);
  }

  // A folder that does not exist yet is measured at its deepest existing
  // parent, by the space this user may write (not the blocks kept for root).
  const auto free = files.FreeBytes("C:\\Program Files\\Game\\Sub");
  ASSERT_TRUE(free);
  const auto space = fs::space(Host("c"));
  EXPECT_GT(*free, 0u);
  const std::uint64_t slack = 256u << 20;  // other programs write meanwhile
  // Both numbers are unsigned, so the smaller is taken from the larger; the other way round the
  // difference would wrap to a huge value. The slack is 256 MiB.
  EXPECT_LT(*free > space.available ? *free - space.available : space.available - *free, slack);
  EXPECT_FALSE(files.FreeBytes("R:\\x"));  // even the root is missing
  EXPECT_FALSE(files.FreeBytes("Q:\\"));

  // The name is given even though no such folder exists on C: in this test.
  EXPECT_EQ(files.WindowsFolder(), "C:\\WINDOWS");
}

TEST_F(PosixFilesTest, TempFolderIsTheHostsSeenThroughTheMap) {
  EXPECT_EQ(MakeFiles({{'Z', "/", DriveType::Fixed}}, "/tmp").TempFolder(), "Z:\\tmp");
  // A temporary folder that is itself a drive's root comes back without a backslash at its end,
  // unlike DrivePath, which names a root "N:\".
  EXPECT_EQ(MakeFiles({{'Z', "/", DriveType::Fixed}}, "/").TempFolder(), "Z:");
  fs::create_directory(Host("c/Temp"));
  EXPECT_EQ(MakeFiles({}, Host("c/Temp")).TempFolder(), "C:\\Temp");

  // No drive shows it: the Windows folder's TEMP, made on demand (and found
  // again whatever case it was made in).
  fs::create_directory(Host("c/windows"));
  // /var/tmp lies below none of the mapped roots, so the fallback is used.
  PosixFiles files = MakeFiles({}, "/var/tmp");
  EXPECT_EQ(files.TempFolder(), "C:\\WINDOWS\\TEMP");
  EXPECT_TRUE(fs::is_directory(Host("c/windows/TEMP")));
  EXPECT_TRUE(files.Copy("D:\\setup_res\\A.BMP", "C:\\WINDOWS\\TEMP\\a.bmp", false));
}

TEST_F(PosixFilesTest, OpticalMediaAreLookedUpAtEachUse) {
  // The mount table writes a space as \040. The folder made on the host has a real space, so the
  // lookups succeed only if the escape is decoded.
  const std::string escaped = scratch_.path() + "/GAME\\040DISC";
  WriteHostFile(Host("GAME DISC/install.ini"), "[M_install]\n");
  std::string mountInfo = "40 22 7:0 / " + escaped + " ro - iso9660 /dev/loop0 ro\n";
  // Only C: is listed; D: has to come from the mount text. The function captures the string by
  // reference, so a later change to it is what the next lookup sees.
  PosixFiles files(
      std::make_unique<DriveMap>(std::vector<DriveEntry>{{'C', scratch_ / "c", DriveType::Fixed}},
                                 [&mountInfo] { return mountInfo; }),
      "/tmp");
  EXPECT_EQ(files.DriveTypeOf("D:\\"), DriveType::CdRom);
  EXPECT_EQ(files.HostPath("D:\\INSTALL.INI"), Host("GAME DISC/install.ini"));
  EXPECT_EQ(files.DrivePath(Host("GAME DISC/install.ini"))->view(), "D:\\install.ini");

  mountInfo.clear();  // the disc is taken out
  EXPECT_EQ(files.DriveTypeOf("D:\\"), DriveType::NoRootDir);
  EXPECT_FALSE(files.Attributes("D:\\install.ini"));
}

TEST_F(PosixFilesTest, RemapWhileInUse) {
  WriteHostFile(Host("disc1/id.txt"), "disc1");
  WriteHostFile(Host("disc2/id.txt"), "disc2");
  PosixFiles files = MakeFiles();
  std::string error;
  ASSERT_TRUE(files.Drives().Remap('D', Host("disc1"), error)) << error;

  // A file opened before the change keeps reading the old medium.
  auto open = files.Open("D:\\id.txt", OpenMode::Read);
  ASSERT_TRUE(open);
  ASSERT_TRUE(files.Drives().Remap('d', Host("disc2"), error)) << error;
  // Zeroed so that the 5 bytes read are followed by a terminator, which the string comparison
  // needs.
  char buf[8] = {};
  EXPECT_EQ(open->Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "disc1");
  // Remap is given only a folder, so the drive has to keep the type it had in the map.
  EXPECT_EQ(files.DriveTypeOf("D:"), DriveType::CdRom);

  // Readers on several threads while the disc keeps changing: each read sees
  // one whole medium or the other.
  std::atomic<bool> stop{false};
  // The threads only count what went wrong, and the main thread asserts on the total once they
  // have ended.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      std::vector<std::uint8_t> bytes;
      while (!stop.load()) {
        if (!files.ReadAll("d:\\ID.TXT", bytes)) {
          ++bad;
          continue;
        }
        const std::string id(bytes.begin(), bytes.end());
        if (id != "disc1" && id != "disc2") ++bad;
        const auto host = files.HostPath("D:\\id.txt");
        if (host != Host("disc1/id.txt") && host != Host("disc2/id.txt")) ++bad;
        // While disc2 is in, the path on disc1 has no drive form, so an empty result is right. Any
        // name that does come back has to be exactly this one.
        const auto drivePath = files.DrivePath(Host("disc1/id.txt"));
        if (drivePath && !(*drivePath == "D:\\id.txt")) ++bad;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    std::string e;
    // Even rounds put in disc2 and odd ones disc1, so the medium changes on every round after the
    // first, which finds disc2 already there.
    files.Drives().Remap('D', Host(i % 2 ? "disc1" : "disc2"), e);
  }
  stop = true;
  // The readers use the locals of this test by reference, so they must have ended before the count
  // is final and before those locals go.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(MakeLinuxFiles, TakesTheMapAndTheTempFolderFromTheEnvironment) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "c/tmp");
  // Entries are separated by semicolons, each with a drive, ":=", a host folder and a type after
  // the last colon. The folder for D: is never made, and the drive still reports its type.
  const std::string drives = "C:=" + (scratch / "c") + ":fixed;D:=" + (scratch / "d") + ":cdrom";
  ScopedEnv map("OSTREL_DRIVES", drives.c_str());
  ScopedEnv tmp("TMPDIR", (scratch / "c/tmp").c_str());
  std::string error;
  auto files = MakeLinuxFiles(error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->DriveTypeOf("D:"), DriveType::CdRom);
  EXPECT_EQ(files->DriveTypeOf("Z:"), DriveType::NoRootDir);  // the map is the whole map
  // TMPDIR points to c/tmp in the scratch folder, which the map shows on C:.
  EXPECT_EQ(files->TempFolder(), "C:\\tmp");

  // An unknown type rejects the whole map: no object is returned, and the message quotes the
  // offending word.
  ScopedEnv bad("OSTREL_DRIVES", "C:=/x:floppy");
  EXPECT_FALSE(MakeLinuxFiles(error));
  EXPECT_NE(error.find("unknown type \"floppy\""), std::string::npos) << error;
}

}  // namespace
}  // namespace ostrel::platform
