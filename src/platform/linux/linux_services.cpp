#include "platform/linux/linux_services.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/registry_location.h"
#include "platform/linux/sqlite_key_store.h"
#include "platform/linux/wine_mirror.h"
#include "platform/linux/wine_prefix.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform {
namespace {

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The user Wine names the profile folder after.
std::string UserName() {
  std::string user = Getenv("USER");
  if (!user.empty()) return user;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    user = found->pw_name;
  }
  return user;
}

// Trouble with the key store does not keep the menu from showing; the user
// and the log are told what it means.
KeyStoreNotices KeyStoreNoticesTo(Log& log) {
  return [&log](const std::string& line) {
    std::fprintf(stderr, "install: %s\n", line.c_str());
    if (log.Enabled()) log.Write(("key store: " + line).c_str());
  };
}

// The services of the Wine prefix mode (OSTREL_WINEPREFIX): the prefix's
// drives unless OSTREL_DRIVES names others, its user's temporary folder,
// C:\windows, a key store of the prefix mirrored into its registry, and
// Windows programs started in it.
std::unique_ptr<LinuxServices> InWinePrefix(const std::string& setting, ProcessSettings processSettings,
                                            std::unique_ptr<Log> log, std::uint32_t directxLevel,
                                            std::string& error) {
  auto prefix = FindWinePrefix(setting, processSettings.searchPath, error);
  if (!prefix) return nullptr;
  std::vector<DriveEntry> drives =
      PrefixDrives(prefix->folder, HostFileText(prefix->folder + "/system.reg"), ReadProcMountInfo());
  std::unique_ptr<DriveMap> map;
  if (const std::string spec = Getenv("OSTREL_DRIVES"); spec.find_first_not_of(" \t;") != std::string::npos) {
    map = MakeDriveMap(DriveSettings{spec, {}, {}}, nullptr, error);
    if (!map) return nullptr;
  } else {
    // A disc the prefix has no letter for still gets one, as without the
    // prefix; Wine does not see it there.
    map = std::make_unique<DriveMap>(drives, ReadProcMountInfo);
  }
  std::string temp = PrefixTempFolder(drives, HostFileText(prefix->folder + "/user.reg"), UserName());
  auto files = std::make_unique<PosixFiles>(std::move(map), std::move(temp), "C:\\windows",
                                            DiscChangerFromEnvironment());

  // The store's paths name the prefix's drives, so each prefix has its own.
  // One that cannot be had leaves nothing to mirror: the menu runs without
  // it, as outside a prefix.
  std::unique_ptr<KeyStore> keys;
  if (std::unique_ptr<SqliteKeyStore> store = OpenKeyStoreFile(
          RegistryLocationFromEnvironment().value_or(prefix->folder + "/ostrel-registry.sqlite3"),
          KeyStoreNoticesTo(*log))) {
    keys = std::make_unique<MirroredKeyStore>(
        std::move(store), std::make_unique<WinePrefixRegistry>(*prefix, std::move(drives)),
        [](const std::string& message) { std::fprintf(stderr, "install: %s\n", message.c_str()); });
  } else {
    keys = std::make_unique<UnavailableKeyStore>();
  }
  processSettings.winePrefix = prefix->folder;
  return std::make_unique<LinuxServices>(std::move(files), std::move(keys), std::move(processSettings),
                                         std::move(log), directxLevel);
}

}  // namespace

LinuxServices::LinuxServices(std::unique_ptr<PosixFiles> files, std::unique_ptr<KeyStore> keys,
                             ProcessSettings processSettings, std::unique_ptr<Log> log,
                             std::uint32_t directxLevel)
    : files_(std::move(files)),
      log_(std::move(log)),
      keys_(std::move(keys)),
      processes_(*files_, std::move(processSettings)),
      directx_(directxLevel) {}

std::unique_ptr<LinuxServices> LinuxServices::FromEnvironment(std::string& error) {
  std::uint32_t directxLevel = kDefaultDirectXLevel;
  if (!DirectXLevelFromEnvironment(directxLevel, error)) return nullptr;
  if (const std::string prefix = Getenv("OSTREL_WINEPREFIX"); !prefix.empty()) {
    return InWinePrefix(prefix, ProcessSettingsFromEnvironment(), LogFromEnvironment(), directxLevel, error);
  }
  auto files = MakeLinuxFiles(error);
  if (!files) return nullptr;
  std::unique_ptr<Log> log = LogFromEnvironment();
  std::unique_ptr<KeyStore> keys = OpenKeyStoreFromEnvironment(KeyStoreNoticesTo(*log));
  return std::make_unique<LinuxServices>(std::move(files), std::move(keys), ProcessSettingsFromEnvironment(),
                                         std::move(log), directxLevel);
}

std::unique_ptr<SystemServices> SystemServicesFromEnvironment(std::string& error) {
  return LinuxServices::FromEnvironment(error);
}

}  // namespace ostrel::platform
