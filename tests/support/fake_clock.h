// A clock for tests: its reading moves on only by the sleeps taken on it,
// every sleep and every yield is counted, and its periodic timers tick only
// when the test says so.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace ostrel::test {

class FakeClock : public platform::Clock {
 public:
  // What a sleep or a yield costs the calling thread. Yield: it gives way
  // to other threads and goes on, so a thread that sleeps on the clock in a
  // loop spins, and tests give such threads something to wait for that is
  // not time. Brief: a real millisecond (none for a sleep of 0), for code
  // whose threads poll each other while a test waits on them.
  enum class Pause { Yield, Brief };

  explicit FakeClock(Pause pause = Pause::Yield) : pause_(pause) {}

  void SleepMs(std::uint32_t ms) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slept_.push_back(ms);
    }
    now_.fetch_add(ms);
    Wait(ms != 0);
  }
  // A yield is counted apart from the sleeps and moves no time on; the
  // thread pays for it what it pays for a sleep of 1 ms.
  void YieldToOthers() override {
    yields_.fetch_add(1);
    Wait(true);
  }
  std::uint64_t NowMs() override { return now_.load(); }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[nextId_] = {periodMs, std::move(onTick)};
    return nextId_++;
  }
  void StopPeriodic(TimerId id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
  }

  // Time passes without anybody sleeping.
  void Advance(std::uint64_t ms) { now_.fetch_add(ms); }
  // Every sleep taken so far, in order, and their sum.
  std::vector<std::uint32_t> Sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slept_;
  }
  std::uint64_t Yields() const { return yields_.load(); }
  std::uint64_t Slept() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t sum = 0;
    for (std::uint32_t ms : slept_) sum += ms;
    return sum;
  }

  // The periods of the timers that run now.
  std::vector<std::uint32_t> Periods() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> periods;
    for (const auto& [id, timer] : timers_) periods.push_back(timer.period);
    return periods;
  }
  bool TimerRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !timers_.empty();
  }
  // One period of every running timer passes, times over. Callbacks run
  // under the lock, so that a timer stopped meanwhile never ticks again.
  void Tick(int times = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < times; ++i) {
      for (auto& [id, timer] : timers_) timer.onTick();
    }
  }

 private:
  struct Timer {
    std::uint32_t period;
    std::function<void()> onTick;
  };
  // What the caller's thread pays; takesMs: whether a Brief pause takes its
  // millisecond.
  void Wait(bool takesMs) {
    if (pause_ == Pause::Brief && takesMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::yield();
    }
  }
  const Pause pause_;
  std::atomic<std::uint64_t> now_{0};
  std::atomic<std::uint64_t> yields_{0};
  std::mutex mutex_;
  std::vector<std::uint32_t> slept_;  // guarded by mutex_
  std::map<TimerId, Timer> timers_;   // guarded by mutex_
  TimerId nextId_ = 1;
};

}  // namespace ostrel::test
