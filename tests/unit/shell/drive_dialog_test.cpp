#include "shell/drive_dialog.h"

#include <gtest/gtest.h>

#include "shell_fakes.h"

namespace ostrel::shell {
namespace {

using platform::DriveType;

class DriveDialogTest : public ::testing::Test, protected test::World {
 protected:
  void SetUp() override {
    files.SetDrives({{'C', DriveType::Fixed},
                     {'E', DriveType::CdRom},
                     {'F', DriveType::CdRom},
                     {'N', DriveType::Remote}});
    app.SelectedDrive = Text::Cut("stale");
    dialog.OnInit(view);
  }

  AppState app;
  test::TestDialog view{resources::CdMenuTemplate()};
  DriveDialog dialog{app, files};
};

TEST_F(DriveDialogTest, TheListOffersTheDrivesAndNothingIsChosenAtFirst) {
  EXPECT_EQ(view.Entries(resources::kCdMenuDriveList),
            (std::vector<std::string>{"[-c-]", "[-e-]", "[-f-]", "[-n-]"}));
  EXPECT_TRUE(app.SelectedDrive.empty());
}

TEST_F(DriveDialogTest, ACdRomDriveIsAcceptedAndNotTestedTwice) {
  view.Pick(dialog, resources::kCdMenuDriveList, "[-e-]");
  EXPECT_EQ(app.SelectedDrive.view(), "e:");
  EXPECT_EQ(app.PreviousDrive.view(), "e:");
  const int queries = files.DriveTypeQueries();
  view.Pick(dialog, resources::kCdMenuDriveList, "[-e-]");
  EXPECT_EQ(files.DriveTypeQueries(), queries);
  EXPECT_EQ(app.SelectedDrive.view(), "e:");
  view.Pick(dialog, resources::kCdMenuDriveList, "[-f-]");
  EXPECT_EQ(app.SelectedDrive.view(), "f:");
}

TEST_F(DriveDialogTest, AnythingButACdRomDriveIsRejectedAndTheListRefilled) {
  for (const char* entry : {"[-c-]", "[-n-]", "readme.txt", "[setup_res]"}) {
    view.Pick(dialog, resources::kCdMenuDriveList, "[-e-]");
    const int clears = view.clears;
    app.DriveListSpec = Text::Cut("x");
    view.Pick(dialog, resources::kCdMenuDriveList, entry);
    EXPECT_TRUE(app.SelectedDrive.empty()) << entry;
    EXPECT_TRUE(app.PreviousDrive.empty()) << entry;
    EXPECT_EQ(app.DriveListSpec.view(), "*.*") << entry;
    EXPECT_EQ(view.clears, clears + 1) << entry;
    EXPECT_EQ(view.Entries(resources::kCdMenuDriveList).size(), 4u) << entry;
    EXPECT_TRUE(view.Selection(resources::kCdMenuDriveList).empty())
        << entry;  // refilling removed the selection
  }
  // OK with nothing chosen ends the dialog; the launch then ends the program.
  dialog.OnCommand(view, resources::kCdMenuOk);
  EXPECT_EQ(view.result, 0);
  EXPECT_TRUE(app.SelectedDrive.empty());
}

TEST_F(DriveDialogTest, TheCloseBoxAcceptsTheChoiceAsOkDoes) {
  view.Pick(dialog, resources::kCdMenuDriveList, "[-f-]");
  dialog.OnClose(view);
  EXPECT_EQ(view.result, 0);
  EXPECT_EQ(app.SelectedDrive.view(), "f:");
  // Other controls do nothing.
  view.result.reset();
  dialog.OnCommand(view, 42);
  EXPECT_FALSE(view.result.has_value());
}

TEST(DriveDialogEntries, EntriesBecomeWhatTheDirectoryListReports) {
  EXPECT_EQ(DriveEntryText('D'), "[-d-]");
  EXPECT_EQ(SelectionFromEntry("[-d-]").view(), "d:");
  // A folder gains a trailing backslash and a drive its colon, while a file name stays as it is.
  EXPECT_EQ(SelectionFromEntry("[games]").view(), "games\\");
  EXPECT_EQ(SelectionFromEntry("install.ini").view(), "install.ini");
  EXPECT_EQ(SelectionFromEntry("").view(), "");
}

}  // namespace
}  // namespace ostrel::shell
