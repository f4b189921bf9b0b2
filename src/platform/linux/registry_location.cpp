#include "platform/linux/registry_location.h"

#include <cstdlib>

#include "platform/linux/sqlite_key_store.h"

namespace ostrel::platform {

std::optional<std::string> RegistryLocation(const char* registry, const char* xdgDataHome,
                                            const char* home) {
  constexpr const char* kFile = "/ostrel/registry.sqlite3";
  if (registry != nullptr && registry[0] != '\0') return std::string(registry);
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + kFile;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share" + kFile;
  return std::nullopt;
}

std::optional<std::string> RegistryLocationFromEnvironment() {
  return RegistryLocation(std::getenv("OSTREL_REGISTRY"), std::getenv("XDG_DATA_HOME"),
                          std::getenv("HOME"));
}

std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(
    const std::function<void(const std::string&)>& notices) {
  constexpr const char* kWithout =
      ": the menu runs without it, nothing counts as installed and nothing is saved";
  const auto registry = RegistryLocationFromEnvironment();
  if (!registry) {
    notices(std::string("no folder for the key store (set OSTREL_REGISTRY, XDG_DATA_HOME or HOME)") +
            kWithout);
    return std::make_unique<UnavailableKeyStore>();
  }
  std::string error;
  auto store = SqliteKeyStore::Open(*registry, error);
  if (!store) {
    notices(error + kWithout);
    return std::make_unique<UnavailableKeyStore>();
  }
  store->SetNoticeSink(notices);
  if (store->ReadOnly()) {
    notices("the key store " + *registry + " is read-only: what is installed is read from it, " +
            "but nothing the program does is saved there");
  }
  return store;
}

}  // namespace ostrel::platform
