#include "script/disc_location.h"

namespace ostrel::script {

void RefreshDiscLocation(const AppState& app, platform::Services& services) {
  if (app.InstalledState.load() == 0) return;
  (void)services;
}

}  // namespace ostrel::script
