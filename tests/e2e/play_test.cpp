// `ostrel play` end to end: the test product's two discs, without our
// program on them (the first carries an install.exe of its own), as
// folders and as ISO images made by genisoimage (Joliet names only, as
// Windows writes them, or Joliet and Rock Ridge), with Japanese file names
// on both. The menu runs headless from the automation script, which answers
// no disc prompt: the discs are put in by play. An image that cannot be
// read to the end of a file fails the copy as a scratched disc does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "product_run.h"

namespace ostrel::e2e {
namespace {

enum class Form { Folder, Joliet, JolietRockRidge };

class PlayRun : public ProductRun {
 protected:
  void SetUp() override {
    ProductRun::SetUp();
    fs::remove(cd1_ / "install");
    Put(cd1_ / "INSTALL.EXE", "MZ the disc's own program, never run");
    Put(cd1_ / "T1/data/セーブ表.bin", std::string(777, 'j'));
    Put(cd2_ / "T3/data/音楽２.bin", std::string(888, 'k'));
  }

  // A disc in form, as the argument that names it.
  // More genisoimage options, if any, come first.
  std::string Disc(const fs::path& folder, Form form, std::vector<std::string> args = {}) {
    if (form == Form::Folder) return folder.string();
    const fs::path image = root_ / (folder.filename().string() + ".iso");
    args.insert(args.end(), {"-quiet", "-J", "-input-charset", "utf-8", "-V", "DISC", "-o", image.string(),
                             folder.string()});
    if (form == Form::JolietRockRidge) args.insert(args.begin(), "-R");
    EXPECT_EQ(
        WaitExit(SpawnProgram("/usr/bin/genisoimage", CleanEnvironment(), root_ / "genisoimage.txt", args)),
        0)
        << ReadFile(root_ / "genisoimage.txt");
    return image.string();
  }

  // `ostrel play DISCS` with the automation; its exit code. What it says
  // lands in Said(), what the program logs in LogText().
  int Play(const std::string& automation, std::vector<std::string> discs) {
    std::vector<std::string> env = Environment(
        automation,
        {"OSTREL_INSTALL_PROGRAM=" OSTREL_E2E_PRODUCT "/install", "OSTREL_LOG=" + LogPath().string()});
    // Z: as in the default map: the whole host, where every path lies.
    for (std::string& entry : env) {
      if (entry.starts_with("OSTREL_DRIVES=")) entry += ";Z:=/:fixed";
    }
    discs.insert(discs.begin(), "play");
    return WaitExit(SpawnProgram(OSTREL_TOOL_PATH, env, root_ / "play.txt", discs));
  }
  std::string Said() const { return ReadFile(root_ / "play.txt"); }
  fs::path LogPath() const { return root_ / "program.log"; }
  std::string LogText() const { return ReadFile(LogPath()); }

  static std::vector<std::string> PlayFolders(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().rfind("ostrel-play-", 0) == 0) found.push_back(e.path().string());
    }
    return found;
  }

  // No mount of the run is left, nor play's folder.
  void ExpectNoMountLeft() {
    EXPECT_EQ(CountLines(ReadFile("/proc/self/mountinfo"), root_.string()), 0)
        << ReadFile("/proc/self/mountinfo");
    EXPECT_EQ(PlayFolders(root_ / "run"), std::vector<std::string>{});
  }
  void ExpectNothingLeft() {
    ExpectNoMountLeft();
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
  }

  static std::string FullInstall() { return kReady + InstallMenu(kFull) + "dialog F_MSG\nclick 1\n"; }
};

// The forms of the first disc and the second.
using Forms = std::pair<Form, Form>;

class TwoDiscs : public PlayRun, public ::testing::WithParamInterface<Forms> {};

TEST_P(TwoDiscs, AFullInstallCopiesFromBothDiscsWithNoPromptAnswered) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  const std::string disc1 = Disc(cd1_, GetParam().first);
  const std::string disc2 = Disc(cd2_, GetParam().second);
  ASSERT_EQ(Play(FullInstall() + kInstalled + kLeave, {disc1, disc2}), 0) << Said();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;
  EXPECT_EQ(CountLines(text, "』 に入れ替えて"), 0) << text;
  EXPECT_EQ(CountLines(text, "process \"D:\\install.exe"), 0) << text;
  FileList files = FirstTitleFiles(true);
  std::erase(files, "T1/install.log 61");
  files.insert(files.end(),
               {"T1/data/セーブ表.bin 777", "T1/install.log 79", "T2/", "T2/bgm/", "T2/bgm/m1.ogg 6000",
                "T2/data/", "T2/data/a.bin 2000", "T2/data/b.bin 70000", "T2/game.exe 55",
                "T2/install.log 46", "T2/save/", "T3/", "T3/data/", "T3/data/c.bin 9000",
                "T3/data/音楽２.bin 888", "T3/game.exe 55", "T3/install.log 40", "T3/save/"});
  std::sort(files.begin(), files.end());
  EXPECT_EQ(InstalledFiles(), files);
  EXPECT_NE(ReadFile(Installed("T3/install.log")).find("data\\\x89\xb9\x8a\x79\x82\x51.bin"),
            std::string::npos)
      << "the log names the file in CP932";
  EXPECT_EQ(
      Registry(),
      Keys(Key("", kProductValues) +
           Key("\\Menu", Dword("Install GAME1", 1) + Dword("Install GAME2", 1) + Dword("Install GAME3", 1)) +
           Key("\\T1", TitleValues(1, 0)) + Key("\\T2", TitleValues(0, 1)) + Key("\\T3", TitleValues(0, 0))));
  ExpectNothingLeft();
}

std::string FormName(Form form) {
  switch (form) {
    case Form::Folder:
      return "Folder";
    case Form::Joliet:
      return "Joliet";
    case Form::JolietRockRidge:
      return "JolietRockRidge";
  }
  return {};
}

std::string Named(const ::testing::TestParamInfo<Forms>& p) {
  return FormName(p.param.first) + "Then" + FormName(p.param.second);
}

INSTANTIATE_TEST_SUITE_P(Forms, TwoDiscs,
                         ::testing::Values(Forms{Form::Folder, Form::Folder},
                                           Forms{Form::Joliet, Form::JolietRockRidge},
                                           Forms{Form::JolietRockRidge, Form::Folder}),
                         Named);

TEST_F(PlayRun, ADiscNamedByNoneIsAskedForAndNoRollsBack) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  // The menu hides its panel when the rollback is done.
  ASSERT_EQ(
      Play(FullInstall() + "box \"『DISC2』\" no\nexpect \"frame 3\"\n" + kLeave, {Disc(cd1_, Form::Joliet)}),
      0)
      << Said();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;
  EXPECT_EQ(CountLines(text, "『DISC2』 に入れ替えて下さい。\" -> no"), 1) << text;
  EXPECT_EQ(InstalledFiles(), FileList{});
  EXPECT_EQ(Registry(), Keys());
  ExpectNothingLeft();
}

TEST_F(PlayRun, AKilledMenuLeavesNothingMounted) {
  const pid_t play = SpawnProgram(
      OSTREL_TOOL_PATH,
      Environment(kReady + "expect \"never\"\n", {"OSTREL_INSTALL_PROGRAM=" OSTREL_E2E_PRODUCT "/install"}),
      root_ / "play.txt", {"play", Disc(cd1_, Form::Joliet)});
  ASSERT_TRUE(WaitForLines(Transcript(), "frame 2", 1)) << TranscriptText();
  // The menu is the temporary copy of the program.
  const fs::path menuProgram = root_ / "tmp" / "install";
  int killed = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) == menuProgram && !ec) {
      killed += kill(std::stoi(e.path().filename().string()), SIGKILL) == 0;
    }
  }
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(WaitExit(play), 0) << Said();
  ExpectNoMountLeft();
}

TEST_F(PlayRun, AFileOfTheImageThatCannotBeReadIsADiscReadErrorAndIsRolledBack) {
  if (!RoomForEverything()) GTEST_SKIP() << "the hard disk has less room than the room check asks for";
  // The first title's b.bin last in the image, and the image's last two
  // sectors (the end of b.bin) gone, with the sizes its descriptors give
  // cut to match: whole by its own account, but b.bin cannot be read to
  // its end, as from a scratched disc.
  Put(root_ / "sort.txt", (cd1_ / "T1/data/b.bin").string() + " -10\n");
  const fs::path image = Disc(cd1_, Form::Joliet, {"-no-pad", "-sort", (root_ / "sort.txt").string()});
  const std::uintmax_t sectors = fs::file_size(image) / 2048 - 2;
  fs::resize_file(image, sectors * 2048);
  {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    // The primary descriptor (sector 16) and Joliet's (17): the volume's
    // size in blocks, little-endian and then big-endian.
    for (const std::streamoff descriptor : {16 * 2048, 17 * 2048}) {
      const unsigned char size[8] = {
          static_cast<unsigned char>(sectors),       static_cast<unsigned char>(sectors >> 8),
          static_cast<unsigned char>(sectors >> 16), static_cast<unsigned char>(sectors >> 24),
          static_cast<unsigned char>(sectors >> 24), static_cast<unsigned char>(sectors >> 16),
          static_cast<unsigned char>(sectors >> 8),  static_cast<unsigned char>(sectors)};
      file.seekp(descriptor + 80);
      file.write(reinterpret_cast<const char*>(size), sizeof size);
    }
  }
  ASSERT_EQ(Play(FullInstall() + "box \"ファイルのコピーに失敗しました。\" ok\nexpect \"frame 3\"\n" + kLeave,
                 {image.string(), Disc(cd2_, Form::Folder)}),
            0)
      << Said();
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "automation "), 0) << text;
  EXPECT_EQ(CountLines(text, "Install complete."), 0) << text;
  EXPECT_NE(
      LogText().find("copy failed: the copy of the file failed: C:\\Games\\TestProduct\\T1\\data\\b.bin: "
                     "read error"),
      std::string::npos)
      << LogText();
  EXPECT_EQ(InstalledFiles(), FileList{});
  EXPECT_EQ(Registry(), Keys());
  ExpectNothingLeft();
}

struct BadInput {
  const char* name;
  const char* argument;  // below the test's folder
  const char* line;      // what play's line says after the argument (the start of it)
};

class BadInputs : public PlayRun, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedWithALineAndExitCode2AndNothingWritten) {
  Put(root_ / "notes.txt", std::string(40000, 'n'));
  Put(root_ / "nodisc" / "readme.txt", "no product");
  Put(root_ / "zeros.iso", std::string(40000, '\0').replace(32769, 5, "CD001"));
  Disc(root_ / "nodisc", Form::Joliet);
  // The last sector of an image cut off, as a download stopped short.
  const std::string cut = Disc(cd1_, Form::Joliet);
  fs::rename(cut, root_ / "cut.iso");
  fs::resize_file(root_ / "cut.iso", fs::file_size(root_ / "cut.iso") - 1);
  const std::string argument = (root_ / GetParam().argument).string();
  // The first disc is the product's; a later one need not hold install.ini.
  EXPECT_EQ(Play(kReady + kLeave, {argument, Disc(cd2_, Form::Folder)}), 2);
  const std::string line = "ostrel play: " + argument + ": " + GetParam().line;
  EXPECT_EQ(Said().substr(0, line.size()), line);
  EXPECT_EQ(CountLines(Said(), "ostrel play: "), 1) << Said();
  EXPECT_FALSE(fs::exists(Transcript()));
  for (const char* folder : {"c", "tmp", "run"}) EXPECT_TRUE(fs::is_empty(root_ / folder)) << folder;
  ExpectNoMountLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    ::testing::Values(
        BadInput{"Missing", "cd3", "no such file or folder"},
        BadInput{"NoImage", "notes.txt",
                 "not a disc image (an ISO 9660 image, a BIN of raw sectors or its CUE sheet) nor a folder"},
        BadInput{"FolderWithoutProduct", "nodisc", "not a product disc (no install.ini at its root)"},
        BadInput{"ImageWithoutProduct", "nodisc.iso", "not a product disc (no install.ini at its root)"},
        BadInput{"CutImage", "cut.iso", "a damaged disc image: the image is cut short ("},
        BadInput{"DamagedImage", "zeros.iso",
                 "a damaged disc image: its volume descriptor gives no valid block size"}),
    [](const ::testing::TestParamInfo<BadInput>& p) { return p.param.name; });

}  // namespace
}  // namespace ostrel::e2e
