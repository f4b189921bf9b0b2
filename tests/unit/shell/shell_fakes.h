// What the shell's tests run on: the test world, and a menu and an install
// that record what the shell asks of them.
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"
#include "resources/dialog_template.h"
#include "shell/launch.h"
#include "support/world.h"

namespace ostrel::shell::testing {

// The calls list keeps the order of the steps, so a test can check that scan, load and start
// follow each other as expected.
class FakeMenu : public MenuStarter {
 public:
  explicit FakeMenu(AppState& app) : app_(app) {}
  void ScanInstalledState() override { calls.push_back("scan"); }
  bool LoadScript() override {
    calls.push_back("load");
    return loadSucceeds;
  }
  bool StartMainScriptThread() override {
    calls.push_back("start");
    // Set at once in place of a real thread, so code that waits for the flag finds it up. A failed
    // start leaves it alone.
    if (startSucceeds) app_.ScriptThreadReady.store(1);
    return startSucceeds;
  }
  std::vector<std::string> calls;
  bool loadSucceeds = true;
  bool startSucceeds = true;

 private:
  AppState& app_;
};

class FakeInstall : public InstallControl {
 public:
  bool Uninstalling() override { return uninstalling; }
  bool PromptStopInstall() override {
    ++prompts;
    return false;
  }
  bool uninstalling = false;
  int prompts = 0;
};

}  // namespace ostrel::shell::testing
