// End-to-end runs of the real program on the headless backend: the launch
// roles, the first frames of the demo's menu, a second start, text and
// numbers on layers, and the messages of missing companions.
//
// The demo's disc 1 is copied into a folder with blanks on the scratch
// machine's disc, so that tests may change what it holds.
#include <cctype>
#include <cstdio>

#include "e2e/headless_run.h"
#include "support/bmp_file.h"

namespace ostrel::e2e {
namespace {

using namespace ostrel::demo;

class HeadlessRun : public ScratchMachine {
 protected:
  void SetUp() override {
    ScratchMachine::SetUp();
    // The product lies in a folder with blanks on the disc, so every command
    // line the program builds has to quote its paths.
    driveD_ = root_ / "cd";
    disc_ = driveD_ / "My Disc 1";
    fs::create_directories(disc_);
    fs::copy(OSTREL_DEMO_DISC1, disc_, fs::copy_options::recursive);
    program_ = disc_ / "install";
  }

  fs::path disc_;
};

TEST_F(HeadlessRun, TheMenuRunsFromTheTemporaryCopyAndTheCleanerTidiesUp) {
  const MenuRegion info = Region("info_click");
  const MenuRegion exit = Region("exit_click");
  ASSERT_GT(info.w, 0);
  ASSERT_GT(exit.w, 0);
  const fs::path first = root_ / "first.bmp";
  const fs::path hover = root_ / "hover.bmp";
  const fs::path panel = root_ / "panel.bmp";
  const fs::path exitLit = root_ / "exit.bmp";
  const auto started = Clock::now();
  const int discExit = StartFromDisc(
      "expect \"frame 1\"\n"
      "shot \"" + first.string() + "\"\n"
      "move " + Centre(info) + "\n"  // onto the information button: its enter handler lights it
      "expect \"frame 2\"\n"
      "shot \"" + hover.string() + "\"\n"
      "press\n"              // the main script thread goes to the click address
      "expect \"frame 3\"\n"
      "shot \"" + panel.string() + "\"\n"
      "move " + Centre(exit) + "\n"  // onto the exit button: information goes out, exit lights
      "wait 500\n"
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
  EXPECT_EQ(CountLines(text, "window create 640x480 at 192,144 title=\"Ostrel Demo\" shape=mask"), 1) << text;
  EXPECT_EQ(CountLines(text, "window show"), 1) << text;
  EXPECT_EQ(CountLines(text, "automation timeout"), 0) << text;

  for (const char* name : {"install", "install.ini", "install.dat"}) {
    EXPECT_FALSE(fs::exists(root_ / "tmp" / name)) << name;
  }

  // Spots clear of every label: the background below and in the band, a
  // point on each of the two buttons, and one on the last title card that
  // the information panel covers when it is up.
  const auto button = [](const Shot& s, const MenuRegion& r) { return s.At(r.x + 10, r.y + 20); };
  const MenuRegion card = Region("card2_click");
  const auto underPanel = [&](const Shot& s) { return s.At(card.x + 310, card.y + 63); };
  const Bgr panelSpot = PanelAt(card.x + 310 - 280, card.y + 63 - 160);

  const Shot a(first);
  ASSERT_TRUE(a.valid());
  ASSERT_EQ(a.width(), kWindowWidth);
  ASSERT_EQ(a.height(), kWindowHeight);
  EXPECT_EQ(a.At(460, 140), TitleBackgroundAt(460, 140));
  EXPECT_EQ(a.At(600, 60), TitleBackgroundAt(600, 60));
  EXPECT_NE(TitleBackgroundAt(600, 60), TitleBackgroundAt(600, 140)) << "the band is lighter";
  EXPECT_EQ(button(a, info), ButtonAt(10, 20, false));
  EXPECT_EQ(button(a, exit), ButtonAt(10, 20, false));
  EXPECT_EQ(underPanel(a), CardAt(310, 63, false));

  const Shot b(hover);
  ASSERT_TRUE(b.valid());
  EXPECT_EQ(button(b, info), ButtonAt(10, 20, true));
  EXPECT_EQ(button(b, exit), ButtonAt(10, 20, false));

  const Shot c(panel);
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(underPanel(c), panelSpot);
  EXPECT_EQ(button(c, info), ButtonAt(10, 20, true));

  const Shot d(exitLit);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(button(d, info), ButtonAt(10, 20, false));
  EXPECT_EQ(button(d, exit), ButtonAt(10, 20, true));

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
    LoadPicture 0, "back_title.bmp", ""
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
      } else if (c != TitleBackgroundAt(x, y)) {
        ++edges;  // smooth edges: the colour blended over the background
      }
      // Nothing lands in the left margin, nor far right of the last glyph.
      if (x < 43 || x >= 300) {
        ASSERT_EQ(c, TitleBackgroundAt(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(yellow, 100);
  EXPECT_GT(edges, 20);
  EXPECT_EQ(frame.At(45, 208), (Bgr{0, 0, 90}));  // 4
  EXPECT_EQ(frame.At(55, 208), (Bgr{0, 0, 50}));  // 2
  EXPECT_EQ(frame.At(65, 208), TitleBackgroundAt(65, 208));
}

struct MissingFile {
  const char* name;     // below the disc folder
  const char* message;  // the message box the run ends with
};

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

INSTANTIATE_TEST_SUITE_P(
    Companions, MissingFileRun,
    ::testing::Values(MissingFile{"install.ini", "ＩＮＩファイルの読み込みに失敗しました。"},
                      MissingFile{"install.dat", "インストーラ設定データが有りません"},
                      MissingFile{"setup_res/back_title.bmp", "画像ファイルが存在しません。"}),
    [](const ::testing::TestParamInfo<MissingFile>& param) {
      std::string name;
      for (const char* p = param.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
      }
      return name;
    });

}  // namespace
}  // namespace ostrel::e2e
