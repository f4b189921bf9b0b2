// The Win32 backend (the default of the Windows build): the program on the
// real Windows API, the ANSI functions throughout.
//
// What WinMain does with it, on the main thread:
//   auto backend = Win32Backend::FromEnvironment(instance, error);  // null: exit 3
//   ... run the program on backend->services() ...
//   backend->LoopEnded();   // after the launch sequence, before the App goes
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/shared/host_services.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_window.h"

namespace ostrel::platform::win32 {

class Win32Backend {
 public:
  // The services of this process (host_services.h) with the real window and
  // boxes; none with a message when a setting is malformed.
  static std::unique_ptr<Win32Backend> FromEnvironment(HINSTANCE instance, std::string& error);

  Win32Backend(HINSTANCE instance, std::unique_ptr<HostServices> host);
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  Services& services() { return services_; }
  void LoopEnded() { ui_.LoopEnded(); }

 private:
  const std::unique_ptr<HostServices> host_;
  Win32Clock clock_;
  Win32Window window_;
  Win32Ui ui_;
  Services services_;
};

}  // namespace ostrel::platform::win32
