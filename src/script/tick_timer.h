// TickTimer: a periodic timer that counts its periods.
//
// The Wait opcode, the animation threads and the install clock poll `ticks`
// and reset it; the Clock's timer thread adds 1 each period. Used by one
// owner thread; only the count is shared with the timer thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace ostrel::script {

class TickTimer {
 public:
  explicit TickTimer(platform::Clock& clock) : clock_(clock) {}
  ~TickTimer() { Stop(); }
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Starts counting periods of max(periodMs, the finest period); a running
  // timer is replaced.
  void Start(std::uint32_t periodMs);
  // Stops the timer; the count keeps its value.
  void Stop();

  bool Running() const { return id_ != 0; }
  std::uint32_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }
  void ResetTicks() { ticks_.store(0, std::memory_order_relaxed); }

 private:
  platform::Clock& clock_;
  platform::Clock::TimerId id_ = 0;
  std::atomic<std::uint32_t> ticks_{0};
};

}  // namespace ostrel::script
