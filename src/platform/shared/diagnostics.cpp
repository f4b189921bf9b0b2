/*
 * Turns environment settings into a log file and a DirectX level. LogFromEnvironment returns a
 * FileLog even when no file is open, so the pointer is non-null either way and Enabled() tells the
 * two apart. The level functions report an unknown spelling by returning false, and the default
 * stays in level.
 */
#include "platform/shared/diagnostics.h"

#include <chrono>

#include "core/ascii.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform {

FileLog::FileLog(const std::string& path, bool tracing) : tracing_(tracing) {
  if (path.empty()) return;
  file_ = OpenHostFileToAppend(path);
}

FileLog::~FileLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileLog::Write(const char* line) {
  if (file_ == nullptr) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::lock_guard<std::mutex> lock(mutex_);
  // 1234005 ms is written as 1234.005; the zero padding keeps the fraction at three digits.
  std::fprintf(file_, "%lld.%03lld %s\n", static_cast<long long>(ms / 1000),
               static_cast<long long>(ms % 1000), line);
  // Flushed per line, because EndProcessNow ends the process without running the destructor that
  // closes the file.
  std::fflush(file_);
}

std::unique_ptr<FileLog> LogFromEnvironment() {
  const std::string path = EnvironmentValue("OSTREL_LOG").value_or("");
  const bool tracing = EnvironmentValue("OSTREL_TRACE") == "1";
  auto log = std::make_unique<FileLog>(path, tracing);
  if (!path.empty() && !log->Enabled()) {
    std::fprintf(stderr, "install: OSTREL_LOG=%s cannot be opened for appending; no log is written\n",
                 path.c_str());
  }
  return log;
}

bool ParseDirectXLevel(const std::string& text, std::uint32_t& level) {
  for (const std::uint32_t candidate : kDirectXLevels) {
    char spelled[8];
    // Zero needs its own format, since 0x%X would spell it 0x0. The longest spelling, 0x500, takes
    // six of the eight bytes with its terminator.
    std::snprintf(spelled, sizeof spelled, candidate == 0 ? "0" : "0x%X", candidate);
    if (EqualsIgnoringAsciiCase(text, spelled)) {
      level = candidate;
      return true;
    }
  }
  return false;
}

bool DirectXLevelFromEnvironment(std::uint32_t& level, std::string& error) {
  level = kDefaultDirectXLevel;
  const std::string value = EnvironmentValue("OSTREL_DIRECTX").value_or("");
  if (value.empty()) return true;
  if (ParseDirectXLevel(value, level)) return true;
  error = std::string("OSTREL_DIRECTX must be one of 0x500, 0x300, 0x200, 0x100 or 0, not \"") + value + "\"";
  return false;
}

}  // namespace ostrel::platform
