// The GTK backend on a real X server: the shaped window and its first
// frame, a drag that is no click, a box of a worker thread, the drive
// dialog, and the install dialogs opened by a probe (the machinery is
// gui_machine.h).
#include "gui/gui_machine.h"

namespace ostrel::gui {
namespace {

TEST_P(GuiTest, TheShapedWindowAppearsOnlyWithItsFirstFrame) {
  // The menu waits before its first picture, so the window is created well
  // before the renderer has anything to show.
  std::string menu = ReadFile(fs::path(OSTREL_DEMO_SOURCE) / "menu.asm");
  const std::size_t at = menu.find("main:\n");
  ASSERT_NE(at, std::string::npos);
  menu.insert(at + 6, "  Wait 2000\n");
  std::ofstream(root_ / "slow.asm") << menu;
  ASSERT_EQ(std::system((std::string(OSTREL_TOOL_PATH) + " asm " + (root_ / "slow.asm").string() + " -o " +
                         (root_ / "cd" / "install.dat").string())
                            .c_str()),
            0);
  StartFromDisc();
  ASSERT_TRUE(WaitFor([&] { return VisibleWindow("Ostrel Demo", false).has_value(); }))
      << ReadFile(root_ / "program.log");
  // Created, not shown: nothing of it on the screen.
  EXPECT_FALSE(VisibleWindow("Ostrel Demo").has_value());
  const Screen before = Shot();
  ASSERT_TRUE(before.valid());
  EXPECT_EQ(before.At(512, 384), kDesktop);
  EXPECT_EQ(before.At(512 - 150, 384 + 100), kDesktop);
  const Rect w = WaitForMenu();
  ASSERT_EQ(w.w, ostrel::demo::kWindowWidth);
  ASSERT_EQ(w.h, ostrel::demo::kWindowHeight);
  const Screen s = Shot();
  ASSERT_TRUE(s.valid());
  ExpectMenu(s, w);

  // Alt+F4 is a close request: the script ends and the window goes, and
  // the cleaner empties the temporary folder.
  Xdotool({"mousemove", std::to_string(w.x + kBackgroundX), std::to_string(w.y + kBackgroundY), "windowfocus",
           menu_, "sleep", "0.1", "key", "alt+F4"});
  EXPECT_TRUE(WaitFor([&] { return !VisibleWindow("Ostrel Demo", false).has_value(); }));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(root_ / "tmp" / "install.dat"); }));
}

TEST_P(GuiTest, APressAndDragMovesTheWindowAndIsNoClickAPressAloneClicks) {
  StartFromDisc();
  const Rect w = WaitForMenu();
  ASSERT_TRUE(WaitFor([&] { return ShowsBackground(Shot(), w); }));
  ExpectMenu(Shot(), w);

  // On the background, away from the buttons (MOVE_MODE=1).
  Drag(w.x + kBackgroundX, w.y + kBackgroundY, 80, 50);
  Rect moved;
  ASSERT_TRUE(WaitFor([&] {
    moved = Geometry(menu_);
    return moved.x == w.x + 80 && moved.y == w.y + 50;
  })) << moved.x
      << "," << moved.y;
  const Screen afterDrag = Shot();
  ExpectMenu(afterDrag, moved);
  // No click reached the information button: its panel is not up.
  const PanelSpot spot = UnderPanel();
  EXPECT_EQ(afterDrag.At(moved.x + spot.x, moved.y + spot.y), spot.card);

  // A press on the information button without moving opens the panel.
  const auto info = Region("info_click");
  Click(moved.x + info.cx(), moved.y + info.cy());
  EXPECT_TRUE(WaitForPixel(moved.x + spot.x, moved.y + spot.y, spot.panel));
  EXPECT_EQ(Geometry(menu_).x, moved.x);
}

TEST_P(GuiTest, AMessageBoxOfAWorkerThreadBlocksThatThreadAlone) {
  const fs::path out = root_ / "probe.txt";
  programs_.emplace_back(std::vector<std::string>{OSTREL_PROBE_PATH, out.string()},
                         ProgramEnvironment(DiscDrives()), root_ / "program.log");
  ASSERT_TRUE(WaitFor([&] { return Reports("box \"Probe\" shown"); })) << ReadFile(root_ / "program.log");
  ASSERT_TRUE(VisibleWindow("Probe").has_value());
  const auto ticks = [&] {
    std::istringstream lines(ReadFile(out));
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind("tick", 0) == 0;
    return n;
  };
  // The counting thread goes on while the asking thread waits.
  const int seen = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= seen + 5; }));
  EXPECT_EQ(ReadFile(out).find("answer"), std::string::npos);

  const std::optional<Rect> no = Reported("button no");
  ASSERT_TRUE(no.has_value()) << ReadFile(Controls());
  Click(no->cx(), no->cy());
  EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("answer no") != std::string::npos; })) << ReadFile(out);
  EXPECT_TRUE(programs_.back().Wait(std::chrono::seconds(30)).has_value());
}

TEST_P(GuiTest, TheDocumentShowsInAWindowOfItsOwnWhileTheProgramGoesOn) {
  // CP932 text: "お読みください" and a second line.
  std::ofstream(root_ / "c" / "readme.txt", std::ios::binary)
      << "\x82\xa8\x93\xc7\x82\xdd\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\nOstrel Demo\r\n";
  const fs::path out = root_ / "probe.txt";
  programs_.emplace_back(
      std::vector<std::string>{OSTREL_PROBE_PATH, out.string(), "document", "C:\\readme.txt"},
      ProgramEnvironment(DiscDrives()), root_ / "program.log");
  ASSERT_TRUE(WaitFor([&] { return Reports("document \"readme.txt\" shown"); }))
      << ReadFile(root_ / "program.log");
  EXPECT_NE(ReadFile(out).find("document shown"), std::string::npos);
  const std::optional<std::string> viewer = VisibleWindow("readme.txt");
  ASSERT_TRUE(viewer.has_value());
  // Its text is drawn: dark glyphs on the light view, near the top left
  // below the title bar.
  const Rect place = Geometry(*viewer);
  EXPECT_TRUE(WaitFor([&] { return Shot().DarkPixels(place.x, place.y + 40, 200, 40) > 20; }));

  const auto ticks = [&] {
    std::istringstream lines(ReadFile(out));
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind("tick", 0) == 0;
    return n;
  };
  const int seen = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= seen + 5; }))
      << "the program stopped while the document showed";

  Xdotool({"windowfocus", "--sync", *viewer, "key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return Reports("document \"readme.txt\" closed"); }));
  const int after = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= after + 3; }));
}

class DriveDialogTest : public GuiTest {
 protected:
  // The product on a hard disk (C:), its disc in the CD-ROM drive (D:).
  void StartFromHardDisk() {
    fs::copy(root_ / "cd", root_ / "c" / "game", fs::copy_options::recursive);
    programs_.emplace_back(std::vector<std::string>{(root_ / "c" / "game" / "install").string()},
                           ProgramEnvironment(DiscDrives()), root_ / "program.log");
    ASSERT_TRUE(WaitFor([&] { return VisibleWindow("StudioOstrel_Install").has_value(); }))
        << ReadFile(root_ / "program.log");
    ASSERT_TRUE(WaitFor([&] { return Reports("dialog CD_MENU shown"); }));
  }
  // Opens the list and takes entry n (0 first) with the keys.
  void Choose(int n) {
    const std::optional<Rect> list = Reported("control 5000");
    ASSERT_TRUE(list.has_value());
    Click(list->cx(), list->cy());
    std::vector<std::string> keys = {"sleep", "0.3", "key", "Home"};
    for (int i = 0; i < n; ++i) keys.insert(keys.end(), {"key", "Down"});
    keys.insert(keys.end(), {"key", "Return", "mousemove", "0", "0"});
    Xdotool(keys);
  }
  // Dark pixels in the closed list's text area: an entry is shown.
  int ListText() {
    const std::optional<Rect> list = Reported("control 5000");
    if (!list) return -1;
    return Shot().DarkPixels(list->x + 3, list->y + 3, list->w - 22, list->h - 6);
  }
};

TEST_P(DriveDialogTest, ADriveThatIsNotOpticalIsRefusedAndAnOpticalOneStartsTheMenu) {
  StartFromHardDisk();
  EXPECT_EQ(ListText(), 0);
  Choose(0);  // [-c-]: a hard disk
  // The list is filled again without a choice.
  EXPECT_TRUE(WaitFor([&] { return Reports("dialog CD_MENU") && ListText() == 0; }));
  EXPECT_EQ(ListText(), 0);
  Choose(1);  // [-d-]: the CD-ROM drive
  EXPECT_TRUE(WaitFor([&] { return ListText() > 0; }));
  const std::optional<Rect> ok = Reported("control 1");
  ASSERT_TRUE(ok.has_value());
  Click(ok->cx(), ok->cy());
  // The menu runs with the disc's companions.
  const Rect w = WaitForMenu();
  ASSERT_TRUE(WaitFor([&] { return ShowsBackground(Shot(), w); }));
  EXPECT_TRUE(Reports("dialog CD_MENU closed"));
}

TEST_P(DriveDialogTest, OkWithADriveThatIsNotOpticalEndsTheProgram) {
  StartFromHardDisk();
  Choose(2);  // [-t-]: a fixed drive
  const std::optional<Rect> ok = Reported("control 1");
  ASSERT_TRUE(ok.has_value());
  Click(ok->cx(), ok->cy());
  const std::optional<int> exit = programs_.back().Wait(std::chrono::seconds(30));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(*exit, 0);
  EXPECT_FALSE(VisibleWindow("Ostrel Demo", false).has_value());
}

// The install and uninstall dialogs, opened by a probe program that runs
// their real handlers (or only ends them) on the GTK backend.
class DialogProbeTest : public GuiTest {
 protected:
  void StartProbe(const std::string& mode, const std::string& ini) {
    fs::create_directories(root_ / "disc");
    std::ofstream(root_ / "disc" / "install.ini") << ini;
    std::ofstream(root_ / "disc" / "disc.id") << "DISC1";
    const std::string drives =
        "C:=" + (root_ / "c").string() + ":fixed;D:=" + (root_ / "disc").string() + ":cdrom";
    programs_.emplace_back(std::vector<std::string>{OSTREL_DIALOG_PROBE_PATH, mode, Out().string()},
                           ProgramEnvironment(drives), root_ / "program.log");
  }
  fs::path Out() const { return root_ / "probe.txt"; }
  bool Printed(const std::string& line) {
    return WaitFor([&] { return ReadFile(Out()).find(line + "\n") != std::string::npos; });
  }
};

TEST_P(DialogProbeTest, EveryTemplateOpensWithItsControlsWhereTheDialogUnitsPutThem) {
  StartProbe("templates", "[M_install]\n");
  const std::vector<std::string> names = {"INSTMENU", "INSTMENU1", "N_MSG", "F_MSG",
                                          "C_MSG",    "P_MSG",     "U_INS"};
  for (const std::string& name : names) {
    const std::optional<Block> block = WaitForDialog(name);
    ASSERT_TRUE(block.has_value()) << name << "\n" << ReadFile(Controls()) << ReadFile(root_ / "program.log");
    const ostrel::resources::DialogTemplate* t = ostrel::resources::TemplateNamed(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(block->missingGlyphs, 0) << name;
    ASSERT_GT(block->baseX, 0);
    const auto px = [&](int units) { return (units * block->baseX + 2) / 4; };
    const auto py = [&](int units) { return (units * block->baseY + 4) / 8; };
    // Every control sits where its dialog units put it, relative to OK.
    const ostrel::resources::ControlTemplate* ok = nullptr;
    for (const auto& c : t->controls) ok = c.id == 1 ? &c : ok;
    ASSERT_NE(ok, nullptr);
    const Rect okPlace = block->places.at("control 1");
    for (const auto& c : t->controls) {
      if (c.id == -1) continue;
      const auto it = block->places.find("control " + std::to_string(c.id));
      ASSERT_NE(it, block->places.end()) << name << " " << c.id;
      EXPECT_EQ(it->second.x - okPlace.x, px(c.x) - px(ok->x)) << name << " " << c.id;
      EXPECT_EQ(it->second.y - okPlace.y, py(c.y) - py(ok->y)) << name << " " << c.id;
      if (c.kind == ostrel::resources::ControlKind::ListView ||
          c.kind == ostrel::resources::ControlKind::Edit) {
        EXPECT_EQ(it->second.w, px(c.width)) << name << " " << c.id;
        EXPECT_EQ(it->second.h, py(c.height)) << name << " " << c.id;
      }
    }
    if (name == "C_MSG") {
      // The rows lie inside the list, one below the other.
      const Rect list = block->places.at("control 1000");
      const Rect row0 = block->places.at("row 1000 0");
      const Rect row1 = block->places.at("row 1000 1");
      EXPECT_GT(row0.y, list.y);
      EXPECT_EQ(row1.y, row0.y + row0.h);
      // Painted a moment after the dialog reports its controls.
      EXPECT_TRUE(WaitFor([&] { return Glyphs(Shot(), row0) > 0; })) << name;
    }
    if (name == "U_INS") {
      // The box that keeps the saves lies below the list's frame.
      const Rect list = block->places.at("control 1000");
      EXPECT_GE(block->places.at("control 2000").y, list.y + list.h);
    }
    if (name == "INSTMENU") {
      // Japanese text, drawn: the label of a radio button has dark pixels.
      const Rect label = block->places.at("control 1011");
      EXPECT_TRUE(WaitFor([&] { return Dark(label) > 0; })) << name;
      Tool({"/usr/bin/import", "-window", "root", (root_ / "instmenu.png").string()});
    }
    const Rect cancel = block->places.at("control 2");
    Click(cancel.cx(), cancel.cy());
    EXPECT_TRUE(Printed("ended " + name + " 2")) << ReadFile(Out());
  }
  EXPECT_TRUE(programs_.back().Wait(std::chrono::seconds(30)).has_value());
}

TEST_P(DialogProbeTest, ACustomInstallIsChosenWithRealClicks) {
  StartProbe("install",
             "[M_install]\nDISK_MARK=disc.id\nInstNo_COUNT=1\nInstNo_0=A\nINSTALL_PATH=\\Ostrel\n"
             "[A]\nGAME_NO=1\nGAME_TITLE=Game\nKOE_SIZE=500\nBGM_SIZE=300\n");
  std::optional<Block> menu = WaitForDialog("INSTMENU");
  ASSERT_TRUE(menu.has_value()) << ReadFile(root_ / "program.log");
  // The help line follows the pointer.
  const Rect help = menu->places.at("control 2000");
  const Rect browse = menu->places.at("control 1002");
  Xdotool({"mousemove", "0", "0"});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) == 0; }));
  Xdotool({"mousemove", std::to_string(browse.cx()), std::to_string(browse.cy())});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) > 0; }));
  Xdotool({"mousemove", "0", "0"});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) == 0; }));

  // The custom kind, by a click on its radio button: OK opens its list.
  const Rect custom = menu->places.at("control 1013");
  Click(custom.x + 6, custom.cy());
  const Rect ok = menu->places.at("control 1");
  Click(ok.cx(), ok.cy());
  std::optional<Block> list = WaitForDialog("C_MSG");
  ASSERT_TRUE(list.has_value()) << ReadFile(Controls());
  // The title off, then its music on, which selects the title again.
  const Rect title = list->places.at("row 1000 0");
  const Rect music = list->places.at("row 1000 2");
  Click(title.cx(), title.cy());
  Click(music.cx(), music.cy());
  const Rect listOk = list->places.at("control 1");
  Click(listOk.cx(), listOk.cy());
  EXPECT_TRUE(Printed("result 1")) << ReadFile(Out()) << ReadFile(root_ / "program.log");
  EXPECT_TRUE(Printed("title 0 1 0 1")) << ReadFile(Out());
  EXPECT_TRUE(Reports("dialog C_MSG closed"));
  EXPECT_TRUE(Reports("dialog INSTMENU closed"));
}

INSTANTIATE_TEST_SUITE_P(Display, GuiTest, ::testing::Bool(), WindowManagerName);
INSTANTIATE_TEST_SUITE_P(Display, DriveDialogTest, ::testing::Bool(), WindowManagerName);
INSTANTIATE_TEST_SUITE_P(Display, DialogProbeTest, ::testing::Bool(), WindowManagerName);

}  // namespace
}  // namespace ostrel::gui
