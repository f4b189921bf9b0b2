// The App: every record of one run of the program, created once by main.
//
// It owns the application state, the layer table and the script engine,
// and joins them to the launch sequence: the shell asks the engine to scan
// the installed state, load the script and start the main script thread,
// and the main window asks the install engine whether it may close. The
// services are the chosen backend's; the App only borrows them. Members are
// destroyed in reverse order, so the engine (which stops and waits for its
// threads) goes before the state and the layers it works on.
#pragma once

#include "core/app_state.h"
#include "graphics/layer_table.h"
#include "platform/platform.h"
#include "script/engine.h"
#include "shell/launch.h"
#include "shell/main_window.h"

namespace ostrel::app {

// The parts of a start the script engine and the installed-state scan do.
class EngineStarter final : public shell::MenuStarter {
 public:
  EngineStarter(AppState& app, platform::Services& services, script::ScriptEngine& engine)
      : app_(app), services_(services), engine_(engine) {}
  void ScanInstalledState() override;
  bool LoadScript() override;
  bool StartMainScriptThread() override;

 private:
  AppState& app_;
  platform::Services& services_;
  script::ScriptEngine& engine_;
};

// The install engine's answers to the main window's close handshake: a
// close is refused while an uninstall or rollback is pending or runs, and
// during an install it becomes the stop prompt.
class EngineInstallControl final : public shell::InstallControl {
 public:
  EngineInstallControl(AppState& app, platform::Services& services, InstallJob& job)
      : app_(app), services_(services), job_(job) {}
  bool Uninstalling() override { return job_.uninstalling.load() == 1; }
  bool PromptStopInstall() override;

 private:
  AppState& app_;
  platform::Services& services_;
  InstallJob& job_;
};

class App {
 public:
  explicit App(platform::Services& services);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the launch sequence; returns the process exit code.
  int Run(const shell::LaunchInput& input) { return launcher_.Run(input); }

  AppState& State() { return state_; }

 private:
  AppState state_;
  graphics::LayerTable layers_;
  InstallJob job_;
  script::ScriptEngine engine_;
  EngineStarter starter_;
  EngineInstallControl install_;
  shell::Launcher launcher_;
};

}  // namespace ostrel::app
