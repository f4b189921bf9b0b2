#include "engine/copy_worker.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/warning_box.h"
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
  // The copy's failure message, then as Stop; for a log that cannot record
  // what is about to be copied.
  bool Fail();
  Next FailEntry();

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
  std::uint32_t remainder_ = 0;
  std::optional<std::uint32_t> lastSeen_;
};

bool Worker::Stop() {
  log_.Finish();
  job_.copyState.store(CopyState::Stopped);
  buffer_.reset();
  return false;
}

bool Worker::Fail() {
  Warn(app_, services_, Msg("ファイルのコピーに失敗しました。").c_str());
  return Stop();
}

Worker::Next Worker::FailEntry() {
  Warn(app_, services_, Msg("ファイルのコピーに失敗しました。").c_str());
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
    services_.ui.ShowMessageBox({Msg("メモリの確保に失敗しました。").c_str(), kAppCaption,
                                 platform::BoxIcon::Warning, platform::BoxButtons::Ok, false});
    job_.copyState.store(CopyState::Stopped);
    return false;
  }
  // The install process has set Running before the start; a stop asked for
  // since then stays asked (the first disc sees it).

  // Nothing is copied that the log could not record: an uninstall would
  // never find it.
  const Path logPath = JoinOrEmpty(job_.targetDir.view(), kInstallLogName);
  if (logPath.empty() || !log_.Open(services_.files, logPath.c_str())) return Fail();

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
    if (!log_.Append(logEntry)) return FailEntry();
    // The target's attributes set to normal and the file created, replacing
    // any file there.
    std::unique_ptr<platform::File> out =
        target.empty() ? nullptr : files.Open(target.c_str(), platform::OpenMode::Replace);
    if (out) {
      app_.Progress.currentFile.Set(name);
      app_.Progress.fileDoneBytes.store(0);
      const std::int64_t size = in->Size();
      app_.Progress.fileSizeBytes.store(size > 0 ? static_cast<std::uint32_t>(size) : 0);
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
      return VerifyCopy(app_, services_, source.c_str(), target.c_str(), name, &job_.worker, good)
                 ? Next::Go
                 : Next::Stop;
    }
  } else if (listedFile) {
    return Next::Go;  // not on this disc
  } else if (!log_.Append(logEntry)) {
    // A folder's file that cannot be opened is copied whole by the check
    // below: it is logged first as well.
    return FailEntry();
  }
  in.reset();
  return VerifyCopy(app_, services_, source.c_str(), target.c_str(), name, &job_.worker) ? Next::Go
                                                                                         : Next::Stop;
}

bool Worker::CopyChunks(platform::File& source, platform::File& target) {
  for (;;) {
    // A block read and written (or moved by the system without the buffer):
    // a whole number of CopySize chunks but at the end of the file, so the
    // progress and a stop still move in chunks. Errors are not examined
    // here: they show as a size mismatch when the copy is checked.
    std::int64_t written = target.CopyFrom(source, buffer_.get(), block_);
    if (written < 0) written = 0;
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
  ModalScope modal(app);
  if (markPath == nullptr || markPath[0] == '\0') return true;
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
    const Text question = MsgWith("『%s』 に入れ替えて下さい。", discName);
    if (!AskYesNo(app, services, question.c_str())) return false;
    services.clock.SleepMs(kDiscRetryPauseMs);
    if (gate != nullptr) gate->Checkpoint();
  }
}

bool VerifyCopy(AppState& app, platform::Services& services, const char* source, const char* target,
                std::string_view name, WorkerGate* gate, std::optional<bool> sizesMatch) {
  if (IsDotName(name)) return true;
  platform::Files& files = services.files;
  // Failures in a row; one is repaired by a whole-file copy, the second is
  // reported.
  int failures = 0;
  // A file that is there and no folder has a size to compare; anything
  // else is a failed check.
  auto sizeOf = [&files](const char* path) -> std::optional<std::uint64_t> {
    const std::optional<platform::FileAttributes> a = files.Attributes(path);
    if (!a || a->folder) return std::nullopt;
    return a->size;
  };
  for (;;) {
    Yield(services.clock, gate);
    bool match = false;
    if (sizesMatch) {
      Yield(services.clock, gate);
      match = *sizesMatch;
      sizesMatch.reset();
    } else if (const std::optional<std::uint64_t> sourceSize = sizeOf(source)) {
      Yield(services.clock, gate);
      const std::optional<std::uint64_t> targetSize = sizeOf(target);
      match = targetSize && *sourceSize == *targetSize;
    }
    failures = match ? 0 : failures + 1;
    if (failures > 1) {
      Warn(app, services, Msg("ファイルのコピーに失敗しました。").c_str());
      return false;
    }
    if (failures == 0) return true;
    services.clock.SleepMs(kVerifyPauseMs);
    files.ClearReadOnly(target);
    files.Copy(source, target, false);
    files.ClearReadOnly(target);
    services.clock.SleepMs(kVerifyPauseMs);
  }
}

}  // namespace ostrel::installer
