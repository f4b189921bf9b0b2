// Work for the GTK main thread, from any thread.
//
// GTK may only be called on the thread that initialised it (the program's
// main thread). Every other thread hands its GTK work over here: Post queues
// it and returns, Call waits until it has run. The queue is drained from one
// idle source of GLib's default main context; a request is never run with
// g_main_context_invoke, which would run it on the caller whenever the main
// loop happens not to be running at that moment.
//
// A Mailbox carries answers back (a message box's button, a dialog's events).
// Waiting on it from the main thread keeps the main context running, so a
// modal box of the main thread still paints and answers; any other thread
// simply blocks. Once the program's message loop has ended for good (Close),
// nobody runs GTK work any more: waiters are released with no answer, so a
// thread that was asking something cannot hold up the end of the program.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ostrel::platform::gtk {

class MainThread {
 public:
  // The calling thread is the main thread.
  MainThread();
  ~MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool IsCurrent() const { return std::this_thread::get_id() == id_; }
  // Queues work for the main thread; dropped once closed.
  void Post(std::function<void()> work);
  // Runs work on the main thread (at once when called there) and returns
  // after it has run; false when it could not run because the loop is over.
  bool Call(const std::function<void()>& work);
  // The main loop will not run again; pending work is dropped and waiters
  // are released. Main thread only.
  void Close();
  bool Closed() const { return closed_.load(); }

 private:
  static gboolean Drain(gpointer self);

  const std::thread::id id_;
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  guint source_ = 0;                         // guarded by mutex_; 0: none scheduled
};

// A queue of answers that one thread waits on and the main thread fills.
template <class T>
class Mailbox {
 public:
  void Push(T value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(value));
    }
    ready_.notify_all();
    // A main-thread waiter sleeps inside the main context; let it look.
    g_main_context_wakeup(nullptr);
  }

  // The next item; none when the main loop has ended for good first.
  std::optional<T> Take(MainThread& main) {
    if (main.IsCurrent()) {
      for (;;) {
        if (std::optional<T> item = TryTake()) return item;
        if (main.Closed()) return std::nullopt;
        g_main_context_iteration(nullptr, TRUE);
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!items_.empty()) {
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
      }
      if (main.Closed()) return std::nullopt;
      // Closing does not know every mailbox, so a waiter looks now and then.
      ready_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

 private:
  std::optional<T> TryTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;  // guarded by mutex_
};

}  // namespace ostrel::platform::gtk
