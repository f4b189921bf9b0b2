// The DirectX level the system offers, and the level install.ini asks for.
//
// After an install the install process compares the two and offers the
// DirectX setup when the system's level is lower. The probing itself is the
// platform's (the DirectX service): the Windows backend tries the interfaces
// each release added, the Linux backends report a fixed level.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace ostrel::installer {

// One of 0x500, 0x300, 0x200, 0x100 and 0.
std::uint32_t ProbeDirectXVersion(platform::DirectX& directx);

// DirectXVersion as a number: hexadecimal digits after an optional "0x"
// (blanks before it are skipped), read up to the first other character; 0
// when there are none.
std::uint32_t ParseDirectXRequirement(std::string_view text);

}  // namespace ostrel::installer
