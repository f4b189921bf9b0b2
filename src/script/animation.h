// The animation threads: fade, mask wipe, move and frames.
//
// An animation opcode sets up a few fields of a layer and starts one of
// these threads; the thread advances those fields over time and asks the
// renderer for frames, and the renderer does all the drawing. Each thread
// ends by itself when its animation is over. The engine counts them, and at
// its end tells them to stop and waits, so that none outlives the layer
// table or the engine's dirty flags.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "graphics/layer_table.h"

namespace ostrel::script {

class ScriptEngine;
struct Step;
struct Operands;

// Shared by the layer and animation opcodes.
// Sets the executing thread's DirtySlots flag.
void SetDirty(Step& step);
// Marks layer t changed: the thread's dirty flag and `changed` of both halves.
void MarkLayer(Step& step, int t);
// Operand i as a layer number; false for 255 (a byte can name it, the table
// has no such layer), which makes a layer opcode do nothing.
bool LayerOperand(const Operands& ops, std::size_t i, int& t);
// Reads ResourceFolder\name; false when it cannot be read, the reason logged.
bool LoadResourcePicture(ScriptEngine& engine, const char* name, graphics::ImageBuffer& out);
// The fatal end of a picture that cannot be read: the message, AppRunning
// 0; returns 0 for the opcode to return.
int MissingPicture(ScriptEngine& engine);

class AnimationThreads {
 public:
  AnimationThreads() = default;
  ~AnimationThreads() { StopAll(); }
  AnimationThreads(const AnimationThreads&) = delete;
  AnimationThreads& operator=(const AnimationThreads&) = delete;

  // Runs body on a new thread; false when it cannot be created or the
  // animations are being stopped.
  bool Start(std::function<void()> body);
  // Tells every animation to end at its next step and waits until all have.
  void StopAll();
  bool Stopping() const { return stopping_.load(); }
  int Live();

 private:
  void Ended();

  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int live_ = 0;
};

// A frame request from an animation: only while no script thread has layer
// changes it has not committed, so half-made changes never reach the screen.
void RequestFrame(ScriptEngine& engine);
// True when some script thread has uncommitted layer changes.
bool AnyDirty(const ScriptEngine& engine);

// Starts a transition of layer t (a fade or a mask wipe) that has its
// transition fields set; counts it in PendingAnimationStarts, and takes that
// count off again when the thread cannot be created. Under LayerLock.
void StartTransitionThread(ScriptEngine& engine, int t, graphics::TransitionKind kind);
// Starts a move or a frame animation on layer t's LayerAnimationTarget.
void StartMoveThread(ScriptEngine& engine, int t);
void StartFrameThread(ScriptEngine& engine, int t);

// The thread bodies; public for tests that drive one on their own thread.
void RunFade(ScriptEngine& engine, graphics::LayerState& front);
void RunMaskWipe(ScriptEngine& engine, graphics::LayerState& front);
void RunMove(ScriptEngine& engine, graphics::LayerAnimationTarget& target);
void RunFrames(ScriptEngine& engine, graphics::LayerAnimationTarget& target);

}  // namespace ostrel::script
