/*
 * Plays a parsed automation script on one thread against a shared Stage, in place of a user. Run
 * reads and parses the script, then hands each command to Execute, which acts on the stage, queues
 * a window event, or passes dialog commands on to ExecuteDialog. Both work under stage_.mutex and
 * block in WaitUntil or Sleep, which let go of it so that other threads can bring about what is
 * awaited. A false result from either stops the script. The stage must be marked as ending before
 * Join is called, or Join lasts as long as the script does.
 */
#include "platform/headless/automation_runner.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/ascii.h"
#include "core/cp932.h"
#include "platform/headless/bmp_file.h"
#include "platform/headless/headless_ui.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform::headless {

using resources::ControlKind;
namespace {

// A press is held this long before the button goes up, as a user's click
// is, so that the pointer thread, which the press wakes, finds the press at
// the pointer before a following `move` takes the pointer away.
constexpr std::chrono::milliseconds kPressHold{20};

// How often a wait looks again without being woken (lines that other
// processes append to the transcript wake nobody).
constexpr std::chrono::milliseconds kPoll{10};

bool Usable(const HeadlessDialog::Control& c) { return c.shown && c.enabled; }

}  // namespace

AutomationRunner::AutomationRunner(Stage& stage, HeadlessWindow& window, std::string scriptPath,
                                   DiscChanger changeDisc)
    : stage_(stage),
      window_(window),
      scriptPath_(std::move(scriptPath)),
      changeDisc_(std::move(changeDisc)) {}

// A std::thread destroyed while still joinable ends the process, so the thread is joined first.
AutomationRunner::~AutomationRunner() { Join(); }

void AutomationRunner::Start() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  // A thread that has played its script but has not been joined is still joinable, so a repeated
  // Start does not play the script again.
  if (thread_.joinable()) return;
  thread_ = std::thread(&AutomationRunner::Run, this);
}

void AutomationRunner::Join() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

// Always returns false, so that a caller can report and stop in one return statement. Callers
// release the stage's lock first, as every call of Fail here is made without it.
bool AutomationRunner::Error(const Command& c, const std::string& message) {
  stage_.Fail("automation error at line " + std::to_string(c.line) + ": " + message);
  return false;
}

bool AutomationRunner::Sleep(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds how) {
  const auto until = std::chrono::steady_clock::now() + how;
  // The wait releases the lock. A wake for some other change goes back to sleep until the same
  // fixed end.
  stage_.changed.wait_until(lock, until, [&] { return stage_.ending || stage_.Failed(); });
  return !(stage_.ending || stage_.Failed());
}

bool AutomationRunner::WaitUntil(std::unique_lock<std::mutex>& lock, const Command& c,
                                 const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  for (;;) {
    // ready() is asked before the ending and the deadline are looked at. So `end`, which waits for
    // the ending itself, succeeds, and under `timeout 0` a condition that already holds passes
    // while one that does not fails at the first look.
    if (ready()) return true;
    if (stage_.ending || stage_.Failed()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // Fail is called unlocked, and the lock is taken again because the caller expects it back as
      // it gave it.
      lock.unlock();
      stage_.Fail("automation timeout at line " + std::to_string(c.line));
      lock.lock();
      return false;
    }
    // With the deadline 4 ms away this waits at most 4 ms, not the full 10, so polling does not
    // stretch the timeout.
    stage_.changed.wait_until(lock, std::min(deadline, now + kPoll));
  }
}

void AutomationRunner::Run() {
  std::string text;
  std::vector<Command> commands;
  std::string error;
  if (!ReadHostFile(scriptPath_, text)) {
    stage_.Fail("automation error: cannot read " + QuoteUtf8(scriptPath_));
    return;
  }
  // The whole script is parsed before the first command plays, so a mistake on its last line stops
  // it before anything has been clicked.
  if (!ParseAutomationScript(text, commands, error)) {
    stage_.Fail("automation error at " + error);
    return;
  }
  for (const Command& c : commands) {
    if (Execute(c)) continue;
    std::unique_lock<std::mutex> lock(stage_.mutex);
    // Execute returns false both for a failed run and for an ended one. A failure has its own
    // message already, so just an ending without one is written as unfinished.
    if (stage_.ending && !stage_.Failed()) {
      lock.unlock();
      stage_.transcript.Write("automation unfinished at line " + std::to_string(c.line));
    }
    return;
  }
  std::lock_guard<std::mutex> lock(stage_.mutex);
  // Reached when every command has succeeded, and also for a script without commands.
  stage_.scriptDone = true;
  stage_.changed.notify_all();
}

HeadlessDialog* AutomationRunner::CurrentDialog() {
  for (HeadlessDialog* d : stage_.dialogs) {
    // The serial is compared instead of keeping a pointer, since a dialog may leave the list
    // whenever the lock is released.
    if (d->Serial() == dialogSerial_ && !d->Ended()) return d;
  }
  return nullptr;
}

bool AutomationRunner::Execute(const Command& c) {
  std::unique_lock<std::mutex> lock(stage_.mutex);
  // `end` is what a program that has ended fulfils; everything else stops.
  if (stage_.Failed() || (stage_.ending && c.kind != CommandKind::End)) return false;
  switch (c.kind) {
    case CommandKind::Wait:
      return Sleep(lock, std::chrono::milliseconds(c.number));
    case CommandKind::Timeout:
      // Holds for the commands that follow, until the next `timeout`.
      timeout_ = std::chrono::seconds(c.number);
      return true;
    case CommandKind::Move:
      // The position is stored before the event is queued, so that whoever handles the event reads
      // the new one.
      stage_.pointerX.store(c.x);
      stage_.pointerY.store(c.y);
      // The window procedure hears of it as of a real window's motion.
      if (stage_.created && !stage_.destroyed) window_.Queue(WindowEvent::Kind::PointerMove);
      return true;
    case CommandKind::Press: {
      if (!WaitUntil(lock, c, [&] { return stage_.shown || stage_.destroyed; })) return false;
      // A press beside the window, or on a part its shape cuts away, goes
      // to whatever lies below it: not to this program.
      if (stage_.destroyed || !stage_.PointerOnWindow()) return true;
      // Compared with >= below because later events may be handled before this thread looks again:
      // ticket 5 counts as handled when handledTicket is already 7.
      const std::uint64_t ticket = window_.Queue(WindowEvent::Kind::Press);
      if (!WaitUntil(lock, c, [&] { return stage_.handledTicket >= ticket; })) return false;
      return Sleep(lock, kPressHold);
    }
    case CommandKind::Close:
      if (!WaitUntil(lock, c, [&] { return stage_.shown || stage_.destroyed; })) return false;
      // Unlike a press, a close is not waited for: the next command may run before the window has
      // handled it.
      if (!stage_.destroyed) window_.Queue(WindowEvent::Kind::Close);
      return true;
    case CommandKind::Box: {
      // Shared ownership keeps the box alive here after it is taken off the list below.
      std::shared_ptr<PendingBox> box;
      const bool up = WaitUntil(lock, c, [&] {
        // The first box in the list whose text contains the script's text is taken, so a fragment
        // of the message is enough.
        for (const auto& b : stage_.boxes) {
          if (b->text.find(c.text) != std::string::npos) {
            box = b;
            return true;
          }
        }
        return false;
      });
      if (!up) return false;
      if (!AnswerFits(box->buttons, c.answer)) {
        lock.unlock();
        return Error(c, std::string("the box has no ") + AnswerName(c.answer) + " button");
      }
      // The answer is stored and the box removed under one hold of the lock, so a thread that
      // wakes sees both. The removal also keeps a following `box` with the same text from matching
      // this one again.
      box->answer = c.answer;
      stage_.boxes.remove(box);
      stage_.changed.notify_all();
      return true;
    }
    case CommandKind::Dialog: {
      HeadlessDialog* found = nullptr;
      const bool up = WaitUntil(lock, c, [&] {
        // Searched from the back, so of two running dialogs with the same name the one nearer the
        // end of the list is chosen.
        for (auto it = stage_.dialogs.rbegin(); it != stage_.dialogs.rend(); ++it) {
          if (!(*it)->Ended() && EqualsIgnoringAsciiCase((*it)->Name(), c.text)) {
            found = *it;
            return true;
          }
        }
        return false;
      });
      if (!up) return false;
      dialogSerial_ = found->Serial();
      // The name is copied because error messages still need it after the dialog has gone.
      dialogName_ = found->Name();
      return true;
    }
    case CommandKind::Set:
    case CommandKind::Click:
    case CommandKind::Hover:
    case CommandKind::Row:
    case CommandKind::Pick:
      // ExecuteDialog locks the same mutex, and one thread must not lock a std::mutex twice.
      lock.unlock();
      return ExecuteDialog(c);
    case CommandKind::Browse: {
      if (c.cancel) {
        // Answers are queued and no folder browser is waited for, so `browse` can come before the
        // click that opens one.
        stage_.browseAnswers.push_back(std::nullopt);
      } else {
        std::string path;
        // The length is that of the CP932 bytes, not of the script's UTF-8: 100 full-width kana
        // are 300 bytes in UTF-8 but 200 here, and fit.
        if (!Utf8ToCp932(c.text, path) || path.size() >= kTextSize) {
          lock.unlock();
          return Error(c, "the path cannot be a path of the program (CP932, below 260 bytes)");
        }
        stage_.browseAnswers.push_back(std::move(path));
      }
      stage_.changed.notify_all();
      return true;
    }
    case CommandKind::Disc: {
      lock.unlock();
      if (!changeDisc_) return Error(c, "there is no drive map to change");
      std::error_code ec;
      // A relative folder is resolved against the process's current folder at this moment. If that
      // fails, ec is set and the || below skips changeDisc_.
      const std::string host = std::filesystem::absolute(c.text, ec).string();
      std::string error;
      if (ec || !changeDisc_(c.drive, host, error)) return Error(c, ec ? ec.message() : error);
      return true;
    }
    case CommandKind::Hold: {
      std::string path;
      if (!Utf8ToCp932(c.text, path) || path.size() >= kTextSize) {
        lock.unlock();
        return Error(c, "the path cannot be a path of the program (CP932, below 260 bytes)");
      }
      stage_.heldPath = std::move(path);
      // Set back to false so that a second `hold` takes effect after an earlier `release`.
      stage_.holdReleased = false;
      return true;
    }
    case CommandKind::Release:
      stage_.holdReleased = true;
      stage_.changed.notify_all();
      return true;
    case CommandKind::Shot: {
      if (!WaitUntil(lock, c, [&] { return stage_.frameCount.load() > 0; })) return false;
      lock.unlock();
      // A copy, so that the renderer is not held up while the file is written.
      std::vector<std::uint8_t> pixels;
      FrameView frame;
      {
        std::lock_guard<std::mutex> frameLock(stage_.frameMutex);
        pixels = stage_.framePixels;
        // Size and stride are read under the same lock as the pixels, so they describe the same
        // frame, and the view points into the copy, which outlives the lock.
        frame = FrameView{pixels.data(), stage_.frameWidth, stage_.frameHeight, stage_.frameStride};
      }
      std::string error;
      if (!WriteBmp24(c.text, frame, error)) return Error(c, error);
      return true;
    }
    case CommandKind::Expect:
      // The transcript is read without the stage's lock: a read may wait on
      // the system, and no thread may wait there holding it.
      return WaitUntil(lock, c, [&] {
        lock.unlock();
        const bool found = stage_.transcript.Contains(c.text);
        // Taken again before returning, because WaitUntil goes on to read the stage and to wait
        // with this lock.
        lock.lock();
        return found;
      });
    case CommandKind::End:
      return WaitUntil(lock, c, [&] { return stage_.ending; });
  }
  return true;
}

bool AutomationRunner::ExecuteDialog(const Command& c) {
  std::unique_lock<std::mutex> lock(stage_.mutex);
  // To be called with the lock held: unlocking a unique_lock that does not own its mutex throws.
  auto fail = [&](const std::string& message) {
    lock.unlock();
    return Error(c, message);
  };
  if (dialogSerial_ == 0) return fail("no dialog has been named (dialog NAME)");
  HeadlessDialog* dialog = CurrentDialog();
  if (dialog == nullptr) return fail("the dialog " + dialogName_ + " has ended");

  // What the command does, checked against the dialog's controls.
  auto action = std::make_shared<DialogAction>();
  int controlId = -1;  // the control that must be usable first; -1: none
  std::string entry;   // Pick, CP932
  switch (c.kind) {
    case CommandKind::Set: {
      const HeadlessDialog::Control* control = dialog->Find(static_cast<int>(c.number));
      if (control == nullptr || control->tmpl->kind != ControlKind::Edit) {
        return fail(dialogName_ + " has no edit control " + std::to_string(c.number));
      }
      if (!Utf8ToCp932(c.text, action->text)) return fail("the text cannot be written in CP932");
      action->kind = DialogAction::Kind::Set;
      controlId = control->tmpl->id;
      break;
    }
    case CommandKind::Click: {
      // The close box is not a control, so controlId stays -1 and the wait for a usable control is
      // skipped.
      if (c.closeBox) {
        if (!dialog->HasCloseBox()) return fail(dialogName_ + " has no close box");
        action->kind = DialogAction::Kind::Close;
        break;
      }
      const HeadlessDialog::Control* control = dialog->Find(static_cast<int>(c.number));
      // A missing control counts as Static, which is not clickable, so the kind can be worked out
      // before the null check.
      const ControlKind kind = control ? control->tmpl->kind : ControlKind::Static;
      const bool clickable = kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton ||
                             kind == ControlKind::RadioButton || kind == ControlKind::CheckBox;
      if (control == nullptr || !clickable) {
        return fail(dialogName_ + " has no button " + std::to_string(c.number));
      }
      action->kind = DialogAction::Kind::Click;
      controlId = control->tmpl->id;
      break;
    }
    case CommandKind::Hover: {
      // The pointer moves at once: nothing for the dialog's thread to do.
      const int id = static_cast<int>(c.number);
      if (id != -1 && dialog->Find(id) == nullptr)
        return fail(dialogName_ + " has no control " + std::to_string(id));
      dialog->Hover(id);
      return true;
    }
    case CommandKind::Row: {
      const HeadlessDialog::Control* list = dialog->FirstOfKind(ControlKind::ListView);
      if (list == nullptr) return fail(dialogName_ + " has no list");
      action->kind = DialogAction::Kind::Row;
      controlId = list->tmpl->id;
      break;
    }
    case CommandKind::Pick: {
      if (!Utf8ToCp932(c.text, entry)) return fail("the entry cannot be written in CP932");
      // The entry decides the list: the first drop-down that holds it, compared byte for byte in
      // CP932, becomes the control.
      for (const HeadlessDialog::Control& control : dialog->Controls()) {
        if (control.tmpl->kind != ControlKind::DropDownList) continue;
        if (std::find(control.entries.begin(), control.entries.end(), entry) != control.entries.end()) {
          controlId = control.tmpl->id;
          break;
        }
      }
      if (controlId == -1)
        return fail("no drop-down list of " + dialogName_ + " has the entry " + QuoteUtf8(c.text));
      action->kind = DialogAction::Kind::Pick;
      break;
    }
    // Execute passes on just the five kinds handled above, so these are not reached from there.
    case CommandKind::Wait:
    case CommandKind::Timeout:
    case CommandKind::Move:
    case CommandKind::Press:
    case CommandKind::Close:
    case CommandKind::Box:
    case CommandKind::Dialog:
    case CommandKind::Browse:
    case CommandKind::Disc:
    case CommandKind::Hold:
    case CommandKind::Release:
    case CommandKind::Shot:
    case CommandKind::Expect:
    case CommandKind::End:
      return true;  // not a dialog command
  }
  action->id = controlId;

  // A user cannot use a control that is hidden or disabled: wait for it.
  if (controlId != -1) {
    const bool usable = WaitUntil(lock, c, [&] {
      HeadlessDialog* d = CurrentDialog();
      // A dialog that has ended also stops the wait, so the check below reports it at once and not
      // as a timeout.
      if (d == nullptr) return true;
      const HeadlessDialog::Control* control = d->Find(controlId);
      return control != nullptr && Usable(*control);
    });
    if (!usable) return false;
  }
  // The wait released the lock, so the dialog is looked up again and the earlier pointer is not
  // used.
  dialog = CurrentDialog();
  if (dialog == nullptr) return fail("the dialog " + dialogName_ + " has ended");
  if (action->kind == DialogAction::Kind::Row) {
    // A click below the last row is a click on no row.
    const std::size_t rows = dialog->Find(controlId)->rows.size();
    // Counted after the wait, with the rows as they are now: with 3 rows, `row 2` gives 2 and `row
    // 3` gives -1.
    action->row = static_cast<std::uint64_t>(c.number) < rows ? static_cast<int>(c.number) : -1;
  }
  if (action->kind == DialogAction::Kind::Pick) {
    const auto& entries = dialog->Find(controlId)->entries;
    // The index is worked out only now, since the list may have changed during the wait.
    const auto it = std::find(entries.begin(), entries.end(), entry);
    if (it == entries.end()) return fail("the entry " + QuoteUtf8(c.text) + " has gone from its list");
    action->row = static_cast<int>(it - entries.begin());
  }
  dialog->Post(action);
  // Post only hands the action over; the command ends when done is set, and this thread and the
  // dialog share the action until then.
  return WaitUntil(lock, c, [&] { return action->done; });
}

}  // namespace ostrel::platform::headless
