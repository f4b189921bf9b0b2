// The log and the fixed-level DirectX service, read from the environment.
//
// OSTREL_LOG=FILE appends the diagnostics to FILE (off when unset), and
// OSTREL_TRACE=1 adds a line for every executed opcode. OSTREL_DIRECTX is
// the level the DirectX service reports where there is no DirectX to look at
// (Linux) or where a run must not depend on the display (headless runs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

// Appends lines to a file; every line is written whole, from any thread.
class FileLog final : public Log {
 public:
  // An empty path is a log that is off.
  FileLog(const std::string& path, bool tracing);
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  bool Enabled() const override { return file_ != nullptr; }
  bool Tracing() const override { return file_ != nullptr && tracing_; }
  void Write(const char* line) override;

 private:
  std::FILE* file_ = nullptr;
  bool tracing_ = false;
  std::mutex mutex_;
};

// The log OSTREL_LOG and OSTREL_TRACE ask for.
std::unique_ptr<FileLog> LogFromEnvironment();

class FixedDirectX final : public DirectX {
 public:
  explicit FixedDirectX(std::uint32_t level) : level_(level) {}
  std::uint32_t Level() override { return level_; }

 private:
  std::uint32_t level_;
};

// The levels a probe can report.
inline constexpr std::uint32_t kDirectXLevels[] = {0x500, 0x300, 0x200, 0x100, 0};
inline constexpr std::uint32_t kDefaultDirectXLevel = 0x500;

// OSTREL_DIRECTX as a level ("0x500", "0x300", "0x200", "0x100" or "0");
// false when it names no level.
bool ParseDirectXLevel(const std::string& text, std::uint32_t& level);
// The level of OSTREL_DIRECTX; the default when unset, and false with a
// message when it names no level.
bool DirectXLevelFromEnvironment(std::uint32_t& level, std::string& error);

}  // namespace ostrel::platform
