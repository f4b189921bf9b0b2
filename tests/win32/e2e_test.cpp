// End-to-end runs of install.exe on the headless backend under Wine, over
// the real files, registry and processes.
//
// Drive D: of the prefix is a CD-ROM drive; each test lays the demo's disc
// out on it twice, at its root and in a folder with blanks ("D:\My Disc 1",
// so every command line the program builds has to quote its paths), gives
// the run a temporary folder (TMP), a registry root and a transcript of its
// own, starts the program as a user would, plays the user with an
// automation script and reads what happened from the transcript and the
// frames the script wrote out. The runs share the prefix's mutexes, so they
// run one at a time.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_key_store.h"
#include "support/demo_menu.h"
#include "support/run_checks.h"
#include "win32/helpers.h"


namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using namespace ostrel::demo;

// A button or card of the demo's menu, from its source.
MenuRegion Region(const char* click) {
  static const std::string source = ReadMenuSource(OSTREL_DEMO_MENU);
  return FindMenuRegion(source, click).value_or(MenuRegion{});
}
std::string Centre(const MenuRegion& r) { return std::to_string(r.cx()) + " " + std::to_string(r.cy()); }

void LayOutDisc(const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"install.ini", "install.dat"}) {
    fs::copy_file(fs::path(OSTREL_HOST_DISC) / name, to / name, fs::copy_options::overwrite_existing);
  }
  fs::remove_all(to / "setup_res");
  fs::copy(fs::path(OSTREL_HOST_DISC) / "setup_res", to / "setup_res", fs::copy_options::recursive);
  fs::copy_file(fs::path(ThisProgram()).parent_path() / "install.exe", to / "install.exe",
                fs::copy_options::overwrite_existing);
}

class Win32Run : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    root_ = fs::path(temp) / UniqueName("ostrel-e2e");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    for (const char* folder : {"tmp", "fixed"}) fs::create_directories(root_ / folder);
    LayOutDisc("D:\\");
    LayOutDisc(disc_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::remove_all(disc_, ignored);
    platform::DeleteKeyTree(registryRoot_);
  }

  fs::path Transcript() const { return root_ / "transcript.txt"; }
  std::string TranscriptText() const { return ReadFile(Transcript()); }

  // Starts program on the headless backend with the automation script (none
  // when empty) and a transcript (the run's own when empty); returns the
  // exit code of that process.
  int Start(const fs::path& program, const std::string& automation, const fs::path& transcript = {}) {
    std::string env;
    auto add = [&env](const std::string& entry) { env += entry + '\0'; };
    for (const char* e = GetEnvironmentStringsA(); *e != '\0'; e += std::strlen(e) + 1) {
      const std::string entry = e;
      if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMP=", 0) == 0 || entry.rfind("TEMP=", 0) == 0) continue;
      add(entry);
    }
    add("OSTREL_PLATFORM=headless");
    add("OSTREL_REGISTRY_ROOT=" + registryRoot_);
    add("OSTREL_TRANSCRIPT=" + (transcript.empty() ? Transcript() : transcript).string());
    add("OSTREL_TIMEOUT=60");
    add("OSTREL_DIRECTX=0x500");
    add("TMP=" + (root_ / "tmp").string());
    add("TEMP=" + (root_ / "tmp").string());
    if (!automation.empty()) {
      const fs::path script = root_ / ("automation" + std::to_string(++scripts_) + ".txt");
      std::ofstream(script, std::ios::binary) << automation;
      add("OSTREL_AUTOMATION=" + script.string());
    }
    std::string line = "\"" + program.string() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env.data(), nullptr, &startup, &info)) {
      return -1;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
  }

  bool WaitForLines(const std::string& text, int count, const fs::path& transcript = {}) {
    return WaitUntil([&] { return CountLines(ReadFile(transcript.empty() ? Transcript() : transcript), text) >= count; });
  }

  fs::path root_;
  const fs::path disc_ = "D:\\My Disc 1";
  const std::string registryRoot_ = "Software\\OstrelTest\\" + UniqueName("e2e");
  int scripts_ = 0;
};

TEST_F(Win32Run, TheMenuRunsFromTheTemporaryCopyAndTheCleanerTidiesUp) {
  const fs::path first = root_ / "first.bmp";
  const fs::path panel = root_ / "panel.bmp";
  const MenuRegion info = Region("info_click");
  const int discExit = Start(disc_ / "install.exe",
                             "expect \"frame 1\"\n"
                             "shot \"" + first.string() + "\"\n"
                             "move " + Centre(info) + "\n"
                             "expect \"frame 2\"\n"
                             "press\n"
                             "expect \"frame 3\"\n"
                             "shot \"" + panel.string() + "\"\n"
                             "move " + Centre(Region("exit_click")) + "\n"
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
  EXPECT_EQ(a.At(underX, underY), CardAt(310, 63, false));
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
  EXPECT_EQ(CountLines(text, std::string("box Ostrel_Install warning ok \"") + GetParam().message + "\" -> ok"), 1)
      << text;
  EXPECT_EQ(CountLines(text, "role=cleaner"), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Companions, MissingFileRun, ::testing::ValuesIn(kMissingCompanions), MissingFileName);

}  // namespace

int RunHelper(int, char**) { return 2; }

}  // namespace ostrel::test
