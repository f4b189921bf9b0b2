#include "engine/copy_worker.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "boxes/message_box.h"
#include "engine/engine_ui.h"
#include "engine/install_log.h"

namespace ostrel::installer {
namespace {

constexpr std::uint32_t kUnitBytes = 1000;
constexpr std::size_t kMarkBytes = 260;
constexpr std::uint32_t kVerifyPauseMs = 100;
constexpr std::uint32_t kDiscRetryPauseMs = 5;
// Files are read and written in blocks of at least this many bytes, which
// a disc and a file system serve far faster than CopySize's 1000.
constexpr std::size_t kMinBlockBytes = 64 * 1024;

// The pause before each file is opened (the processor given to the menu's
// threads); the stop prompt's pause point too.
void Yield(platform::Clock& clock, WorkerGate* gate) {
  if (gate != nullptr) gate->Checkpoint();
  clock.YieldToOthers();
  if (gate != nullptr) gate->Checkpoint();
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// "WHAT PATH: WHY" for the log, WHY the system's reason for the call that
// has just failed.
std::string Failure(platform::Files& files, std::string_view what, const char* path) {
  std::string line(what);
  line.append(" ").append(path != nullptr ? path : "");
  const std::string why = files.LastFailure();
  if (!why.empty()) line.append(": ").append(why);
  return line;
}

// The copy's failure message, with its cause in the log.
void ReportCopyFailure(AppState& app, platform::Services& services, std::string_view cause) {
  LogLine(services, "copy failed: " + std::string(cause));
  Warn(app, services, Msg("ファイルのコピーに失敗しました。").c_str());
}

class Worker {
 public:
  Worker(AppState& app, platform::Services& services, InstallJob& job)
      : app_(app), services_(services), job_(job) {}

  bool Run();

 private:
  enum class Next { Go, Stop };

  void Yield() { installer::Yield(services_.clock, &job_.worker); }
  bool StopAsked() const { return job_.copyState.load() == CopyState::StopRequested; }
  // Moves to a state unless a stop has been asked for meanwhile, which a
  // state written over it would lose.
  bool Become(CopyState from, CopyState to) { return job_.copyState.compare_exchange_strong(from, to); }
  bool Stop();
  // The copy's failure message with its cause in the log, then as Stop; for
  // a log that cannot record what is about to be copied.
  bool Fail(const std::string& cause);
  Next FailEntry(const std::string& cause);

  Next CopyEntry(const Path& source, const Path& target, std::string_view logEntry, std::string_view name,
                 bool listedFile);
  // Copies chunk by chunk; false when a stop was asked for half-way.
  bool CopyChunks(platform::File& source, platform::File& target);
  void Count(std::uint32_t bytes);
  void RefreshEstimate();

  AppState& app_;
  platform::Services& services_;
  InstallJob& job_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_ = 0;
  InstallLogWriter log_;
  Path logPath_;
  std::uint32_t remainder_ = 0;
  std::optional<std::uint32_t> lastSeen_;
  // What went wrong with the current file, for the log should its check fail.
  std::string failure_;
};

bool Worker::Stop() {
  log_.Finish();
  job_.copyState.store(CopyState::Stopped);
  buffer_.reset();
  return false;
}

bool Worker::Fail(const std::string& cause) {
  ReportCopyFailure(app_, services_, cause);
  return Stop();
}

Worker::Next Worker::FailEntry(const std::string& cause) {
  ReportCopyFailure(app_, services_, cause);
  return Next::Stop;
}

bool Worker::Run() {
  // A CopySize of 0 or less could copy nothing; the install process has
  // taken its default for it, and so does the worker.
  const std::size_t copySize = job_.chunkSize > 0 ? static_cast<std::size_t>(job_.chunkSize) : kUnitBytes;
  block_ = CopyBlockBytes(copySize);
  buffer_.reset(new (std::nothrow) std::uint8_t[block_]());
  if (!buffer_) {
    // No owner window: the menu may be what ran out of memory.
    boxes::ShowWarning(services_.ui, Msg("メモリの確保に失敗しました。").c_str());
    job_.copyState.store(CopyState::Stopped);
    return false;
  }
  // The install process has set Running before the start; a stop asked for
  // since then stays asked (the first disc sees it).

  // Nothing is copied that the log could not record: an uninstall would
  // never find it.
  logPath_ = JoinOrEmpty(job_.targetDir.view(), kInstallLogName);
  const Path& logPath = logPath_;
  if (logPath.empty()) return Fail("the install log has no name below " + std::string(job_.targetDir.view()));
  if (!log_.Open(services_.files, logPath.c_str()))
    return Fail(Failure(services_.files, "the install log cannot be written:", logPath.c_str()));

  for (std::size_t d = 0; d < job_.discCount && d < InstallJob::kMaxDiscs; ++d) {
    const std::uint32_t snapshot = app_.Progress.elapsedSeconds.load();
    if (!Become(CopyState::Running, CopyState::WaitingForDisc)) return Stop();
    if (!PromptForDisc(app_, services_, job_.discMarkPath.c_str(), job_.discNames[d].view(), &job_.worker)) {
      return Stop();
    }
    if (!Become(CopyState::WaitingForDisc, CopyState::Running)) return Stop();  // stopped while it waited
    // Time spent waiting for the disc does not count.
    app_.Progress.elapsedSeconds.store(snapshot);

    for (std::size_t i = 0; i < job_.fileCount && i < InstallJob::kMaxFiles; ++i) {
      const std::string_view entry = job_.files[i].view();
      const Path source = JoinOrEmpty(job_.sourceDir.view(), entry);
      const Path target = JoinOrEmpty(job_.targetDir.view(), entry);
      if (CopyEntry(source, target, entry, entry, true) == Next::Stop) return Stop();
    }
    for (std::size_t f = 0; f < job_.folderCount && f < InstallJob::kMaxFolders; ++f) {
      const std::string_view folder = job_.folders[f].view();
      const Path sourceFolder = JoinOrEmpty(job_.sourceDir.view(), folder);
      const Path targetFolder = JoinOrEmpty(job_.targetDir.view(), folder);
      std::vector<platform::FolderEntry> names;
      if (sourceFolder.empty() || !services_.files.List(sourceFolder.c_str(), names)) continue;
      for (const platform::FolderEntry& listed : names) {
        const std::string_view name = listed.name.view();
        const Path entry = JoinOrEmpty(folder, name);
        const Path source = JoinOrEmpty(sourceFolder.view(), name);
        const Path target = JoinOrEmpty(targetFolder.view(), name);
        if (CopyEntry(source, target, entry.view(), name, false) == Next::Stop) return Stop();
      }
    }
  }

  app_.Progress.secondsLeft.store(0);
  if (!Become(CopyState::Running, CopyState::Finished)) return Stop();
  // Finished is the last thing the job sees of this worker: the install
  // process moves on to the next title's lists when it reads it.
  log_.Finish();
  buffer_.reset();
  return true;
}

Worker::Next Worker::CopyEntry(const Path& source, const Path& target, std::string_view logEntry,
                               std::string_view name, bool listedFile) {
  Yield();
  if (StopAsked()) return Next::Stop;
  platform::Files& files = services_.files;
  std::unique_ptr<platform::File> in =
      source.empty() ? nullptr : files.Open(source.c_str(), platform::OpenMode::Read);
  if (in) {
    Yield();
    // Logged before the target exists, so whatever of it reaches the disk
    // is removed by a rollback.
    if (!log_.Append(logEntry))
      return FailEntry(Failure(files, "the install log cannot be written:", logPath_.c_str()));
    // The target's attributes set to normal and the file created, replacing
    // any file there.
    std::unique_ptr<platform::File> out =
        target.empty() ? nullptr : files.Open(target.c_str(), platform::OpenMode::Replace);
    if (!out) failure_ = Failure(files, "the file cannot be created:", target.c_str());
    if (out) {
      app_.Progress.currentFile.Set(name);
      app_.Progress.fileDoneBytes.store(0);
      const std::int64_t size = in->Size();
      app_.Progress.fileSizeBytes.store(size > 0 ? static_cast<std::uint32_t>(size) : 0);
      failure_.clear();
      if (!CopyChunks(*in, *out)) return Next::Stop;  // the partial target stays for the rollback
      // A source whose bits cannot be told (0) leaves the target as it was
      // created: set as they stand they would make it unreadable.
      if (const std::uint32_t permissions = in->Permissions(); permissions != 0)
        out->SetPermissions(permissions);
      // The sizes of the files just copied are the check's first look.
      const std::int64_t copied = out->Size();
      out.reset();
      in.reset();
      const bool good = copied >= 0 && copied == size;
      if (!good && failure_.empty()) {
        failure_ = std::string(target.view()) + " has " + std::to_string(copied) + " bytes of the " +
                   std::to_string(size) + " of " + std::string(source.view());
      }
      return VerifyCopy(app_, services_, source.c_str(), target.c_str(), name, &job_.worker, good, failure_)
                 ? Next::Go
                 : Next::Stop;
    }
  } else if (listedFile) {
    return Next::Go;  // not on this disc
  } else {
    failure_ = Failure(files, "the disc's file cannot be read:", source.c_str());
    if (!log_.Append(logEntry)) {
      // A folder's file that cannot be opened is copied whole by the check
      // below: it is logged first as well.
      return FailEntry(Failure(files, "the install log cannot be written:", logPath_.c_str()));
    }
  }
  in.reset();
  return VerifyCopy(app_, services_, source.c_str(), target.c_str(), name, &job_.worker, std::nullopt,
                    failure_)
             ? Next::Go
             : Next::Stop;
}

bool Worker::CopyChunks(platform::File& source, platform::File& target) {
  for (;;) {
    // A block read and written (or moved by the system without the buffer):
    // a whole number of CopySize chunks but at the end of the file, so the
    // progress and a stop still move in chunks. Errors are not examined
    // here: they show as a size mismatch when the copy is checked.
    std::int64_t written = target.CopyFrom(source, buffer_.get(), block_);
    if (written < 0) {
      if (failure_.empty()) failure_ = "the copy broke off: " + services_.files.LastFailure();
      written = 0;
    }
    Count(static_cast<std::uint32_t>(written));
    if (StopAsked()) return false;
    RefreshEstimate();
    if (written == 0) return true;
    job_.worker.Checkpoint();
  }
}

void Worker::Count(std::uint32_t bytes) {
  app_.Progress.fileDoneBytes.fetch_add(bytes);
  remainder_ += bytes;
  if (remainder_ < kUnitBytes) return;
  const std::uint32_t units = remainder_ / kUnitBytes;
  remainder_ %= kUnitBytes;
  app_.Progress.overallDoneUnits.fetch_add(units);
  app_.Progress.titleDoneUnits.fetch_add(units);
}

void Worker::RefreshEstimate() {
  const std::uint32_t elapsed = app_.Progress.elapsedSeconds.load();
  if (lastSeen_ && *lastSeen_ == elapsed) return;
  lastSeen_ = elapsed;
  app_.Progress.secondsLeft.store(EstimateSecondsLeft(app_.Progress.overallNeededUnits.load(),
                                                      app_.Progress.overallDoneUnits.load(), elapsed));
}

}  // namespace

std::size_t CopyBlockBytes(std::size_t copySize) {
  if (copySize == 0) copySize = kUnitBytes;
  if (copySize >= kMinBlockBytes) return copySize;
  return (kMinBlockBytes + copySize - 1) / copySize * copySize;
}

std::uint32_t EstimateSecondsLeft(std::uint32_t neededUnits, std::uint32_t doneUnits,
                                  std::uint32_t elapsedSeconds) {
  if (neededUnits <= doneUnits) return 0;
  const std::uint64_t perSecond = doneUnits / (static_cast<std::uint64_t>(elapsedSeconds) + 1);
  if (perSecond == 0) return 0;
  return static_cast<std::uint32_t>((neededUnits - doneUnits) / perSecond);
}

bool RunCopyWorker(AppState& app, platform::Services& services, InstallJob& job) {
  Worker worker(app, services, job);
  return worker.Run();
}

bool PromptForDisc(AppState& app, platform::Services& services, const char* markPath,
                   std::string_view discName, WorkerGate* gate) {
  boxes::ModalScope modal(app);
  if (markPath == nullptr || markPath[0] == '\0') return true;
  // A disc changer gets one go before each question.
  bool changed = false;
  for (;;) {
    bool found = false;
    if (std::unique_ptr<platform::File> mark = services.files.Open(markPath, platform::OpenMode::Read)) {
      Yield(services.clock, gate);
      char content[kMarkBytes];
      const std::int64_t n = mark->Read(content, sizeof content);
      // Only the name's length is compared: a mark may go on after it.
      found = n >= 0 && static_cast<std::size_t>(n) >= discName.size() &&
              std::memcmp(content, discName.data(), discName.size()) == 0;
    }
    if (found) return true;
    if (!changed && services.files.InsertDisc(markPath, discName)) {
      changed = true;
      continue;
    }
    changed = false;
    const Text question = MsgWith("『%s』 に入れ替えて下さい。", discName);
    if (!AskYesNo(app, services, question.c_str())) return false;
    services.clock.SleepMs(kDiscRetryPauseMs);
    if (gate != nullptr) gate->Checkpoint();
  }
}

bool VerifyCopy(AppState& app, platform::Services& services, const char* source, const char* target,
                std::string_view name, WorkerGate* gate, std::optional<bool> sizesMatch,
                std::string_view firstFailure) {
  if (IsDotName(name)) return true;
  platform::Files& files = services.files;
  // Failures in a row; one is repaired by a whole-file copy, the second is
  // reported.
  int failures = 0;
  // A file that is there and no folder has a size to compare; anything
  // else is a failed check.
  // Why the check failed, for the log: the first look's, then each one's.
  std::string why(firstFailure);
  auto sizeOf = [&files, &why](const char* path, const char* what) -> std::optional<std::uint64_t> {
    const std::optional<platform::FileAttributes> a = files.Attributes(path);
    if (a && !a->folder) return a->size;
    why = a ? std::string(path) + " is a folder" : Failure(files, what, path);
    return std::nullopt;
  };
  std::string repair;  // why the repair's copy failed
  for (;;) {
    Yield(services.clock, gate);
    bool match = false;
    if (sizesMatch) {
      Yield(services.clock, gate);
      match = *sizesMatch;
      sizesMatch.reset();
    } else if (const std::optional<std::uint64_t> sourceSize =
                   sizeOf(source, "the disc's file cannot be read:")) {
      Yield(services.clock, gate);
      const std::optional<std::uint64_t> targetSize = sizeOf(target, "the copy cannot be found:");
      match = targetSize && *sourceSize == *targetSize;
      if (targetSize && !match) {
        why = std::string(target) + " has " + std::to_string(*targetSize) + " bytes of the " +
              std::to_string(*sourceSize) + " of " + source;
      }
    }
    failures = match ? 0 : failures + 1;
    if (failures > 1) {
      ReportCopyFailure(app, services, repair.empty() ? why : repair + " (before: " + why + ")");
      return false;
    }
    if (failures == 0) return true;
    services.clock.SleepMs(kVerifyPauseMs);
    files.ClearReadOnly(target);
    if (!files.Copy(source, target, false)) repair = Failure(files, "the copy of the file failed:", target);
    files.ClearReadOnly(target);
    services.clock.SleepMs(kVerifyPauseMs);
  }
}

}  // namespace ostrel::installer
