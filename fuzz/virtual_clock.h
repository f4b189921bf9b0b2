// A clock whose time is the sum of the sleeps asked of it: a sleep returns at
// once (after letting other threads run) and moves the time on, and the
// periodic timers tick as that time passes. Script threads, animation threads
// and the renderer then run as fast as the machine allows, in the order a
// real clock would give them, so a fuzz input covers seconds of menu time in
// a moment. Past a budget of time the clock clears the flag it was given
// (ScriptRunning): every script thread ends at its next step, and a script
// that starts threads in a loop cannot go on making them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace ostrel::fuzz {

class VirtualClock final : public platform::Clock {
 public:
  VirtualClock(std::uint64_t budgetMs, std::atomic<std::uint8_t>& running)
      : budgetMs_(budgetMs), running_(running) {}

  void SleepMs(std::uint32_t ms) override {
    const std::uint64_t now = now_.fetch_add(ms) + ms;
    if (now >= budgetMs_) running_.store(0);
    Fire(now);
    std::this_thread::yield();
  }
  std::uint64_t NowMs() override { return now_.load(); }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const TimerId id = nextId_++;
    const std::uint32_t period = periodMs == 0 ? 1 : periodMs;
    timers_[id] = Timer{period, now_.load() + period, std::move(onTick)};
    return id;
  }
  void StopPeriodic(TimerId id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
  }
  bool OverBudget() const { return now_.load() >= budgetMs_; }

 private:
  struct Timer {
    std::uint32_t period;
    std::uint64_t deadline;
    std::function<void()> onTick;
  };

  // Callbacks run under the lock, so StopPeriodic returns only when the
  // callback of that timer is not running.
  void Fire(std::uint64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, timer] : timers_) {
      for (int n = 0; timer.deadline <= now && n < 1000; ++n) {
        timer.onTick();
        timer.deadline += timer.period;
      }
      if (timer.deadline <= now) timer.deadline = now + timer.period;
    }
  }

  const std::uint64_t budgetMs_;
  std::atomic<std::uint8_t>& running_;
  std::atomic<std::uint64_t> now_{0};
  std::mutex mutex_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
};

}  // namespace ostrel::fuzz
