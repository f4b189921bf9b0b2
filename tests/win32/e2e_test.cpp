// The launch roles of install.exe under Wine: each test lays the demo's
// disc out on drive D: twice, at its root and in a folder with blanks
// ("D:\\My Disc 1", so every command line the program builds has to quote
// its paths), and reads the run back from its transcript and the frames the
// script wrote out.
#include <string>
#include <vector>

#include "support/run_checks.h"
#include "win32/e2e_run.h"

namespace ostrel::test {
namespace {

using namespace ostrel::demo;

void LayOutDisc(const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"install.ini", "install.dat"}) {
    fs::copy_file(fs::path(OSTREL_HOST_DISC) / name, to / name, fs::copy_options::overwrite_existing);
  }
  fs::remove_all(to / "setup_res");
  fs::copy(fs::path(OSTREL_HOST_DISC) / "setup_res", to / "setup_res", fs::copy_options::recursive);
  fs::copy_file(InstallProgram(), to / "install.exe", fs::copy_options::overwrite_existing);
}

class Win32Run : public Win32Machine {
 protected:
  void SetUp() override {
    Win32Machine::SetUp();
    fs::create_directories(root_ / "fixed");
    LayOutDisc("D:\\");
    LayOutDisc(disc_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(disc_, ignored);
    Win32Machine::TearDown();
  }

  const fs::path disc_ = "D:\\My Disc 1";
};

TEST_F(Win32Run, TheMenuRunsFromTheTemporaryCopyAndTheCleanerTidiesUp) {
  const fs::path first = root_ / "first.bmp";
  const fs::path panel = root_ / "panel.bmp";
  const MenuRegion info = Region("info_click");
  const int discExit = Start(disc_ / "install.exe",
                             "expect \"frame 1\"\n"
                             "shot \"" +
                                 first.string() +
                                 "\"\n"
                                 "move " +
                                 Centre(info) +
                                 "\n"
                                 "expect \"frame 2\"\n"
                                 "press\n"
                                 "expect \"frame 3\"\n"
                                 "shot \"" +
                                 panel.string() +
                                 "\"\n"
                                 "move " +
                                 Centre(Region("exit_click")) +
                                 "\n"
                                 "wait 500\n"
                                 "press\n"
                                 "end\n");
  EXPECT_EQ(discExit, 0);
  // Three processes, each with its exit: the disc instance, the temporary
  // copy and the cleaner.
  ASSERT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
  const std::string text = TranscriptText();
  const std::string temp = (root_ / "tmp").string();
  EXPECT_EQ(CountLines(text, "exit 0"), 3) << text;
  EXPECT_EQ(CountLines(text, "start role=normal cmdline=\"\""), 1) << text;
  // The Windows build gets the copy's command line whole, quotes and all.
  EXPECT_EQ(CountLines(text, "start role=temp cmdline=\"\"path/D:\\My Disc 1\"\""), 1) << text;
  EXPECT_EQ(CountLines(text, "start role=cleaner cmdline=\"del\""), 1) << text;
  EXPECT_EQ(CountLines(text, "process \"\"" + temp + "\\install.exe\" \"path/D:\\My Disc 1\"\""), 1) << text;
  EXPECT_EQ(CountLines(text, "process \"\"D:\\My Disc 1\\install.exe\" del\""), 1) << text;
  EXPECT_EQ(CountLines(text, "title=\"Ostrel Demo\" shape=mask"), 1) << text;
  EXPECT_EQ(CountLines(text, "automation"), 0) << text;
  for (const char* name : {"install.exe", "install.ini", "install.dat"}) {
    EXPECT_FALSE(fs::exists(root_ / "tmp" / name)) << name;
  }

  // Spots clear of every label: the background below and in the band, a
  // point of the information button, and one of the last title card, which
  // the information panel covers when it is up.
  const MenuRegion card = Region("card2_click");
  const int underX = card.x + 310, underY = card.y + 63;
  const Shot a(first);
  ASSERT_TRUE(a.valid());
  ASSERT_EQ(a.width(), kWindowWidth);
  EXPECT_EQ(a.At(460, 140), TitleBackgroundAt(460, 140));
  EXPECT_EQ(a.At(600, 60), TitleBackgroundAt(600, 60));
  EXPECT_EQ(a.At(info.x + 10, info.y + 20), ButtonAt(10, 20, false));
  EXPECT_EQ(a.At(underX, underY), DimCardAt(310, 63));  // grey: its title is not installed
  const Shot c(panel);
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.At(underX, underY), PanelAt(underX - 280, underY - 160));
  EXPECT_EQ(c.At(info.x + 10, info.y + 20), ButtonAt(10, 20, true));
}

TEST_F(Win32Run, ASecondStartWhileTheMenuRunsEndsSilentlyAndOneAfterItWorks) {
  EXPECT_EQ(Start(disc_ / "install.exe", "expect \"frame 1\"\nwait 3000\nclose\nend\n"), 0);
  ASSERT_TRUE(WaitForLines("frame 1", 1)) << TranscriptText();

  const fs::path second = root_ / "second.txt";
  EXPECT_EQ(Start(disc_ / "install.exe", "", second), 0);
  ASSERT_TRUE(WaitForLines("exit ", 1, second)) << ReadFile(second);
  const std::string secondText = ReadFile(second);
  EXPECT_EQ(CountLines(secondText, "exit 0"), 1) << secondText;
  EXPECT_EQ(CountLines(secondText, "process "), 0) << secondText;
  EXPECT_EQ(CountLines(secondText, "window "), 0) << secondText;

  ASSERT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
  const fs::path third = root_ / "third.txt";
  EXPECT_EQ(Start(disc_ / "install.exe", "expect \"frame 1\"\nclose\nend\n", third), 0);
  ASSERT_TRUE(WaitForLines("exit ", 3, third)) << ReadFile(third);
  EXPECT_EQ(CountLines(ReadFile(third), "window create"), 1) << ReadFile(third);
}

TEST_F(Win32Run, FromAFixedDriveTheDriveDialogPicksTheDisc) {
  LayOutDisc(root_ / "fixed");
  EXPECT_EQ(Start(root_ / "fixed" / "install.exe",
                  "dialog CD_MENU\npick \"[-d-]\"\nclick 1\nexpect \"frame 1\"\nclose\nend\n"),
            0);
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "dialog CD_MENU open"), 1) << text;
  EXPECT_EQ(CountLines(text, "window create 640x480"), 1) << text;
  EXPECT_EQ(CountLines(text, "frame 1"), 1) << text;
  EXPECT_EQ(CountLines(text, "automation"), 0) << text;
  EXPECT_EQ(CountLines(text, "exit 0"), 1) << text;
  // A normal start from a hard disk has no temporary copy to clean up.
  EXPECT_EQ(CountLines(text, "process "), 0) << text;
}

class MissingFileRun : public Win32Run, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(MissingFileRun, EndsWithItsMessage) {
  fs::remove(disc_ / GetParam().name);
  EXPECT_EQ(Start(disc_ / "install.exe", ""), 0);
  ASSERT_TRUE(WaitForLines("exit ", 2)) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(
      CountLines(text, std::string("box Ostrel_Install warning ok \"") + GetParam().message + "\" -> ok"), 1)
      << text;
  EXPECT_EQ(CountLines(text, "role=cleaner"), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Companions, MissingFileRun, ::testing::ValuesIn(kMissingCompanions),
                         MissingFileName);

}  // namespace

int RunHelper(int, char**) { return 2; }

}  // namespace ostrel::test
