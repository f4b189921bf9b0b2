// What the headless services and the automation runner share.
//
// A headless run has no display: the main window, the message boxes and the
// dialogs exist only as state here, the automation runner plays the user
// against that state, and every change is written to the transcript. One
// lock guards it all (frames have their own, so that copying a frame holds
// nobody up); `changed` is notified on every change, and whoever waits for
// something waits on it. Callbacks into the core (window events, dialog
// handlers) are always made without the lock held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/headless/transcript.h"
#include "platform/platform.h"

namespace ostrel::platform::headless {

class HeadlessDialog;

// Ends the process with an exit code; tests put a recorder in its place.
using Terminate = std::function<void(int exitCode)>;

// The pointer's client position until the first `move`: outside the window.
inline constexpr int kPointerOutside = -10000;

// A message box that is up, waiting for its answer.
struct PendingBox {
  std::string text;  // UTF-8
  BoxButtons buttons = BoxButtons::Ok;
  bool defaultNo = false;
  std::optional<BoxAnswer> answer;
};

// What the script does to a dialog; carried out on the dialog's own thread.
struct DialogAction {
  enum class Kind { Set, Click, Close, Row, Pick };
  Kind kind = Kind::Click;
  int id = 0;
  int row = 0;        // Row: the row clicked (-1: below the last one); Pick: the entry
  std::string text;   // Set: the new text (CP932)
  bool done = false;  // carried out, or the dialog's thread went into a modal of its own
};

// An event queued for the main window's message loop.
struct WindowEvent {
  enum class Kind { Press, PointerMove, Close, Quit };
  Kind kind = Kind::Press;
  int exitCode = 0;
  std::uint64_t ticket = 0;
};

class Stage {
 public:
  Stage(Transcript& transcript, int screenWidth, int screenHeight, Terminate terminate);
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Transcript& transcript;
  const int screenWidth;
  const int screenHeight;

  std::mutex mutex;
  std::condition_variable changed;

  // --- the run (guarded by mutex)
  bool scriptAllowed = false;  // there is a script and this process plays it
  bool scriptStarted = false;
  bool scriptDone = true;  // boxes and dialogs take their default answers
  bool ending = false;     // the program is ending
  std::function<void()> startScript;

  // Boxes and dialogs answer themselves once the script is over or the
  // program ends. (mutex held)
  bool AnswersByDefault() const { return scriptDone || ending; }

  // The script starts with the first thing it may have to play against (the
  // main window, a box, a dialog, a browser), so that a process that shows
  // none of them, as the disc instance, never plays it.
  void TriggerScript();

  // Writes line and "exit 3" to the transcript and ends the process with
  // exit code 3; only the first call does anything.
  void Fail(std::string_view line);
  bool Failed() const { return failed_.load(); }

  // --- the main window (guarded by mutex)
  bool created = false;
  bool shown = false;
  bool destroyed = false;
  int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  std::optional<WindowRegion> region;
  WindowEvents* events = nullptr;
  std::thread::id windowThread;
  std::deque<WindowEvent> windowQueue;
  std::uint64_t nextTicket = 1;
  std::uint64_t handledTicket = 0;  // events are handled in ticket order
  std::atomic<int> pointerX{kPointerOutside};
  std::atomic<int> pointerY{kPointerOutside};

  // Whether a press at the pointer lands on the window: inside its client
  // area and its region. (mutex held)
  bool PointerOnWindow() const;

  // --- the last presented frame (guarded by frameMutex)
  std::mutex frameMutex;
  std::vector<std::uint8_t> framePixels;
  int frameWidth = 0, frameHeight = 0, frameStride = 0;
  std::atomic<std::uint64_t> frameCount{0};

  // --- boxes, dialogs, browsers (guarded by mutex)
  std::list<std::shared_ptr<PendingBox>> boxes;  // up and unanswered, oldest first
  std::vector<HeadlessDialog*> dialogs;          // up, in the order they opened
  std::map<std::thread::id, std::shared_ptr<DialogAction>> runningActions;
  std::deque<std::optional<std::string>> browseAnswers;  // CP932 paths; none: cancel
  std::uint64_t nextDialogSerial = 1;

  // --- the file the script holds (`hold`, `release`; guarded by mutex)
  std::string heldPath;  // CP932 drive form; empty: none
  bool holding = false;  // a read of it is waiting
  bool holdReleased = false;

  // A box, dialog or browser that comes up on a thread that is carrying out
  // a dialog action of the script lets the script go on. (mutex held)
  void ReleaseActionOf(std::thread::id thread);

 private:
  const Terminate terminate_;
  std::atomic<bool> failed_{false};
};

}  // namespace ostrel::platform::headless
