#include "script/pointer_thread.h"

#include "core/thread_start.h"
#include "script/regions.h"

namespace ostrel::script {
namespace {

// A pass restarts its count of examined regions whenever it starts a
// handler, so that every region is looked at again afterwards. Starts only
// happen on changes of the hovered state, which settle within a few rounds;
// this bound keeps a pass finite even while a script rewrites the table
// under it, and the next poll carries on where this one stopped.
constexpr std::uint32_t kMaxExaminationsPerPoll = 4 * HotRegionTable::kCapacity;

}  // namespace

PointerThread::~PointerThread() { Stop(); }

bool PointerThread::Start() {
  if (thread_.joinable()) return true;
  return StartAndWaitReady(
      thread_, [this] { Body(); }, [this] { return engine_.app.PointerThreadReady.load() != 0; },
      [this] { engine_.services.clock.SleepMs(1); });
}

void PointerThread::Stop() {
  if (!thread_.joinable()) return;
  // Every wait of the thread looks at the flag, and the signal wakes it.
  engine_.app.PointerThreadStop.store(1);
  engine_.app.PointerWake.Notify();
  thread_.join();
}

bool PointerThread::Stopping() const { return engine_.app.PointerThreadStop.load() != 0; }

bool PointerThread::Idle() const {
  const std::uint64_t at = sleepingAt_.load();
  return at != kAwake && at == engine_.app.PointerWake.Count();
}

void PointerThread::Body() {
  AppState& app = engine_.app;
  app.PointerThreadReady.store(1);
  if (Stopping()) return;
  current_ = -1;
  next_ = 0;
  ForgetHandlers();
  while (!Stopping()) {
    // Taken before the poll reads anything: a change that comes while it
    // reads keeps the wait below from sleeping.
    const std::uint64_t seen = app.PointerWake.Count();
    polls_.fetch_add(1);
    if (Poll()) {
      engine_.services.clock.SleepMs(1);
      continue;
    }
    sleepingAt_.store(seen);
    app.PointerWake.WaitPast(seen);
    sleepingAt_.store(kAwake);
  }
}

bool PointerThread::Poll() {
  AppState& app = engine_.app;
  const int currentBefore = current_;
  const std::uint32_t nextBefore = next_;
  const bool enterBefore = enterRemembered_;
  const bool leaveBefore = leaveRemembered_;
  int px = 0;
  int py = 0;
  // A cursor the window cannot place lies outside every region.
  const bool pointerKnown = engine_.services.window.CursorClientPos(px, py);
  // The press is taken with a read-modify-write only when there is one: a
  // poll that finds nothing writes nothing shared.
  std::uint8_t pressed = 1;
  bool click = app.ButtonPressed.load() == 1 && app.ButtonPressed.compare_exchange_strong(pressed, 0);
  changed_ = click;

  std::uint32_t examined = 0;
  for (std::uint32_t pass = 0; pass < kMaxExaminationsPerPoll; ++pass) {
    const std::uint32_t count = app.HotRegionCount.load();
    if (count == 0 || examined >= count) break;
    if (next_ >= count) next_ = 0;
    const bool started = Examine(next_, click, pointerKnown, px, py);
    examined = started ? 0 : examined + 1;
  }
  return changed_ || current_ != currentBefore || next_ != nextBefore || enterRemembered_ != enterBefore ||
         leaveRemembered_ != leaveBefore;
}

bool PointerThread::Examine(std::uint32_t k, bool& click, bool pointerKnown, std::int32_t px,
                            std::int32_t py) {
  AppState& app = engine_.app;
  bool started = false;
  const int index = static_cast<int>(k);
  const auto advance = [&] {
    const std::uint32_t count = app.HotRegionCount.load();
    next_ = count == 0 ? 0 : (k + 1) % count;
  };

  if (app.HotRegionCount.load() == 0) {
    // The table was cleared during the pass.
    ForgetHandlers();
    current_ = -1;
    advance();
    return false;
  }
  const PointerMode mode = app.PointerMode.load();
  if (mode == PointerMode::Suspended) {
    advance();
    return false;
  }

  HotRegion& q = engine_.regions[k];
  const std::int32_t enter = q.enter.load(std::memory_order_relaxed);
  const std::int32_t leave = q.leave.load(std::memory_order_relaxed);
  const bool inside = pointerKnown && q.Contains(px, py);

  if (inside && (current_ == -1 || current_ == index) && mode == PointerMode::Tracking) {
    if (enter != kNoHandler && q.hovered.load() == 0) {
      changed_ = true;
      if (leaveRemembered_) {
        StopHandler();
        leaveRemembered_ = false;
      }
      // An enter handler still remembered is another region's: the pointer
      // came straight from there, and that region, examined later in the
      // pass, has not seen it go. Its handler is stopped here, so that this
      // region's own enter runs; otherwise this region would count as
      // hovered without it, and stay unlit until the pointer left it. Each
      // start still stops every handler remembered first, so no two run at
      // once.
      if (enterRemembered_) {
        StopHandler();
        enterRemembered_ = false;
      }
      enterRemembered_ = StartHandler(enter, -1);
      started = enterRemembered_;
      q.hovered.store(1);
    }
    current_ = index;
    const std::int32_t target = q.click.load(std::memory_order_relaxed);
    if (click && target != kNoHandler) {
      changed_ = true;
      // The press may have begun a window drag; a click on a button is not one.
      engine_.services.window.EndDrag();
      // The owner may have ended since it registered the region: then there
      // is no counter left to write and the click is dropped.
      if (auto owner = engine_.regions.LockOwner(k)) owner->Redirect(static_cast<std::uint32_t>(target));
      // One press is one click: a region under this one in the same pass
      // does not get it too.
      click = false;
      ForgetHandlers();
      current_ = -1;
    }
  } else {
    if ((leave != kNoHandler && q.hovered.load() != 0) ||
        (mode == PointerMode::SuspendRequested && current_ == index)) {
      changed_ = true;
      if (enterRemembered_) {
        StopHandler();
        enterRemembered_ = false;
      }
      // A leave handler still remembered is another region's, which the
      // pointer left before; as for the enter, it is stopped, so that this
      // region's own leave runs and its lit state goes.
      if (leave != kNoHandler) {
        if (leaveRemembered_) StopHandler();
        leaveRemembered_ = StartHandler(leave, -2);
        started = leaveRemembered_;
      }
      q.hovered.store(0);
    }
    current_ = -1;
    if (mode == PointerMode::SuspendRequested) {
      // Only a request still standing is granted: a ResumePointer that came
      // in meanwhile wins.
      PointerMode requested = PointerMode::SuspendRequested;
      if (app.PointerMode.compare_exchange_strong(requested, PointerMode::Suspended)) changed_ = true;
    }
  }
  advance();
  return started;
}

bool PointerThread::StartHandler(std::int32_t address, std::int32_t id) {
  record_.entry.store(static_cast<std::uint32_t>(address));
  record_.id.store(id);
  // `running` is left as it is: a handler that a click forgot may still be
  // running from this record, and its end must find its own start counted,
  // or the count would stay off for good and a later stop wait for ever.
  record_.finish.store(0);
  record_.begun.store(0);
  if (!engine_.StartSubThread(record_)) return false;
  // Tracking goes on once the handler has begun its first step, which in a
  // handler is usually a layer change that protects it from a stop until its
  // commit: a handler is never stopped before its first step, however busy
  // the machine. A thread that never begins is given up after a while, and
  // tracking goes on.
  engine_.app.PointerWake.WaitFor([&] { return record_.begun.load() != 0 || Stopping(); }, kStartTimeout);
  return true;
}

void PointerThread::StopHandler() {
  const std::int32_t r = record_.running.load();
  record_.finish.store(1);
  if (r == 0) return;
  // A handler with uncommitted layer changes runs on to its Commit, so that
  // an interrupted enter handler never leaves the screen half drawn. Its end
  // wakes this thread.
  engine_.app.PointerWake.Wait([&] { return record_.running.load() != r || Stopping(); });
}

void PointerThread::ForgetHandlers() {
  enterRemembered_ = false;
  leaveRemembered_ = false;
}

}  // namespace ostrel::script
