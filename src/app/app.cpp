/*
 * Forwards the shell's start and close requests to the script engine and the installer functions,
 * passing along the state and job that the App owns.
 */
#include "app/app.h"

#include "engine/installed_state.h"
#include "engine/stop_install.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::app {

void EngineStarter::ScanInstalledState() {
  // Both readers are locals over the borrowed services and last only for this scan.
  settings::Profile profile(services_.files);
  settings::RegKey reg(services_.keys);
  installer::ScanInstalledState(app_, profile, reg);
}

bool EngineStarter::LoadScript() { return engine_.LoadScript(); }

bool EngineStarter::StartMainScriptThread() { return engine_.StartMainScriptThread(); }

bool EngineInstallControl::PromptStopInstall() { return installer::PromptStopInstall(app_, services_, job_); }

// Initialisation follows the declaration order in the class, so state_, layers_ and job_ exist
// before engine_ is built from them; moving those members would break this.
App::App(platform::Services& services)
    : engine_(state_, services, layers_, job_),
      starter_(state_, services, engine_),
      install_(state_, services, job_),
      launcher_(state_, layers_, services, starter_, install_) {}

}  // namespace ostrel::app
