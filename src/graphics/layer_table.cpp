/*
 * Moves picture content between a layer's two halves and wakes the sleeping renderer when there is
 * something to draw. A new picture waits in back, TargetHalf directs placement to it, and
 * SwapBackIntoFront makes it the shown one while front's transition carries on. The waiting side
 * pairs the wake-up count with sleepingAt_, so a sleeping renderer can be told from one that was
 * woken but has not run yet.
 */
#include "graphics/layer_table.h"

#include <utility>

namespace ostrel::graphics {

LayerState& TargetHalf(Layer& layer) { return layer.back.HasPicture() ? layer.back : layer.front; }

// With frameRect from 0 to 100, a step of 100 and index 3, the shift is 300 and the drawn part
// spans 300 to 400.
void ShowFrame(LayerState& half, std::uint8_t index) {
  // Computed in 64 bits: a step from the script may be anything.
  const std::int64_t shift = static_cast<std::int64_t>(index) * half.frameStep;
  const auto moved = [shift](std::int32_t v) { return static_cast<std::int32_t>(v + shift); };
  half.sourceRect = {moved(half.frameRect.left), half.frameRect.top, moved(half.frameRect.right),
                     half.frameRect.bottom};
}

void ClearFrameAnimation(LayerState& half) {
  half.frameMode = kFramesStopped;
  half.frameCount = 0;
  half.frameRect = Rect{};
  half.frameStep = 0;
  half.frameHeight = 0;
  half.frameIndex = 0;
}

void EndTransition(LayerState& half) {
  half.transitionActive = TransitionKind::None;
  half.transitionKind = TransitionKind::None;
  half.transitionSerial = 0;
  half.transitionDone = 0;
}

void FreePicture(LayerState& half) {
  FreeImage(half.picture);
  half.pictureMask.reset();
}

void EmptyHalf(LayerState& half) {
  FreePicture(half);
  half.pictureName = kNoName;
  half.maskName = kNoName;
  half.transitionMask.reset();
}

namespace {

// The transition fields (active, kind, mask, duration, param, done, level,
// serial) from one half to the other; the mask is moved.
void MoveTransitionFields(LayerState& from, LayerState& to) {
  to.transitionActive = from.transitionActive;
  to.transitionKind = from.transitionKind;
  to.transitionMask = std::move(from.transitionMask);
  to.transitionDuration = from.transitionDuration;
  to.transitionParam = from.transitionParam;
  to.transitionDone = from.transitionDone;
  to.transitionLevel = from.transitionLevel;
  to.transitionSerial = from.transitionSerial;
}

}  // namespace

void SwapBackIntoFront(Layer& layer) {
  // The transition survives the move in back's record, so front's stays.
  MoveTransitionFields(layer.front, layer.back);
  layer.front = std::move(layer.back);
  // The move took back's picture and planes but left its names, which would still describe a
  // picture it no longer holds.
  EmptyHalf(layer.back);
}

LayerTable::LayerTable() : layers_(std::make_unique<Layer[]>(kLayerCount)) { Reset(); }

void LayerTable::Reset() {
  for (int t = 0; t < kLayerCount; ++t) {
    Layer& layer = At(t);
    layer = Layer{};
    FreeImage(WorkBuffer(t));
    // The layer was assigned in place, so pointers to its halves stay valid across resets.
    targets_[static_cast<std::size_t>(t)] = {&layer.front, &layer.back, 0, 0};
  }
}

void LayerTable::RequestRedraw() {
  // Stored before the notify, so a renderer woken by it finds the flag set.
  RedrawRequested.store(1);
  wake_.Notify();
}

void LayerTable::WakeRenderer() { wake_.Notify(); }

void LayerTable::WaitForRequest(std::uint64_t& seen) {
  sleepingAt_.store(seen);
  wake_.WaitPast(seen);
  sleepingAt_.store(kAwake);
  seen = wake_.Count();
}

bool LayerTable::RendererIdle() const {
  const std::uint64_t at = sleepingAt_.load();
  // If the renderer went to sleep at count 7 and a notify raised it to 8, this is false at once,
  // even before that thread runs.
  return at != kAwake && at == wake_.Count();
}

}  // namespace ostrel::graphics
