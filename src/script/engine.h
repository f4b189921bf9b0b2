// The script engine: the loaded menu script, its variables and its threads.
//
// One ScriptEngine per run, owned by the App. LoadScript reads install.dat
// once; from then on the image is read by every script thread and never
// written. Each script thread calls StepScript over and over, one
// instruction a step, with a 1 ms pause between steps.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/install_job.h"
#include "graphics/layer_table.h"
#include "graphics/renderer.h"
#include "platform/platform.h"
#include "script/animation.h"
#include "script/instruction.h"
#include "script/opcodes.h"
#include "script/regions.h"
#include "script/step_log.h"
#include "script/text_tables.h"
#include "script/tick_timer.h"

namespace ostrel::script {

// A thread's program counter (an address in the image). Another thread may
// ask it to continue elsewhere (a click on a region); that request waits in
// its own field until the owner applies it before its next fetch, so it is
// never lost to the owner's own update of the counter (the rewind of Halt or
// Wait, say).
class ProgramCounter {
 public:
  explicit ProgramCounter(std::uint32_t address = kFirstInstruction) : pc_(address) {}

  std::uint32_t Get() const { return pc_.load(std::memory_order_relaxed); }
  void Set(std::uint32_t address) { pc_.store(address, std::memory_order_relaxed); }

  void Redirect(std::uint32_t address) {
    redirect_.store(address, std::memory_order_release);
    // Taking the lock orders the store before a waiter's check of it, so a
    // thread about to wait cannot miss the wake-up.
    { std::lock_guard<std::mutex> lock(waitMutex_); }
    redirected_.notify_all();
  }
  bool HasRedirect() const { return redirect_.load(std::memory_order_acquire) != kNoAddress; }
  // Called by the owning thread before it fetches an instruction.
  void ApplyRedirect() {
    const std::uint32_t target = redirect_.exchange(kNoAddress, std::memory_order_acq_rel);
    if (target != kNoAddress) Set(target);
  }
  // Blocks the owning thread until a redirect is pending or the time is up
  // (Halt: waiting here instead of stepping every millisecond).
  void WaitForRedirect(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    redirected_.wait_for(lock, limit, [this] { return HasRedirect(); });
  }

 private:
  std::atomic<std::uint32_t> pc_;
  std::atomic<std::uint32_t> redirect_{kNoAddress};
  std::mutex waitMutex_;
  std::condition_variable redirected_;
};

// Start parameters of sub-script threads. The engine holds one for Spawn; the
// pointer-tracking thread holds one of its own for enter and leave handlers.
struct SpawnRecord {
  std::atomic<std::uint32_t> entry{0};
  std::atomic<std::int32_t> id{0};
  std::atomic<std::uint8_t> finish{0};
  std::atomic<std::int32_t> running{0};
  // 1 once the thread started last from this record has begun its first
  // step (which it then takes, whatever follows), or has ended without one.
  std::atomic<std::uint8_t> begun{0};
};

// Index 0 is the main script thread, 1 a leave handler, 2 an enter handler,
// 3..258 threads started by Spawn (id + 3). 259 is never used.
inline constexpr std::size_t kDirtySlotCount = 260;
using DirtySlots = std::array<std::atomic<std::int32_t>, kDirtySlotCount>;

// The private state of one script thread.
struct ScriptContext {
  ScriptContext(std::int32_t slotIndex, platform::Clock& clock) : slot(slotIndex), waitTimer(clock) {
    // Spawn's id is a byte and the pointer thread's handlers are -1 and -2,
    // so no script can make a slot outside the table.
    assert(slot >= 0 && slot < static_cast<std::int32_t>(kDirtySlotCount) - 1 &&
           "a script thread's slot is 0..258");
  }
  // The thread's DirtySlots index.
  std::size_t Slot() const { return static_cast<std::size_t>(slot); }

  std::int32_t slot;
  std::vector<std::uint32_t> callStack;  // return addresses, newest last
  TickTimer waitTimer;
  std::uint32_t pendingWait = kNoAddress;  // end address of the Wait in progress
  // The counter of a sub-script thread, held weakly by the regions it
  // registers; empty for the main script thread, whose counter is mainPC.
  std::weak_ptr<ProgramCounter> pcOwner;
};

class PointerThread;

// One flag per operation: while it runs, the same opcode on another script
// thread (two quick clicks handled by two threads) does nothing. StartTitle's
// stays set once the title has been started.
struct InstallOpFlags {
  std::atomic<std::uint8_t> installMenu{0};
  std::atomic<std::uint8_t> installRun{0};
  std::atomic<std::uint8_t> startTitle{0};
  std::atomic<std::uint8_t> document{0};
  std::atomic<std::uint8_t> uninstallMenu{0};
  std::atomic<std::uint8_t> uninstallRun{0};
  std::atomic<std::uint8_t> rollbackRun{0};
};

class ScriptEngine {
 public:
  ScriptEngine(AppState& app, platform::Services& services, graphics::LayerTable& layers, InstallJob& job);
  // Tells every thread to finish and waits for them (see engine.cpp).
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Reads ScriptFolder\install.dat, prepares the tables, refreshes the disc
  // location in the registry and starts the renderer and pointer threads.
  // False (after the message) when the file cannot be opened. A renderer or
  // pointer thread that cannot start is told by StartMainScriptThread.
  bool LoadScript();
  // The part of LoadScript that takes the file's bytes and puts the layer
  // tables into their initial state.
  void LoadImageBytes(std::vector<std::uint8_t> bytes);
  // Starts the renderer thread and waits until it reports ready (LoadScript
  // does this; tests that load with LoadImageBytes call it themselves);
  // false when no thread can be made.
  bool StartRenderer();

  // Starts the pointer-tracking thread and waits until it reports ready
  // (LoadScript does this; tests that load with LoadImageBytes call it
  // themselves); false when no thread can be made.
  bool StartPointerThread();
  // The pointer tracker; tests poll it directly instead of starting it.
  PointerThread& Pointer() { return *pointer_; }
  // mainPC as the regions of the main script thread hold it.
  std::weak_ptr<ProgramCounter> MainPCOwner() const { return mainPCOwner_; }

  // Starts the main script thread and waits until it reports ready. False
  // when it cannot be made, or when the renderer or pointer thread that
  // LoadScript started could not be: the launch then ends with its message.
  bool StartMainScriptThread();

  // Executes one instruction for one thread: pc is that thread's program
  // counter, or null for the main script thread (mainPC). 1: go on, 0: stop.
  int StepScript(ProgramCounter* pc, ScriptContext& context);

  // Starts a sub-script thread from a record (Spawn; the pointer thread's
  // handlers). False when the thread cannot be created.
  bool StartSubThread(SpawnRecord& record);

  // Variables 1..N; any other number reads 0 and is not written.
  std::int32_t Variable(std::uint32_t n) const;
  void SetVariable(std::uint32_t n, std::int32_t value);
  std::uint32_t VariableCount() const { return variableCount_; }

  const std::uint8_t* Base() const { return image_.data(); }
  std::uint32_t Size() const { return size_; }
  std::span<const std::uint8_t> Image() const { return {image_.data(), size_}; }

  // Collaborators, for the opcode handlers.
  AppState& app;
  platform::Services& services;
  graphics::LayerTable& layers;
  InstallJob& job;

  std::atomic<std::uint8_t> ended{0};
  std::atomic<std::uint8_t> closeSent{0};
  ProgramCounter mainPC;
  SpawnRecord spawn;
  DirtySlots dirty{};
  HotRegionTable regions;
  // The fade, wipe, move and frame threads, counted so that none outlives
  // the engine.
  AnimationThreads animations;
  // Overlay pictures, font slots and what the text opcodes drew last.
  TextTables textTables;
  // The busy flags of the install, uninstall, document and start-title
  // opcodes (ops_install.cpp).
  InstallOpFlags installOps;

 private:
  void MainThreadBody();
  void SubThreadBody(SpawnRecord& record, bool fromSpawn);
  void StepSubThread(SpawnRecord& record, bool fromSpawn);
  void ThreadEnded();

  StepLog stepLog_;
  std::vector<std::uint8_t> image_;
  std::uint32_t size_ = 0;
  std::uint32_t variableCount_ = 0;
  std::unique_ptr<std::atomic<std::int32_t>[]> variables_;

  std::unique_ptr<graphics::Renderer> renderer_;
  // The renderer or the pointer thread could not be started.
  bool threadMissing_ = false;
  // mainPC lives as long as the engine: this handle owns nothing.
  std::shared_ptr<ProgramCounter> mainPCOwner_{&mainPC, [](ProgramCounter*) {}};
  std::unique_ptr<PointerThread> pointer_;
  std::thread mainThread_;
  // Sub-script threads run detached; the engine counts them so that it never
  // goes away under one.
  std::mutex threadsMutex_;
  std::condition_variable threadsChanged_;
  int liveSubThreads_ = 0;
};

// What a handler works on: the engine, the executing thread's counter and
// context, and whether it is the main script thread.
struct Step {
  ScriptEngine& engine;
  ProgramCounter& pc;
  ScriptContext& context;
  bool mainThread;
};

// The operands of a decoded instruction as its handler sees them: value
// operands looked up in the engine's variables where their selector says so.
void ResolveOperands(const ScriptEngine& engine, const RawInstruction& ins, Operands& ops);

}  // namespace ostrel::script
