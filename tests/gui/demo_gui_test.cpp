// The demo product on the GTK backend, played with real pointer clicks: a
// normal install from both discs (the disc put in when the copy asks for
// it), the progress screen, the finish, a title started from its card, and
// after a second start of the menu an uninstall that keeps the title's
// save. The buttons of the menu are found in its source, those of boxes and
// dialogs in the backend's control report; each step is checked on the
// screen, and the files and keys at the end.
//
// Drive D: is a link to one of the build's two disc folders: putting in the
// other disc is pointing the link at it, as `./run demo disc N` does. The
// machine has DirectX 3, so the install ends with the DirectX offer.
#include <set>

#include "gui/gui_machine.h"

namespace ostrel::gui {
namespace {

using namespace ostrel::demo;

class DemoGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    PutDisc(1);
  }

  void PutDisc(int n) {
    const fs::path next = root_ / "drive_d.next";
    std::error_code ignored;
    fs::remove(next, ignored);
    fs::create_directory_symlink(n == 1 ? OSTREL_DEMO_DISC1 : OSTREL_DEMO_DISC2, next);
    fs::rename(next, root_ / "drive_d");  // at once: a file is opened on one disc or the other
  }

  void StartDemo() {
    const std::string drives = "C:=" + (root_ / "c").string() + ":fixed;D:=" + (root_ / "drive_d").string() +
                               ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed";
    std::vector<std::string> env = ProgramEnvironment(drives);
    env.push_back("OSTREL_DIRECTX=0x300");
    programs_.emplace_back(std::vector<std::string>{(root_ / "drive_d" / "install").string()}, env,
                           root_ / "program.log");
  }

  // The place of a button of the box whose text holds `fragment`, once that
  // box is up.
  std::optional<Rect> BoxButton(const std::string& fragment, const std::string& button) {
    std::optional<Rect> found;
    WaitFor([&] {
      std::istringstream lines(ReadFile(Controls()));
      bool ours = false;
      found.reset();
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("text \"", 0) == 0) {
          ours = line.find(fragment) != std::string::npos;
        } else if (line.rfind("box ", 0) == 0 && line.find("\" closed") != std::string::npos) {
          if (ours) found.reset();
          ours = false;
        } else if (ours && line.rfind("button " + button + " ", 0) == 0) {
          std::istringstream values(line.substr(button.size() + 8));
          Rect r;
          if (values >> r.x >> r.y >> r.w >> r.h) found = r;
        }
      }
      return found.has_value();
    });
    return found;
  }
  void Answer(const std::string& fragment, const std::string& button) {
    const std::optional<Rect> r = BoxButton(fragment, button);
    ASSERT_TRUE(r.has_value()) << fragment << "\n" << ReadFile(Controls()) << ReadFile(root_ / "program.log");
    Click(r->cx(), r->cy());
  }
  // The dialog once it is drawn where its report says: the control shows
  // text there (a window manager may still move a dialog after mapping it,
  // and the report then gives its new place).
  std::optional<Block> DrawnDialog(const std::string& name, const std::string& control) {
    std::optional<Block> block;
    WaitFor([&] {
      block = Report(name);
      if (!block || block->missingGlyphs < 0) return false;
      const auto it = block->places.find(control);
      return it != block->places.end() && Dark(it->second) > 0;
    });
    return block;
  }
  void ClickControl(const Block& dialog, const std::string& name) {
    const auto it = dialog.places.find(name);
    ASSERT_NE(it, dialog.places.end()) << name << "\n" << ReadFile(Controls());
    Click(it->second.cx(), it->second.cy());
  }

  // A button of the menu lights under the pointer: the menu answers it.
  bool Hover(const Rect& w, const char* click, bool card = false) {
    const auto r = Region(click);
    Xdotool({"mousemove", std::to_string(w.x + r.cx()), std::to_string(w.y + r.cy())});
    const Bgr lit = card ? CardAt(310, 63, true) : ButtonAt(10, 20, true);
    const int x = card ? 310 : 10, y = card ? 63 : 20;
    return WaitForPixel(w.x + r.x + x, w.y + r.y + y, lit);
  }
  void Press(const Rect& w, const char* click) {
    const auto r = Region(click);
    Click(w.x + r.cx(), w.y + r.cy());
  }

  // Pixels of a window rectangle that are not the progress background:
  // glyphs, the spinning disc.
  static int Drawn(const Screen& s, const Rect& w, int x, int y, int width, int height) {
    int n = 0;
    for (int j = y; j < y + height; ++j) {
      for (int i = x; i < x + width; ++i) n += s.At(w.x + i, w.y + j) != ProgressBackgroundAt(i, j) ? 1 : 0;
    }
    return n;
  }

  bool MenuGone() {
    return WaitFor([&] { return !VisibleWindow("Ostrel Demo", false).has_value(); }) &&
           WaitFor([&] { return !fs::exists(root_ / "tmp" / "install.dat"); });
  }

  fs::path InstallFolder() const { return root_ / "c" / "Program Files" / "Ostrel Demo"; }
};

TEST_P(DemoGuiTest, ANormalInstallFromTwoDiscsThenPlayThenUninstallByRealClicks) {
  StartDemo();
  Rect w = WaitForMenu();
  ASSERT_TRUE(WaitFor([&] { return ShowsBackground(Shot(), w); }));
  ExpectMenu(Shot(), w);

  // The install menu, normal install preselected, and its summary.
  ASSERT_TRUE(Hover(w, "install_click"));
  Press(w, "install_click");
  // The dialogs up with their texts drawn: the radio button's label, the
  // install folder.
  const std::optional<Block> menu = DrawnDialog("INSTMENU", "control 1011");
  ASSERT_TRUE(menu.has_value()) << ReadFile(Controls()) << ReadFile(root_ / "program.log");
  ClickControl(*menu, "control 1");
  const std::optional<Block> summary = DrawnDialog("N_MSG", "control 1000");
  ASSERT_TRUE(summary.has_value()) << ReadFile(Controls());
  ClickControl(*summary, "control 1");

  // Disc 1 copied, the copy asks for disc 2. Behind the box: the progress
  // screen with its heading, the spinning disc, and Starfall's bar and name
  // where the box leaves them to be seen.
  ASSERT_TRUE(BoxButton("『OSTREL DEMO DISC 2』", "yes").has_value()) << ReadFile(Controls());
  const std::optional<std::string> box = VisibleWindow("Ostrel_Install");
  ASSERT_TRUE(box.has_value());
  const Rect b = Geometry(*box);
  // Whether a rectangle of the window is clear of the box (and of the frame
  // a window manager gives it).
  const auto clear = [&](int x, int y, int width, int height) {
    return w.x + x + width <= b.x - 8 || w.x + x >= b.x + b.w + 8 || w.y + y + height <= b.y - 40 ||
           w.y + y >= b.y + b.h + 8;
  };
  // The copy of disc 1 may be over before the screen has faded in: the
  // screen is looked at once its heading is drawn and the progress read.
  const auto faded = [&](const Screen& s) {
    return Drawn(s, w, 40, 30, 260, 48) > 200 &&
           (!clear(46, 180, 1, 1) || s.At(w.x + 46, w.y + 180) == BarAt(2, 6));
  };
  std::optional<Screen> seen;
  WaitFor([&] { return faded(*(seen = Shot())); });
  const Screen& progress = *seen;
  EXPECT_GT(Drawn(progress, w, 40, 30, 260, 48), 200) << "no heading";
  EXPECT_GT(Drawn(progress, w, 556, 30, 48, 48), 600) << "no spinning disc";
  EXPECT_EQ(progress.At(w.x + 1, w.y + 1), kDesktop);
  if (clear(46, 180, 1, 1)) {
    EXPECT_EQ(progress.At(w.x + 46, w.y + 180), BarAt(2, 6)) << "the bar did not grow";
  }
  if (clear(40, 124, 260, 24)) {
    EXPECT_GT(Drawn(progress, w, 40, 124, 260, 24), 50) << "no title";
  }
  PutDisc(2);
  Answer("『OSTREL DEMO DISC 2』", "yes");

  // Copied; no DirectX setup; the game disc goes back in; the finish.
  Answer("ＤｉｒｅｃｔＸ", "no");
  ASSERT_TRUE(BoxButton("『OSTREL DEMO DISC 1』", "yes").has_value()) << ReadFile(Controls());
  PutDisc(1);
  Answer("『OSTREL DEMO DISC 1』", "yes");
  Answer("インストールが完了しました", "ok");
  // Every title is installed: no card is grey (the one under the pointer
  // is lit).
  for (const char* card : {"card0_click", "card1_click", "card2_click"}) {
    const auto r = Region(card);
    EXPECT_TRUE(WaitFor([&] {
      const Bgr spot = Shot().At(w.x + r.x + 310, w.y + r.y + 63);
      return spot == CardAt(310, 63, false) || spot == CardAt(310, 63, true);
    })) << card;
  }
  EXPECT_TRUE(fs::exists(InstallFolder() / "pocket.dat"));
  EXPECT_FALSE(fs::exists(InstallFolder() / "Starfall" / "voice")) << "a normal install copied the voice";

  // Starfall from its card: the menu closes, the title shows its window.
  ASSERT_TRUE(Hover(w, "card1_click", true)) << "the title screen did not come back";
  Press(w, "card1_click");
  ASSERT_TRUE(MenuGone());
  std::optional<std::string> title;
  ASSERT_TRUE(WaitFor([&] { return (title = VisibleWindow("Starfall")).has_value(); }))
      << ReadFile(root_ / "program.log");
  const Rect t = Geometry(*title);
  EXPECT_GT(Shot().DarkPixels(t.x, t.y, t.w, t.h), 0) << "the title's window shows no text";
  const std::string started = "Starfall: started in " + (InstallFolder() / "Starfall").string();
  EXPECT_TRUE(WaitFor([&] { return ReadFile(root_ / "program.log").find(started) != std::string::npos; }));
  const fs::path save = InstallFolder() / "Starfall" / "save" / "starfall.sav";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(save); }));

  // The menu again, once the title has closed its window: an uninstall of
  // everything that keeps the save.
  ASSERT_TRUE(WaitFor([&] { return !VisibleWindow("Starfall").has_value(); }));
  StartDemo();
  w = WaitForMenu();
  ASSERT_TRUE(Hover(w, "uninstall_click"));
  Press(w, "uninstall_click");
  Answer("アンインストールを始めますか", "yes");
  // The list with its titles drawn; the box that keeps the save files,
  // checked (it changes on the screen).
  const std::optional<Block> list = DrawnDialog("U_INS", "row 1000 0");
  ASSERT_TRUE(list.has_value()) << ReadFile(Controls());
  const Rect keep = list->places.at("control 2000");
  Xdotool({"mousemove", std::to_string(keep.cx()), std::to_string(keep.cy())});
  // The pointer's own light on the box has settled: two looks alike.
  Screen unchecked = Shot();
  ASSERT_TRUE(WaitFor([&] {
    const Screen again = Shot();
    const bool settled = Differences(again, unchecked, keep) == 0;
    unchecked = again;
    return settled;
  }));
  Xdotool({"click", "1"});
  ASSERT_TRUE(WaitFor([&] { return Differences(Shot(), unchecked, keep) > 0; }))
      << "the box did not take the click";
  ClickControl(*list, "control 1");
  Answer("アンインストールが完了しました", "ok");
  // Nothing is installed now: every card is grey.
  for (const char* card : {"card0_click", "card1_click", "card2_click"}) {
    const auto r = Region(card);
    EXPECT_TRUE(WaitForPixel(w.x + r.x + 310, w.y + r.y + 63, DimCardAt(310, 63))) << card;
  }
  ASSERT_TRUE(Hover(w, "exit_click"));
  Press(w, "exit_click");
  ASSERT_TRUE(MenuGone());

  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "c")) {
    if (entry.is_regular_file()) left.insert(fs::relative(entry.path(), root_ / "c").string());
  }
  EXPECT_EQ(left, std::set<std::string>{"Program Files/Ostrel Demo/Starfall/save/starfall.sav"});
  const fs::path keys = root_ / "keys.txt";
  Process exportKeys({OSTREL_TOOL_PATH, "reg", "export"},
                     {"OSTREL_REGISTRY=" + (root_ / "registry.sqlite3").string()}, keys);
  ASSERT_TRUE(exportKeys.Wait(std::chrono::seconds(30)).has_value());
  EXPECT_EQ(ReadFile(keys).find("StudioOstrel"), std::string::npos) << ReadFile(keys);
}

// `./run demo` with a display keeps its run from one start to the next, and
// `./run demo reset` clears it. The run is played from a demo folder of its
// own whose discs are the build's.
TEST_P(DemoGuiTest, RunDemoKeepsItsRunUntilReset) {
  const fs::path demo = root_ / "demo";
  fs::create_directories(demo);
  fs::create_directory_symlink(OSTREL_DEMO_DISC1, demo / "disc1");
  fs::create_directory_symlink(OSTREL_DEMO_DISC2, demo / "disc2");
  std::vector<std::string> env = DisplayEnvironment();
  env.push_back("DEMO_DIR=" + demo.string());
  const std::string run = OSTREL_DEMO_SOURCE "/../run";
  const fs::path kept = demo / "run" / "c" / "kept.txt";
  const auto playAndLeave = [&](bool expectKept) {
    Process demoRun({run, "demo"}, env, root_ / "program.log");
    const Rect w = WaitForMenu();
    EXPECT_EQ(fs::exists(kept), expectKept);
    if (!expectKept) std::ofstream(kept) << "left by the first run";
    ASSERT_TRUE(Hover(w, "exit_click")) << ReadFile(root_ / "program.log");
    Press(w, "exit_click");
    EXPECT_EQ(demoRun.Wait(std::chrono::seconds(60)), 0) << ReadFile(root_ / "program.log");
  };
  playAndLeave(false);
  playAndLeave(true);

  Process reset({run, "demo", "reset"}, env, root_ / "program.log");
  EXPECT_EQ(reset.Wait(std::chrono::seconds(60)), 0) << ReadFile(root_ / "program.log");
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(demo / "run"));
}

INSTANTIATE_TEST_SUITE_P(Display, DemoGuiTest, ::testing::Bool(), WindowManagerName);

}  // namespace
}  // namespace ostrel::gui
