// The Win32 backend (the default of the Windows build): the program on the
// real Windows API, the W functions throughout (texts converted with code
// page 932, never the system's ANSI code page).
//
// What WinMain does with it, on the main thread (as with the headless
// backend):
//   auto backend = Win32Backend::FromEnvironment(error);  // null: print error, exit 3
//   backend->Started(role, commandLine);                 // nothing to record here
//   ... run the program on backend->services() ...
//   backend->LoopEnded();   // after the launch sequence, before the App goes
//   return backend->Finish(exitCode);                    // the code as it is
// LoopEnded ends the boxes and dialogs still up with their default button,
// so the threads that wait for them can be stopped.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/shared/system_services.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_window.h"

namespace ostrel::platform::win32 {

class Win32Backend {
 public:
  // The system's services (win32_services.h) with the real window, boxes
  // and fonts; none with a message when a setting is malformed.
  static std::unique_ptr<Win32Backend> FromEnvironment(std::string& error);

  Win32Backend(HINSTANCE instance, std::unique_ptr<SystemServices> base);
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  Services& services() { return services_; }

  // A real display keeps no transcript: the start is not recorded.
  void Started(std::string_view /*role*/, const char* /*commandLine*/) {}
  void LoopEnded() { ui_.LoopEnded(); }
  int Finish(int exitCode) { return exitCode; }

 private:
  const std::unique_ptr<SystemServices> base_;
  Win32Window window_;
  Win32Ui ui_;
  const std::unique_ptr<Fonts> fonts_;
  NoNotes notes_;  // the screen shows what the layers hold
  Services services_;
};

}  // namespace ostrel::platform::win32
