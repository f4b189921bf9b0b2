// install.log: the per-folder record of every file an install copied.
//
// The copy worker writes it while it copies; the uninstall and the rollback
// read it to know what to delete, and a voice or music removal rewrites it
// without the removed entries. Layout: a 4-byte little-endian entry count,
// then the entries back to back, each a CP932 path relative to the log's
// folder followed by one zero byte. The count is written when a copy run
// ends; after a crash it is lower than the entries, so readers never use it
// to find them: they split everything after offset 4 at the zero bytes (a
// last entry without its zero byte is taken up to the end). The count only
// serves as the uninstall's progress total.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ostrel::installer {

inline constexpr const char* kInstallLogName = "install.log";
inline constexpr std::size_t kLogCountSize = 4;

// One copy run's writer. The copy worker copies nothing it could not log:
// a log that cannot be opened or written ends the copy.
class InstallLogWriter {
 public:
  // Clears the log's read-only attribute and opens it for reading and
  // writing, creating it when missing. An existing log keeps its entries and
  // its count goes on from the stored one; a new one (or one too short to
  // hold a count) starts at a count of 0.
  // False (nothing open) when the log cannot be opened or its count and
  // end cannot be found and written.
  bool Open(platform::Files& files, const char* path);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends the entry and its zero byte; the count goes up by 1. False when
  // it could not be written whole (nor at all without an open log): the
  // file it names must then not be made, since no uninstall would find it.
  bool Append(std::string_view entry);
  // Writes the count at offset 0 and closes the log.
  void Finish();
  std::uint32_t Count() const { return count_; }

 private:
  // Reads or writes the count and moves to where the next entry goes.
  bool GoToEnd();

  std::unique_ptr<platform::File> file_;
  std::uint32_t count_ = 0;
};

// The stored count; none when the log cannot be read or is shorter than a
// count.
std::optional<std::uint32_t> ReadLogCount(platform::Files& files, const char* path);

// The entries after the count, in their order, split at the zero bytes;
// false when the log cannot be read.
bool ReadLogEntries(platform::Files& files, const char* path, std::vector<std::string>& entries);

// The bytes of a log holding these entries, their number as its count.
std::vector<std::uint8_t> LogBytes(const std::vector<std::string>& entries);

// Replaces the log with one holding these entries. The new log is written
// beside the old one and renamed over it, so that a crash leaves the old log
// or the new one, never a title without its log.
bool RewriteLog(platform::Files& files, const char* path, const std::vector<std::string>& entries);

}  // namespace ostrel::installer
