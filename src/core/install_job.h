// InstallJob: the one record of an install or uninstall under way.
//
// The install menu prepares it, the install process fills it title by title,
// the copy worker works from it, the stop and uninstall operations read it
// (the install's progress is AppState::Progress). Threads share it without
// a lock: every number and state is an atomic written whole by one side and
// polled by the other. The lists are written by the install process before
// it starts a title's worker and read by that worker alone.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/text.h"

namespace ostrel {

// Where the stop prompt pauses the copy worker. The worker is never frozen
// from outside (a frozen thread may hold a lock the prompt needs): it looks
// at the gate at each of its yields and after each chunk, and waits there
// while a pause is asked for. Pauses nest; each Resume takes one back.
class WorkerGate {
 public:
  void Pause() { pauses_.fetch_add(1); }
  void Resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int n = pauses_.load();
      while (n > 0 && !pauses_.compare_exchange_weak(n, n - 1)) {
      }
    }
    resumed_.notify_all();
  }
  // The worker's side: returns at once unless a pause is asked for.
  void Checkpoint() {
    if (pauses_.load() == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    resumed_.wait(lock, [this] { return pauses_.load() == 0; });
  }
  bool Paused() const { return pauses_.load() != 0; }

  // 1 from just before a worker thread starts until the end of its body:
  // the stop waits for this to fall to 0.
  std::atomic<std::uint8_t> running{0};

 private:
  std::atomic<int> pauses_{0};
  std::mutex mutex_;
  std::condition_variable resumed_;
};

// The copy worker's state. The numbers are the system's own.
enum class CopyState : std::uint8_t {
  Running = 0,
  StopRequested = 1,
  Stopped = 2,
  WaitingForDisc = 3,
  Finished = 10,
};

struct InstallJob {
  static constexpr std::size_t kMaxDiscs = 10;
  static constexpr std::size_t kMaxFolders = 100;
  static constexpr std::size_t kMaxFiles = 100;

  // The current title's lists (written before its worker starts).
  Path discMarkPath;
  std::uint8_t discCount = 0;
  std::array<Text, kMaxDiscs> discNames;
  Path sourceDir;
  Path targetDir;
  std::uint8_t folderCount = 0;
  std::array<Path, kMaxFolders> folders;
  std::uint8_t fileCount = 0;
  std::array<Path, kMaxFiles> files;
  std::int32_t chunkSize = 1000;

  // The worker's state (its progress is AppState::Progress).
  std::atomic<CopyState> copyState{CopyState::Running};
  std::atomic<std::uint8_t> titleIndex{0};
  WorkerGate worker;

  // Uninstall progress (log entries) and its pending flag.
  std::atomic<std::uint32_t> uninstallTotal{0};
  std::atomic<std::uint32_t> uninstallDone{0};
  std::atomic<std::uint8_t> uninstalling{0};
};

}  // namespace ostrel
