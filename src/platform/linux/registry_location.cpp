#include "platform/linux/registry_location.h"

#include <cstdlib>

#include "platform/linux/sqlite_key_store.h"

namespace ostrel::platform {

std::optional<std::string> RegistryLocation(const char* registry, const char* winePrefix,
                                            const char* xdgDataHome, const char* home) {
  constexpr const char* kFile = "/ostrel/registry.sqlite3";
  if (registry != nullptr && registry[0] != '\0') return std::string(registry);
  if (winePrefix != nullptr && winePrefix[0] != '\0') return std::string(winePrefix) + "/ostrel-registry.sqlite3";
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + kFile;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share" + kFile;
  return std::nullopt;
}

std::optional<std::string> RegistryLocationFromEnvironment() {
  return RegistryLocation(std::getenv("OSTREL_REGISTRY"), std::getenv("OSTREL_WINEPREFIX"),
                          std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(std::string& error) {
  const auto registry = RegistryLocationFromEnvironment();
  if (!registry) {
    error = "no folder for the key store: set OSTREL_REGISTRY, XDG_DATA_HOME or HOME";
    return nullptr;
  }
  return SqliteKeyStore::Open(*registry, error);
}

}  // namespace ostrel::platform
