// The loader's refresh of the disc location in the registry: when anything
// is installed, "CDPath" of the product and of every installed title that
// has a folder of its own is rewritten with where the installer's disc is
// now, so a title started later finds its disc.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::script {

void RefreshDiscLocation(const AppState& app, platform::Services& services);

}  // namespace ostrel::script
