#include "shell/launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_fakes.h"
#include "support/bmp_file.h"

namespace ostrel::shell {
namespace {

using platform::DriveType;

// A w x h BMP file, white where bright(x, y) (y from the top), black elsewhere.
template <typename Bright>
std::vector<std::uint8_t> Bmp24(int w, int h, Bright bright) {
  // Turns the yes-or-no function into the two pixel colours that the mask tests need.
  return test::BmpFile(w, h, [&](int x, int y) { return bright(x, y) ? test::kWhite : test::kBlack; });
}

class LaunchTest : public ::testing::Test, protected test::World {
 protected:
  void SetUp() override {
    files.SetDrives({{'C', DriveType::Fixed}, {'D', DriveType::CdRom}, {'E', DriveType::CdRom}});
    // The product on its disc.
    files.Put("D:\\install", "program");
    files.Put("D:\\install.dat", "script");
    files.Put("D:\\install.ini", kIni);
    // The copies a start from the disc left in the temporary folder.
    files.Put("C:\\TEMP\\install.ini", kIni);
  }

  // Takes the text after the program name and the full path of the executable, the two inputs that
  // select the role.
  int Run(const std::string& commandLine, const std::string& executable) {
    return launcher.Run({Text::Cut(commandLine), Text::Cut(executable)});
  }
  // The sequence of a temporary copy of the disc in D:, which is the one that
  // shows the menu.
  int RunTempCopy() { return Run("path/D:", "C:\\TEMP\\install"); }

  static constexpr const char* kIni =
      "[M_install]\nAppName=Demo Product\nwnd_siz_x=320\nwnd_siz_y=200\nMOVE_MODE=0\n"
      "CURSOR=arrow.cur\nICON=app.ico\n";

  AppState app;
  testing::FakeMenu menu{app};
  testing::FakeInstall install;
  graphics::LayerTable layers;
  Launcher launcher{app, layers, services, menu, install};
};

TEST_F(LaunchTest, TheCleanerDeletesTheTemporaryFilesAndNothingElse) {
  files.Put("C:\\TEMP\\install", "copy");
  files.Put("C:\\TEMP\\install.dat", "copy");
  EXPECT_EQ(Run("del", "D:\\install"), 0);
  EXPECT_FALSE(files.Has("C:\\TEMP\\install"));
  EXPECT_FALSE(files.Has("C:\\TEMP\\install.ini"));
  EXPECT_FALSE(files.Has("C:\\TEMP\\install.dat"));
  EXPECT_EQ(processes.AcquireAttempts(), 0);
  EXPECT_FALSE(window.created.has_value());
  EXPECT_TRUE(menu.calls.empty());
}

TEST_F(LaunchTest, AStartFromTheDiscRelaunchesFromTheTemporaryFolder) {
  files.Put("D:\\InstallDebug.ini", "[Debug]\nDiskStart=1\n");  // the drive type comes first
  files.MakeReadOnly("C:\\TEMP\\install.ini");                  // left read-only: replaced anyway
  EXPECT_EQ(Run("", "D:\\install"), 0);
  EXPECT_EQ(files.Bytes("C:\\TEMP\\install"), files.Bytes("D:\\install"));
  EXPECT_EQ(files.Bytes("C:\\TEMP\\install.dat"), files.Bytes("D:\\install.dat"));
  EXPECT_TRUE(files.Has("C:\\TEMP\\install.ini"));
  ASSERT_EQ(processes.Started().size(), 1u);
  EXPECT_EQ(processes.Started()[0].commandLine, "\"C:\\TEMP\\install\" \"path/D:\"");
  EXPECT_TRUE(processes.Started()[0].handedOver);
  EXPECT_FALSE(window.created.has_value());
  EXPECT_TRUE(ui.Opened().empty());
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(LaunchTest, ASecondInstanceOrASystemMutexEndsSilently) {
  processes.HoldElsewhere(kAppCaption);
  EXPECT_EQ(Run("", "D:\\install"), 0);
  EXPECT_TRUE(processes.Started().empty());

  processes.FreeAll();
  files.Put("D:\\install.ini", std::string(kIni) + "SystemMutex=OtherGame\n");
  processes.HoldElsewhere("OtherGame");
  EXPECT_EQ(Run("", "D:\\install"), 0);
  EXPECT_TRUE(processes.Started().empty());
  EXPECT_FALSE(processes.MutexExists(kAppCaption));  // given back at once
  EXPECT_FALSE(window.created.has_value());
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(LaunchTest, TheTemporaryCopyRunsTheMenuWithTheDiscAsItsSource) {
  // The disc instance is still ending for the first two attempts.
  processes.HoldElsewhere(kAppCaption);
  processes.FreeAfterAttempts(3);
  window.loopResult = 5;
  EXPECT_EQ(Run("path/D:\\My  Disc", "C:\\TEMP\\install"), 5);
  EXPECT_TRUE(launcher.HoldsInstanceMutex());
  EXPECT_EQ(app.ProgramFolder.view(), "D:\\My  Disc");
  EXPECT_EQ(app.SourceFolder.view(), "D:\\My  Disc");
  EXPECT_EQ(app.ResourceFolder.view(), "D:\\My  Disc\\setup_res");
  EXPECT_EQ(app.ScriptFolder.view(), "C:\\TEMP");
  EXPECT_EQ(app.IniFolder.view(), "C:\\TEMP");
  EXPECT_EQ(app.IniPath.view(), "C:\\TEMP\\install.ini");
  EXPECT_TRUE(app.DebugIniPath.empty());
  EXPECT_EQ(app.ExitCommand.view(), "\"D:\\My  Disc\\install\" del");
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"scan", "load", "start"}));
  EXPECT_EQ(window.loops.load(), 1);
  EXPECT_EQ(window.eventsGiven.load(), &launcher.WindowProcedure());
}

TEST_F(LaunchTest, AnEmptyFolderAfterPathLooksForResourcesAtTheDriveRoot) {
  Run("path/", "C:\\TEMP\\install");
  EXPECT_TRUE(app.ProgramFolder.empty());
  // The folder is joined with "\setup_res" even when it is empty, which leaves a path from the
  // root of the current drive.
  EXPECT_EQ(app.ResourceFolder.view(), "\\setup_res");
  EXPECT_EQ(app.ExitCommand.view(), "\"\\install\" del");
}

TEST_F(LaunchTest, TheWindowIsCentredHiddenWithTheSettingsOfInstallIni) {
  RunTempCopy();
  ASSERT_TRUE(window.created.has_value());
  const platform::WindowSpec& spec = *window.created;
  EXPECT_EQ(spec.title.view(), "Demo Product");
  EXPECT_EQ(app.AppTitle.view(), "Demo Product");
  EXPECT_EQ(spec.width, 320);
  EXPECT_EQ(spec.height, 200);
  // The fake screen is 1024 x 768, so a window of 320 x 200 lands at 352, 284.
  EXPECT_EQ(spec.x, (1024 - 320) / 2);
  EXPECT_EQ(spec.y, (768 - 200) / 2);
  EXPECT_EQ(app.WindowPos.x.load(), spec.x);
  EXPECT_EQ(app.WindowRect.right, 320);
  EXPECT_EQ(app.WindowRect.bottom, 200);
  EXPECT_EQ(app.MoveMode, 0);
  EXPECT_EQ(spec.cursorFile.view(), "D:\\setup_res\\arrow.cur");
  EXPECT_EQ(spec.iconFile.view(), "D:\\setup_res\\app.ico");
  EXPECT_FALSE(spec.region.has_value());  // no wnd_MskFile: a plain rectangle
  EXPECT_EQ(window.shows.load(), 0);      // the renderer shows it after its first frame
}

TEST_F(LaunchTest, AWindowLargerThanTheScreenGetsANegativePosition) {
  // Both sizes exceed the screen by an odd number, so the rounding shows: rounding down would give
  // -39 and -1.
  files.Put("C:\\TEMP\\install.ini", "[M_install]\nAppName=A\nwnd_siz_x=1101\nwnd_siz_y=769\n");
  RunTempCopy();
  ASSERT_TRUE(window.created.has_value());
  EXPECT_EQ(window.created->x, -38);  // -77 / 2 truncates toward zero
  EXPECT_EQ(window.created->y, 0);    // -1 / 2
  EXPECT_EQ(app.MoveMode, 1);         // the default
}

TEST_F(LaunchTest, SizesNoWindowCanHaveTakeTheDefaults) {
  // One size is zero and the other far too large; each is replaced by its own default.
  files.Put("C:\\TEMP\\install.ini", "[M_install]\nAppName=A\nwnd_siz_x=0\nwnd_siz_y=99999999\n");
  RunTempCopy();
  ASSERT_TRUE(window.created.has_value());
  EXPECT_EQ(window.created->width, 640);
  EXPECT_EQ(window.created->height, 480);
}

TEST_F(LaunchTest, TheMaskGivesTheWindowItsShapeAndAMissingOneLeavesItRectangular) {
  files.Put("C:\\TEMP\\install.ini", std::string(kIni) + "wnd_MskFile=mask.bmp\n");
  // A 4 x 3 mask for a 320 x 200 window: only its bright top-left 2 x 2.
  files.Put("D:\\setup_res\\mask.bmp", Bmp24(4, 3, [](int x, int y) { return x < 2 && y < 2; }));
  RunTempCopy();
  ASSERT_TRUE(window.created.has_value());
  ASSERT_TRUE(window.created->region.has_value());
  const auto& rects = window.created->region->rects;
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_EQ(rects[0].right, 2);
  EXPECT_EQ(rects[1].bottom, 2);

  files.Remove("D:\\setup_res\\mask.bmp");
  window.created.reset();
  log.SetEnabled(true);
  RunTempCopy();
  ASSERT_TRUE(window.created.has_value());
  EXPECT_FALSE(window.created->region.has_value());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"picture \"D:\\setup_res\\mask.bmp\": no such file"});
}

TEST_F(LaunchTest, AMissingAppNameEndsWithItsMessageBeforeAnyWindow) {
  files.Remove("C:\\TEMP\\install.ini");
  EXPECT_EQ(RunTempCopy(), 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ＩＮＩファイルの読み込みに失敗しました。"});
  EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Ostrel_Install"});
  EXPECT_FALSE(window.created.has_value());
  EXPECT_TRUE(menu.calls.empty());
}

TEST_F(LaunchTest, FailuresAfterTheWindowEndWithTheirMessages) {
  window.createSucceeds = false;
  EXPECT_EQ(RunTempCopy(), 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ウィンドウの作成に失敗しました。"});
  EXPECT_EQ(menu.calls, std::vector<std::string>{"scan"});

  window.createSucceeds = true;
  menu.calls.clear();
  menu.loadSucceeds = false;  // the loader shows its own message
  EXPECT_EQ(RunTempCopy(), 0);
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"scan", "load"}));
  EXPECT_EQ(window.loops.load(), 0);

  menu.calls.clear();
  menu.loadSucceeds = true;
  menu.startSucceeds = false;
  EXPECT_EQ(RunTempCopy(), 0);
  EXPECT_EQ(ui.Texts().back(), "プログラム実行に失敗しました");
  EXPECT_EQ(window.loops.load(), 0);
}

class HardDiskStartTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    files.Put("C:\\Game\\install.ini", "[M_install]\nAppName=From Disk\n");
    // The drive as the dialog reports it; these fake files match paths exactly.
    files.Put("e:\\install.ini", "[M_install]\nAppName=From Disc\n");
  }
  void PickDrive(const std::string& entry) {
    ui.OnEveryDialog([entry](platform::DialogHandler& handler, test::TestDialog& view) {
      if (!entry.empty()) view.Pick(handler, resources::kCdMenuDriveList, entry);
      handler.OnCommand(view, resources::kCdMenuOk);
    });
  }
};

TEST_F(HardDiskStartTest, TheChosenDriveBecomesTheSourceAndTheSettingsStayBesideTheProgram) {
  PickDrive("[-e-]");
  Run("", "C:\\Game\\install");
  EXPECT_EQ(ui.Opened(), std::vector<std::string>{"CD_MENU"});
  EXPECT_EQ(app.DebugIniPath.view(), "C:\\Game\\InstallDebug.ini");
  EXPECT_EQ(app.ProgramFolder.view(), "e:");
  EXPECT_EQ(app.ScriptFolder.view(), "e:");
  EXPECT_EQ(app.IniFolder.view(), "C:\\Game");
  EXPECT_EQ(app.AppTitle.view(), "From Disk");
  EXPECT_TRUE(app.ExitCommand.empty());
  EXPECT_TRUE(processes.Started().empty());
  EXPECT_TRUE(launcher.HoldsInstanceMutex());
}

TEST_F(HardDiskStartTest, WithoutInstallIniBesideTheProgramTheSettingsComeFromTheDisc) {
  files.Remove("C:\\Game\\install.ini");
  PickDrive("[-e-]");
  Run("", "C:\\Game\\install");
  EXPECT_EQ(app.IniFolder.view(), "e:");
  EXPECT_EQ(app.AppTitle.view(), "From Disc");
}

TEST_F(HardDiskStartTest, NoDriveChosenEndsWithoutAMessage) {
  PickDrive("[-c-]");  // a hard disk is rejected, then OK
  EXPECT_EQ(Run("", "C:\\Game\\install"), 0);
  // The dialog ended with no drive chosen, so the launcher stops before creating a window.
  EXPECT_FALSE(window.created.has_value());
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(HardDiskStartTest, WithoutACdRomDriveTheEndIsExplained) {
  files.SetDrives({{'C', DriveType::Fixed}, {'Z', DriveType::Fixed}});
  PickDrive("");
  EXPECT_EQ(Run("", "C:\\Game\\install"), 0);
  EXPECT_FALSE(window.created.has_value());
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("ＣＤ／ＤＶＤ ドライブが見つかりませんでした。"), std::string::npos);
}

TEST_F(HardDiskStartTest, DiskStartSkipsTheDialog) {
  files.Put("C:\\Game\\InstallDebug.ini", "[Debug]\nDiskStart=1\n");
  Run("", "C:\\Game\\install");
  EXPECT_TRUE(ui.Opened().empty());
  EXPECT_EQ(app.ProgramFolder.view(), "C:\\Game");
  EXPECT_EQ(app.ResourceFolder.view(), "C:\\Game\\setup_res");
  EXPECT_TRUE(window.created.has_value());
}

}  // namespace
}  // namespace ostrel::shell
