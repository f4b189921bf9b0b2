// The demo product installed, played, stopped and uninstalled by the real
// program on the headless backend, from the build's two disc folders: the
// session `./run demo` plays, a stop during the copy, and a full uninstall
// after a title was played. What the user would find afterwards is checked:
// the transcript, the files below C:, the key store and the frames.
//
// The machine has DirectX 3, less than the demo's titles want, as in
// `./run demo`: every install ends with the DirectX offer.
#include <set>

#include "e2e/headless_run.h"
#include "support/test_helpers.h"

namespace ostrel::e2e {
namespace {

using namespace ostrel::demo;

class DemoInstall : public ScratchMachine {
 protected:
  void SetUp() override {
    ScratchMachine::SetUp();
    driveD_ = OSTREL_DEMO_DISC1;
    program_ = driveD_ / "install";
    // Sanitizer builds copy slowly; the automation has its own, shorter limits.
    timeoutSeconds_ = 300;
    fs::create_directories(root_ / "shots");
  }

  // An automation script with the places ./run demo fills in.
  std::string Filled(std::string script) const {
    const std::pair<std::string, std::string> places[] = {{"@SHOTS@", (root_ / "shots").string()},
                                                          {"@DISC1@", OSTREL_DEMO_DISC1},
                                                          {"@DISC2@", OSTREL_DEMO_DISC2}};
    for (const auto& [place, value] : places) {
      for (std::size_t at = script.find(place); at != std::string::npos; at = script.find(place, at)) {
        script.replace(at, place.size(), value);
        at += value.size();
      }
    }
    return script;
  }

  // Plays the script to the end of the run: the disc instance, the menu and
  // the cleaner have each ended (`processes` of them in all).
  void Play(const std::string& script, const fs::path& transcript, int processes = 3) {
    ASSERT_EQ(StartFromDisc(Filled(script), transcript, {"OSTREL_DIRECTX=0x300"}, {}, Output()), 0);
    ASSERT_TRUE(WaitForLines(" exit ", processes, transcript, std::chrono::seconds(300)))
        << ReadFile(transcript);
    const std::string text = ReadFile(transcript);
    EXPECT_EQ(CountLines(text, "automation "), 0) << text;
    EXPECT_EQ(CountLines(text, " exit 0"), processes) << text;
  }

  fs::path Output() const { return root_ / "output.txt"; }
  fs::path InstallFolder() const { return root_ / "c" / "Program Files" / "Ostrel Demo"; }
  fs::path Disc(int n) const { return n == 1 ? OSTREL_DEMO_DISC1 : OSTREL_DEMO_DISC2; }

  // The key store as `ostrel reg export` prints it.
  std::string Keys() const {
    const fs::path out = root_ / "keys.txt";
    const std::string command = "OSTREL_REGISTRY='" + Registry().string() +
                                "' '" OSTREL_TOOL_PATH "' reg export >'" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(out);
  }

  static std::string Listing(const fs::path& folder) {
    std::string listing;
    for (const std::string& file : test::FilesBelow(folder)) listing += file + "\n";
    return listing;
  }
  static int FilesIn(const fs::path& folder) {
    std::error_code error;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

  // A script's start: the install button, the install menu with the kind
  // chosen (1011 normal, 1012 full), and its summary.
  static std::string Install(int kind, const char* summary) {
    return "timeout 120\nexpect \"frame 1\"\nmove " + Centre(Region("install_click")) +
           "\npress\ndialog INSTMENU\nclick " + std::to_string(kind) + "\nclick 1\ndialog " + summary +
           "\nclick 1\n";
  }
  // The copy's question for a disc, answered by putting it in.
  static std::string SwapTo(int n) {
    const std::string name = "OSTREL DEMO DISC " + std::to_string(n);
    return "expect \"ask Ostrel_Install information yesno \\\"『" + name + "』\"\ndisc D: \"@DISC" +
           std::to_string(n) + "@\"\nbox \"" + name + "\" yes\n";
  }
};

// A spot of card n clear of its label, on the window.
Bgr CardSpot(const Shot& s, int n) {
  const MenuRegion card = Region(("card" + std::to_string(n) + "_click").c_str());
  return s.At(card.x + 310, card.y + 63);
}

TEST_F(DemoInstall, TheSessionOfRunDemoInstallsFromBothDiscsUninstallsAPartAndPlays) {
  const std::string script = ReadFile(OSTREL_DEMO_SOURCE "/automation.txt");
  ASSERT_FALSE(script.empty());
  Play(script, Transcript());
  const std::string text = TranscriptText();
  for (const char* event : {
           "dialog INSTMENU item 1001 \"C:\\Program Files\"",
           "dialog F_MSG item 1000 \"C:\\Program Files\\Ostrel Demo\"",
           // The titles' GAME_SIZE, KOE_SIZE and BGM_SIZE: 10,661 units.
           "dialog F_MSG item 1001 \"    10 ＭＢ\"",
           "dialog F_MSG end 1",
           "box Ostrel_Install information yesno \"『OSTREL DEMO DISC 2』 に入れ替えて下さい。\" -> yes",
           "box Ostrel_Install information yesno "
           "\"ＤｉｒｅｃｔＸのインストールが必要です。\\nインストールしますか？\" -> no",
           "box Ostrel_Install information yesno \"『OSTREL DEMO DISC 1』 に入れ替えて下さい。\" -> yes",
           "box Ostrel_Install information ok \"インストールが完了しました。",
           "document \"D:\\setup_res\\readme.txt\"",
           "dialog U_INS end 1",
           "box Ostrel_Install information ok \"アンインストールが完了しました。\" -> ok",
           "process \"\"C:\\Program Files\\Ostrel Demo\\Starfall\\game.exe\"\"",
       }) {
    EXPECT_EQ(CountLines(text, event), 1) << event << "\n" << text;
  }
  // Harbor Lights and Starfall's game were kept in the uninstall dialog.
  EXPECT_GT(CountLines(text, "dialog U_INS row 0 \"○ Harbor Lights ハーバーライツ\""), 0) << text;
  EXPECT_GT(CountLines(text, "dialog U_INS row 2 \"□ Starfall スターフォール\""), 0) << text;
  // The progress: each title's name went by, and the file the copy of disc 1
  // ended with was shown while it waited for disc 2. (Which files show
  // while they are copied depends on how fast the copy runs: a fast one
  // passes many between two readings of the progress thread.)
  EXPECT_GT(CountLines(text, "text 102 \"Harbor Lights ハーバーライツ\""), 0) << text;
  EXPECT_GT(CountLines(text, "text 102 \"Pocket Puzzle ポケットパズル\""), 0) << text;
  EXPECT_GT(CountLines(text, "text 103 \"stage0"), 0) << text;
  // The time left, reckoned against what the titles hold, is minutes from
  // the first file on (counted against 1.88 GB a title it was hours).
  EXPECT_GT(CountLines(text, "text 104 \""), 0) << text;
  EXPECT_EQ(CountLines(text, "text 104 \""), CountLines(text, "text 104 \"  0："))
      << "a time left of an hour or more\n"
      << text;

  // The title ran in its folder and wrote its save there.
  const fs::path starfall = InstallFolder() / "Starfall";
  ASSERT_TRUE(WaitForLines("Starfall: started in " + starfall.string(), 1, Output())) << ReadFile(Output());
  EXPECT_EQ(ReadFile(starfall / "save" / "starfall.sav"), "Starfall was played\n");

  // Harbor Lights and Starfall's game stay; Pocket Puzzle and Starfall's
  // voice and music are gone.
  EXPECT_EQ(FilesIn(InstallFolder() / "Harbor" / "data"), 120);
  EXPECT_TRUE(fs::exists(InstallFolder() / "Harbor" / "harbor.cfg"));
  EXPECT_EQ(FilesIn(starfall / "data"), 300);
  EXPECT_EQ(ReadFile(starfall / "data" / "stage0300.dat"),
            ReadFile(Disc(2) / "Starfall" / "data" / "stage0300.dat"));
  EXPECT_EQ(ReadFile(starfall / "game.exe"), ReadFile(Disc(1) / "Starfall" / "game.exe"));
  EXPECT_FALSE(fs::exists(starfall / "voice"));
  EXPECT_FALSE(fs::exists(starfall / "bgm"));
  EXPECT_FALSE(fs::exists(InstallFolder() / "game.exe"));
  EXPECT_FALSE(fs::exists(InstallFolder() / "pocket.dat"));
  EXPECT_FALSE(fs::exists(InstallFolder() / "save"));

  const std::string keys = Keys();
  for (const char* value :
       {"\"Install GAME1\"=dword:00000001", "\"Install GAME2\"=dword:00000001",
        "\"Install GAME3\"=dword:00000000", "\"Path\"=\"C:\\\\Program Files\\\\Ostrel Demo\""}) {
    EXPECT_NE(keys.find(value), std::string::npos) << value << "\n" << keys;
  }
  const std::string starfallKey = keys.substr(keys.find("\\STARFALL]"));
  EXPECT_NE(starfallKey.find("\"Install KOE\"=dword:00000000"), std::string::npos) << keys;
  EXPECT_NE(starfallKey.find("\"Install BGM\"=dword:00000000"), std::string::npos) << keys;

  // The progress screen as it stood while the copy waited for disc 2:
  // Starfall's bar part way, its per cent in the digits, the stop button.
  const Shot progress(root_ / "shots" / "03-progress.bmp");
  ASSERT_TRUE(progress.valid());
  EXPECT_EQ(progress.At(600, 300), ProgressBackgroundAt(600, 300));
  EXPECT_EQ(progress.At(46, 180), BarAt(2, 6));
  EXPECT_EQ(progress.At(44 + kBarWidth - 2, 180), kTrough);
  int lit = 0;
  for (int y = 162; y < 162 + kDigitHeight; ++y) {
    for (int x = 468; x < 468 + 3 * kDigitWidth; ++x) lit += progress.At(x, y) == kDigit ? 1 : 0;
  }
  EXPECT_GT(lit, 40) << "no digits drawn";
  const MenuRegion stop = Region("stop_click");
  EXPECT_EQ(progress.At(stop.x + 10, stop.y + 20), ButtonAt(10, 20, false));

  // Before the install every card was grey.
  const Shot title(root_ / "shots" / "01-title.bmp");
  ASSERT_TRUE(title.valid());
  for (int n = 0; n < 3; ++n) EXPECT_EQ(CardSpot(title, n), DimCardAt(310, 63)) << "card " << n;
}

TEST_F(DemoInstall, TheCardOfATitleNotInstalledIsGreyUnlitAndSaysSo) {
  // Nothing installed: every card grey; the pointer on one does not light
  // it, and a press tells the user instead of starting anything.
  Play("timeout 120\nexpect \"text 42 \\\"まだインストールされていません\"\nmove " +
           Centre(Region("card2_click")) +
           "\npress\nexpect \"text 42 \\\"このタイトルはインストールされていません。\"\n"
           "shot \"@SHOTS@/pressed.bmp\"\nmove " +
           Centre(Region("exit_click")) + "\npress\nend\n",
       Transcript());
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "process \"\"C:"), 0) << text;
  EXPECT_EQ(CountLines(text, "を起動できませんでした"), 0) << text;
  const Shot pressed(root_ / "shots" / "pressed.bmp");
  ASSERT_TRUE(pressed.valid());
  for (int n = 0; n < 3; ++n) EXPECT_EQ(CardSpot(pressed, n), DimCardAt(310, 63)) << "card " << n;
}

TEST_F(DemoInstall, AStopDuringTheCopyRollsBackEverythingItCopied) {
  // The copy is held at a voice clip of disc 2 until the stop is confirmed.
  const std::string script = "hold \"D:\\Starfall\\voice\\v0002.ogg\"\n" + Install(1012, "F_MSG") +
                             SwapTo(2) +
                             "expect \"held\"\n"
                             "move " +
                             Centre(Region("stop_click")) +
                             "\npress\n"
                             "box \"インストールを中止しますか？\" yes\n"
                             "release\n"
                             "expect \"text 42 \\\"インストールを中止しました\"\n"
                             "disc D: \"@DISC1@\"\n"  // the cleaner starts from disc 1
                             "move " +
                             Centre(Region("exit_click")) + "\npress\nend\n";
  Play(script, Transcript());
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "text 101 \"元に戻しています\""), 1) << text;
  EXPECT_EQ(CountLines(text, "ＤｉｒｅｃｔＸ"), 0) << "a stopped install asked on" << text;
  EXPECT_EQ(CountLines(text, "インストールが完了しました"), 0) << text;
  // Harbor Lights, copied whole, and Starfall, copied in part, are gone, and
  // with them the install folder and the empty folder above it.
  EXPECT_FALSE(fs::exists(root_ / "c" / "Program Files")) << Listing(root_ / "c");
  EXPECT_EQ(Keys().find("StudioOstrel"), std::string::npos) << Keys();
}

TEST_F(DemoInstall, APlayedTitleKeepsItsSaveThroughAFullUninstall) {
  // A normal install, then Starfall is played: it writes its save.
  Play(Install(1011, "N_MSG") + SwapTo(2) + "box \"ＤｉｒｅｃｔＸ\" no\n" + SwapTo(1) +
           "box \"インストールが完了しました\" ok\n"
           "expect \"text 42 \\\"一部がインストールされています\"\n"  // voice and music stay on disc 2
           "move " +
           Centre(Region("card1_click")) + "\npress\nend\n",
       Transcript());
  const fs::path save = InstallFolder() / "Starfall" / "save" / "starfall.sav";
  ASSERT_TRUE(WaitForLines("Starfall: started in ", 1, Output())) << ReadFile(Output());
  ASSERT_TRUE(fs::exists(save));
  // The normal install leaves voice and music on the disc.
  EXPECT_FALSE(fs::exists(InstallFolder() / "Starfall" / "voice"));
  EXPECT_TRUE(fs::exists(InstallFolder() / "pocket.dat"));

  // The menu again: everything goes but the save, kept by its box.
  const fs::path second = root_ / "second.txt";
  Play(
      "timeout 120\nexpect \"frame 1\"\n"
      "move " +
          Centre(Region("uninstall_click")) +
          "\npress\n"
          "box \"アンインストールを始めますか？\" yes\n"
          "dialog U_INS\nclick 2000\nclick 1\n"
          "box \"アンインストールが完了しました。\" ok\n"
          "expect \"text 42 \\\"すべてアンインストールしました\"\n"
          "move " +
          Centre(Region("exit_click")) + "\npress\nend\n",
      second);
  EXPECT_EQ(CountLines(ReadFile(second), "dialog U_INS row 0 \"● Harbor Lights ハーバーライツ\""), 1)
      << ReadFile(second);
  EXPECT_EQ(test::FilesBelow(root_ / "c"),
            std::set<std::string>{"Program Files/Ostrel Demo/Starfall/save/starfall.sav"});
  EXPECT_EQ(ReadFile(save), "Starfall was played\n");
  EXPECT_EQ(Keys().find("StudioOstrel"), std::string::npos) << Keys();
}

}  // namespace
}  // namespace ostrel::e2e
