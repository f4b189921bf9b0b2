// End-to-end runs of the real program on the headless backend.
//
// Each test lays out a scratch machine: the demo product's disc folder
// mapped as a CD-ROM drive, a fixed drive for the temporary folder, a key
// store, a lock folder and a transcript of its own. It starts the program
// from the disc as a user would, plays the user with an automation script
// and reads what happened from the transcript and the frames the script
// wrote out with `shot`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_file.h"
#include "support/run_checks.h"

extern char** environ;


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using ostrel::demo::Bgr;
using namespace ostrel::demo;
using namespace ostrel::test;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The product lies in a folder with blanks on the disc, so every command
    // line the program builds has to quote its paths.
    cd_ = root_ / "cd";
    disc_ = cd_ / "My Disc 1";
    fs::create_directories(disc_);
    fs::copy(OSTREL_DEMO_DISC, disc_, fs::copy_options::recursive);
    for (const char* folder : {"c", "tmp", "run", "data"}) fs::create_directories(root_ / folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Transcript() const { return root_ / "transcript.txt"; }
  std::string TranscriptText() const { return ReadFile(Transcript()); }

  // Starts the program on the disc as its normal start, with the automation
  // script (none when empty), a transcript (the run's own when empty),
  // further environment entries and, when named, a file for its standard
  // error. Returns the exit code of the process started, which is the disc
  // instance: it ends once it has started the temporary copy.
  int StartFromDisc(const std::string& automation, const fs::path& transcript = {},
                    const std::vector<std::string>& moreEnv = {}, const fs::path& errors = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 ||
          entry.rfind("XDG_", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("OSTREL_PLATFORM=headless");
    env.push_back("OSTREL_DRIVES=C:=" + (root_ / "c").string() + ":fixed;D:=" + cd_.string() +
                  ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed");
    env.push_back("OSTREL_REGISTRY=" + (root_ / "registry.sqlite3").string());
    env.push_back("OSTREL_TRANSCRIPT=" + (transcript.empty() ? Transcript() : transcript).string());
    env.push_back("OSTREL_TIMEOUT=60");
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    if (!automation.empty()) {
      const fs::path script = root_ / ("automation" + std::to_string(++scripts_) + ".txt");
      std::ofstream(script) << automation;
      env.push_back("OSTREL_AUTOMATION=" + script.string());
    }
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = (disc_ / "install").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until the transcript holds `count` lines that contain text.
  bool WaitForLines(const std::string& text, int count, const fs::path& transcript = {},
                    std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = Clock::now() + limit;
    for (;;) {
      if (CountLines(ReadFile(transcript.empty() ? Transcript() : transcript), text) >= count) return true;
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The time stamp of the first line holding text, after the line holding
  // `after` (ms since that process started its transcript), or -1.
  static long StampOf(const std::string& transcript, const std::string& text, const std::string& after = {}) {
    std::istringstream lines(transcript);
    bool armed = after.empty();
    for (std::string line; std::getline(lines, line);) {
      if (!armed) {
        armed = line.find(after) != std::string::npos;
        continue;
      }
      if (line.find(text) != std::string::npos) return std::strtol(line.c_str(), nullptr, 10);
    }
    return -1;
  }

  fs::path root_;
  fs::path cd_;
  fs::path disc_;
  int scripts_ = 0;
};

TEST_F(HeadlessRun, TheMenuRunsFromTheTemporaryCopyAndTheCleanerTidiesUp) {
  const fs::path first = root_ / "first.bmp";
  const fs::path hover = root_ / "hover.bmp";
  const fs::path panel = root_ / "panel.bmp";
  const fs::path exitLit = root_ / "exit.bmp";
  const auto started = Clock::now();
  const int discExit = StartFromDisc(
      "expect \"frame 1\"\n"
      "shot \"" + first.string() + "\"\n"
      "move 100 224\n"       // onto the info button: its enter handler lights it
      "expect \"frame 2\"\n"
      "shot \"" + hover.string() + "\"\n"
      "press\n"              // the main script thread goes to the click address
      "expect \"frame 3\"\n"
      "shot \"" + panel.string() + "\"\n"
      "move 200 224\n"       // between the buttons: info goes out
      "expect \"frame 4\"\n"
      "move 290 224\n"       // onto the exit button: it lights
      "expect \"frame 5\"\n"
      "shot \"" + exitLit.string() + "\"\n"
      "press\n"              // EndScript: the window closes
      "end\n");
  EXPECT_EQ(discExit, 0);
  ASSERT_TRUE(WaitForLines("frame 1", 1)) << TranscriptText();
  const auto firstFrame = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);

  // Three processes, each with its exit: the disc instance, the temporary
  // copy and the cleaner, whose ten passes end at the first that deletes all.
  ASSERT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "exit 0"), 3) << text;
  EXPECT_EQ(CountLines(text, "start role=normal cmdline=\"\""), 1) << text;
  EXPECT_EQ(CountLines(text, "start role=temp cmdline=\"path/D:\\My Disc 1\""), 1) << text;
  EXPECT_EQ(CountLines(text, "start role=cleaner cmdline=\"del\""), 1) << text;
  EXPECT_EQ(CountLines(text, "process \"\"T:\\install\" \"path/D:\\My Disc 1\"\""), 1) << text;
  EXPECT_EQ(CountLines(text, "process \"\"D:\\My Disc 1\\install\" del\""), 1) << text;
  EXPECT_EQ(CountLines(text, "window create 400x300 at 312,234 title=\"Ostrel Demo\" shape=mask"), 1) << text;
  EXPECT_EQ(CountLines(text, "window show"), 1) << text;
  EXPECT_EQ(CountLines(text, "automation timeout"), 0) << text;

  for (const char* name : {"install", "install.ini", "install.dat"}) {
    EXPECT_FALSE(fs::exists(root_ / "tmp" / name)) << name;
  }

  const Shot a(first);
  ASSERT_TRUE(a.valid());
  ASSERT_EQ(a.width(), 400);
  ASSERT_EQ(a.height(), 300);
  EXPECT_EQ(a.At(200, 10), kBackground);
  EXPECT_EQ(a.At(200, 40), kBand);
  EXPECT_EQ(a.At(100, 224), kInfo);
  EXPECT_EQ(a.At(290, 224), kExit);
  EXPECT_EQ(a.At(200, 130), kBackground);

  const Shot b(hover);
  ASSERT_TRUE(b.valid());
  EXPECT_EQ(b.At(100, 224), kInfoLit);
  EXPECT_EQ(b.At(290, 224), kExit);

  const Shot c(panel);
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.At(200, 130), kPanel);
  EXPECT_EQ(c.At(100, 224), kInfoLit);

  const Shot d(exitLit);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.At(100, 224), kInfo);
  EXPECT_EQ(d.At(290, 224), kExitLit);

  // Measured, not a test goal: from the menu process's start to its first
  // frame, and from the user's start of the disc to that frame.
  const long menuStart = StampOf(text, "start role=temp");
  const long menuFrame = StampOf(text, "frame 1", "start role=temp");
  std::printf("[ timing ] temporary copy: start %ld ms, first frame %ld ms; disc start to first frame "
              "seen: %lld ms\n",
              menuStart, menuFrame, static_cast<long long>(firstFrame.count()));
}

TEST_F(HeadlessRun, ASecondStartWhileTheMenuRunsEndsSilentlyAndOneAfterItWorks) {
  EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nwait 3000\nclose\nend\n"), 0);
  ASSERT_TRUE(WaitForLines("frame 1", 1)) << TranscriptText();

  const fs::path second = root_ / "second.txt";
  EXPECT_EQ(StartFromDisc("", second), 0);
  ASSERT_TRUE(WaitForLines("exit ", 1, second)) << ReadFile(second);
  const std::string secondText = ReadFile(second);
  EXPECT_EQ(CountLines(secondText, "exit 0"), 1) << secondText;
  EXPECT_EQ(CountLines(secondText, "process "), 0) << secondText;
  EXPECT_EQ(CountLines(secondText, "window "), 0) << secondText;
  EXPECT_EQ(CountLines(secondText, "box "), 0) << secondText;

  // The first run ends (close, then the cleaner), and a new start works.
  ASSERT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
  const fs::path third = root_ / "third.txt";
  EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nclose\nend\n", third), 0);
  ASSERT_TRUE(WaitForLines("exit ", 3, third)) << ReadFile(third);
  EXPECT_EQ(CountLines(ReadFile(third), "window create"), 1) << ReadFile(third);
}

TEST_F(HeadlessRun, ADirectXLevelThatIsNoLevelIsRefusedBeforeAnythingRuns) {
  const fs::path errors = root_ / "errors.txt";
  EXPECT_EQ(StartFromDisc("", {}, {"OSTREL_DIRECTX=0x400"}, errors), 3);
  EXPECT_EQ(ReadFile(errors),
            "install: OSTREL_DIRECTX must be one of 0x500, 0x300, 0x200, 0x100 or 0, not \"0x400\"\n");
  EXPECT_EQ(CountLines(TranscriptText(), "start "), 0) << TranscriptText();
  EXPECT_FALSE(fs::exists(root_ / "tmp" / "install"));
}

// A menu of its own on the demo's disc: a text and a number over the
// background. The transcript says what was drawn; the shot shows the text's
// colour inside its glyphs and the background around them.
TEST_F(HeadlessRun, TextAndNumberLayersShowAndAreTranscribed) {
  const fs::path source = root_ / "text.asm";
  std::ofstream(source) << R"(
    LoadPicture 0, "back.bmp", ""
    SetVisible 0, 1
    CreateFont 0, -24, 0, 700, "ＭＳ ゴシック"
    ShowText 1, 0, 300, 40, 0, 255, 255, 0, "テスト Ostrel"
    SetPosition 1, 40, 120
    SetVisible 1, 1
    LoadOverlay 0, "digits.bmp", ""
    ShowNumber 2, 0, 0, 0, 10, 16, 0, 42
    SetPosition 2, 40, 200
    SetVisible 2, 1
    Commit
    Halt
  )";
  const std::string assemble = std::string("\"") + OSTREL_TOOL_PATH + "\" asm \"" + source.string() + "\" -o \"" +
                               (disc_ / "install.dat").string() + "\"";
  ASSERT_EQ(std::system(assemble.c_str()), 0) << assemble;
  // Digit i of the strip is red 10 + 20 i.
  const std::vector<std::uint8_t> digits = ostrel::test::BmpFile(
      100, 16, [](int x, int) { return static_cast<ostrel::test::Colour>(10 + 20 * (x / 10)) << 16; });
  std::ofstream(disc_ / "setup_res" / "digits.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(digits.data()), static_cast<std::streamsize>(digits.size()));

  const fs::path shot = root_ / "text.bmp";
  EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nshot \"" + shot.string() + "\"\nclose\nend\n"), 0);
  ASSERT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "text 1 \"テスト Ostrel\""), 1) << text;
  EXPECT_EQ(CountLines(text, "number 2 42"), 1) << text;
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;

  const Shot frame(shot);
  ASSERT_TRUE(frame.valid());
  constexpr Bgr kYellow{0, 255, 255};
  int yellow = 0, edges = 0;
  for (int y = 120; y < 160; ++y) {
    for (int x = 40; x < 340; ++x) {
      const Bgr c = frame.At(x, y);
      if (c == kYellow) {
        ++yellow;
      } else if (c != kBackground) {
        ++edges;  // smooth edges: the colour blended over the background
      }
      // Nothing lands in the left margin, nor far right of the last glyph.
      if (x < 43 || x >= 300) {
        ASSERT_EQ(c, kBackground) << x << "," << y;
      }
    }
  }
  EXPECT_GT(yellow, 100);
  EXPECT_GT(edges, 20);
  EXPECT_EQ(frame.At(45, 208), (Bgr{0, 0, 90}));  // 4
  EXPECT_EQ(frame.At(55, 208), (Bgr{0, 0, 50}));  // 2
  EXPECT_EQ(frame.At(65, 208), kBackground);
}

class MissingFileRun : public HeadlessRun, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(MissingFileRun, EndsWithItsMessage) {
  fs::remove(disc_ / GetParam().name);
  EXPECT_EQ(StartFromDisc(""), 0);
  // The disc instance and the temporary copy each end.
  ASSERT_TRUE(WaitForLines("exit ", 2)) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, std::string("box Ostrel_Install warning ok \"") + GetParam().message + "\" -> ok"), 1)
      << text;
  EXPECT_EQ(CountLines(text, "exit 0"), 2) << text;
  EXPECT_EQ(CountLines(text, "role=cleaner"), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Companions, MissingFileRun, ::testing::ValuesIn(kMissingCompanions), MissingFileName);

}  // namespace
