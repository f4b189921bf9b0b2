/*
 * Runs periodic callbacks on one background thread, and offers sleeping, yielding, elapsed time
 * and a processor count. StartPeriodic adds a timer to timers_ under mutex_, starting the thread
 * on first use, and Run sleeps until the earliest deadline. Callbacks run with mutex_ held, so
 * they must not call StartPeriodic or StopPeriodic on the same clock.
 */
#include "platform/shared/std_clock.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace ostrel::platform {

unsigned UsableProcessors() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
  unsigned count = 0;
  // Each step clears the lowest set bit: 1011 goes to 1010, 1000, 0 and counts three.
  for (; process != 0; process &= process - 1) ++count;
  return std::max(count, 1u);
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
#endif
}

StdClock::~StdClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joined after mutex_ is released, as Run must retake it to leave its wait and see stopping_.
  if (thread_.joinable()) thread_.join();
}

void StdClock::SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void StdClock::YieldToOthers() {
  if (YieldSleeps()) {
    SleepMs(1);
  } else {
    std::this_thread::yield();
  }
}

std::uint64_t StdClock::NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_)
          .count());
}

Clock::TimerId StdClock::StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) {
  const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(periodMs, MinPeriodMs()));
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return 0;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return 0;
    }
  }
  TimerId id = nextId_++;
  // Zero means no timer, so the counter skips it on wrapping.
  if (nextId_ == 0) nextId_ = 1;
  timers_[id] = Timer{period, std::chrono::steady_clock::now() + period, std::move(onTick)};
  changed_.notify_all();
  return id;
}

// Waits for callbacks in progress, so the timer's callback does not run once this has returned. An
// unknown id is ignored.
void StdClock::StopPeriodic(TimerId id) {
  if (id == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

void StdClock::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (timers_.empty()) {
      changed_.wait(lock);
      continue;
    }
    TimePoint next = TimePoint::max();
    for (const auto& [id, timer] : timers_) next = std::min(next, timer.deadline);
    if (changed_.wait_until(lock, next) == std::cv_status::no_timeout) {
      // A timer came or went, or we are stopping: look again.
      if (std::chrono::steady_clock::now() < next) continue;
    }
    const TimePoint now = std::chrono::steady_clock::now();
    for (auto& [id, timer] : timers_) {
      // One call per period that has passed, so a count of calls is a count
      // of periods even when this thread was held up; a long stall is not
      // replayed beyond a thousand periods.
      int calls = 0;
      while (timer.deadline <= now && calls < 1000) {
        timer.onTick();
        // Steps from the old deadline, not from now, so lateness does not add up: period 10,
        // deadline 100 and now 135 give four calls and a deadline of 140.
        timer.deadline += timer.period;
        ++calls;
      }
      if (timer.deadline <= now) timer.deadline = now + timer.period;
    }
  }
}

}  // namespace ostrel::platform
