// Where the key store of the Linux build lives.
//
// OSTREL_REGISTRY names the file when it is set and not empty; otherwise,
// in the Wine prefix mode, it is ostrel-registry.sqlite3 in the prefix
// folder (OSTREL_WINEPREFIX: the paths it holds name that prefix's drives),
// else $XDG_DATA_HOME/ostrel/registry.sqlite3, with XDG_DATA_HOME defaulting
// to $HOME/.local/share (a relative XDG_DATA_HOME is ignored, as the XDG
// rules ask). None when neither gives a folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

// The rule above over given values (null: unset), for tests.
std::optional<std::string> RegistryLocation(const char* registry, const char* winePrefix,
                                            const char* xdgDataHome, const char* home);
// The rule above over the process environment.
std::optional<std::string> RegistryLocationFromEnvironment();
// The key store the environment names, opened; null with a message in error.
std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(std::string& error);

}  // namespace ostrel::platform
