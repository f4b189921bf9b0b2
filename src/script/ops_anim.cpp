// Transitions, moves and frame animation: Fade .. InvertedMaskWipeAll.
//
// Each opcode sets up fields of a layer under LayerLock and starts an
// animation thread (animation.cpp) without waiting for it. A transition
// applies only to a change made since the last commit that has no
// transition yet (changed 1); the commit still publishes the change.
#include "graphics/pixel_ops.h"
#include "script/animation.h"
#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {

using graphics::Layer;
using graphics::LayerChange;
using graphics::LayerState;
using graphics::TransitionKind;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The SetFrameMode value that clears a frame animation.
constexpr std::uint8_t kClearFrames = 3;

// Hands layer t's pending change to a transition of the given kind. The
// transition mask of a wipe is in place already.
void BeginTransition(ScriptEngine& engine, int t, TransitionKind kind, std::int32_t ms, std::int32_t param) {
  Layer& layer = engine.layers.At(t);
  layer.front.changed = LayerChange::ChangedWithTransition;
  layer.back.changed = LayerChange::ChangedWithTransition;
  layer.front.transitionKind = kind;
  layer.front.transitionDuration = ms;
  layer.front.transitionParam = static_cast<std::uint8_t>(param);
  StartTransitionThread(engine, t, kind);
}

bool HasNewChange(const Layer& layer) { return layer.front.changed == LayerChange::Changed; }

// The wipe order of a mask picture, inverted for the inverted wipes. Null
// when the picture cannot be read.
graphics::GrayPlanePtr LoadWipeOrder(ScriptEngine& engine, const char* name, bool inverted) {
  graphics::ImageBuffer picture;
  if (!LoadResourcePicture(engine, name, picture)) return nullptr;
  graphics::GrayPlanePtr plane;
  graphics::MakeGrayPlane(picture, plane);
  if (plane != nullptr && inverted) graphics::InvertGrayPlane(*plane);
  return plane;
}

int MaskWipe(Step& step, const Operands& ops, TransitionKind kind) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  ScriptEngine& engine = step.engine;
  Lock lock(engine.layers.LayerLock);
  SetDirty(step);
  Layer& layer = engine.layers.At(t);
  if (!HasNewChange(layer)) return 1;
  layer.front.changed = LayerChange::ChangedWithTransition;
  layer.back.changed = LayerChange::ChangedWithTransition;
  // Without its mask the wipe does not start; the change stays marked as
  // having one and is shown plainly at the next frame.
  layer.front.transitionMask = LoadWipeOrder(engine, ops.text[1], kind == TransitionKind::InvertedWipe);
  if (layer.front.transitionMask == nullptr) return 1;
  BeginTransition(engine, t, kind, ops.value[2], ops.value[3]);
  return 1;
}

int MaskWipeAll(Step& step, const Operands& ops, TransitionKind kind) {
  ScriptEngine& engine = step.engine;
  const graphics::GrayPlanePtr order =
      LoadWipeOrder(engine, ops.text[0], kind == TransitionKind::InvertedWipe);
  if (order == nullptr) return 1;
  Lock lock(engine.layers.LayerLock);
  SetDirty(step);
  for (int t = 0; t < graphics::kLayerCount; ++t) {
    Layer& layer = engine.layers.At(t);
    if (!HasNewChange(layer)) continue;
    layer.front.transitionMask = graphics::CloneGrayPlane(order.get());
    BeginTransition(engine, t, kind, ops.value[1], ops.value[2]);
  }
  return 1;
}

// Marks layer t (operand 0) and runs action on it under LayerLock; layer
// 255 does nothing.
template <typename Action>
int OnMarkedLayer(Step& step, const Operands& ops, Action action) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  ScriptEngine& engine = step.engine;
  Lock lock(engine.layers.LayerLock);
  MarkLayer(step, t);
  action(engine, engine.layers.At(t), t);
  return 1;
}

// Sets the move target of a half and starts the move thread.
void BeginMove(ScriptEngine& engine, int t, LayerState& half, const Operands& ops) {
  half.moveTargetX = ops.value[2];
  half.moveTargetY = ops.value[3];
  half.moveDuration = ops.value[1];
  StartMoveThread(engine, t);
}

}  // namespace

int OpFade(Step& step, const Operands& ops) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  Lock lock(step.engine.layers.LayerLock);
  SetDirty(step);
  if (HasNewChange(step.engine.layers.At(t))) {
    BeginTransition(step.engine, t, TransitionKind::Fade, ops.value[1], ops.value[2]);
  }
  return 1;
}

int OpMaskWipe(Step& step, const Operands& ops) { return MaskWipe(step, ops, TransitionKind::Wipe); }

int OpInvertedMaskWipe(Step& step, const Operands& ops) {
  return MaskWipe(step, ops, TransitionKind::InvertedWipe);
}

int OpMoveTo(Step& step, const Operands& ops) {
  return OnMarkedLayer(step, ops, [&](ScriptEngine& engine, Layer& layer, int t) {
    graphics::LayerAnimationTarget& target = engine.layers.AnimationTarget(t);
    // Without an incoming picture the whole layer moves; with one, the
    // incoming picture moves.
    const bool alone = !layer.back.HasPicture();
    target.moveBoth = alone ? 1 : 0;
    target.useFront = 0;
    BeginMove(engine, t, alone ? layer.front : layer.back, ops);
  });
}

int OpMoveFrontTo(Step& step, const Operands& ops) {
  return OnMarkedLayer(step, ops, [&](ScriptEngine& engine, Layer& layer, int t) {
    if (!layer.back.HasPicture()) return;
    engine.layers.AnimationTarget(t).useFront = 1;
    BeginMove(engine, t, layer.front, ops);
  });
}

int OpAddFrameDelay(Step& step, const Operands& ops) {
  return OnMarkedLayer(step, ops, [&](ScriptEngine&, Layer& layer, int) {
    LayerState& half = graphics::TargetHalf(layer);
    half.frameDelays[half.frameCount] = ops.value[1];
    half.frameCount = static_cast<std::uint8_t>(half.frameCount + 1);
  });
}

int OpStartFrames(Step& step, const Operands& ops) {
  return OnMarkedLayer(step, ops, [&](ScriptEngine& engine, Layer& layer, int t) {
    LayerState& half = graphics::TargetHalf(layer);
    half.frameStep = ops.value[1];
    half.frameHeight = ops.value[2];
    half.frameMode = static_cast<std::uint8_t>(ops.value[3]);
    half.frameIndex = 0;
    const graphics::Rect& r = half.frameRect;
    if (r.right <= r.left || r.bottom <= r.top) half.frameRect = {0, 0, half.frameStep, half.frameHeight};
    // Every StartFrames starts a thread, also while one runs for the layer.
    engine.layers.AnimationTarget(t).useFront = 0;
    StartFrameThread(engine, t);
  });
}

int OpSetFrameMode(Step& step, const Operands& ops) {
  return OnMarkedLayer(step, ops, [&](ScriptEngine& engine, Layer& layer, int t) {
    const auto mode = static_cast<std::uint8_t>(ops.value[1]);
    const bool start = layer.front.frameMode == graphics::kFramesStopped &&
                       (mode == graphics::kFramesOnce || mode == graphics::kFramesLoop);
    LayerState& half = graphics::TargetHalf(layer);
    if (mode == kClearFrames) {
      graphics::ClearFrameAnimation(half);  // the delays stay for the next list
    } else {
      half.frameMode = mode;
    }
    if (start) {
      engine.layers.AnimationTarget(t).useFront = 0;
      StartFrameThread(engine, t);
    }
  });
}

int OpFadeAll(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  Lock lock(engine.layers.LayerLock);
  SetDirty(step);
  for (int t = 0; t < graphics::kLayerCount; ++t) {
    if (HasNewChange(engine.layers.At(t))) {
      BeginTransition(engine, t, TransitionKind::Fade, ops.value[0], ops.value[1]);
    }
  }
  return 1;
}

int OpMaskWipeAll(Step& step, const Operands& ops) { return MaskWipeAll(step, ops, TransitionKind::Wipe); }

int OpInvertedMaskWipeAll(Step& step, const Operands& ops) {
  return MaskWipeAll(step, ops, TransitionKind::InvertedWipe);
}

}  // namespace ostrel::script
