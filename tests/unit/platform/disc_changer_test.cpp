// The disc changer behind PosixFiles::InsertDisc: which disc goes into the
// drive for a mark file and a disc name, and that the drive stays as it was
// when none fits.
#include "platform/linux/disc_changer.h"

#include <gtest/gtest.h>

#include "platform/linux/posix_files.h"
#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

using testing::ReadHostFile;
using testing::ScratchFolder;
using testing::WriteHostFile;

struct Case {
  const char* name;
  const char* markPath;  // drive form
  const char* discName;
  bool inserted;
  const char* mark;  // what D:\disk.id reads afterwards
};

class DiscChangerTest : public ::testing::TestWithParam<Case> {};

TEST_P(DiscChangerTest, PutsInTheFirstDiscWhoseMarkBeginsWithTheName) {
  ScratchFolder scratch;
  // Disc 1 in the drive; the mark in other case on disc 2; none on disc 3.
  WriteHostFile(scratch / "changer/disc1/disk.id", "DISC1");
  WriteHostFile(scratch / "changer/disc2/DISK.ID", "DISC2 of 2");
  WriteHostFile(scratch / "changer/disc3/readme.txt", "no mark");
  std::string error;
  ASSERT_TRUE(MakeDiscChanger(scratch / "changer", error)) << error;
  auto changer = std::make_unique<DiscChanger>(scratch / "changer");
  const std::string drive = changer->DriveRoot();
  std::vector<DriveEntry> drives{{'C', scratch / "c", DriveType::Fixed}, {'D', drive, DriveType::CdRom}};
  PosixFiles files(std::make_unique<DriveMap>(std::move(drives)), "/tmp", "C:\\WINDOWS", std::move(changer));

  const Case& c = GetParam();
  EXPECT_EQ(files.InsertDisc(c.markPath, c.discName), c.inserted);
  std::vector<std::uint8_t> mark;
  ASSERT_TRUE(files.ReadAll("D:\\disk.id", mark));
  EXPECT_EQ(std::string(mark.begin(), mark.end()), c.mark);
  // A disc that went in went back to its slot for the next.
  EXPECT_TRUE(files.InsertDisc("D:\\readme.txt", ""));
  EXPECT_TRUE(files.InsertDisc("D:\\disk.id", "DISC1"));
  ASSERT_TRUE(files.ReadAll("D:\\disk.id", mark));
  EXPECT_EQ(std::string(mark.begin(), mark.end()), "DISC1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscChangerTest,
    ::testing::Values(Case{"SecondDisc", "D:\\disk.id", "DISC2", true, "DISC2 of 2"},
                      Case{"WholeMark", "D:\\disk.id", "DISC2 of 2", true, "DISC2 of 2"},
                      Case{"NameLongerThanTheMark", "D:\\disk.id", "DISC2 of 2!", false, "DISC1"},
                      Case{"FirstOfSeveral", "D:\\Disk.Id", "DISC", true, "DISC1"},
                      Case{"AnyDiscWithTheFile", "D:\\DISK.ID", "", true, "DISC1"},
                      Case{"NoDiscOfThatName", "D:\\disk.id", "DISC3", false, "DISC1"},
                      Case{"NameInOtherCase", "D:\\disk.id", "disc2", false, "DISC1"},
                      Case{"NoSuchFile", "D:\\other.id", "", false, "DISC1"},
                      Case{"ADriveWithoutChanger", "C:\\disk.id", "DISC2", false, "DISC1"}),
    [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace ostrel::platform
