#include "platform/linux/registry_location.h"

#include <cstdlib>

namespace ostrel::platform {

std::optional<std::string> RegistryLocation(const char* registry, const char* winePrefix,
                                            const char* xdgDataHome, const char* home) {
  constexpr const char* kFile = "/ostrel/registry.sqlite3";
  if (registry != nullptr && registry[0] != '\0') return std::string(registry);
  if (winePrefix != nullptr && winePrefix[0] != '\0')
    return std::string(winePrefix) + "/ostrel-registry.sqlite3";
  // An empty value fails this test too, as its first character is the terminating null.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + kFile;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share" + kFile;
  return std::nullopt;
}

std::optional<std::string> RegistryLocationFromEnvironment() {
  return RegistryLocation(std::getenv("OSTREL_REGISTRY"), std::getenv("OSTREL_WINEPREFIX"),
                          std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

namespace {

constexpr const char* kWithout =
    ": the menu runs without it, nothing counts as installed and nothing is saved";

}  // namespace

std::unique_ptr<SqliteKeyStore> OpenKeyStoreFile(const std::string& file, const KeyStoreNotices& notices) {
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  if (!store) {
    notices(error + kWithout);
    return nullptr;
  }
  // The sink can only be set once the store exists, so what happened during Open is fetched
  // through RecoveryNote and passed on by hand.
  store->SetNoticeSink(notices);
  if (!store->RecoveryNote().empty()) notices(store->RecoveryNote());
  if (store->ReadOnly()) {
    notices("the key store " + file + " is read-only: what is installed is read from it, " +
            "but nothing the program does is saved there");
  }
  return store;
}

std::unique_ptr<KeyStore> OpenKeyStoreFromEnvironment(const KeyStoreNotices& notices) {
  const auto registry = RegistryLocationFromEnvironment();
  if (!registry) {
    notices(std::string("no folder for the key store (set OSTREL_REGISTRY, XDG_DATA_HOME or HOME)") +
            kWithout);
    return std::make_unique<UnavailableKeyStore>();
  }
  // On failure OpenKeyStoreFile has already sent the reason, so no second notice follows here.
  if (auto store = OpenKeyStoreFile(*registry, notices)) return store;
  return std::make_unique<UnavailableKeyStore>();
}

}  // namespace ostrel::platform
