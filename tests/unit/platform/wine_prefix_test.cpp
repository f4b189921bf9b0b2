// What the program reads of a Wine prefix without starting Wine: its drives
// from dosdevices and system.reg, its user's temporary folder from user.reg,
// and the checks of OSTREL_WINEPREFIX.
#include "platform/linux/wine_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::WriteHostFile;

// The doubled backslashes are wanted in the text itself, since the registry file escapes each
// backslash in a key name. I: stands only under the Wow6432Node key and as a cdrom, so a reader
// that matched that key too would report I: as CdRom instead of Fixed.
constexpr std::string_view kSystemReg =
    "WINE REGISTRY Version 2\n"
    "[Software\\\\Wine\\\\Drives] 1797625364\n"
    "#time=1dd8f2d89dd21d6\n"
    "\"d:\"=\"cdrom\"\n"
    "\"e:\"=\"network\"\n"
    "\"f:\"=\"floppy\"\n"
    "\"g:\"=\"hd\"\n"
    "\"h:\"=\"something else\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Wine\\\\Drives] 1797625364\n"
    "\"i:\"=\"cdrom\"\n";

// "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS - FSTYPE SOURCE SUPER", one line.
std::string MountLine(const std::string& mountPoint, const std::string& type) {
  // Device number and source are the same for every mount, so only the file system type after the
  // " - " can tell an optical medium from a disk: iso9660 gives CdRom and ext4 gives Fixed,
  // although both lines name /dev/sr0.
  return "36 25 11:0 / " + mountPoint + " ro,relatime - " + type + " /dev/sr0 ro\n";
}

// Each test starts with a prefix that has drive_c and an empty dosdevices, so C: is there even
// before a test adds a link. The disc folder stands for whatever a drive link points at.
class WinePrefixTest : public ::testing::Test {
 protected:
  WinePrefixTest() {
    fs::create_directories(prefix_ / "drive_c");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directories(disc_.path() + "/medium");
  }
  // The target is stored as given and need not exist, so a test can use /srv/share freely; a
  // relative target counts from dosdevices, not from the working directory. A name already taken
  // throws, so a link has to be removed before it is made anew.
  void Link(const std::string& name, const std::string& target) {
    fs::create_directory_symlink(target, prefix_ / ("dosdevices/" + name));
  }

  ScratchFolder prefix_;
  ScratchFolder disc_;
};

// D: to G: take their type from the registry text. H: has a type name that means nothing, and C:,
// I:, J: and Z: have none that counts, so theirs comes from the mounts or falls back to Fixed.
TEST_F(WinePrefixTest, DrivesFollowTheLinksWithTheTypesWineGivesThem) {
  Link("c:", "../drive_c");
  Link("d:", disc_.path());
  Link("e:", "/srv/share");
  Link("f:", "/media/floppy");
  Link("g:", "/data");
  Link("h:", "/opt/h");
  Link("i:", "/opt/i");
  Link("j:", disc_.path() + "/medium/");  // an optical medium without a registered type
  Link("z:", "/");
  Link("d::", "/dev/sr0");  // the device of D:, not a drive
  WriteHostFile(prefix_ / "dosdevices/k:", "a file, not a link");
  // J: becomes a CdRom through the first line alone. /opt/i has no line at all and still has to
  // come out as Fixed.
  const std::string mounts = MountLine(disc_.path() + "/medium", "iso9660") + MountLine("/opt/h", "ext4");

  const std::vector<DriveEntry> drives = PrefixDrives(prefix_.path(), kSystemReg, mounts);
  // The order by letter is part of the result, because the loop below compares index by index.
  // Roots come back absolute and without a trailing slash, "../drive_c" as the full path and
  // ".../medium/" as ".../medium", while "/" stays as it is.
  const std::vector<DriveEntry> expected = {
      {'C', prefix_.path() + "/drive_c", DriveType::Fixed},
      {'D', disc_.path(), DriveType::CdRom},
      {'E', "/srv/share", DriveType::Remote},
      {'F', "/media/floppy", DriveType::Removable},
      {'G', "/data", DriveType::Fixed},
      {'H', "/opt/h", DriveType::Fixed},  // an unknown type name: detected
      {'I', "/opt/i", DriveType::Fixed},  // only the 64-bit key counts
      {'J', disc_.path() + "/medium", DriveType::CdRom},
      {'Z', "/", DriveType::Fixed},
  };
  // This has to stop the test on a mismatch: the loop runs over drives and would read past the end
  // of expected if there were more of them.
  ASSERT_EQ(drives.size(), expected.size());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(expected[i].letter);
    EXPECT_EQ(drives[i].letter, expected[i].letter);
    EXPECT_EQ(drives[i].root, expected[i].root);
    EXPECT_EQ(drives[i].type, expected[i].type);
  }
}

// The map is built once and never rebuilt here, so every new root below shows that the link is
// read again at the lookup. The type stays the registered one throughout.
TEST_F(WinePrefixTest, ALinkPointedElsewhereIsAnotherDiscInTheDrive) {
  fs::create_directories(disc_ / "two");
  Link("d:", disc_.path());
  DriveMap map(PrefixDrives(prefix_.path(), kSystemReg, ""));
  ASSERT_EQ(map.Find('D')->root, disc_.path());

  // Pointed at disc 2, relative to dosdevices as Wine allows.
  const fs::path link = prefix_ / "dosdevices/d:";
  // This removes the link itself, not the folder behind it.
  fs::remove(link);
  fs::create_directory_symlink(fs::relative(disc_ / "two", prefix_ / "dosdevices"), link);
  EXPECT_EQ(map.Find('D')->root, disc_.path() + "/two");
  // C: is listed without a link, which puts D: at index 1.
  EXPECT_EQ(map.Drives()[1].root, disc_.path() + "/two");
  EXPECT_EQ(map.Find('D')->type, DriveType::CdRom);
  // Without its link the drive is there, and empty.
  fs::remove(link);
  // With nothing to follow, the root is the path of the missing link, a folder that does not
  // exist.
  EXPECT_EQ(map.Find('D')->root, link.string());
  EXPECT_EQ(map.Find('D')->type, DriveType::CdRom);
  // A drive remapped by hand follows the link no more.
  std::string error;
  // The remap is made while the link is gone; the link created afterwards must not win over it.
  ASSERT_TRUE(map.Remap('D', "/srv/disc", error)) << error;
  fs::create_directory_symlink(disc_.path(), link);
  EXPECT_EQ(map.Find('D')->root, "/srv/disc");
}

// Both texts are empty and dosdevices holds no link, so C: comes from the drive_c folder alone.
TEST_F(WinePrefixTest, DriveCIsDriveCWithoutALink) {
  const auto drives = PrefixDrives(prefix_.path(), "", "");
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].root, prefix_.path() + "/drive_c");
  EXPECT_EQ(drives[0].type, DriveType::Fixed);
}

// A Windows path becomes a host path by looking up its letter among the drives and turning the
// backslashes round. Otherwise the result is users/<name>/Temp below the root of C:.
TEST(WinePrefixTemp, TheUserTempFolderComesFromUserReg) {
  const std::vector<DriveEntry> drives = {{'C', "/p/drive_c", DriveType::Fixed},
                                          {'Z', "/", DriveType::Fixed}};
  // The value is passed with its own quotes, so that a case can also put a str(2): type before
  // them.
  auto userReg = [](const std::string& temp) {
    return "WINE REGISTRY Version 2\n[Environment] 1797624413\n\"TEMP\"=" + temp + "\n";
  };
  struct Case {
    std::string userReg;
    const char* host;
  };
  // The z: case covers three things at once: a lower-case letter finds Z:, the root "/" gains no
  // second slash, and the trailing backslash is dropped. Q: is not among the drives, and
  // "relative" has no letter to look up.
  const Case cases[] = {
      {userReg("\"C:\\\\users\\\\anna\\\\Temp\""), "/p/drive_c/users/anna/Temp"},
      {userReg("\"z:\\\\var\\\\tmp\\\\\""), "/var/tmp"},
      // What the program cannot follow gives Wine's own rule.
      {userReg("str(2):\"%USERPROFILE%\\\\Temp\""), "/p/drive_c/users/bob/Temp"},
      {userReg("\"Q:\\\\nowhere\""), "/p/drive_c/users/bob/Temp"},
      {userReg("\"relative\""), "/p/drive_c/users/bob/Temp"},
      {"", "/p/drive_c/users/bob/Temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userReg);
    EXPECT_EQ(PrefixTempFolder(drives, c.userReg, "bob"), c.host);
  }
}

// The case with neither a prefix nor a search path expects the message about Wine, so that check
// comes before the one for drive_c.
TEST(WinePrefixSetting, SaysWhatIsMissing) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "pfx/drive_c");
  fs::create_directories(scratch / "bin");
  WriteHostFile(scratch / "bin/wine", "#!/bin/sh\n");
  fs::permissions(scratch / "bin/wine", fs::perms::owner_all);
  const std::string withWine = scratch / "bin";
  struct Case {
    std::string folder;
    std::string searchPath;
    const char* message;  // empty: accepted
  };
  // Trailing slashes are trimmed from the accepted folder. The search path of the third case has a
  // missing folder, a relative one and an empty entry, and none of them may yield a wine.
  const Case cases[] = {
      {scratch / "pfx", withWine, ""},
      {scratch / "pfx//", withWine, ""},
      {scratch / "pfx", scratch / "none" + ":relative/bin:", "Wine is not installed (no `wine` on PATH)"},
      {scratch / "none", "", "Wine is not installed"},
      {"pfx", withWine, "must be given as an absolute folder"},
      {scratch / "none", withWine, "holds no Wine prefix (no drive_c folder); make one with: WINEPREFIX="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.searchPath);
    std::string error;
    const auto prefix = FindWinePrefix(c.folder, c.searchPath, error);
    if (c.message[0] == '\0') {
      ASSERT_TRUE(prefix) << error;
      EXPECT_EQ(prefix->folder, scratch / "pfx");
      EXPECT_EQ(prefix->wine, withWine + "/wine");
    } else {
      EXPECT_FALSE(prefix);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

// Entries that get a new value are dropped from their old place, and the new ones are appended:
// WINEPREFIX, LC_ALL, then the extras. LC_ALLX survives because the whole name up to the equals
// sign is compared.
TEST(WinePrefixEnvironment, SetsThePrefixAndTheJapaneseCodePage) {
  const std::vector<std::string> env = {"PATH=/bin", "WINEPREFIX=/old", "LC_ALL=C", "LC_ALLX=kept",
                                        "WINEDEBUG=warn+all"};
  EXPECT_EQ(PrefixEnvironment(env, "/p", {"WINEDEBUG=-all"}),
            (std::vector<std::string>{"PATH=/bin", "LC_ALLX=kept", "WINEPREFIX=/p", "LC_ALL=ja_JP.UTF-8",
                                      "WINEDEBUG=-all"}));
  // An extra LC_ALL replaces the Japanese default instead of standing beside it, and WINEDEBUG
  // keeps its old value because no extra names it.
  EXPECT_EQ(PrefixEnvironment(env, "/p", {"LC_ALL=C.UTF-8"}),
            (std::vector<std::string>{"PATH=/bin", "LC_ALLX=kept", "WINEDEBUG=warn+all", "WINEPREFIX=/p",
                                      "LC_ALL=C.UTF-8"}));
}

}  // namespace
}  // namespace ostrel::platform
