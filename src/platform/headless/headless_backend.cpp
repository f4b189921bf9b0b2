/*
 * Assembles a headless run from its settings and sees it to its end.
 * HeadlessSettingsFromEnvironment reads the environment, and FromEnvironment builds the backend,
 * which wraps the base system services and owns a HeadlessSession. The session joins the stage,
 * window, dialogs and script runner, with an optional watchdog thread that fails a run lasting too
 * long. At the end the stage is marked as ending before either thread is joined, since that is
 * what lets the script's waits return.
 */
#include "platform/headless/headless_backend.h"

#include <charconv>

#include "platform/shared/host_io.h"

namespace ostrel::platform::headless {
namespace {

// An unset variable and an empty one both give "", which the callers take as not set.
std::string Getenv(const char* name) { return EnvironmentValue(name).value_or(""); }

// Accepts text that is a whole number from low to high and nothing else. A number out of range is
// still written to out, so callers pass a temporary and copy it only on success.
bool Whole(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && out >= low && out <= high;
}

}  // namespace

bool ParseScreenSize(std::string_view text, int& width, int& height) {
  // The text is split at the first x only, so "1024x768x2" leaves "768x2" as the height, which is
  // no whole number and is refused.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  std::int64_t w = 0, h = 0;
  if (!Whole(text.substr(0, x), 1, 65535, w) || !Whole(text.substr(x + 1), 1, 65535, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool ParseRunTimeout(std::string_view text, std::uint32_t& seconds) {
  std::int64_t s = 0;
  if (!Whole(text, 0, 86400, s)) return false;
  seconds = static_cast<std::uint32_t>(s);
  return true;
}

bool HeadlessSettingsFromEnvironment(HeadlessSettings& out, std::string& error) {
  // Starts from the defaults, so a variable that is not set leaves its default in place.
  out = HeadlessSettings();
  out.automationPath = Getenv("OSTREL_AUTOMATION");
  out.transcriptPath = Getenv("OSTREL_TRANSCRIPT");
  const std::string screen = Getenv("OSTREL_SCREEN");
  if (!screen.empty() && !ParseScreenSize(screen, out.screenWidth, out.screenHeight)) {
    error = "OSTREL_SCREEN must be WIDTHxHEIGHT, such as 1024x768, not \"" + screen + "\"";
    return false;
  }
  const std::string timeout = Getenv("OSTREL_TIMEOUT");
  if (!timeout.empty() && !ParseRunTimeout(timeout, out.timeoutSeconds)) {
    error = "OSTREL_TIMEOUT must be whole seconds from 0 to 86400, not \"" + timeout + "\"";
    return false;
  }
  return true;
}

// ------------------------------------------------------------- session ---

HeadlessSession::HeadlessSession(std::unique_ptr<Transcript> transcript, const HeadlessSettings& settings,
                                 DiscChanger changeDisc, Terminate terminate)
    : transcript_(std::move(transcript)),
      stage_(*transcript_, settings.screenWidth, settings.screenHeight,
             terminate ? std::move(terminate) : Terminate([](int code) { EndProcessNow(code); })),
      window_(stage_),
      ui_(stage_),
      runner_(stage_, window_, settings.automationPath, std::move(changeDisc)) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    const bool script = !settings.automationPath.empty();
    stage_.scriptAllowed = script;
    // Without a script there is nothing to play, so it counts as done from the start.
    stage_.scriptDone = !script;
    // The thread is not started here but when the stage calls this, so the session must stay at
    // its address.
    stage_.startScript = [this] { runner_.Start(); };
  }
  // With 0 seconds there is no watchdog, and the run may last as long as it likes.
  if (settings.timeoutSeconds > 0)
    watchdog_ = std::thread(&HeadlessSession::Watch, this, settings.timeoutSeconds);
}

HeadlessSession::~HeadlessSession() {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    stage_.ending = true;
    // Set along with ending, before the join, so that the script is no longer allowed to start
    // once the session is going away.
    stage_.scriptAllowed = false;
    stage_.changed.notify_all();
  }
  runner_.Join();
  StopWatch();
}

void HeadlessSession::Watch(std::uint32_t seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  {
    std::unique_lock<std::mutex> lock(watchMutex_);
    // The result is that of the predicate: true means StopWatch asked for the end, so nothing is
    // reported. The deadline is fixed, so stray wakes do not prolong it.
    if (watchWake_.wait_until(lock, deadline, [&] { return watchEnded_; })) return;
  }
  stage_.Fail("timeout");
}

void HeadlessSession::StopWatch() {
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    watchEnded_ = true;
  }
  // Notified and joined after the lock is released: Watch must take watchMutex_ again to leave its
  // wait, and joining with it held would block both threads.
  watchWake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

void HeadlessSession::Started(std::string_view role, const char* commandLine) {
  transcript_->Write("start role=" + std::string(role) +
                     " cmdline=" + QuoteCp932(commandLine ? commandLine : ""));
  // A process in the cleaner role plays no script: it is neither allowed nor awaited there.
  if (role != "cleaner") return;
  std::lock_guard<std::mutex> lock(stage_.mutex);
  stage_.scriptAllowed = false;
  stage_.scriptDone = true;
  stage_.changed.notify_all();
}

int HeadlessSession::Finish(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    // A second call returns the stored code and writes no second exit line.
    if (finished_) return exitCode_;
    finished_ = true;
    stage_.ending = true;
    stage_.scriptAllowed = false;
    stage_.changed.notify_all();
  }
  // Joined without the stage's lock, which the script's thread needs in order to finish.
  runner_.Join();
  StopWatch();
  exitCode_ = exitCode;
  // Looked at once both threads have stopped, so a failure either raised at the last moment still
  // counts. A failed run gives 3 whatever the program returned, and writes no exit line.
  if (stage_.Failed()) {
    exitCode_ = 3;
  } else {
    transcript_->Write("exit " + std::to_string(exitCode));
  }
  return exitCode_;
}

// ----------------------------------------------------------- processes ---

bool TranscribedProcesses::Start(const char* commandLine, const char* workingFolder,
                                 const NamedMutex* handOver) {
  // Written before the start is tried, so a process that could not be started is recorded as well.
  transcript_.Write("process " + QuoteCp932(commandLine ? commandLine : ""));
  return inner_.Start(commandLine, workingFolder, handOver);
}

// ------------------------------------------------------------- backend ---

HeadlessBackend::HeadlessBackend(std::unique_ptr<SystemServices> base, std::unique_ptr<Transcript> transcript,
                                 const HeadlessSettings& settings, Terminate terminate)
    : base_(std::move(base)),
      session_(
          std::move(transcript), settings,
          [this](char letter, const std::string& hostFolder, std::string& error) {
            // Reads base_ when a `disc` command runs, not when the session is built.
            return base_->ChangeDisc(letter, hostFolder, error);
          },
          std::move(terminate)),
      files_(base_->files(), session_.stage()),
      processes_(base_->processes(), session_.transcript()),
      fonts_(MakeSystemFonts()),
      services_{files_,     base_->keys(),    base_->clock(), session_.window(), session_.ui(),
                processes_, base_->directx(), base_->log(),   *fonts_,           session_.notes()} {}

std::unique_ptr<HeadlessBackend> HeadlessBackend::FromEnvironment(std::string& error) {
  HeadlessSettings settings;
  // Each step needs the one before and leaves its own message in error, so the first failure is
  // the one reported.
  if (!HeadlessSettingsFromEnvironment(settings, error)) return nullptr;
  auto transcript = Transcript::Open(settings.transcriptPath, error);
  if (!transcript) return nullptr;
  std::unique_ptr<SystemServices> base = SystemServicesFromEnvironment(error);
  if (!base) return nullptr;
  return std::make_unique<HeadlessBackend>(std::move(base), std::move(transcript), settings);
}

}  // namespace ostrel::platform::headless
