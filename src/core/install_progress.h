// InstallProgress: how far the install is, in one record.
//
// The install menu and the selection dialogs write the overall units needed,
// the install process and the copy worker the rest; the script's progress
// queries and text opcodes read them while the worker writes. Every number is
// an atomic written whole by one side and polled by the other; currentFile
// is a SharedText, so a reader always gets one whole name.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/text.h"

namespace ostrel {

// A text that one thread writes and others read whole. Version counts the
// writes, so that a reader polling for a change looks at one number, without
// the lock, until there is one.
class SharedText {
 public:
  void Set(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = Text::Cut(text);
    version_.fetch_add(1, std::memory_order_release);
  }
  Text Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex mutex_;
  Text text_;
  std::atomic<std::uint64_t> version_{0};
};

struct InstallProgress {
  // Units of 1000 bytes: of the whole install, and of the title being copied.
  std::atomic<std::uint32_t> overallDoneUnits{0};
  std::atomic<std::uint32_t> overallNeededUnits{0};
  std::atomic<std::uint32_t> titleDoneUnits{0};
  std::atomic<std::uint32_t> titleNeededUnits{0};
  // Bytes of the file being copied.
  std::atomic<std::uint32_t> fileDoneBytes{0};
  std::atomic<std::uint32_t> fileSizeBytes{0};
  // The copy timer's count and the copy worker's estimate of the time left.
  std::atomic<std::uint32_t> elapsedSeconds{0};
  std::atomic<std::uint32_t> secondsLeft{0};
  SharedText currentFile;
};

}  // namespace ostrel
