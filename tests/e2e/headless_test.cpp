// End-to-end runs of the real program on the headless backend: the launch
// roles and the first frames of the demo's menu, a second start, text and
// numbers on layers, `ostrel preview` on the same disc, the messages of
// missing companions, a key store that is damaged or locked, and hostile
// discs (huge pictures, scripts and settings, names too long for a path).
//
// The demo's disc 1 is copied into a folder with blanks on the scratch
// machine's disc, so that tests may change what it holds and every command
// line the program builds has to quote its paths.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>

#include "e2e/headless_run.h"
#include "platform/linux/sqlite_key_store.h"
#include "support/bmp_file.h"
#include "support/run_checks.h"
#include "support/sqlite_lock.h"
#include "tools/png_file.h"

namespace ostrel::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace ostrel::demo;

using test::kMissingCompanions;
using test::MissingFile;
using test::MissingFileName;

class HeadlessRun : public ScratchMachine {
 protected:
  void SetUp() override {
    ScratchMachine::SetUp();
    cd_ = root_ / "cd";
    disc_ = cd_ / "My Disc 1";
    fs::create_directories(disc_);
    fs::copy(OSTREL_DEMO_DISC1, disc_, fs::copy_options::recursive);
    driveD_ = cd_;
    program_ = disc_ / "install";
  }

  fs::path cd_;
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
      "shot \"" +
      first.string() +
      "\"\n"
      "move " +
      Centre(info) +
      "\n"  // onto the information button: its enter handler lights it
      "expect \"frame 2\"\n"
      "shot \"" +
      hover.string() +
      "\"\n"
      "press\n"  // the main script thread goes to the click address
      "expect \"frame 3\"\n"
      "shot \"" +
      panel.string() +
      "\"\n"
      "move " +
      std::to_string(exit.cx()) + " " + std::to_string(exit.y - 5) +
      "\n"  // between the buttons: information goes out
      "expect \"frame 4\"\n"
      "move " +
      Centre(exit) +
      "\n"  // onto the exit button: it lights
      "expect \"frame 5\"\n"
      "shot \"" +
      exitLit.string() +
      "\"\n"
      "press\n"  // EndScript: the window closes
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
  EXPECT_EQ(underPanel(a), DimCardAt(310, 63));  // grey: its title is not installed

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
  std::printf(
      "[ timing ] temporary copy: start %ld ms, first frame %ld ms; disc start to first frame "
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

// A damaged key store is put aside at the start and the menu shows: over
// the last good copy, which keeps what the store held, or over a new store.
// The process that shows the menu tells the user in a box, whichever
// process of the start repaired.
TEST_F(HeadlessRun, TheMenuShowsOverADamagedKeyStoreAndSaysWhatBecameOfIt) {
  struct Case {
    bool withCopy;
    const char* box;
    const char* said;
  };
  for (const Case c :
       {Case{true, "前回正常に保存された状態に戻しました", "the last good copy took its place"},
        Case{false, "インストール済みのタイトルは、もう一度インストールが必要な場合があります",
             "there is no last good copy"}}) {
    SCOPED_TRACE(c.withCopy ? "with a last good copy" : "without a copy");
    const fs::path store = Registry();
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path().filename().string().starts_with("registry.sqlite3")) fs::remove(entry.path());
    }
    {
      std::string error;
      auto keys = ostrel::platform::SqliteKeyStore::Open(store.string(), error);
      ASSERT_TRUE(keys) << error;
      const auto key = keys->CreateKey(ostrel::platform::KeyStore::kCurrentUser, "Software\\Elsewhere");
      ASSERT_TRUE(keys->SetValue(key, "Kept", ostrel::platform::KeyStore::ValueType::String, "yes", 4));
      keys->CloseKey(key);
    }
    if (!c.withCopy) fs::remove(store.string() + ".last-good");
    const std::string damaged(8192, '\x5A');
    std::ofstream(store, std::ios::binary) << damaged;
    const fs::path errors = root_ / "errors.txt";
    const fs::path transcript = root_ / (c.withCopy ? "restored.txt" : "lost.txt");
    EXPECT_EQ(StartFromDisc("box \"" + std::string(c.box) + "\" ok\nexpect \"frame 1\"\nclose\nend\n",
                            transcript, {}, errors),
              0);
    // The disc instance, the menu and the cleaner.
    ASSERT_TRUE(WaitForLines("exit 0", 3, transcript)) << ReadFile(transcript);
    const std::string text = ReadFile(transcript);
    EXPECT_EQ(CountLines(text, "box Ostrel_Install warning ok"), 1) << text;
    EXPECT_LT(StampOf(text, "box Ostrel_Install", "role=temp"), StampOf(text, "frame 1", "role=temp"))
        << text;
    const std::string said = ReadFile(errors);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (!entry.path().filename().string().starts_with("registry.sqlite3.damaged-")) continue;
      ++aside;
      EXPECT_EQ(ReadFile(entry.path()), damaged);
    }
    EXPECT_EQ(aside, 1);
    std::string error;
    auto keys = ostrel::platform::SqliteKeyStore::Open(store.string(), error);
    ASSERT_TRUE(keys) << error;
    std::string exported;
    ASSERT_TRUE(keys->ExportText(exported, error)) << error;
    EXPECT_EQ(exported.find("Kept") != std::string::npos, c.withCopy) << exported;
    EXPECT_EQ(keys->TakeRecovery(), ostrel::platform::KeyStore::Recovery::None) << "told once";
  }
}

// Another process keeps the store locked: the first write waits for it as
// long as a write waits, then the menu goes on without waiting again.
TEST_F(HeadlessRun, TheMenuShowsWhileAnotherProcessKeepsTheKeyStoreLocked) {
  const fs::path store = Registry();
  {
    std::string error;
    ASSERT_TRUE(ostrel::platform::SqliteKeyStore::Open(store.string(), error)) << error;
  }
  test::LockHolder holder(store.string());
  ASSERT_TRUE(holder.Locked());
  const fs::path errors = root_ / "errors.txt";
  EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nclose\nend\n", {}, {}, errors), 0);
  ASSERT_TRUE(WaitForLines("frame 1", 1, {}, std::chrono::seconds(60))) << TranscriptText();
  ASSERT_TRUE(WaitForLines("exit 0", 3, {}, std::chrono::seconds(60))) << TranscriptText();
  EXPECT_NE(ReadFile(errors).find("stayed locked by another process"), std::string::npos) << ReadFile(errors);
  EXPECT_TRUE(holder.Release());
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
  const std::string assemble = std::string("\"") + OSTREL_TOOL_PATH + "\" asm \"" + source.string() +
                               "\" -o \"" + (disc_ / "install.dat").string() + "\"";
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
  std::ofstream(script) << "expect \"frame 1\"\nshot \"elsewhere.bmp\"\nmove " +
                               Centre(Region("info_click")) +
                               "\nexpect \"frame 2\"\nshot \"elsewhere.bmp\"\n";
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
  EXPECT_EQ(
      CountLines(text, std::string("box Ostrel_Install warning ok \"") + GetParam().message + "\" -> ok"), 1)
      << text;
  EXPECT_EQ(CountLines(text, "exit 0"), 2) << text;
  EXPECT_EQ(CountLines(text, "role=cleaner"), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Companions, MissingFileRun, ::testing::ValuesIn(kMissingCompanions),
                         MissingFileName);

// ---------------------------------------------------------- hostile discs ---

// Assembles a menu source into the file out.
void Assemble(const std::string& source, const fs::path& root, const fs::path& out) {
  const fs::path file = root / "menu.asm";
  std::ofstream(file) << source;
  const std::string assemble =
      std::string("\"") + OSTREL_TOOL_PATH + "\" asm \"" + file.string() + "\" -o \"" + out.string() + "\"";
  ASSERT_EQ(std::system(assemble.c_str()), 0) << assemble;
}

// Each lays a hostile disc out over the demo's (the disc folder, and a
// scratch folder for sources).
using PrepareDisc = void (*)(const fs::path& disc, const fs::path& root);

struct HostileDisc {
  const char* name;
  PrepareDisc prepare;
};

std::string HostileName(const ::testing::TestParamInfo<HostileDisc>& param) { return param.param.name; }

// 30 000 x 30 000 at 24 bits: a file of 2.7 GB, as it says (sparse here).
void HugePicture(const fs::path& disc, const fs::path&) {
  const fs::path file = disc / "setup_res" / "back_title.bmp";
  constexpr std::uint32_t kPixels = 90000u * 30000u;
  std::ofstream(file, std::ios::binary) << test::BmpHeaders(30000, 30000, 24, 0, kPixels);
  fs::resize_file(file, 54 + std::uintmax_t{kPixels});
}

// The same size run-length compressed into a few bytes.
void HugeRunLengthPicture(const fs::path& disc, const fs::path&) {
  std::ofstream(disc / "setup_res" / "back_title.bmp", std::ios::binary)
      << test::BmpHeaders(30000, 30000, 8, 1, 2, 54 + 1024) << std::string(1024, '\0')
      << std::string("\0\1", 2);
}

// A picture name of 259 bytes: with the folder before it no path holds it.
void PictureNameOf259Bytes(const fs::path& disc, const fs::path& root) {
  Assemble("LoadPicture 0, \"" + std::string(255, 'a') + ".bmp\", \"\"\nSetVisible 0, 1\nCommit\nHalt\n",
           root, disc / "install.dat");
}

class HostilePictureRun : public HeadlessRun, public ::testing::WithParamInterface<HostileDisc> {};

// Each ends the run with the missing-picture message, as a picture that is
// not there does, without taking the memory of the picture (the peaks are
// bench_hostile's).
TEST_P(HostilePictureRun, EndsWithTheMissingPictureMessage) {
  GetParam().prepare(disc_, root_);
  EXPECT_EQ(StartFromDisc(""), 0);
  ASSERT_TRUE(WaitForLines("exit ", 2)) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "box Ostrel_Install warning ok \"画像ファイルが存在しません。\" -> ok"), 1)
      << text;
  EXPECT_EQ(CountLines(text, "exit 0"), 2) << text;
}

INSTANTIATE_TEST_SUITE_P(Discs, HostilePictureRun,
                         ::testing::Values(HostileDisc{"Huge", HugePicture},
                                           HostileDisc{"HugeRunLength", HugeRunLengthPicture},
                                           HostileDisc{"NameOf259Bytes", PictureNameOf259Bytes}),
                         HostileName);

// The demo's menu, then bytes up to 16 MiB that no instruction reaches.
void ScriptOf16MiB(const fs::path& disc, const fs::path&) {
  fs::resize_file(disc / "install.dat", std::uintmax_t{16} << 20);
}

// Comments before the settings, so every key's search goes through them.
void IniOf1MiB(const fs::path& disc, const fs::path&) {
  const std::string settings = ReadFile(disc / "install.ini");
  std::string padded;
  while (padded.size() < (std::size_t{1} << 20)) padded += "; " + std::string(78, '-') + "\r\n";
  std::ofstream(disc / "install.ini", std::ios::binary) << padded << settings;
}

// The window-size background on every one of the 255 layers.
void LayersOfTheWindowsSize(const fs::path& disc, const fs::path& root) {
  std::string menu;
  for (int layer = 0; layer < 255; ++layer) {
    const std::string n = std::to_string(layer);
    menu += "LoadPicture " + n + ", \"back_title.bmp\", \"\"\nSetVisible " + n + ", 1\n";
  }
  Assemble(menu + "Commit\nHalt\n", root, disc / "install.dat");
}

class LargeDiscRun : public HeadlessRun, public ::testing::WithParamInterface<HostileDisc> {};

// Only large: the menu shows as on any disc.
TEST_P(LargeDiscRun, ShowsTheMenu) {
  GetParam().prepare(disc_, root_);
  EXPECT_EQ(StartFromDisc("expect \"frame 1\"\nclose\nend\n"), 0);
  ASSERT_TRUE(WaitForLines("frame 1", 1, {}, std::chrono::seconds(60))) << TranscriptText();
  ASSERT_TRUE(WaitForLines("exit ", 3, {}, std::chrono::seconds(60))) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "exit 0"), 3) << text;
  EXPECT_EQ(CountLines(text, "box "), 0) << text;
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Discs, LargeDiscRun,
                         ::testing::Values(HostileDisc{"ScriptOf16MiB", ScriptOf16MiB},
                                           HostileDisc{"IniOf1MiB", IniOf1MiB},
                                           HostileDisc{"LayersOfTheWindowsSize", LayersOfTheWindowsSize}),
                         HostileName);

}  // namespace
}  // namespace ostrel::e2e
