// `ostrel new` makes a product that works at once, for one title on one
// disc and for three titles on two: lint passes it without a word, preview
// renders its title screen, and the program installs it headless from its
// disc as a user would (its install button lit under the pointer on the
// way), asking for each disc, and quits from its menu.
#include "e2e/headless_run.h"
#include "tools/png_file.h"

namespace ostrel::e2e {
namespace {

struct Shape {
  int titles, discs;
};

class NewProduct : public ScratchMachine, public ::testing::WithParamInterface<Shape> {
 protected:
  fs::path Product() const { return root_ / "Sample"; }
  fs::path Disc(int n) const { return Product() / ("disc" + std::to_string(n)); }
  static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

  // The tool's exit code, and what it printed in out.
  int Tool(const std::string& args, std::string& out) {
    const fs::path printed = root_ / "tool.txt";
    const std::string command = "'" OSTREL_TOOL_PATH "' " + args + " >" + Quoted(printed) + " 2>&1";
    const int status = std::system(command.c_str());
    out = ReadFile(printed);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The automation of a full install into the folder the menu offers,
  // taking each disc when it is asked for, then the quit button.
  std::string InstallScript(const MenuRegion& install, const MenuRegion& quit) const {
    const Shape shape = GetParam();
    std::string script = "timeout 120\nexpect \"frame 1\"\nmove " + Centre(install) +
                         "\nexpect \"frame 2\"\nshot \"" + (root_ / "lit.bmp").string() +
                         "\"\npress\ndialog " + (shape.titles == 1 ? "INSTMENU1" : "INSTMENU") +
                         "\nclick 1\ndialog F_MSG\nclick 1\n";
    auto swapTo = [&](int n) {
      const std::string name = "Sample DISC " + std::to_string(n) + " OF " + std::to_string(shape.discs);
      script += "expect \"ask Ostrel_Install information yesno \\\"『" + name + "』\"\ndisc D: \"" +
                Disc(n).string() + "\"\nbox \"" + name + "\" yes\n";
    };
    for (int d = 2; d <= shape.discs; ++d) swapTo(d);
    if (shape.discs > 1) swapTo(1);  // the game disc, at the end
    return script + "box \"The install is complete.\" ok\nexpect \"text 41 \\\"Installed.\"\nmove " +
           Centre(quit) + "\npress\nend\n";
  }
};

TEST_P(NewProduct, LintsCleanPreviewsAndInstallsFromItsDisc) {
  const Shape shape = GetParam();
  std::string out;
  ASSERT_EQ(Tool("new " + Quoted(Product()) + " --titles " + std::to_string(shape.titles) + " --discs " +
                     std::to_string(shape.discs),
                 out),
            0)
      << out;

  std::string discs = Quoted(Disc(1));
  for (int d = 2; d <= shape.discs; ++d) discs += " --disc " + Quoted(Disc(d));
  EXPECT_EQ(Tool("lint " + discs + " --source " + Quoted(Product() / "menu.asm"), out), 0);
  EXPECT_EQ(out, "ostrel lint: no errors or warnings\n");

  // The preview is the title screen: the install button where the menu
  // places it, unlit.
  const std::string menu = ReadFile(Product() / "menu.asm");
  const MenuRegion install = test::FindMenuRegion(menu, "install_click").value_or(MenuRegion{});
  const MenuRegion quit = test::FindMenuRegion(menu, "quit_click").value_or(MenuRegion{});
  ASSERT_GT(install.w, 100);
  const Shot button(Disc(1) / "setup_res" / "button.bmp");
  const Shot lit(Disc(1) / "setup_res" / "button_lit.bmp");
  ASSERT_TRUE(button.valid() && lit.valid());
  ASSERT_NE(button.At(100, 5), lit.At(100, 5));
  ASSERT_EQ(Tool("preview " + Quoted(Disc(1)) + " -o " + Quoted(root_ / "preview.png"), out), 0) << out;
  tools::RgbImage frame;
  std::string error;
  ASSERT_TRUE(tools::ReadPng((root_ / "preview.png").string(), frame, error)) << error;
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  const std::uint8_t* shown = frame.At(install.x + 100, install.y + 5);
  EXPECT_EQ((Bgr{shown[2], shown[1], shown[0]}), button.At(100, 5));

  driveD_ = Disc(1);
  program_ = Disc(1) / "install";
  ASSERT_EQ(StartFromDisc(InstallScript(install, quit)), 0);
  // The disc instance, the menu and the cleaner have each ended.
  ASSERT_TRUE(WaitForLines(" exit ", 3, Transcript(), std::chrono::seconds(300))) << TranscriptText();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, " exit 0"), 3) << text;
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;
  EXPECT_EQ(Shot(root_ / "lit.bmp").At(install.x + 100, install.y + 5), lit.At(100, 5));

  // Every title is installed whole, from whichever disc holds its part.
  const fs::path installed = root_ / "c" / "Program Files" / "Sample";
  for (int t = 1; t <= shape.titles; ++t) {
    const std::string folder = "Title" + std::to_string(t);
    int parts = 0;
    for (int d = 1; d <= shape.discs; ++d) {
      const fs::path part = Disc(d) / folder / "data" / ("disc" + std::to_string(d) + ".dat");
      if (!fs::exists(part)) continue;
      ++parts;
      EXPECT_EQ(ReadFile(installed / folder / "data" / part.filename()), ReadFile(part)) << part;
    }
    EXPECT_GT(parts, 0) << folder;
    EXPECT_TRUE(fs::exists(installed / folder / "game.exe")) << folder;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NewProduct, ::testing::Values(Shape{1, 1}, Shape{3, 2}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           return std::to_string(shape.param.titles) + "Titles" +
                                  std::to_string(shape.param.discs) + "Discs";
                         });

}  // namespace
}  // namespace ostrel::e2e
