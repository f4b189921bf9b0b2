// Where the key store of the Linux build lives.
//
// OSTREL_REGISTRY names the file when it is set and not empty; otherwise it
// is $XDG_DATA_HOME/ostrel/registry.sqlite3, with XDG_DATA_HOME defaulting
// to $HOME/.local/share (a relative XDG_DATA_HOME is ignored, as the XDG
// rules ask). None when neither gives a folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/shared/unavailable_key_store.h"

namespace ostrel::platform {

// The rule above over given values (null: unset), for tests.
std::optional<std::string> RegistryLocation(const char* registry, const char* xdgDataHome,
                                            const char* home);
// The rule above over the process environment.
std::optional<std::string> RegistryLocationFromEnvironment();
// The key store the environment names, opened, with its notices going to
// notices. When it cannot be opened (no folder named, a folder or file the
// user may not write, a file that is no key store or is damaged) the
// program still shows its menu: the result is then an UnavailableKeyStore,
// and notices gets one line saying why and what that means. The file is
// left as it is.
std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(const std::function<void(const std::string&)>& notices);

}  // namespace ostrel::platform
