// The automation runner: plays the script's commands in order on a thread
// of its own, against the headless window and the boxes and dialogs that
// are up. A command that waits gives up after the current timeout (10 s
// unless a `timeout` says otherwise): the run then fails with "automation
// timeout at line N". A command that cannot be carried out at all (a control
// the dialog does not have, an answer the box has no button for, a BMP that
// cannot be written) fails it with "automation error at line N: ...". When
// the program ends before the script does, "automation unfinished at line
// N" says where the script stood. After the last line, boxes and dialogs
// take their defaults.
//
// `press` and `close` wait until the window is shown, as a user can only
// click a window that is on the screen; a press is handed to the window
// procedure and held for 20 ms before the command ends, as a user's click
// lasts a moment. Dialog commands act on the dialog the last `dialog` named
// and wait until their control is shown and enabled; `row N` beyond the
// last row is a click below the rows (-1 to the handler).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/headless/automation_script.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/stage.h"

namespace ostrel::platform::headless {

class HeadlessDialog;

// Puts a host folder into a drive as a medium put into it (the `disc`
// command); false with a message when it cannot.
using DiscChanger = std::function<bool(char letter, const std::string& hostFolder, std::string& error)>;

class AutomationRunner {
 public:
  // changeDisc carries `disc` out (empty: `disc` fails).
  AutomationRunner(Stage& stage, HeadlessWindow& window, std::string scriptPath, DiscChanger changeDisc);
  ~AutomationRunner();
  AutomationRunner(const AutomationRunner&) = delete;
  AutomationRunner& operator=(const AutomationRunner&) = delete;

  // Reads and plays the script on a new thread (the first call only).
  void Start();
  // Waits for the thread; the caller has told the stage that the program ends.
  void Join();

 private:
  void Run();
  // false: the script stops here (the run failed or the program ended).
  bool Execute(const Command& c);
  bool ExecuteDialog(const Command& c);
  // Waits until ready() holds (called with the lock held). On the timeout
  // the run fails; when the program ends first, the script is unfinished.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, const Command& c, const std::function<bool()>& ready);
  // Sleeps, or less when the program ends meanwhile (then false).
  bool Sleep(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds how);
  bool Error(const Command& c, const std::string& message);
  // The dialog later commands act on, when it is still up. (lock held)
  HeadlessDialog* CurrentDialog();

  Stage& stage_;
  HeadlessWindow& window_;
  const std::string scriptPath_;
  const DiscChanger changeDisc_;
  std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
  std::uint64_t dialogSerial_ = 0;  // 0: no dialog chosen yet
  std::string dialogName_;
  std::mutex threadMutex_;
  std::thread thread_;  // guarded by threadMutex_
};

}  // namespace ostrel::platform::headless
