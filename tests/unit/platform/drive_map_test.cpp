// The drive map: OSTREL_DRIVES parsing, optical media from mountinfo, the
// defaults, and remapping a drive while the program runs.
#include "platform/linux/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

using testing::ScratchFolder;

// Each spec is parsed into a fresh list and compared entry by entry, in the order written. The
// cases also fix what the parser tolerates: letters and type names in either case, blanks around
// an entry, and empty entries between semicolons. " E:=/x//y/./:removable " gives drive E with
// root "/x/y", so roots are normalized on the way in.
TEST(DriveSpec, ParsesEntries) {
  struct Case {
    const char* spec;
    std::vector<DriveEntry> expected;
  };
  const Case cases[] = {
      {"C:=/srv/c:fixed;D:=/media/disc:cdrom",
       {{'C', "/srv/c", DriveType::Fixed}, {'D', "/media/disc", DriveType::CdRom}}},
      // The type is split at the last ':', so the host path may hold ':'.
      {"c:=/a:b/c:Fixed", {{'C', "/a:b/c", DriveType::Fixed}}},
      {" E:=/x//y/./:removable ; ;F:=/r:remote;G:=/m:ramdisk;",
       {{'E', "/x/y", DriveType::Removable},
        {'F', "/r", DriveType::Remote},
        {'G', "/m", DriveType::RamDisk}}},
      {"Z:=/:fixed", {{'Z', "/", DriveType::Fixed}}},
      {"D:=/mnt/my disc:cdrom", {{'D', "/mnt/my disc", DriveType::CdRom}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    std::vector<DriveEntry> out;
    std::string error;
    ASSERT_TRUE(ParseDriveSpec(c.spec, out, error)) << error;
    // The sizes must agree before the loop runs, since it indexes both lists by the same i.
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].letter, c.expected[i].letter);
      EXPECT_EQ(out[i].root, c.expected[i].root);
      EXPECT_EQ(out[i].type, c.expected[i].type);
    }
  }
}

// Messages are matched as substrings, so most rows name just the part that tells one fault from
// another. "C:=/x" has no ':' after the path and lacks a type, while "C:=/x:" has one and so names
// an empty, unknown type. The last row shows that 'C' and 'c' count as the same drive.
TEST(DriveSpec, ReportsMalformedEntries) {
  struct Case {
    const char* spec;
    const char* message;
  };
  const Case cases[] = {
      {"C=/x:fixed", "\"C=/x:fixed\": expected X:=HOSTPATH:TYPE"},
      {"C:/x:fixed", "expected X:=HOSTPATH:TYPE"},
      {"1:=/x:fixed", "drive letter A to Z"},
      {"C:=/x", "the type is missing"},
      {"C:=/x:floppy", "unknown type \"floppy\""},
      {"C:=/x:", "unknown type \"\""},
      {"C:=relative/x:fixed", "must be absolute"},
      {"C:=:fixed", "must be absolute"},
      {"C:=/ok:fixed;D:=/bad", "\"D:=/bad\": the type is missing"},
      {"C:=/a:fixed;c:=/b:cdrom", "drive C: is mapped twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // The list starts with an entry for Q, so a parser that cleared or appended to it before
    // failing would be caught. "C:=/ok:fixed;D:=/bad" matters most here: its first entry is good,
    // yet must not reach the caller.
    std::vector<DriveEntry> out{{'Q', "/kept", DriveType::Fixed}};
    std::string error;
    EXPECT_FALSE(ParseDriveSpec(c.spec, out, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    ASSERT_EQ(out.size(), 1u);  // nothing half-parsed handed back
    EXPECT_EQ(out[0].root, "/kept");
  }
}

// The rules work on text alone, so the paths need not exist. In "/a/./b/../c" the '.' drops out
// and '..' takes "b" with it, leaving "/a/c"; a '..' at the root stays at the root. A relative or
// empty path has no normal form and gives nullopt.
TEST(HostPath, NormalizesWithoutTheDisk) {
  EXPECT_EQ(NormalizeHostPath("/"), "/");
  EXPECT_EQ(NormalizeHostPath("//a///b/"), "/a/b");
  EXPECT_EQ(NormalizeHostPath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(NormalizeHostPath("/../.."), "/");
  EXPECT_EQ(NormalizeHostPath("a/b"), std::nullopt);
  EXPECT_EQ(NormalizeHostPath(""), std::nullopt);
}

// The file system type after the " - " decides whether a line counts: iso9660, udf and the two
// fuse types do, ext4 and tmpfs do not. "\\0401" is the escape 040 for a blank followed by a plain
// '1', so an escape must end after three octal digits. The garbage line and the one that stops
// after the dash must be skipped without losing their neighbours.
constexpr const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 7:0 / /media/user/GAME\\040DISC\\0401 ro,nosuid shared:20 master:3 - iso9660 "
    "/dev/loop0 ro,uid=1000\n"
    "41 22 0:45 / /tmp rw - tmpfs tmpfs rw\n"
    "42 22 11:0 / /mnt/dvd ro - udf /dev/sr0 ro\n"
    "garbage line\n"
    "43 22 0:50 / /home/user/iso rw,nosuid - fuse.fuseiso fuseiso rw,user_id=1000\n"
    "45 22 0:52 / /tmp/ostrel-play-1/d ro,nosuid - fuse.ostrel-iso /home/user/disc1.iso ro,user_id=0\n"
    "44 22 0:51 / /mnt/short - \n";

// Mount points come back in the order of the lines, which later decides the drive letters. In the
// last check \134 is a backslash and \011 a tab.
TEST(MountInfo, ListsOpticalMediaWithEscapesUndone) {
  const std::vector<std::string> expected{"/media/user/GAME DISC 1", "/mnt/dvd", "/home/user/iso",
                                          "/tmp/ostrel-play-1/d"};
  EXPECT_EQ(ParseOpticalMounts(kMountInfo), expected);
  EXPECT_TRUE(ParseOpticalMounts("").empty());
  EXPECT_EQ(ParseOpticalMounts("1 2 3:4 / /a\\134b\\011c ro - udf x ro"),
            std::vector<std::string>{"/a\\b\tc"});
}

// C and Z are taken and D to Y left free for optical media.
std::vector<DriveEntry> Defaults() {
  return {{'C', "/home/u/c", DriveType::Fixed}, {'Z', "/", DriveType::Fixed}};
}

TEST(DriveMap, OpticalMediaTakeFreeLettersFromDOnAtEachLookUp) {
  std::string mountInfo = kMountInfo;
  std::vector<DriveEntry> entries = Defaults();
  entries.push_back({'E', "/explicit", DriveType::Removable});
  // The reader holds mountInfo by reference, so assigning to the string below changes what the
  // next look-up reads.
  DriveMap map(entries, [&mountInfo] { return mountInfo; });

  EXPECT_EQ(map.Find('d')->root, "/media/user/GAME DISC 1");
  EXPECT_EQ(map.Find('D')->type, DriveType::CdRom);
  EXPECT_EQ(map.Find('E')->root, "/explicit");  // entries keep their letters
  EXPECT_EQ(map.Find('F')->root, "/mnt/dvd");
  EXPECT_EQ(map.Find('G')->root, "/home/user/iso");
  EXPECT_EQ(map.Find('H')->root, "/tmp/ostrel-play-1/d");
  EXPECT_FALSE(map.Find('I'));
  EXPECT_EQ(map.Find('c')->root, "/home/u/c");
  EXPECT_FALSE(map.Find('1'));

  std::string letters;
  for (const DriveEntry& d : map.Drives()) letters += d.letter;
  // The list is sorted by letter, although E was added after Z and the media come from another
  // source.
  EXPECT_EQ(letters, "CDEFGHZ");

  // The disc is changed: the next look-up sees the new medium.
  mountInfo = "50 22 7:1 / /media/user/OTHER ro - iso9660 /dev/loop1 ro\n";
  EXPECT_EQ(map.Find('D')->root, "/media/user/OTHER");
  EXPECT_FALSE(map.Find('F'));
  mountInfo.clear();
  EXPECT_FALSE(map.Find('D'));
}

TEST(DriveMap, WithoutAReaderTheEntriesAreTheWholeMap) {
  DriveMap map(Defaults());
  EXPECT_FALSE(map.Find('D'));
  EXPECT_EQ(map.Drives().size(), 2u);
}

TEST(DriveMap, RemapPutsAnotherMediumIntoADrive) {
  std::vector<DriveEntry> entries = Defaults();
  entries.push_back({'R', "/net", DriveType::Remote});
  DriveMap map(entries, [] { return std::string(kMountInfo); });
  std::string error;

  // The new root is normalized like one from a spec: "/net2/" becomes "/net2".
  ASSERT_TRUE(map.Remap('r', "/net2/", error)) << error;
  EXPECT_EQ(map.Find('R')->root, "/net2");
  EXPECT_EQ(map.Find('R')->type, DriveType::Remote);  // an entry keeps its type

  // A letter the optical media held becomes an entry of its own; the media
  // move on to the next free letters.
  ASSERT_TRUE(map.Remap('D', "/discs/two", error)) << error;
  EXPECT_EQ(map.Find('D')->root, "/discs/two");
  EXPECT_EQ(map.Find('D')->type, DriveType::CdRom);
  EXPECT_EQ(map.Find('E')->root, "/media/user/GAME DISC 1");

  // Q belonged to neither an entry nor a medium; such a letter becomes a CD-ROM drive too.
  ASSERT_TRUE(map.Remap('Q', "/q", error));
  EXPECT_EQ(map.Find('Q')->type, DriveType::CdRom);

  EXPECT_FALSE(map.Remap('?', "/x", error));
  EXPECT_NE(error.find("not a drive letter"), std::string::npos) << error;
  // A refused root leaves the earlier mapping of D in force, as the last check shows.
  EXPECT_FALSE(map.Remap('D', "discs/three", error));
  EXPECT_NE(error.find("must be absolute"), std::string::npos) << error;
  EXPECT_EQ(map.Find('D')->root, "/discs/two");
}

// A given spec switches off both the default Z and the optical media: the reader offers four
// mounts, yet just C and D appear. A malformed spec gives no map and passes on the parser's
// message.
TEST(MakeDriveMap, OstrelDrivesIsTheWholeMap) {
  std::string error;
  auto map = MakeDriveMap(
      {"C:=/c:fixed;D:=/d:cdrom", "/xdg", "/home/u"}, [] { return std::string(kMountInfo); }, error);
  ASSERT_TRUE(map) << error;
  std::string letters;
  for (const DriveEntry& d : map->Drives()) letters += d.letter;
  EXPECT_EQ(letters, "CD");
  EXPECT_EQ(map->Find('D')->root, "/d");

  EXPECT_FALSE(MakeDriveMap({"C:=/c", "", "/home/u"}, nullptr, error));
  EXPECT_NE(error.find("the type is missing"), std::string::npos) << error;
}

TEST(MakeDriveMap, DefaultsMakeDriveCInTheDataFolder) {
  ScratchFolder scratch;
  struct Case {
    DriveSettings settings;
    std::string driveC;
  };
  // A spec of blanks counts as none. The third case uses "home2" because the second has already
  // made the folder under "home", which would hide a failure to create it.
  const Case cases[] = {
      {{"", scratch / "xdg", scratch / "home"}, scratch / "xdg/ostrel/drive_c"},
      {{"  ", "", scratch / "home"}, scratch / "home/.local/share/ostrel/drive_c"},
      // A relative XDG_DATA_HOME is ignored, as the XDG rules ask.
      {{"", "relative", scratch / "home2"}, scratch / "home2/.local/share/ostrel/drive_c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driveC);
    std::string error;
    auto map = MakeDriveMap(
        c.settings, [] { return std::string(kMountInfo); }, error);
    ASSERT_TRUE(map) << error;
    EXPECT_TRUE(std::filesystem::is_directory(c.driveC));
    EXPECT_EQ(map->Find('C')->root, c.driveC);
    EXPECT_EQ(map->Find('C')->type, DriveType::Fixed);
    EXPECT_EQ(map->Find('Z')->root, "/");
    EXPECT_EQ(map->Find('D')->root, "/media/user/GAME DISC 1");
  }

  // Without a spec, a data folder or a home folder there is no place for C:, so no map is made.
  std::string error;
  EXPECT_FALSE(MakeDriveMap({"", "", ""}, nullptr, error));
  EXPECT_NE(error.find("HOME"), std::string::npos) << error;
  // A file where the folder of C: should go.
  testing::WriteHostFile(scratch / "file", "x");
  EXPECT_FALSE(MakeDriveMap({"", scratch / "file", ""}, nullptr, error));
  EXPECT_NE(error.find("cannot create the folder of drive C:"), std::string::npos) << error;
}

}  // namespace
}  // namespace ostrel::platform
