// The headless backend driven by automation scripts: the transcript of a
// scripted run line by line, message boxes, dialogs, the folder browser,
// `shot`, `disc`, and the ways a run fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "core/byte_order.h"
#include "core/cp932.h"
#include "platform/headless/headless_backend.h"
#include "resources/dialog_template.h"
#include "support/fake_processes.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::platform::headless {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::kGroupStart;
using resources::kHidden;
using resources::kSorted;
namespace {

using platform::testing::Cp;
using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;
using platform::testing::WriteHostFile;

// The core's window procedure, cut down: presses are counted with where
// the pointer was, a close is let through and the window then quits.
class TestProcedure : public WindowEvents {
 public:
  // The procedure keeps a reference, so the window has to outlive it.
  explicit TestProcedure(Window& window) : window_(window) {}
  void OnPress() override {
    int x = 0, y = 0;
    window_.CursorClientPos(x, y);
    lastX = x;
    lastY = y;
    // Counted last, so that a thread which sees the new count also finds the position that belongs
    // to it.
    ++presses;
  }
  void OnPointerMove() override { ++pointerMoves; }
  void OnMove(int, int) override {}
  // A close is counted whether or not it is let through. While refuseCloses is not 0 the answer is
  // false and the window stays.
  bool OnClose() override {
    ++closes;
    return refuseCloses.load() == 0;
  }
  void OnDestroy() override {
    ++destroys;
    // This is what ends RunMessageLoop after a close that was let through; the 0 comes back as the
    // loop's result.
    window_.PostQuit(0);
  }
  // Atomic because the message loop may run on another thread than the one that checks the counts.
  std::atomic<int> presses{0}, pointerMoves{0}, closes{0}, destroys{0}, refuseCloses{0};
  std::atomic<int> lastX{0}, lastY{0};

 private:
  Window& window_;
};

// Holds one session at a time. Make builds it around a script, the test then acts as the program
// through the session's window and ui, and Events or WaitFor read what was written to the
// transcript.
class HeadlessTest : public ::testing::Test {
 protected:
  // A session playing script (none when empty).
  HeadlessSession& Make(const std::string& script, std::uint32_t runTimeout = 60,
                        DiscChanger changeDisc = nullptr) {
    // The paths are the same on each call. A test that makes several sessions therefore resets
    // session_ and removes the transcript before the next one.
    HeadlessSettings settings;
    settings.transcriptPath = scratch_ / "transcript.txt";
    settings.screenWidth = 800;
    settings.screenHeight = 600;
    settings.timeoutSeconds = runTimeout;
    // Without a script the automation path keeps its default, and boxes and dialogs fall back on
    // their default answers.
    if (!script.empty()) {
      settings.automationPath = scratch_ / "script.txt";
      WriteHostFile(settings.automationPath, script);
    }
    std::string error;
    auto transcript = Transcript::Open(settings.transcriptPath, error);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns a reference.
    EXPECT_NE(transcript, nullptr) << error;
    // The last argument stands in for ending the process: it stores the code, so a failed run
    // leaves the test alive to look at the transcript.
    session_ = std::make_unique<HeadlessSession>(std::move(transcript), settings, std::move(changeDisc),
                                                 [this](int code) { terminated_ = code; });
    return *session_;
  }

  // The events written so far, times taken off (each line must start with them).
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    const std::string text = ReadHostFile(scratch_ / "transcript.txt");
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      // A last line without a line break is taken as well: find gives npos, substr stops at the
      // end of the text, and the loop ends.
      at = end == std::string::npos ? text.size() : end + 1;
      // The first blank ends the time, which must be digits and not empty. A line "12 window show"
      // becomes "window show"; blanks further on are kept, which matters for boxes with an empty
      // caption.
      const std::size_t blank = line.find(' ');
      EXPECT_NE(blank, std::string::npos) << line;
      EXPECT_GT(blank, 0u) << line;
      for (std::size_t i = 0; i < blank && i < line.size(); ++i) EXPECT_TRUE(std::isdigit(line[i])) << line;
      events.push_back(line.substr(blank + 1));
    }
    return events;
  }

  // Looks for the text anywhere in the transcript and gives up after the 30 seconds of WaitUntil.
  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return session_->transcript().Contains(text); });
  }
  // The failure writes its lines first and then ends the process.
  bool Terminated() {
    // Polls, since a WaitFor on the failure's line can return before the callback has stored the
    // code.
    return WaitUntil([&] { return terminated_.load() == 3; });
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more look, for a condition that came true during the last sleep.
    return done();
  }

  WindowSpec Spec(int width = 64, int height = 48) {
    WindowSpec spec;
    spec.title = Text::Cut(Cp("テスト"));
    // The window's place on the screen. Script positions count from the window instead: `move 5 6`
    // reaches OnPress as 5, 6 and not as -5, -14.
    spec.x = 10;
    spec.y = 20;
    spec.width = width;
    spec.height = height;
    return spec;
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // session goes while the folder of its files and the terminated_ its callback writes to still
  // exist.
  ScratchFolder scratch_;
  // -1 means that the run has not been ended by a failure; a failure stores 3.
  std::atomic<int> terminated_{-1};
  std::unique_ptr<HeadlessSession> session_;
};

// A frame of w x h with rows padded to 4 bytes, pixel (x, y) from the
// bottom = (x, y, x + y).
std::vector<std::uint8_t> TestFrame(int w, int h, int& stride) {
  // Rounds a row up to a multiple of 4: 64 pixels take 192 bytes and need no padding, 3 pixels
  // take 9 and are padded to 12.
  stride = (w * 3 + 3) & ~3;
  // The fill stays in the padding, where it can be told from the small pixel values if a copy
  // takes the wrong bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride * h), 0xEE);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &pixels[static_cast<std::size_t>(y * stride + x * 3)];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  }
  return pixels;
}

// Two threads play the program: this one owns the window and runs its loop, the other asks the box
// and starts a process. The script's two `expect` lines tie them together: the pointer moves once
// the window is shown, and the close waits until the box has its answer.
TEST_F(HeadlessTest, AScriptedRunWritesItsTranscriptLineByLine) {
  HeadlessSession& s = Make(
      "# the menu is up\n"
      "expect \"window show\"\n"
      "move 5 6\n"
      "press\n"
      "box \"続け\" yes\n"
      "expect \"-> yes\"\n"
      "close\n"
      "end\n");
  ostrel::test::FakeProcesses inner;
  // Wraps the fake and adds the "process" line to the transcript, while the fake takes the place
  // of a real start.
  TranscribedProcesses processes(inner, s.transcript());
  TestProcedure procedure(s.window());
  s.Started("normal", "");
  int w = 0, h = 0;
  s.window().ScreenSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  ASSERT_TRUE(s.window().Create(Spec(), procedure));
  int stride = 0;
  const auto pixels = TestFrame(64, 48, stride);
  // Presented before Show, hence "frame 1" ahead of "window show" in the expected lines.
  s.window().Present({pixels.data(), 64, 48, stride});
  s.window().Show();
  s.window().Show();  // shown once

  // A plain variable is enough: the thread writes it, and it is read after the join.
  BoxAnswer answer = BoxAnswer::Cancel;
  // ShowMessageBox blocks until the script answers, and the script has to move and press first,
  // which needs the loop running on this thread.
  std::thread scriptThread([&] {
    const Text text = Text::Cut(Cp("続けますか？\r\n次へ"));
    BoxRequest request;
    request.text = text.c_str();
    request.caption = "Ostrel_Install";
    request.icon = BoxIcon::Information;
    request.buttons = BoxButtons::YesNo;
    answer = s.ui().ShowMessageBox(request);
    processes.Start(Cp("\"Z:\\tmp\\my dir\\install\" \"path/D:\"").c_str(), "", nullptr);
    s.ui().ShowDocument(Cp("D:\\setup_res\\読んでね.txt").c_str());
  });
  // The flag stays 1 throughout. The loop ends through the script's `close`, which leads to
  // OnClose, OnDestroy and PostQuit(0).
  std::atomic<std::uint8_t> running{1};
  const int code = s.window().RunMessageLoop(running);
  // Joined before Finish, so that the process and document lines are written ahead of "exit 0".
  scriptThread.join();
  EXPECT_EQ(s.Finish(code), 0);

  EXPECT_EQ(answer, BoxAnswer::Yes);
  EXPECT_EQ(procedure.presses.load(), 1);
  EXPECT_EQ(procedure.pointerMoves.load(), 1);
  EXPECT_EQ(procedure.lastX.load(), 5);
  EXPECT_EQ(procedure.lastY.load(), 6);
  EXPECT_EQ(procedure.destroys.load(), 1);
  // A box gives two lines, "ask" when it opens and "box" when it is answered; the script's "続け"
  // matched a part of its text. The CRLF in the text is written as \n, while backslashes and the
  // quotes inside the command line stand as they are.
  const std::vector<std::string> expected = {
      "start role=normal cmdline=\"\"",
      "window create 64x48 at 10,20 title=\"テスト\" shape=rect",
      "frame 1",
      "window show",
      "ask Ostrel_Install information yesno \"続けますか？\\n次へ\"",
      "box Ostrel_Install information yesno \"続けますか？\\n次へ\" -> yes",
      "process \"\"Z:\\tmp\\my dir\\install\" \"path/D:\"\"",
      "document \"D:\\setup_res\\読んでね.txt\"",
      "exit 0",
  };
  EXPECT_EQ(Events(), expected);
  // A normal end does not go through the callback that ends the process.
  EXPECT_EQ(terminated_.load(), -1);
}

TEST_F(HeadlessTest, BoxesTakeTheirDefaultAfterTheLastLineOrWithoutAScript) {
  // The first script is over after a millisecond and has no `box` line, the second means no script
  // at all. Neither can answer, so both must give the same defaults.
  for (const std::string& script : {std::string("wait 1\n"), std::string()}) {
    HeadlessSession& s = Make(script);
    BoxRequest yesNo;
    yesNo.text = "Quit?";
    yesNo.caption = "Ostrel_Install";
    yesNo.buttons = BoxButtons::YesNo;
    // Turns the default of a yes/no box from Yes to No; the same request is asked again below with
    // the flag cleared.
    yesNo.defaultNo = true;
    EXPECT_EQ(s.ui().ShowMessageBox(yesNo), BoxAnswer::No) << script;
    yesNo.defaultNo = false;
    EXPECT_EQ(s.ui().ShowMessageBox(yesNo), BoxAnswer::Yes) << script;
    BoxRequest ok;
    ok.text = "";
    ok.caption = "";
    ok.icon = BoxIcon::None;
    EXPECT_EQ(s.ui().ShowMessageBox(ok), BoxAnswer::Ok);
    s.Finish(0);
    const auto events = Events();
    EXPECT_EQ(events.back(), "exit 0");
    EXPECT_NE(std::find(events.begin(), events.end(), "box Ostrel_Install warning yesno \"Quit?\" -> no"),
              events.end());
    // Two blanks after "box": the empty caption still has its place between them.
    EXPECT_NE(std::find(events.begin(), events.end(), "box  none ok \"\" -> ok"), events.end());
    // The session goes first, as it writes to the file, and the next turn starts with a new
    // transcript under the same name.
    session_.reset();
    std::filesystem::remove(scratch_ / "transcript.txt");
  }
}

TEST_F(HeadlessTest, ABoxWaitsForTheCommandThatAnswersIt) {
  // The commands run in order. With the first box open, the script stands at the line for
  // "second", which does not match it, and has to wait for the other box instead of giving the
  // wrong answer.
  HeadlessSession& s = Make("wait 100\nbox \"second\" no\nbox \"first\" ok\n");
  std::atomic<int> first{-1}, second{-1};
  std::thread a([&] {
    BoxRequest r;
    r.text = "the first box";
    first = static_cast<int>(s.ui().ShowMessageBox(r));
  });
  // The second box is opened after the first is known to be up, so that the first one really has
  // to wait.
  ASSERT_TRUE(WaitFor("ask  warning ok \"the first box\""));
  std::thread b([&] {
    BoxRequest r;
    r.text = "the second box";
    r.buttons = BoxButtons::YesNo;
    second = static_cast<int>(s.ui().ShowMessageBox(r));
  });
  a.join();
  b.join();
  EXPECT_EQ(first.load(), static_cast<int>(BoxAnswer::Ok));
  EXPECT_EQ(second.load(), static_cast<int>(BoxAnswer::No));
  s.Finish(0);
  const auto events = Events();
  // The first box stayed up until the script, answering the second one
  // first, came to it.
  const auto firstAnswer = std::find(events.begin(), events.end(), "box  warning ok \"the first box\" -> ok");
  const auto secondAsked = std::find(events.begin(), events.end(), "ask  warning yesno \"the second box\"");
  ASSERT_NE(firstAnswer, events.end());
  ASSERT_NE(secondAsked, events.end());
  EXPECT_LT(secondAsked, firstAnswer);
}

// A thread that keeps the stage's lock for good (stuck in the system while
// it holds it) does not keep the watchdog from ending the run.
TEST_F(HeadlessTest, TheWatchdogEndsARunWhateverHoldsTheStage) {
  // With no script and a limit of 1 second, the watchdog is what can end this run.
  HeadlessSession& s = Make("", 1);
  {
    // Held during the whole wait for the end: the watchdog has to write its lines and call back
    // without this mutex. The block releases it before the transcript is read.
    std::lock_guard<std::mutex> held(s.stage().mutex);
    ASSERT_TRUE(Terminated());
  }
  EXPECT_EQ(Events().back(), "exit 3");
  EXPECT_EQ(Events()[Events().size() - 2], "timeout");
}

TEST_F(HeadlessTest, TheCleanerNeverPlaysTheScript) {
  // The script would answer Yes and the box's default is No, so a No shows that the `box` line was
  // not used for the role "cleaner".
  HeadlessSession& s = Make("box \"x\" yes\n");
  s.Started("cleaner", "del");
  BoxRequest r;
  r.text = "x";
  r.buttons = BoxButtons::YesNo;
  r.defaultNo = true;
  EXPECT_EQ(s.ui().ShowMessageBox(r), BoxAnswer::No);
  s.Finish(0);
  EXPECT_EQ(Events().front(), "start role=cleaner cmdline=\"del\"");
}

// ---------------------------------------------------------------- dialog ---

constexpr int kOk = 1, kPath = 10, kRadioA = 20, kRadioB = 21, kRadioC = 22, kCheck = 30, kList = 40,
              kCombo = 50, kStatus = 60, kHiddenButton = 70;
// The group starts at A and at the check box enclose the three radio buttons: A is set at first,
// and after clicks on B and C just C is checked. Button 70 starts hidden, so that a click on it
// has to wait for ShowItem.
constexpr ControlTemplate kTestControls[] = {
    {kOk, ControlKind::DefaultPushButton, 0, 0, 10, 10, "OK"},
    {kPath, ControlKind::Edit, 0, 0, 10, 10, "C:\\Program Files"},
    {kRadioA, ControlKind::RadioButton, 0, 0, 10, 10, "A", kGroupStart},
    {kRadioB, ControlKind::RadioButton, 0, 0, 10, 10, "B"},
    {kRadioC, ControlKind::RadioButton, 0, 0, 10, 10, "C"},
    {kCheck, ControlKind::CheckBox, 0, 0, 10, 10, "save", kGroupStart},
    {kList, ControlKind::ListView, 0, 0, 10, 10, ""},
    {kCombo, ControlKind::DropDownList, 0, 0, 10, 10, "", kSorted},
    {kStatus, ControlKind::Static, 0, 0, 10, 10, "状態"},
    {kHiddenButton, ControlKind::PushButton, 0, 0, 10, 10, "later", kHidden},
    {-1, ControlKind::Static, 0, 0, 10, 10, "label"},
};
constexpr DialogTemplate kTestDialog{"TEST_DLG", "Test", "ＭＳ Ｐゴシック", 9, 100, 100, kTestControls, true};

// A handler that fills the dialog, reports what the user does, and ends
// with 7 on OK (reading the dialog's state then) or 0 on the close box.
class TestHandler : public DialogHandler {
 public:
  void OnInit(DialogView& view) override {
    // The list is empty at first, so rows 0 and 1 are appended one after the other. Each row set
    // here writes a transcript line, as does the deletion of a row that exists.
    view.ListSetRow(kList, 0, Cp("■ 本編").c_str(), "  1.88 GB");
    view.ListSetRow(kList, 1, "voice", "0.5 GB");
    view.ListSetRow(kList, 9, "music", "");  // beyond the end: appended as row 2
    view.ListDeleteRow(kList, 2);
    view.ListDeleteRow(kList, 5);  // no such row: nothing
    // Combo entries and check marks write no transcript line; the test sees them through `pick`
    // and through what OnCommand reads.
    view.ComboAdd(kCombo, "gamma");
    view.ComboAdd(kCombo, "Alpha");
    view.ComboAdd(kCombo, "beta");
    view.SetCheck(kRadioA, true);
    view.SetItemText(kStatus, "ready\nnow");
  }
  // Called for clicks on buttons and for a pick in the drop-down list. A `set` on the edit control
  // does not come here, so kPath is missing from the expected commands.
  void OnCommand(DialogView& view, int id) override {
    commands.push_back(id);
    // The check box has already changed when this is called, so its first click reads as checked
    // and shows the button that the script clicks next.
    if (id == kCheck && view.GetCheck(kCheck)) view.ShowItem(kHiddenButton, true);
    if (id != kOk) return;
    // Taken while the dialog is still open and kept in members, as the test looks at them after
    // RunDialog has returned.
    path = view.GetItemText(kPath).c_str();
    radios = {view.GetCheck(kRadioA), view.GetCheck(kRadioB), view.GetCheck(kRadioC)};
    check = view.GetCheck(kCheck);
    combo = view.ComboSelection(kCombo).c_str();
    view.End(7);
  }
  // Gets the row's index, or -1 when the click is not on a row.
  void OnListClick(DialogView& view, int id, int row) override {
    EXPECT_EQ(id, kList);
    rows.push_back(row);
    view.SetItemText(kStatus, ("row " + std::to_string(row)).c_str());
  }
  void OnClose(DialogView& view) override {
    ++closes;
    view.End(0);
  }
  std::vector<int> commands, rows;
  std::string path, combo;
  std::vector<bool> radios;
  bool check = false;
  int closes = 0;
};

TEST_F(HeadlessTest, ADialogIsDrivenBySetClickRowAndPick) {
  // The script writes the dialog's name in lower case and still finds TEST_DLG. Two rows are left
  // after OnInit, so `row 1` hits one and `row 5` is reported as -1.
  HeadlessSession& s = Make(
      "dialog test_dlg\n"
      "set 10 \"C:\\Games\\新作\"\n"
      "click 21\n"
      "click 22\n"
      "click 30\n"
      "click 70\n"  // shown by the check box
      "row 1\n"
      "row 5\n"
      "pick \"beta\"\n"
      "click 1\n");
  TestHandler handler;
  // RunDialog returns the value that the handler gave to End.
  EXPECT_EQ(s.ui().RunDialog(kTestDialog, handler), 7);
  s.Finish(0);
  EXPECT_EQ(handler.path, Cp("C:\\Games\\新作"));
  EXPECT_EQ(handler.radios, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(handler.check);
  EXPECT_EQ(handler.combo, "beta");
  EXPECT_EQ(handler.rows, (std::vector<int>{1, -1}));
  EXPECT_EQ(handler.commands, (std::vector<int>{kRadioB, kRadioC, kCheck, kHiddenButton, kCombo, kOk}));
  const std::vector<std::string> expected = {
      "dialog TEST_DLG open",
      "dialog TEST_DLG row 0 \"■ 本編\" \"  1.88 GB\"",
      "dialog TEST_DLG row 1 \"voice\" \"0.5 GB\"",
      "dialog TEST_DLG row 2 \"music\" \"\"",
      "dialog TEST_DLG rowdel 2",
      "dialog TEST_DLG item 60 \"ready\\nnow\"",
      "dialog TEST_DLG item 60 \"row 1\"",
      "dialog TEST_DLG item 60 \"row -1\"",
      "dialog TEST_DLG end 7",
      "exit 0",
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(HeadlessTest, ADialogTakesItsCloseBoxAfterTheLastLine) {
  // The script is over without a `dialog` line. The open dialog then gets its close box, which
  // calls OnClose and ends it with 0, so a run does not hang on it.
  HeadlessSession& s = Make("wait 1\n");
  TestHandler handler;
  EXPECT_EQ(s.ui().RunDialog(kTestDialog, handler), 0);
  EXPECT_EQ(handler.closes, 1);
  s.Finish(0);
  const auto events = Events();
  EXPECT_EQ(events[events.size() - 2], "dialog TEST_DLG end 0");
}

TEST_F(HeadlessTest, ADialogCommandThatCannotBeCarriedOutFailsTheRun) {
  struct Case {
    std::string command;
    std::string message;
  };
  const Case cases[] = {
      {"set 1 \"x\"", "automation error at line 2: TEST_DLG has no edit control 1"},
      {"click 60", "automation error at line 2: TEST_DLG has no button 60"},
      {"hover 99", "automation error at line 2: TEST_DLG has no control 99"},
      {"pick \"delta\"", "automation error at line 2: no drop-down list of TEST_DLG has the entry \"delta\""},
      {"timeout 0\nclick 70", "automation timeout at line 3"},  // hidden: nobody can click it
  };
  for (const Case& c : cases) {
    // Cleared for each case, or Terminated would accept the 3 left by the case before.
    terminated_ = -1;
    HeadlessSession& s = Make("dialog TEST_DLG\n" + c.command + "\n");
    TestHandler handler;
    // On its own thread, because a failed run stores its code here and does not end the process;
    // this thread must go on to check the transcript.
    std::thread dialog([&] { s.ui().RunDialog(kTestDialog, handler); });
    ASSERT_TRUE(WaitFor(c.message)) << c.command;
    EXPECT_TRUE(Terminated());
    s.Finish(0);
    dialog.join();
    // The run ends there: one exit line, with code 3. (Lines after it come
    // only from this test, whose process lives on.)
    const auto events = Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.starts_with("exit"); }),
              1)
        << c.command;
    EXPECT_NE(std::find(events.begin(), events.end(), "exit 3"), events.end()) << c.command;
    session_.reset();
    std::filesystem::remove(scratch_ / "transcript.txt");
  }
}

// -------------------------------------------------------------- browser ---

TEST_F(HeadlessTest, TheFolderBrowserTakesTheScriptsAnswers) {
  HeadlessSession& s = Make("browse \"C:\\ゲーム\"\nbrowse cancel\n");
  const Text title = Text::Cut(Cp("インストール先を選択して下さい。"));
  // Both input and result: a chosen folder replaces it, and after a cancel it keeps what it held,
  // here the first answer.
  Text path = Text::Cut("C:\\Program Files");
  EXPECT_TRUE(s.ui().BrowseFolder(title.c_str(), path));
  EXPECT_EQ(path, Cp("C:\\ゲーム"));
  EXPECT_FALSE(s.ui().BrowseFolder(title.c_str(), path));
  EXPECT_EQ(path, Cp("C:\\ゲーム"));
  EXPECT_FALSE(s.ui().BrowseFolder(title.c_str(), path));  // after the last line: cancel
  s.Finish(0);
  const auto events = Events();
  // Three browse lines, one for each call, and the exit line.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], "browse \"インストール先を選択して下さい。\" -> \"C:\\ゲーム\"");
  EXPECT_EQ(events[1], "browse \"インストール先を選択して下さい。\" -> cancel");
}

// --------------------------------------------------------------- window ---

TEST_F(HeadlessTest, PressesLandOnlyOnTheWindowAndItsRegion) {
  HeadlessSession& s = Make(
      "press\n"      // the pointer is still outside
      "move 70 5\n"  // beside the window
      "press\n"
      "move 5 5\n"  // in the region's hole
      "press\n"
      "move 30 5\n"
      "press\n"
      "close\n");
  TestProcedure procedure(s.window());
  // The script's own `close` is refused, so the window and its loop live on for the second half of
  // the test.
  procedure.refuseCloses = 1;
  WindowSpec spec = Spec();
  spec.region = WindowRegion{{{0, 0, 64, 48}}};
  // Two rectangles that leave out the top left 20 x 10. At 5, 5 the first fails on x and the
  // second on y, so the press is lost; 30, 5 lies in the first and counts. 70, 5 is beyond the
  // width of 64.
  spec.region->rects = {{20, 0, 64, 48}, {0, 10, 20, 48}};
  int x = 0, y = 0;
  EXPECT_FALSE(s.window().CursorClientPos(x, y));  // no window yet
  ASSERT_TRUE(s.window().Create(spec, procedure));
  ASSERT_TRUE(s.window().CursorClientPos(x, y));
  // Before the first `move` the pointer is left of the window, so the script's first press misses
  // as well.
  EXPECT_LT(x, 0);
  s.window().Show();
  std::atomic<std::uint8_t> running{1};
  // The loop gets its own thread, because this one has to send a close and stop the loop from
  // outside.
  auto loop = std::async(std::launch::async, [&] { return s.window().RunMessageLoop(running); });
  ASSERT_TRUE(WaitFor("window show"));
  // `close` is the script's last line, so its moves and presses are over by then, and the count
  // before SendClose is exactly 1.
  ASSERT_TRUE(WaitUntil([&] { return procedure.closes.load() > 0; }));
  // A close from another thread returns once the procedure has handled it.
  s.window().SendClose();
  EXPECT_EQ(procedure.closes.load(), 2);
  // The loop sleeps; clearing the flag and waking it ends it.
  running = 0;
  s.window().WakeLoop();
  const bool ended = loop.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Without a quit the loop would go on and the get() below would block for good.
  if (!ended) s.window().PostQuit(1);  // so that the test can end
  EXPECT_TRUE(ended) << "the loop did not notice the flag";
  EXPECT_EQ(loop.get(), 0);
  s.Finish(0);
  EXPECT_EQ(procedure.presses.load(), 1);
  EXPECT_EQ(procedure.lastX.load(), 30);
  // Moves are reported wherever they lead, also beside the window and into the hole; it is presses
  // that the region filters.
  EXPECT_EQ(procedure.pointerMoves.load(), 3) << "every move after the window's creation is reported";
  EXPECT_EQ(procedure.destroys.load(), 0);
  EXPECT_EQ(Events()[0], "window create 64x48 at 10,20 title=\"テスト\" shape=mask");
}

TEST_F(HeadlessTest, ShotWritesTheLastFrameAsABottomUpBmp) {
  const std::string file = scratch_ / "shot.bmp";
  // Holds the shot back until the second frame is there, so that the file cannot show the first
  // one, which is filled with 0x11.
  HeadlessSession& s = Make("expect \"frame 2\"\nshot \"" + file + "\"\n");
  TestProcedure procedure(s.window());
  ASSERT_TRUE(s.window().Create(Spec(3, 2), procedure));
  int stride = 0;
  std::vector<std::uint8_t> first(64, 0x11);
  s.window().Present({first.data(), 3, 2, 12});
  const auto pixels = TestFrame(3, 2, stride);
  // Rows of 16 bytes in the frame; the file pads them to 12.
  std::vector<std::uint8_t> wide(32, 0xAB);
  for (int y = 0; y < 2; ++y)
    std::copy_n(&pixels[static_cast<std::size_t>(y * stride)], 9, &wide[static_cast<std::size_t>(y * 16)]);
  s.window().Present({wide.data(), 3, 2, 16});
  s.window().Present({nullptr, 3, 2, 16});  // not a frame
  ASSERT_TRUE(WaitFor("frame 2"));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));
  // The shot has begun; the end of the session waits for it.
  s.Finish(0);
  EXPECT_FALSE(s.transcript().Contains("frame 3"));

  const std::string bmp = ReadHostFile(file);
  // 54 bytes of headers (14 + 40) and two rows of 9 bytes padded to 12 make 78.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  auto u32 = [&](std::size_t at) { return ReadLe32(reinterpret_cast<const std::uint8_t*>(bmp.data() + at)); };
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), bmp.size());
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(18), 3u);  // width
  EXPECT_EQ(u32(22), 2u);  // height, positive: bottom-up
  EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Pixel 2, 1 lies at 54 + 12 + 6 = 72. Row 0 comes first in the file as it does in the
      // frame, both counting from the bottom.
      const std::size_t at = 54 + static_cast<std::size_t>(y * 12 + x * 3);
      EXPECT_EQ(static_cast<unsigned char>(bmp[at]), x);
      EXPECT_EQ(static_cast<unsigned char>(bmp[at + 1]), y);
      EXPECT_EQ(static_cast<unsigned char>(bmp[at + 2]), x + y);
    }
  }
}

// ----------------------------------------------------------------- disc ---

TEST_F(HeadlessTest, DiscHandsTheDriveAndTheAbsoluteHostFolderOver) {
  std::vector<std::pair<char, std::string>> changes;
  // The / binds tighter than the +, so each folder's path is put together first and then set
  // between the script's quotes. The callback records what it is given and reports success.
  HeadlessSession& s =
      Make("disc d: \"" + scratch_ / "disc2" + "\"\ndisc Q: \"" + scratch_ / "disc3" + "\"\n", 60,
           [&changes](char letter, const std::string& host, std::string&) {
             changes.emplace_back(letter, host);
             return true;
           });
  BoxRequest r;  // brings the script on and waits until it is over
  r.text = "go";
  s.ui().ShowMessageBox(r);
  // No lock is needed to read the list: the box has no line of its own in the script, so it
  // returned after both `disc` lines were done.
  ASSERT_EQ(changes.size(), 2u);
  // Written as `d:` in the script and handed over in upper case.
  EXPECT_EQ(changes[0].first, 'D');
  EXPECT_TRUE(std::filesystem::path(changes[0].second).is_absolute());
  EXPECT_EQ(std::filesystem::path(changes[0].second), std::filesystem::path(scratch_ / "disc2"));
  EXPECT_EQ(changes[1].first, 'Q');
  s.Finish(0);
  EXPECT_EQ(terminated_.load(), -1);
}

TEST_F(HeadlessTest, DiscFailsTheRunWhereDrivesCannotBeChanged) {
  // Make is called without a disc changer here, so the command is well formed but has nothing to
  // carry it out.
  HeadlessSession& s = Make("disc D: \"" + scratch_ / "disc2" + "\"\n");
  std::thread box([&] {
    BoxRequest r;
    r.text = "go";
    s.ui().ShowMessageBox(r);
  });
  EXPECT_TRUE(WaitFor("automation error at line 1: there is no drive map to change"));
  EXPECT_TRUE(Terminated());
  s.Finish(0);
  box.join();
}

// ------------------------------------------------------------- failures ---

TEST_F(HeadlessTest, AWaitThatTimesOutEndsTheRunWithCode3) {
  HeadlessSession& s = Make("wait 1\n\ntimeout 0\nexpect \"never written\"\n");
  BoxRequest r;
  r.text = "start the script";
  std::thread box([&] { s.ui().ShowMessageBox(r); });
  ASSERT_TRUE(WaitFor("automation timeout at line 4"));
  EXPECT_TRUE(Terminated());
  box.join();
  // The failure's code wins over the 0 the program ends with.
  EXPECT_EQ(s.Finish(0), 3);
  const auto events = Events();
  ASSERT_GE(events.size(), 2u);
  // Searched for and not taken from the end, since the box's thread may still write its own line
  // after the failure.
  const auto at = std::find(events.begin(), events.end(), "automation timeout at line 4");
  ASSERT_NE(at, events.end());
  EXPECT_EQ(*(at + 1), "exit 3");
}

TEST_F(HeadlessTest, TheWholeRunTimesOut) {
  Make("", 1);
  ASSERT_TRUE(WaitFor("timeout"));
  EXPECT_EQ(session_->Finish(0), 3);
  // Exactly these two lines: Finish must not add an exit line of its own after the watchdog's.
  EXPECT_EQ(Events(), (std::vector<std::string>{"timeout", "exit 3"}));
  EXPECT_EQ(terminated_.load(), 3);
}

TEST_F(HeadlessTest, ABrokenScriptFailsWhenItWouldBePlayed) {
  HeadlessSession& s = Make("wait 1\ndrag 3 4\n");
  s.Started("normal", "");
  EXPECT_EQ(terminated_.load(), -1);  // not read until something may need it
  TestProcedure procedure(s.window());
  ASSERT_TRUE(s.window().Create(Spec(), procedure));
  ASSERT_TRUE(WaitFor("automation error at line 2: unknown command \"drag\""));
  EXPECT_TRUE(Terminated());
  s.Finish(0);
}

TEST_F(HeadlessTest, AProgramThatEndsBeforeTheScriptLeavesItUnfinished) {
  HeadlessSession& s = Make("box \"a\" ok\nexpect \"never\"\nend\n");
  BoxRequest r;
  r.text = "a";
  s.ui().ShowMessageBox(r);
  // An unfinished script is noted in the transcript but is not a failure: the program's own code
  // stands.
  EXPECT_EQ(s.Finish(0), 0);
  const auto events = Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "automation unfinished at line 2");
  EXPECT_EQ(events.back(), "exit 0");
}

TEST(HeadlessSettings, ScreenAndTimeoutValues) {
  int w = 0, h = 0;
  EXPECT_TRUE(ParseScreenSize("1024x768", w, h));
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  // A capital X separates the numbers as well.
  EXPECT_TRUE(ParseScreenSize("640X480", w, h));
  // Both numbers are needed and must be above 0 and within a limit; signs, blanks and a third
  // number are refused too.
  for (const char* bad : {"", "1024", "x768", "1024x", "0x10", "10x-1", "10x10x", " 10x10", "99999x10"}) {
    EXPECT_FALSE(ParseScreenSize(bad, w, h)) << bad;
  }
  std::uint32_t s = 0;
  // 0 is a valid run timeout, although a width of 0 is refused above.
  EXPECT_TRUE(ParseRunTimeout("0", s));
  EXPECT_EQ(s, 0u);
  EXPECT_TRUE(ParseRunTimeout("120", s));
  EXPECT_EQ(s, 120u);
  for (const char* bad : {"", "-1", "1.5", "abc", "86401"}) EXPECT_FALSE(ParseRunTimeout(bad, s)) << bad;
}

}  // namespace
}  // namespace ostrel::platform::headless
