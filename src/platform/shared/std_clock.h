// A Clock from the standard library: sleeps, and one timer thread that serves
// every periodic timer at absolute deadlines, so a period never drifts by the
// time its callback takes. Every backend uses it; the finest period is 1 ms.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace ostrel::platform {

// The processors this process may run on (its affinity, so `taskset -c 0`
// counts as one); 1 when the system cannot tell.
unsigned UsableProcessors();

class StdClock final : public Clock {
 public:
  explicit StdClock(unsigned processors = UsableProcessors()) : processors_(processors) {}
  ~StdClock() override;
  StdClock(const StdClock&) = delete;
  StdClock& operator=(const StdClock&) = delete;

  void SleepMs(std::uint32_t ms) override;
  // A plain yield where there is more than one processor, else 1 ms asleep.
  void YieldToOthers() override;
  bool YieldSleeps() const { return processors_ <= 1; }
  std::uint64_t NowMs() override;
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) override;
  void StopPeriodic(TimerId id) override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Timer {
    std::chrono::milliseconds period;
    TimePoint deadline;
    std::function<void()> onTick;
  };

  void Run();

  const unsigned processors_;
  // Callbacks run with mutex_ held, so StopPeriodic (which takes it) returns
  // only when the callback of that timer is not running.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  bool stopping_ = false;
  std::thread thread_;
  const TimePoint epoch_ = std::chrono::steady_clock::now();
};

}  // namespace ostrel::platform
