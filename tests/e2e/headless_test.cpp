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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/bmp_file.h"
#include "support/run_checks.h"
#include "tools/png_file.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using ostrel::demo::Bgr;
using namespace ostrel::demo;

using ostrel::e2e::ReadFile;
using ostrel::test::kMissingCompanions;
using ostrel::test::MissingFile;
using ostrel::test::MissingFileName;
using ostrel::test::Shot;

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
    std::vector<std::string> env = ostrel::e2e::CleanEnvironment();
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
    return ostrel::e2e::WaitExit(ostrel::e2e::SpawnProgram((disc_ / "install").string(), env, errors));
  }

  bool WaitForLines(const std::string& text, int count, const fs::path& transcript = {}) {
    return ostrel::e2e::WaitForLines(transcript.empty() ? Transcript() : transcript, text, count,
                                     std::chrono::seconds(30));
  }
  static int CountLines(const std::string& transcript, const std::string& text) {
    return ostrel::e2e::CountLines(transcript, text);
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

// `ostrel preview` runs the same program on a disc view of its own and
// writes the frames as PNG: pixel for pixel the headless shots of the same
// frames, with nothing of the disc or the temporary folder left changed.
class PreviewRun : public HeadlessRun {
 protected:
  using Rgb = ostrel::tools::RgbImage;

  // Runs `ostrel preview ARGS` with a temporary folder of its own.
  int Preview(const std::string& args) {
    fs::create_directories(root_ / "preview-tmp");
    const std::string command = "TMPDIR='" + (root_ / "preview-tmp").string() +
                                "' '" OSTREL_TOOL_PATH "' preview " + args + " >'" +
                                (root_ / "preview.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Said() const { return ReadFile(root_ / "preview.txt"); }
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The first frame of a headless run of the disc, as its shot shows it.
  Rgb HeadlessFirstFrame() {
    const fs::path shot = root_ / "first.bmp";
    EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nshot \"" + shot.string() + "\"\nclose\nend\n"), 0);
    EXPECT_TRUE(WaitForLines("exit ", 3)) << TranscriptText();
    const std::string bytes = ReadFile(shot);
    Rgb frame;
    EXPECT_TRUE(ostrel::tools::RgbFromBmp(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), frame));
    return frame;
  }
  static Rgb Png(const fs::path& path) {
    Rgb image;
    std::string error;
    EXPECT_TRUE(ostrel::tools::ReadPng(path.string(), image, error)) << path << ": " << error;
    return image;
  }
  // The pixels of `part` that differ from the picture at (left, top) of
  // `whole`; every pixel when it does not fit there.
  static int Differences(const Rgb& whole, int left, int top, const Rgb& part) {
    if (left + part.width > whole.width || top + part.height > whole.height)
      return part.width * part.height + 1;
    int differ = 0;
    for (int y = 0; y < part.height; ++y) {
      for (int x = 0; x < part.width; ++x) {
        differ += std::memcmp(whole.At(left + x, top + y), part.At(x, y), 3) != 0 ? 1 : 0;
      }
    }
    return differ;
  }
  static std::string SizeOf(const Rgb& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
  }
};

TEST_F(PreviewRun, TheFirstFrameIsTheHeadlessShotOfIt) {
  const Rgb reference = HeadlessFirstFrame();
  ASSERT_GT(reference.width, 0);
  const std::vector<std::string> disc = Listing(cd_);
  const fs::path png = root_ / "out" / "first.png";
  fs::create_directories(png.parent_path());
  ASSERT_EQ(Preview("'" + disc_.string() + "' -o '" + png.string() + "'"), 0) << Said();
  EXPECT_EQ(Said(), png.string() + ": " + SizeOf(reference) + "\n");
  const Rgb first = Png(png);
  ASSERT_EQ(SizeOf(first), SizeOf(reference));
  EXPECT_EQ(Differences(first, 0, 0, reference), 0);

  EXPECT_EQ(Listing(cd_), disc);
  EXPECT_TRUE(fs::is_empty(root_ / "preview-tmp"));
}

TEST_F(PreviewRun, AnAutomationGivesAFramePerShotAndASheetOfThem) {
  const Rgb reference = HeadlessFirstFrame();
  ASSERT_GT(reference.width, 0);
  // The shots name files of their own; the preview writes its frames instead.
  // The pointer onto a button lights it: the second frame.
  const fs::path script = root_ / "play.txt";
  std::ofstream(script) << "expect \"frame 1\"\nshot \"elsewhere.bmp\"\nmove 100 224\nexpect \"frame 2\"\n"
                           "shot \"elsewhere.bmp\"\n";
  const fs::path sheet = root_ / "out" / "menu.png";
  fs::create_directories(sheet.parent_path());
  ASSERT_EQ(
      Preview("'" + disc_.string() + "' -o '" + sheet.string() + "' --automation '" + script.string() + "'"),
      0)
      << Said();
  const fs::path out = sheet.parent_path();
  const int w = reference.width, h = reference.height;
  const std::string sheetSize = std::to_string(8 + 2 * (w + 8)) + "x" + std::to_string(8 + h + 8);
  EXPECT_EQ(Said(), (out / "menu-1.png").string() + ": " + SizeOf(reference) + "\n" +
                        (out / "menu-2.png").string() + ": " + SizeOf(reference) + "\n" + sheet.string() +
                        ": " + sheetSize + "\n");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.bmp"));
  const Rgb first = Png(out / "menu-1.png");
  const Rgb second = Png(out / "menu-2.png");
  EXPECT_EQ(Differences(first, 0, 0, reference), 0);
  EXPECT_NE(Differences(second, 0, 0, first), 0);

  // Side by side, 8 pixels apart and from the edges, on a dark gray ground.
  const Rgb contact = Png(sheet);
  ASSERT_EQ(SizeOf(contact), sheetSize);
  EXPECT_EQ(Differences(contact, 8, 8, first), 0);
  EXPECT_EQ(Differences(contact, 16 + w, 8, second), 0);
  const std::uint8_t* ground = contact.At(12 + w, 8 + h / 2);
  EXPECT_EQ((std::vector<int>{ground[0], ground[1], ground[2]}), (std::vector<int>{0x40, 0x40, 0x40}));
  EXPECT_TRUE(fs::is_empty(root_ / "preview-tmp"));
}

TEST_F(PreviewRun, ARunThatFailsSaysWhyWithItsTranscript) {
  const fs::path script = root_ / "never.txt";
  std::ofstream(script) << "timeout 1\nexpect \"never shown\"\nshot \"x.bmp\"\n";
  EXPECT_EQ(Preview("'" + disc_.string() + "' -o '" + (root_ / "x.png").string() + "' --automation '" +
                    script.string() + "'"),
            1);
  EXPECT_NE(Said().find("ostrel preview: the run failed: "), std::string::npos) << Said();
  EXPECT_NE(Said().find("automation timeout at line 2"), std::string::npos) << Said();
  EXPECT_FALSE(fs::exists(root_ / "x.png"));
  EXPECT_TRUE(fs::is_empty(root_ / "preview-tmp"));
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
