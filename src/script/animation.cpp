#include "script/animation.h"

#include <cstdlib>
#include <thread>

#include "core/thread_start.h"
#include "script/engine.h"
#include "script/tick_timer.h"

namespace ostrel::script {

using graphics::LayerAnimationTarget;
using graphics::LayerState;

namespace {

// Every animation thread wakes this often and applies all the timer ticks
// counted since, so an animation keeps its duration when a wake-up is late.
constexpr std::uint32_t kStepMs = 10;
constexpr std::int32_t kFull = 255;

using Lock = std::lock_guard<std::recursive_mutex>;

// What the fade and the mask wipe differ in.
struct TransitionShape {
  std::uint32_t steps;     // levels from start to end: 255 or 510
  std::uint32_t endPause;  // ms between the last level and the end
  // The level to start from and whether it is stored before the first step.
  std::int32_t (*startLevel)(std::int32_t serial, LayerState& front);
};

std::int32_t FadeStart(std::int32_t serial, LayerState& front) {
  if (serial == 1) {
    front.transitionDone = 0;
    front.transitionLevel = 0;
    return 0;
  }
  // A fade that replaces another goes on from the level that one reached.
  if (front.transitionLevel >= kFull) front.transitionLevel = 0;
  return front.transitionLevel;
}

std::int32_t WipeStart(std::int32_t serial, LayerState& front) {
  if (serial == 1 || front.transitionLevel >= kFull) {
    if (serial == 1) front.transitionDone = 0;
    front.transitionLevel = -kFull;
    return -kFull;
  }
  const std::int32_t reached = front.transitionLevel;
  if (reached < 0) return (reached + kFull) / 2;
  return reached;
}

void RunTransition(ScriptEngine& engine, LayerState& front, const TransitionShape& shape) {
  graphics::LayerTable& layers = engine.layers;
  TickTimer timer(engine.services.clock);
  std::int32_t serial;
  std::int32_t start;
  {
    Lock lock(layers.LayerLock);
    serial = front.transitionSerial + 1;
    front.transitionSerial = serial;
    start = shape.startLevel(serial, front);
    // The timer's count is the level: one period a level.
    timer.Start(static_cast<std::uint32_t>(front.transitionDuration) / shape.steps);
    front.transitionActive = front.transitionKind;
    layers.PendingAnimationStarts.fetch_sub(1);
  }

  bool ended = false;  // superseded, cancelled or stopped
  for (;;) {
    const std::int64_t level = std::int64_t{start} + timer.Ticks();
    if (level >= kFull) break;
    {
      Lock lock(layers.LayerLock);
      if (front.transitionSerial != serial || front.transitionActive == graphics::TransitionKind::None) {
        ended = true;
        break;
      }
      front.transitionLevel = static_cast<std::int32_t>(level);
      if (!AnyDirty(engine)) layers.RequestRedraw();
    }
    if (engine.animations.Stopping()) {
      ended = true;
      break;
    }
    engine.services.clock.SleepMs(kStepMs);
  }
  timer.Stop();
  if (ended) return;

  if (shape.endPause != 0) engine.services.clock.SleepMs(shape.endPause);
  Lock lock(layers.LayerLock);
  if (!AnyDirty(engine)) layers.RequestRedraw();
  front.transitionActive = graphics::TransitionKind::None;
  front.transitionKind = graphics::TransitionKind::None;
  front.transitionSerial = 0;
  front.transitionDone = 1;
}

bool AtTarget(const LayerState& half) { return half.x == half.moveTargetX && half.y == half.moveTargetY; }

// One axis of a move: a timer whose every period is a step of one pixel.
struct Axis {
  explicit Axis(platform::Clock& clock) : timer(clock) {}
  TickTimer timer;
  std::int32_t direction = 1;
};

// Steps one coordinate of the driving half by n pixels toward its target,
// both halves alike when moveBoth is set; true once it is there.
bool StepAxis(std::int32_t LayerState::*coordinate, std::int32_t LayerState::*targetOf, LayerState& driving,
              LayerAnimationTarget& a, std::uint32_t n, std::int32_t direction) {
  const std::int64_t step = std::int64_t{n} * direction;
  auto moved = [step](std::int32_t v) { return static_cast<std::int32_t>(std::int64_t{v} + step); };
  const std::int32_t target = driving.*targetOf;
  const std::int64_t next = std::int64_t{driving.*coordinate} + step;
  if (a.moveBoth == 1) {
    a.front->*coordinate = moved(a.front->*coordinate);
    a.back->*coordinate = moved(a.back->*coordinate);
  } else {
    driving.*coordinate = moved(driving.*coordinate);
  }
  if ((direction > 0 && next > target) || (direction < 0 && next < target)) driving.*coordinate = target;
  return driving.*coordinate == target;
}

}  // namespace

bool AnimationThreads::Start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_.load()) return false;
    ++live_;
  }
  std::thread thread;
  const bool started = StartStdThread(
      [this, run = std::move(body)] {
        run();
        Ended();
      },
      thread);
  if (!started) {
    Ended();
    return false;
  }
  thread.detach();
  return true;
}

void AnimationThreads::Ended() {
  // Notified under the lock: once the count reaches 0 the owner may go, and
  // this thread touches nothing of it after unlocking.
  std::lock_guard<std::mutex> lock(mutex_);
  --live_;
  changed_.notify_all();
}

void AnimationThreads::StopAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_.store(true);
  changed_.wait(lock, [this] { return live_ == 0; });
}

int AnimationThreads::Live() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

bool AnyDirty(const ScriptEngine& engine) {
  for (const auto& flag : engine.dirty) {
    if (flag.load() == 1) return true;
  }
  return false;
}

void RequestFrame(ScriptEngine& engine) {
  Lock lock(engine.layers.LayerLock);
  if (!AnyDirty(engine)) engine.layers.RequestRedraw();
}

void StartTransitionThread(ScriptEngine& engine, int t, graphics::TransitionKind kind) {
  graphics::LayerTable& layers = engine.layers;
  LayerState& front = layers.At(t).front;
  layers.PendingAnimationStarts.fetch_add(1);
  const bool fade = kind == graphics::TransitionKind::Fade;
  const bool started = engine.animations.Start([&engine, &front, fade] {
    if (fade) {
      RunFade(engine, front);
    } else {
      RunMaskWipe(engine, front);
    }
  });
  // The renderer waits while starts are pending; one that never happens
  // must not hold it forever.
  if (!started) layers.PendingAnimationStarts.fetch_sub(1);
}

void StartMoveThread(ScriptEngine& engine, int t) {
  LayerAnimationTarget& target = engine.layers.AnimationTarget(t);
  engine.animations.Start([&engine, &target] { RunMove(engine, target); });
}

void StartFrameThread(ScriptEngine& engine, int t) {
  LayerAnimationTarget& target = engine.layers.AnimationTarget(t);
  engine.animations.Start([&engine, &target] { RunFrames(engine, target); });
}

void RunFade(ScriptEngine& engine, LayerState& front) {
  // The last level is held a moment before the change is completed.
  RunTransition(engine, front, {255, 50, &FadeStart});
}

void RunMaskWipe(ScriptEngine& engine, LayerState& front) {
  RunTransition(engine, front, {510, 0, &WipeStart});
}

void RunMove(ScriptEngine& engine, LayerAnimationTarget& a) {
  graphics::LayerTable& layers = engine.layers;
  platform::Clock& clock = engine.services.clock;
  LayerState& front = *a.front;
  LayerState& back = *a.back;
  Axis ax(clock), ay(clock);
  LayerState* driving;
  {
    Lock lock(layers.LayerLock);
    driving = back.HasPicture() && a.useFront == 0 && a.moveBoth == 0 ? &back : &front;
    if (AtTarget(*driving)) return;
    const std::int64_t dx = std::llabs(std::int64_t{driving->moveTargetX} - driving->x);
    const std::int64_t dy = std::llabs(std::int64_t{driving->moveTargetY} - driving->y);
    ax.direction = driving->moveTargetX > driving->x ? 1 : -1;
    ay.direction = driving->moveTargetY > driving->y ? 1 : -1;
    // The move takes its duration less 100 ms, one pixel a period.
    const auto duration = static_cast<std::uint32_t>(driving->moveDuration);
    const std::int64_t time = duration > 100 ? duration - 100 : 1;
    if (dx != 0) ax.timer.Start(static_cast<std::uint32_t>(time / dx));
    if (dy != 0) ay.timer.Start(static_cast<std::uint32_t>(time / dy));
  }
  for (;;) {
    {
      Lock lock(layers.LayerLock);
      const bool still = front.transitionActive == graphics::TransitionKind::None;
      if (AtTarget(*driving) && still) break;
      if (front.visible != 1 && still) break;  // a hidden layer does not move
      const std::uint32_t nx = ax.timer.Ticks();
      const std::uint32_t ny = ay.timer.Ticks();
      ax.timer.ResetTicks();
      ay.timer.ResetTicks();
      if (a.useFront == 1 && !back.HasPicture()) break;
      driving = back.HasPicture() && a.useFront != 1 ? &back : &front;
      LayerState& d = *driving;
      if (nx != 0 && d.x != d.moveTargetX &&
          StepAxis(&LayerState::x, &LayerState::moveTargetX, d, a, nx, ax.direction)) {
        ax.timer.Stop();
      }
      if (ny != 0 && d.y != d.moveTargetY &&
          StepAxis(&LayerState::y, &LayerState::moveTargetY, d, a, ny, ay.direction)) {
        ay.timer.Stop();
      }
      if (!AnyDirty(engine)) layers.RequestRedraw();
    }
    if (engine.animations.Stopping()) break;
    clock.SleepMs(kStepMs);
  }
  ax.timer.Stop();
  ay.timer.Stop();
  Lock lock(layers.LayerLock);
  driving->moveDuration = 0;
}

void RunFrames(ScriptEngine& engine, LayerAnimationTarget& a) {
  graphics::LayerTable& layers = engine.layers;
  LayerState& front = *a.front;
  LayerState& back = *a.back;
  TickTimer timer(engine.services.clock);
  LayerState* driving;
  {
    Lock lock(layers.LayerLock);
    driving = back.HasPicture() && a.useFront != 1 ? &back : &front;
    if (driving->frameCount == 0) return;
    timer.Start(kStepMs);
    graphics::ShowFrame(*driving, driving->frameIndex);
    if (!AnyDirty(engine)) layers.RequestRedraw();
  }
  for (;;) {
    {
      Lock lock(layers.LayerLock);
      if (driving->frameMode == graphics::kFramesStopped) break;
      if (!back.HasPicture() || a.useFront == 1) driving = &front;
      LayerState& d = *driving;
      const std::size_t k = d.frameIndex;
      if (std::int64_t{timer.Ticks()} >= d.frameDelays[k]) {
        // The list ends at the first zero delay; the entry after the last
        // one of the table counts as zero.
        const bool hasNext = k + 1 < d.frameDelays.size() && d.frameDelays[k + 1] != 0;
        if (hasNext) {
          d.frameIndex = static_cast<std::uint8_t>(k + 1);
        } else if (d.frameMode == graphics::kFramesOnce) {
          graphics::ClearFrameAnimation(d);  // the last frame stays shown
          break;
        } else {
          d.frameIndex = 0;
        }
        timer.ResetTicks();
        graphics::ShowFrame(d, d.frameIndex);
        if (!AnyDirty(engine)) layers.RequestRedraw();
      }
    }
    if (engine.animations.Stopping()) break;
    engine.services.clock.SleepMs(kStepMs);
  }
  timer.Stop();
}

}  // namespace ostrel::script
