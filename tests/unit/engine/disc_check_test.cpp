// The installer's disc check with its way out, and the document: our own
// viewer, Notepad where there is none, and a document that is not there.
#include "engine/disc_check.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace ostrel::installer {
namespace {

using platform::BoxAnswer;

class DiscCheckTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    Write("c/ini/install.ini", "[M_install]\nDISK_MARK=mark\\disc.mrk\nDOCUMENT=readme.txt\n");
    app.IniPath = Text::Cut("C:\\ini\\install.ini");
    app.SourceFolder = Text::Cut("D:\\My Disc");
    app.ResourceFolder = Text::Cut("D:\\My Disc\\setup_res");
  }
  // Answers the boxes in turn; the disc goes in when `insertAt` answers come.
  void Answers(std::vector<BoxAnswer> answers, std::size_t insertAt = 99) {
    // The Ui calls a copy of the responder each time: the count is shared.
    auto n = std::make_shared<std::size_t>(0);
    ui.Respond([this, answers, insertAt, n](const test::FakeUi::Box&) {
      if (*n + 1 == insertAt) Write("d/My Disc/mark/disc.mrk", "any");
      return *n < answers.size() ? answers[(*n)++] : BoxAnswer::Yes;
    });
  }
};

TEST_F(DiscCheckTest, APresentDiscIsNotAskedFor) {
  Write("d/My Disc/mark/disc.mrk", "whatever disc of the set");
  EnsureDiscPresent(app, services);
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(DiscCheckTest, YesTriesAgainUntilTheDiscIsBack) {
  Answers({BoxAnswer::Yes, BoxAnswer::Yes}, 2);
  EnsureDiscPresent(app, services);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ディスクを正しくセットして下さい",
                                                  "ディスクを正しくセットして下さい"}));
  EXPECT_EQ(app.QuitRequested.load(), 0);
  EXPECT_EQ(window.sentCloses.load(), 0);
}

TEST_F(DiscCheckTest, NoThenNoAsksAgainAndNoThenYesLeavesForGood) {
  app.Install.store(InstallPhase::Confirmed);
  Answers({BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::Yes});
  EnsureDiscPresent(app, services);
  EXPECT_EQ(ui.Texts(),
            (std::vector<std::string>{"ディスクを正しくセットして下さい", "インストーラを終了しますか？",
                                      "ディスクを正しくセットして下さい", "インストーラを終了しますか？"}));
  EXPECT_EQ(app.QuitRequested.load(), 1);
  EXPECT_EQ(app.Install.load(), InstallPhase::Idle);
  EXPECT_EQ(window.sentCloses.load(), 1);
  // Every later check returns at once.
  EnsureDiscPresent(app, services);
  EXPECT_EQ(ui.Texts().size(), 4u);
}

TEST_F(DiscCheckTest, LeavingDuringARunningInstallLeavesItsBusyFlag) {
  app.Install.store(InstallPhase::Running);
  Answers({BoxAnswer::No, BoxAnswer::Yes});
  EnsureDiscPresent(app, services);
  EXPECT_EQ(app.Install.load(), InstallPhase::Running);
  EXPECT_EQ(app.QuitRequested.load(), 1);
}

TEST_F(DiscCheckTest, TheDocumentOpensInOurViewer) {
  Write("d/My Disc/setup_res/readme.txt", "text");
  OpenDocument(app, services);
  EXPECT_EQ(ui.Documents(), (std::vector<std::string>{"D:\\My Disc\\setup_res\\readme.txt"}));
  EXPECT_TRUE(processes.Started().empty());
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(DiscCheckTest, WithoutAViewerNotepadGetsTheQuotedPath) {
  Write("d/My Disc/setup_res/readme.txt", "text");
  ui.SetDocumentViewer(false);
  OpenDocument(app, services);
  EXPECT_EQ(processes.CommandLines(),
            (std::vector<std::string>{"NOTEPAD.EXE \"D:\\My Disc\\setup_res\\readme.txt\""}));
  processes.SetStartSucceeds(false);
  OpenDocument(app, services);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"「NOTEPAD.EXE」を起動できませんでした。"}));
}

TEST_F(DiscCheckTest, AMissingDocumentIsNamed) {
  OpenDocument(app, services);
  EXPECT_EQ(ui.Texts(),
            (std::vector<std::string>{"D:\\My Disc\\setup_res\\readme.txt\nファイルが見つかりません。"}));
  // An empty DOCUMENT names the folder, which is no document either.
  Write("c/ini/install.ini", "[M_install]\n");
  std::filesystem::create_directories(Host("d/My Disc/setup_res"));
  OpenDocument(app, services);
  EXPECT_EQ(ui.Texts().back(), "D:\\My Disc\\setup_res\\\nファイルが見つかりません。");
  EXPECT_TRUE(ui.Documents().empty());
}

}  // namespace
}  // namespace ostrel::installer
