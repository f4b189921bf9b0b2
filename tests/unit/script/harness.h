// An engine on the test world's services, loaded from assembler source. Its window is
// created with the real window procedure, so a close request goes through
// the main window's close handshake.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../../../tools/assembler.h"
#include "graphics/layer_table.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "support/world.h"

namespace ostrel::test {

struct EngineHarness : World {
  // A test that looks at the registry passes a store of its own; one that
  // looks at the diagnostics turns the log on (and its trace); one that
  // wants time in its own hands a clock. Without one the script runs in
  // real time; nothing it starts starts.
  explicit EngineHarness(platform::KeyStore* store = nullptr, bool logOn = false, bool traceOn = false)
      : EngineHarness(store, nullptr, logOn, traceOn) {}
  EngineHarness(platform::KeyStore* store, platform::Clock* ownClock)
      : EngineHarness(store, ownClock, false, false) {}
  EngineHarness(platform::KeyStore* store, platform::Clock* ownClock, bool logOn, bool traceOn)
      : World({.keys = store,
               .clock = ownClock,
               .realTime = ownClock == nullptr,
               .logOn = logOn,
               .traceOn = traceOn}) {
    processes.SetStartSucceeds(false);
    window.Create(platform::WindowSpec(), procedure);
  }

  AppState app;
  // No install or uninstall runs: a close is never refused.
  struct NoInstall final : shell::InstallControl {
    bool Uninstalling() override { return false; }
    bool PromptStopInstall() override { return false; }
  } install;
  std::unique_ptr<platform::NamedMutex> instanceMutex;
  graphics::LayerTable layers;
  shell::MainWindowProcedure procedure{app,       layers,         window,  ui,
                                       processes, services.clock, install, instanceMutex};
  InstallJob job;
  script::ScriptEngine engine{app, services, layers, job};  // last: goes first

  void Load(const std::string& source) {
    std::vector<std::uint8_t> image;
    std::string errors;
    ASSERT_TRUE(tools::Assemble(source, "test.s", image, errors)) << errors;
    engine.LoadImageBytes(std::move(image));
  }
  void LoadBytes(std::vector<std::uint8_t> bytes) { engine.LoadImageBytes(std::move(bytes)); }

  // Steps the main program counter on this thread until a step returns 0 or
  // the limit is reached; returns the number of steps taken.
  int RunMain(int limit = 10000) {
    script::ScriptContext context(0, services.clock);
    for (int i = 0; i < limit; ++i) {
      if (engine.StepScript(nullptr, context) == 0) return i + 1;
    }
    return limit;
  }

  std::int32_t Var(std::uint32_t n) const { return engine.Variable(n); }

  // Whether the main script thread stands on a Halt.
  bool AtHalt() {
    const std::uint32_t pc = engine.mainPC.Get();
    return pc + 1 < engine.Size() && engine.Base()[pc] == 3 && engine.Base()[pc + 1] == 0;
  }
};

// Polls until cond holds; the limit only keeps a failing test from hanging.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

}  // namespace ostrel::test
