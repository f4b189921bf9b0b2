// The headless backend (OSTREL_PLATFORM=headless): the whole program with
// no display. An automation script plays the user, a transcript records
// what the program showed and did, frames are kept for `shot`. The files,
// the key store, the processes and the text service are the system's
// (system_services.h); the window, the message boxes, the dialogs and the
// folder browser are headless.
//
// What main() does with it (as with the GTK backend):
//   auto backend = HeadlessBackend::FromEnvironment(error);   // null: print error, exit 3
//   backend->Started(RoleName(role), commandLine);           // "start role=... cmdline=..."
//   ... run the program on backend->services() ...
//   backend->LoopEnded();                                      // nothing to let go here
//   return backend->Finish(exitCode);                          // "exit CODE", the code to end with
// A run also ends itself after OSTREL_TIMEOUT seconds ("timeout", exit code
// 3), and when the script gives up ("automation timeout at line N" or
// "automation error at line N: ...", exit code 3).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/headless/automation_runner.h"
#include "platform/headless/held_files.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/stage.h"
#include "platform/headless/transcript.h"
#include "platform/shared/system_services.h"

namespace ostrel::platform::headless {

struct HeadlessSettings {
  std::string automationPath;  // OSTREL_AUTOMATION; empty: none
  std::string transcriptPath;  // OSTREL_TRANSCRIPT; empty: standard error
  int screenWidth = 1024;      // OSTREL_SCREEN
  int screenHeight = 768;
  std::uint32_t timeoutSeconds = 120;  // OSTREL_TIMEOUT; 0: no limit
};

// "WxH" with both from 1 to 65535.
bool ParseScreenSize(std::string_view text, int& width, int& height);
// Whole seconds from 0 to 86400.
bool ParseRunTimeout(std::string_view text, std::uint32_t& seconds);

// The settings from the environment; false with a message naming the
// variable when a value is malformed.
bool HeadlessSettingsFromEnvironment(HeadlessSettings& out, std::string& error);

// The headless window, boxes, dialogs, script and transcript of one process.
class HeadlessSession {
 public:
  // changeDisc carries `disc` out (may be empty); terminate ends the
  // process (the default: at once, with that exit code).
  HeadlessSession(std::unique_ptr<Transcript> transcript, const HeadlessSettings& settings,
                  DiscChanger changeDisc, Terminate terminate = nullptr);
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  Window& window() { return window_; }
  Ui& ui() { return ui_; }
  Stage& stage() { return stage_; }
  Transcript& transcript() { return *transcript_; }
  LayerNotes& notes() { return notes_; }

  // Writes "start role=ROLE cmdline=..." (the command line in CP932). The
  // cleaner never plays the script: its boxes take their defaults.
  void Started(std::string_view role, const char* commandLine);
  // The program ends: stops the script and the run's clock, writes "exit
  // CODE" and returns the code the process should end with (3 when the run
  // has failed). Only the first call does this.
  int Finish(int exitCode);

 private:
  void Watch(std::uint32_t seconds);
  // Lets the watchdog go: the run ends.
  void StopWatch();

  std::unique_ptr<Transcript> transcript_;
  TranscriptNotes notes_{*transcript_};
  Stage stage_;
  HeadlessWindow window_;
  HeadlessUi ui_;
  AutomationRunner runner_;
  std::thread watchdog_;
  // The watchdog waits on a lock of its own: it must end a run whatever
  // holds the stage's.
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool watchEnded_ = false;  // guarded by watchMutex_
  bool finished_ = false;    // guarded by stage_.mutex
  int exitCode_ = 0;
};

// Processes that also write "process \"COMMAND LINE\"" for every start.
class TranscribedProcesses final : public Processes {
 public:
  TranscribedProcesses(Processes& inner, Transcript& transcript) : inner_(inner), transcript_(transcript) {}
  bool Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) override;
  std::unique_ptr<NamedMutex> AcquireMutex(const char* name) override { return inner_.AcquireMutex(name); }
  bool MutexExists(const char* name) override { return inner_.MutexExists(name); }
  std::optional<Text> ExecutablePath() override { return inner_.ExecutablePath(); }

 private:
  Processes& inner_;
  Transcript& transcript_;
};

class HeadlessBackend {
 public:
  // Everything from the environment: the settings above and the system's
  // services. None with a message when a setting is malformed or a file
  // cannot be opened.
  static std::unique_ptr<HeadlessBackend> FromEnvironment(std::string& error);

  HeadlessBackend(std::unique_ptr<SystemServices> base, std::unique_ptr<Transcript> transcript,
                  const HeadlessSettings& settings, Terminate terminate = nullptr);
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  Services& services() { return services_; }
  HeadlessSession& session() { return session_; }

  void Started(std::string_view role, const char* commandLine) { session_.Started(role, commandLine); }
  // Boxes and dialogs answer themselves once the script is over, so no
  // thread is left waiting for one: nothing to let go.
  void LoopEnded() {}
  int Finish(int exitCode) { return session_.Finish(exitCode); }

 private:
  std::unique_ptr<SystemServices> base_;
  HeadlessSession session_;
  HeldFiles files_;
  TranscribedProcesses processes_;
  std::unique_ptr<Fonts> fonts_;
  Services services_;
};

}  // namespace ostrel::platform::headless
