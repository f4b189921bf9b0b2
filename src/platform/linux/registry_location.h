// Where the key store of the Linux build lives.
//
// OSTREL_REGISTRY names the file when it is set and not empty; otherwise,
// in the Wine prefix mode, it is ostrel-registry.sqlite3 in the prefix
// folder (OSTREL_WINEPREFIX: the paths it holds name that prefix's drives),
// else $XDG_DATA_HOME/ostrel/registry.sqlite3, with XDG_DATA_HOME defaulting
// to $HOME/.local/share (a relative XDG_DATA_HOME is ignored, as the XDG
// rules ask). None when neither gives a folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/sqlite_key_store.h"
#include "platform/platform.h"
#include "platform/shared/unavailable_key_store.h"

namespace ostrel::platform {

// The rule above over given values (null: unset), for tests.
std::optional<std::string> RegistryLocation(const char* registry, const char* winePrefix,
                                            const char* xdgDataHome, const char* home);
// The rule above over the process environment.
std::optional<std::string> RegistryLocationFromEnvironment();
// Where the key store tells what the user should know: one line each.
using KeyStoreNotices = std::function<void(const std::string&)>;
// The key store in file, opened, with its notices going to notices (and one
// when the file may only be read, one when a damaged store was repaired at
// the opening). Null when it cannot be opened (a folder or file the user may
// not write, a damaged file that cannot be put aside), with one line to
// notices saying why and that the menu runs without it; the file is then
// left as it is.
std::unique_ptr<SqliteKeyStore> OpenKeyStoreFile(const std::string& file, const KeyStoreNotices& notices);
// The key store the environment names, as OpenKeyStoreFile. A key store
// that cannot be had does not keep the program from showing its menu: the
// result is then an UnavailableKeyStore (nothing counts as installed,
// nothing is saved).
std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(const KeyStoreNotices& notices);

}  // namespace ostrel::platform
