// The layer table: the stack of 255 picture layers the window is composed of.
//
// Script threads put pictures into layers, place, show and hide them and
// start transitions and frame animations; animation threads advance a few
// fields of a layer over time; the renderer reads the whole stack, bottom
// layer first, and composes it into the back buffer. The table holds no
// drawing logic: it is the shared record those threads meet in, and the few
// rules of moving content between a layer's two halves.
//
// LayerLock is the engine's one lock: it guards the layer table and its
// companion tables, the dirty flags of the script threads and
// RedrawRequested. It stands for a critical section, so a thread that holds
// it may take it again. Every field below is read and written under it; the
// three composition buffers are written only by the renderer.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/wake_signal.h"
#include "graphics/image_buffer.h"

namespace ostrel::graphics {

inline constexpr int kLayerCount = 255;
inline constexpr int kFrameDelayCount = 256;

// A remembered file-name string: its address in the script image. No string
// operand lies at address 0 (the variable count is there), so 0 is "none".
inline constexpr std::uint32_t kNoName = 0;

// Transition kinds (transitionKind, and transitionActive while one runs).
enum class TransitionKind : std::uint8_t {
  None = 0,
  Fade = 1,
  Wipe = 2,          // ordered by a mask
  InvertedWipe = 3,  // ordered by the mask inverted
};

// Frame animation modes (frameMode): the script's own byte, kept as it
// gives it.
inline constexpr std::uint8_t kFramesStopped = 0;
inline constexpr std::uint8_t kFramesOnce = 1;
inline constexpr std::uint8_t kFramesLoop = 2;

// changed: nothing to publish, changed since the last commit, or changed
// and a transition was started to show the change.
enum class LayerChange : std::uint8_t {
  Unchanged = 0,
  Changed = 1,
  ChangedWithTransition = 2,
};

// One half of a layer. It owns its picture and planes, so it can be moved
// but not copied: moving a half over another frees what the target held and
// leaves the source without picture and planes, its other fields as they
// were (see SwapBackIntoFront).
struct LayerState {
  ImageBuffer picture;       // no picture while header is null
  GrayPlanePtr pictureMask;  // per-pixel opacity; null: opaque
  std::int32_t x = 0;        // window position of sourceRect's top-left
  std::int32_t y = 0;
  Rect sourceRect;                  // the part of picture that is drawn
  std::uint8_t visible = 0;         // written only by the commit
  std::uint8_t pendingVisible = 0;  // the script's choice, published by the commit
  std::uint32_t pictureName = kNoName;
  std::uint32_t maskName = kNoName;
  LayerChange changed = LayerChange::Unchanged;

  std::int32_t moveTargetX = 0;
  std::int32_t moveTargetY = 0;
  std::int32_t moveDuration = 0;  // ms; 0 when no move runs

  TransitionKind transitionActive = TransitionKind::None;
  TransitionKind transitionKind = TransitionKind::None;
  // Window size; orders a mask wipe. Only front holds one: it travels with
  // the transition fields when the halves are swapped.
  GrayPlanePtr transitionMask;
  std::int32_t transitionDuration = 0;  // ms
  std::uint8_t transitionParam = 0;     // blend mode of the transition's blends
  std::uint8_t transitionDone = 0;
  std::int32_t transitionLevel = 0;   // fade 0..255, wipe -255..255
  std::int32_t transitionSerial = 0;  // the newest transition thread's number

  std::uint8_t frameCount = 0;                               // delays appended; 0: no frame animation
  std::array<std::int32_t, kFrameDelayCount> frameDelays{};  // ticks of 10 ms
  Rect frameRect;                                            // source rectangle of frame 0
  std::int32_t frameStep = 0;                                // pixels between frames, to the right
  std::int32_t frameHeight = 0;
  std::uint8_t frameIndex = 0;
  std::uint8_t frameMode = kFramesStopped;

  bool HasPicture() const { return picture.header() != nullptr; }
};

struct Layer {
  LayerState front;  // what the layer shows
  LayerState back;   // the incoming picture of a change, while one is pending
};

// The argument block of the move and frame threads: they act on back while
// back holds a picture and useFront is 0, otherwise on front; moveBoth makes
// a move change both halves alike.
struct LayerAnimationTarget {
  LayerState* front = nullptr;
  LayerState* back = nullptr;
  std::uint8_t useFront = 0;
  std::uint8_t moveBoth = 0;
};

// Rules shared by the opcodes and the renderer.
// The half that placement opcodes address: back while it holds a picture.
LayerState& TargetHalf(Layer& layer);
// Shows frame `index` of the half's frame animation in its sourceRect.
void ShowFrame(LayerState& half, std::uint8_t index);
// frameMode, frameCount, frameRect, frameStep, frameHeight, frameIndex to 0;
// the delays stay.
void ClearFrameAnimation(LayerState& half);
// transitionActive, transitionKind, transitionSerial, transitionDone to 0.
void EndTransition(LayerState& half);
// Frees the half's picture and picture mask.
void FreePicture(LayerState& half);
// Back holds no picture, no masks and remembers no names; what it held is
// freed.
void EmptyHalf(LayerState& back);
// Moves back into front: front's picture and picture mask are freed, its
// transition fields (mask included) stay, every other field is back's; back
// is emptied.
void SwapBackIntoFront(Layer& layer);

class LayerTable {
 public:
  LayerTable();
  LayerTable(const LayerTable&) = delete;
  LayerTable& operator=(const LayerTable&) = delete;

  // Frees every picture, plane and work buffer and puts every layer into its
  // initial state: no pictures, position (0, 0), not visible, no
  // transition; the animation targets point at the layer's own halves. The
  // composition buffers are the renderer's and are left alone.
  void Reset();

  // t is a layer: numbers from a script are checked with IsLayer first.
  Layer& At(int t) {
    assert(IsLayer(t) && "layer index out of range");
    return layers_[static_cast<std::size_t>(t)];
  }
  ImageBuffer& WorkBuffer(int t) {
    assert(IsLayer(t) && "layer index out of range");
    return work_[static_cast<std::size_t>(t)];
  }
  LayerAnimationTarget& AnimationTarget(int t) {
    assert(IsLayer(t) && "layer index out of range");
    return targets_[static_cast<std::size_t>(t)];
  }
  static bool IsLayer(std::int32_t t) { return t >= 0 && t < kLayerCount; }

  // Sets RedrawRequested and wakes the renderer. Called under LayerLock.
  void RequestRedraw();
  // Wakes the renderer without a request (to see CloseRequested).
  void WakeRenderer();
  // The renderer's idle wait: returns once a request or a WakeRenderer came
  // after `seen` (a RequestCount), which is then brought up to date.
  void WaitForRequest(std::uint64_t& seen);
  // The requests and wake-ups so far.
  std::uint64_t RequestCount() const { return wake_.Count(); }
  // Whether the renderer sleeps in WaitForRequest and nothing has woken it
  // since it began to: every frame asked for has been presented.
  bool RendererIdle() const;

  std::recursive_mutex LayerLock;
  std::atomic<std::uint8_t> RedrawRequested{0};
  // The renderer's: while no transition has made them differ, the still
  // composition is the back buffer itself, StillBuffer is left as it is,
  // and it takes the back buffer's pixels when a transition needs it.
  bool StillMatchesBack = true;
  // Transition threads created but not yet running; the renderer does not
  // begin a frame while this is above 0.
  std::atomic<std::int32_t> PendingAnimationStarts{0};

  // The composed frame, every drawn layer without transition effects, and
  // what lies under each transitioning area. Created and freed by the
  // renderer (the table frees what is left at its end); the window's
  // repaint reads BackBuffer.
  ImageBuffer BackBuffer;
  ImageBuffer StillBuffer;
  ImageBuffer UnderBuffer;

 private:
  std::unique_ptr<Layer[]> layers_;
  std::array<ImageBuffer, kLayerCount> work_{};
  std::array<LayerAnimationTarget, kLayerCount> targets_{};

  WakeSignal wake_;
  // The request count the renderer went to sleep at; kAwake while it works.
  static constexpr std::uint64_t kAwake = ~std::uint64_t{0};
  std::atomic<std::uint64_t> sleepingAt_{kAwake};
};

}  // namespace ostrel::graphics
