// The Clock of the Windows build: the system timer at its finest period
// (timeBeginPeriod(1)) for as long as the clock lives, so that sleeps and
// the timer thread's waits end within a millisecond of their deadline
// instead of the default tick of 10 to 16 ms. The periodic timers are the
// shared timer thread's, at absolute deadlines.
#pragma once

#include "platform/shared/std_clock.h"

namespace ostrel::platform {

class Win32Clock final : public Clock {
 public:
  Win32Clock();
  ~Win32Clock() override;
  Win32Clock(const Win32Clock&) = delete;
  Win32Clock& operator=(const Win32Clock&) = delete;

  void SleepMs(std::uint32_t ms) override;
  // SwitchToThread where there is more than one processor, else Sleep(1).
  void YieldToOthers() override;
  std::uint64_t NowMs() override { return timers_.NowMs(); }
  std::uint32_t MinPeriodMs() override { return timers_.MinPeriodMs(); }
  TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) override {
    return timers_.StartPeriodic(periodMs, std::move(onTick));
  }
  void StopPeriodic(TimerId id) override { timers_.StopPeriodic(id); }

 private:
  const bool finePeriod_;
  StdClock timers_;
};

}  // namespace ostrel::platform
