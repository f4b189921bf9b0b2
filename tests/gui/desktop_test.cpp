// What a user of the desktop meets on the GTK backend beside the menu: the
// icons of the message boxes, the folder browser of the install menu, and
// the selection lists worked from the keyboard.
#include "gui/gui_machine.h"

namespace ostrel::gui {
namespace {

// Pixels of a window's rectangle warmer than grey (red and green well
// above blue): the theme draws its boxes, buttons and text in neutral
// greys, while the warning icon is orange and the information icon, a
// light bulb, has a glass of warm grey.
int WarmPixels(const Screen& s, const Rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Bgr c = s.At(x, y);
      n += c.r >= c.b + 12 && c.g >= c.b + 12 ? 1 : 0;
    }
  }
  return n;
}

// Whether a row shows as selected: most of it in the theme's blue.
bool ShownSelected(const Screen& s, const Rect& r) {
  int blue = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Bgr c = s.At(x, y);
      blue += c.b > c.r + 100 ? 1 : 0;
    }
  }
  return blue > r.w * r.h / 2;
}

TEST_P(GuiTest, AWarningAndAnInformationBoxShowTheirIcons) {
  const fs::path out = root_ / "probe.txt";
  programs_.emplace_back(std::vector<std::string>{OSTREL_PROBE_PATH, out.string(), "boxes"},
                         ProgramEnvironment(DiscDrives()), root_ / "program.log");
  const std::pair<std::string, int> boxes[] = {{"Warning", 300}, {"Information", 20}};
  for (const auto& [caption, warm] : boxes) {
    ASSERT_TRUE(WaitFor([&] { return Reports("box \"" + caption + "\" shown"); }))
        << ReadFile(root_ / "program.log");
    std::optional<std::string> box;
    ASSERT_TRUE(WaitFor([&] { return (box = VisibleWindow(caption)).has_value(); }));
    const Rect r = Geometry(*box);
    // Drawn a moment after it is mapped.
    EXPECT_TRUE(WaitFor([&] { return WarmPixels(Shot(), r) >= warm; })) << caption << " shows no icon";
    const std::optional<Rect> ok = Reported("button ok");
    ASSERT_TRUE(ok.has_value());
    Click(ok->cx(), ok->cy());
    EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("answered " + caption) != std::string::npos; }));
  }
  EXPECT_TRUE(programs_.back().Wait(std::chrono::seconds(30)).has_value());
}

// The install menu of a product with one title, opened by the dialog probe.
class InstallMenuOnScreen : public GuiTest {
 protected:
  void StartMenu() {
    fs::create_directories(root_ / "disc");
    std::ofstream(root_ / "disc" / "install.ini")
        << "[M_install]\nDISK_MARK=disc.id\nInstNo_COUNT=1\nInstNo_0=A\nINSTALL_PATH=\\Ostrel\n"
           "[A]\nGAME_NO=1\nGAME_TITLE=Game\nKOE_SIZE=500\nBGM_SIZE=300\n";
    std::ofstream(root_ / "disc" / "disc.id") << "DISC1";
    const std::string drives = "C:=" + (root_ / "c").string() + ":fixed;D:=" + (root_ / "disc").string() +
                               ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed";
    programs_.emplace_back(std::vector<std::string>{OSTREL_DIALOG_PROBE_PATH, "install", Out().string()},
                           ProgramEnvironment(drives), root_ / "program.log");
  }
  fs::path Out() const { return root_ / "probe.txt"; }
  bool Printed(const std::string& line) {
    return WaitFor([&] { return ReadFile(Out()).find(line + "\n") != std::string::npos; });
  }
  // The reported place of a line that starts with prefix, once it is there.
  std::optional<Rect> WaitForReported(const std::string& prefix) {
    std::optional<Rect> r;
    WaitFor([&] { return (r = Reported(prefix)).has_value(); });
    return r;
  }
};

TEST_P(InstallMenuOnScreen, TheFolderBrowserOpensAtTheNearestFolderAndListsTheDrives) {
  StartMenu();
  const std::optional<Block> menu = WaitForDialog("INSTMENU");
  ASSERT_TRUE(menu.has_value()) << ReadFile(root_ / "program.log");
  const Rect browse = menu->places.at("control 1002");
  Click(browse.cx(), browse.cy());
  ASSERT_TRUE(WaitFor([&] { return Reports("browser \"フォルダの参照\" shown"); })) << ReadFile(Controls());
  // C:\Program Files is not there yet on a fresh C:: the browser is at C:\.
  EXPECT_TRUE(Reports("selected \"C:\\\"")) << ReadFile(Controls());
  // The drives by their letters, each drawn, C: selected.
  for (const char* drive : {"drive C:", "drive D:", "drive T:"}) {
    const std::optional<Rect> row = Reported(drive);
    ASSERT_TRUE(row.has_value()) << drive << "\n" << ReadFile(Controls());
    EXPECT_TRUE(WaitFor([&] { return Glyphs(Shot(), *row) > 10; })) << drive;
    EXPECT_EQ(ShownSelected(Shot(), *row), std::string(drive) == "drive C:") << drive;
  }
  const std::optional<Rect> ok = Reported("button ok");
  ASSERT_TRUE(ok.has_value());
  Click(ok->cx(), ok->cy());
  ASSERT_TRUE(WaitFor([&] { return Reports("browser \"フォルダの参照\" closed"); }));
  // Cancelled, the menu ends the probe's flow; nothing went to the list of
  // recently used files.
  const Rect cancel = menu->places.at("control 2");
  Click(cancel.cx(), cancel.cy());
  EXPECT_TRUE(Printed("result 0")) << ReadFile(Out());
  EXPECT_FALSE(fs::exists(root_ / "data" / "recently-used.xbel"));
  EXPECT_FALSE(fs::exists(root_ / "home" / ".local" / "share" / "recently-used.xbel"));
}

TEST_P(InstallMenuOnScreen, TheCustomListIsWorkedFromTheKeyboard) {
  StartMenu();
  const std::optional<Block> menu = WaitForDialog("INSTMENU");
  ASSERT_TRUE(menu.has_value()) << ReadFile(root_ / "program.log");
  const Rect custom = menu->places.at("control 1013");
  Click(custom.x + 6, custom.cy());
  const Rect ok = menu->places.at("control 1");
  Click(ok.cx(), ok.cy());
  const std::optional<Block> list = WaitForDialog("C_MSG");
  ASSERT_TRUE(list.has_value()) << ReadFile(Controls());
  const Rect title = list->places.at("row 1000 0");
  const Rect music = list->places.at("row 1000 2");
  ASSERT_TRUE(WaitFor([&] { return Dark(music) > 0; }));
  std::optional<std::string> window;
  ASSERT_TRUE(WaitFor([&] { return (window = VisibleWindow("カスタムインストール")).has_value(); }));

  // The arrows move the focus, and the focused row shows selected.
  Xdotool({"windowfocus", "--sync", *window, "key", "Home"});
  ASSERT_TRUE(WaitFor([&] { return ShownSelected(Shot(), title); })) << "the focused row does not show";
  Xdotool({"windowfocus", "--sync", *window, "key", "Down", "key", "Down"});
  Screen focused = Shot();
  ASSERT_TRUE(WaitFor([&] {
    focused = Shot();
    return ShownSelected(focused, music) && !ShownSelected(focused, title);
  })) << "the arrows did not move the focus";
  // Space checks the music, which checks the title again (it was chosen).
  Xdotool({"windowfocus", "--sync", *window, "key", "space"});
  ASSERT_TRUE(WaitFor([&] { return Differences(Shot(), focused, music) > 0; })) << "Space did nothing";
  // Return is OK.
  Xdotool({"windowfocus", "--sync", *window, "key", "Return"});
  EXPECT_TRUE(Printed("result 1")) << ReadFile(Out()) << ReadFile(root_ / "program.log");
  EXPECT_TRUE(Printed("title 0 1 0 1")) << ReadFile(Out());
}

INSTANTIATE_TEST_SUITE_P(Display, InstallMenuOnScreen, ::testing::Bool(), WindowManagerName);

}  // namespace
}  // namespace ostrel::gui
