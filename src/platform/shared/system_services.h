// The services of the system that a backend with a window and boxes of its
// own sits on: the files, the key store, the clock, the processes, the log
// and the DirectX level, and the text service. Each system defines them in
// its backend folder (LinuxServices and the Pango fonts on Linux,
// Win32Services and the GDI fonts on Windows), so the headless backend runs
// over the Linux services in the Linux build and over the Win32 ones in the
// Windows build.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual Files& files() = 0;
  virtual KeyStore& keys() = 0;
  virtual Clock& clock() = 0;
  virtual Processes& processes() = 0;
  virtual Log& log() = 0;
  virtual DirectX& directx() = 0;
  // Puts a host folder into drive `letter` as a medium put into a drive (the
  // automation's `disc`); false with a message where drives cannot change.
  virtual bool ChangeDisc(char /*letter*/, const std::string& /*hostFolder*/, std::string& error) {
    error = "there is no drive map to change";
    return false;
  }
};

// The services of this process from the environment; none with a message
// naming the setting when one is malformed or a file cannot be opened.
std::unique_ptr<SystemServices> SystemServicesFromEnvironment(std::string& error);

// The text service of this system.
std::unique_ptr<Fonts> MakeSystemFonts();

}  // namespace ostrel::platform
