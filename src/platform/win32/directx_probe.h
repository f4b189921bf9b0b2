// The DirectX level of the system, found the way the installer has always
// found it: load DDRAW.DLL and DINPUT.DLL and try the interfaces each
// DirectX release added. Each failure writes its line to the debugger
// output and gives the level of the releases before it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ostrel::platform {

// 0, 0x100, 0x200, 0x300 or 0x500.
std::uint32_t ProbeDirectXVersion();

class Win32DirectX final : public DirectX {
 public:
  std::uint32_t Level() override { return ProbeDirectXVersion(); }
};

}  // namespace ostrel::platform
