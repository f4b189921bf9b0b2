// The services of the Windows build both backends (the real window and the
// headless one) sit on: the real files, registry and processes, the clock
// at its finest period, the log, and the DirectX level the probe finds,
// unless OSTREL_DIRECTX fixes it (a headless run has no display, where the
// probe's primary surface fails and it would report 0). Drives are the
// system's: `disc` cannot change them.
#pragma once

#include <memory>
#include <string>

#include "platform/shared/system_services.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_processes.h"

namespace ostrel::platform {

class Win32Services final : public SystemServices {
 public:
  // From the environment: the registry root (OSTREL_REGISTRY_ROOT), the
  // DirectX level (OSTREL_DIRECTX), the log (OSTREL_LOG, OSTREL_TRACE). None
  // with a message when a setting is malformed.
  static std::unique_ptr<Win32Services> FromEnvironment(std::string& error);

  Win32Services(std::unique_ptr<KeyStore> keys, std::unique_ptr<DirectX> directx, std::unique_ptr<Log> log);
  Win32Services(const Win32Services&) = delete;
  Win32Services& operator=(const Win32Services&) = delete;

  Files& files() override { return files_; }
  KeyStore& keys() override { return *keys_; }
  Clock& clock() override { return clock_; }
  Processes& processes() override { return processes_; }
  Log& log() override { return *log_; }
  DirectX& directx() override { return *directx_; }

 private:
  std::unique_ptr<Log> log_;  // first: the files report to it
  Win32Files files_;
  std::unique_ptr<KeyStore> keys_;
  Win32Clock clock_;
  Win32Processes processes_;
  std::unique_ptr<DirectX> directx_;
};

}  // namespace ostrel::platform
