// The services of the system a backend with a window of its own sits on:
// the files, the key store, the processes, the log and the DirectX level.
// Each system builds them from the environment in its backend folder, so
// the headless backend runs over the Linux services in the Linux build and
// over the Win32 ones in the Windows build.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

// Puts a host folder into drive `letter` as a medium put into a drive (the
// automation's `disc`); false with a message when it cannot.
using DiscChanger = std::function<bool(char letter, const std::string& hostFolder, std::string& error)>;

struct HostServices {
  // Destroyed in reverse order: the processes, which map paths through the
  // files, go first.
  std::unique_ptr<Files> files;
  std::unique_ptr<KeyStore> keys;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<Log> log;
  std::unique_ptr<DirectX> directx;
  DiscChanger changeDisc;  // empty where drives cannot be changed
};

// The services of this process from the environment; none with a message
// naming the setting when one is malformed or a file cannot be opened.
std::unique_ptr<HostServices> MakeHostServices(std::string& error);

}  // namespace ostrel::platform
