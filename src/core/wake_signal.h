// WakeSignal: how a thread sleeps until something it looks at has changed.
//
// The flags and counters that threads share are atomics written by one side
// and read by the other. A thread that has nothing to do while they stay as
// they are sleeps on a signal instead of looking again every few
// milliseconds; whoever writes one of them calls Notify after the write.
// The signal counts its notifications, so a change that comes while the
// sleeper is still looking is not lost: the sleeper reads Count before it
// looks, and WaitPast(that count) returns at once when a notification came
// since. The predicate form is for waits on one condition (a thread that
// counts itself in, a handler that ends), checked again after each
// notification.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ostrel {

class WakeSignal {
 public:
  // After a change of something a sleeper looks at.
  void Notify() {
    {
      // Taken so that a sleeper between its look and its sleep cannot miss
      // the notification; the release publishes the change to whoever reads
      // the new count.
      std::lock_guard<std::mutex> lock(mutex_);
      count_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
  }

  // The notifications so far.
  std::uint64_t Count() const { return count_.load(std::memory_order_acquire); }

  // Sleeps until the count has moved past `seen`.
  void WaitPast(std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return count_.load(std::memory_order_relaxed) != seen; });
  }

  // Sleeps until ready() holds, for at most `limit`; ready() is called with
  // the signal's lock held, so it must only read. Returns ready().
  template <class Ready>
  bool WaitFor(Ready ready, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, ready);
  }

  // Sleeps until ready() holds (no limit).
  template <class Ready>
  void Wait(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, ready);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> count_{0};
};

}  // namespace ostrel
