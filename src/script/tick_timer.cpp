/*
 * Counts a clock timer's periods in a shared atomic.
 */
#include "script/tick_timer.h"

#include <algorithm>

namespace ostrel::script {

void TickTimer::Start(std::uint32_t periodMs) {
  // Without this a running timer's id would be overwritten and never stopped.
  Stop();
  const std::uint32_t period = std::max(periodMs, clock_.MinPeriodMs());
  id_ = clock_.StartPeriodic(period, [this] { ticks_.fetch_add(1, std::memory_order_relaxed); });
}

void TickTimer::Stop() {
  if (id_ == 0) return;
  clock_.StopPeriodic(id_);
  id_ = 0;
}

}  // namespace ostrel::script
