#include "platform/win32/win32_clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace ostrel::platform {

Win32Clock::Win32Clock() : finePeriod_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

Win32Clock::~Win32Clock() {
  if (finePeriod_) timeEndPeriod(1);
}

void Win32Clock::SleepMs(std::uint32_t ms) { Sleep(ms); }

void Win32Clock::YieldToOthers() {
  if (timers_.YieldSleeps()) {
    Sleep(1);
  } else {
    SwitchToThread();
  }
}

}  // namespace ostrel::platform
