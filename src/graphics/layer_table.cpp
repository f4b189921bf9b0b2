#include "graphics/layer_table.h"

#include <utility>

namespace ostrel::graphics {

LayerState& TargetHalf(Layer& layer) { return layer.back.HasPicture() ? layer.back : layer.front; }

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
  EmptyHalf(layer.back);
}

LayerTable::LayerTable() : layers_(std::make_unique<Layer[]>(kLayerCount)) { Reset(); }

void LayerTable::Reset() {
  for (int t = 0; t < kLayerCount; ++t) {
    Layer& layer = At(t);
    layer = Layer{};
    FreeImage(WorkBuffer(t));
    targets_[static_cast<std::size_t>(t)] = {&layer.front, &layer.back, 0, 0};
  }
}

void LayerTable::RequestRedraw() {
  RedrawRequested.store(1);
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    ++requests_;
  }
  wake_.notify_all();
}

void LayerTable::WakeRenderer() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void LayerTable::WaitForRequest(std::uint64_t& seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  wake_.wait_for(lock, timeout, [&] { return requests_ != seen || woken_; });
  woken_ = false;
  seen = requests_;
}

std::uint64_t LayerTable::RequestCount() {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  return requests_;
}

}  // namespace ostrel::graphics
