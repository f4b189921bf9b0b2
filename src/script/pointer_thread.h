// The pointer-tracking thread: the menu's buttons come alive here.
//
// Each poll reads the cursor and takes a pending press (ButtonPressed), then
// walks the engine's hot regions: entering a region starts its enter code
// and leaving it starts its leave code, each as a short-lived sub-script
// thread (enter in slot 2, leave in slot 1), and a press inside a region
// with a click address sends the thread that registered the region there.
// That thread usually sits on Halt waiting for exactly this; the redirect is
// applied at its next step, whatever the thread was doing with its own
// counter meanwhile, and is dropped when the thread has ended.
//
// A poll depends on nothing but what it reads (the cursor, the press, the
// table, PointerMode) and on the thread's own memory, so a poll that changed
// nothing would be repeated exactly by every following one. After such a
// poll the thread sleeps on PointerWake until one of those can have changed;
// while polls do change something it looks again every millisecond. A menu
// with the pointer resting costs nothing, and a change is seen at once.
//
// The script loader starts the thread once and the engine stops it at its
// end. Poll is one pass of the thread's loop, public so that tests can drive
// the tracking step by step without a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "script/engine.h"

namespace ostrel::script {

class PointerThread {
 public:
  // How long the tracker waits for a handler thread it started to take its
  // first step before it gives that start up and goes on tracking.
  static constexpr std::chrono::milliseconds kStartTimeout{1000};

  explicit PointerThread(ScriptEngine& engine) : engine_(engine) {}
  // Stops the thread if it still runs.
  ~PointerThread();
  PointerThread(const PointerThread&) = delete;
  PointerThread& operator=(const PointerThread&) = delete;

  // Starts the thread and returns once it reports PointerThreadReady; false
  // when no thread can be made. A second call while it runs does nothing.
  bool Start();
  // Sets PointerThreadStop and waits for the thread to end.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // One poll: the cursor, the press, then every region once (more often when
  // a handler was started during the pass). True when it changed something:
  // started or stopped a handler, took a press, changed a region's hovered
  // state, PointerMode or its own memory of the regions.
  bool Poll();

  // The polls the thread has made, each one wake-up.
  std::uint64_t Polls() const { return polls_.load(); }
  // Whether the thread sleeps for a change and none has come since it began
  // to: it has done everything the present state asks for.
  bool Idle() const;

  // The record the enter and leave handlers are started from.
  const SpawnRecord& Record() const { return record_; }
  // The region the pointer was last found in, or -1.
  int Current() const { return current_; }

 private:
  void Body();
  // Examines region k for the pointer at (px, py); true when it started a
  // handler thread.
  bool Examine(std::uint32_t k, bool& click, bool pointerKnown, std::int32_t px, std::int32_t py);
  // Starts a handler at an address with an id (-1 enter, -2 leave); true
  // when a thread was created.
  bool StartHandler(std::int32_t address, std::int32_t id);
  // Tells the handlers of the record to finish and waits until one has.
  void StopHandler();
  void ForgetHandlers();
  bool Stopping() const;

  ScriptEngine& engine_;
  std::thread thread_;
  SpawnRecord record_;
  // Whether the enter (leave) thread started last is still remembered: the
  // next start of the other kind stops it first.
  bool enterRemembered_ = false;
  bool leaveRemembered_ = false;
  int current_ = -1;
  std::uint32_t next_ = 0;  // the region to examine first in the next pass
  bool changed_ = false;    // the poll under way changed something
  std::atomic<std::uint64_t> polls_{0};
  // PointerWake's count when the thread went to sleep on it; kAwake while
  // it does not sleep.
  static constexpr std::uint64_t kAwake = ~std::uint64_t{0};
  std::atomic<std::uint64_t> sleepingAt_{kAwake};
};

}  // namespace ostrel::script
