#include "platform/linux/linux_services.h"

#include <cstdio>

#include "platform/linux/registry_location.h"

namespace ostrel::platform {

LinuxServices::LinuxServices(std::unique_ptr<PosixFiles> files, std::unique_ptr<KeyStore> keys,
                             ProcessSettings processSettings, std::unique_ptr<Log> log,
                             std::uint32_t directxLevel)
    : files_(std::move(files)),
      keys_(std::move(keys)),
      processes_(*files_, std::move(processSettings)),
      log_(std::move(log)),
      directx_(directxLevel) {}

std::unique_ptr<LinuxServices> LinuxServices::FromEnvironment(std::string& error) {
  auto files = MakeLinuxFiles(error);
  if (!files) return nullptr;
  std::uint32_t directxLevel = kDefaultDirectXLevel;
  if (!DirectXLevelFromEnvironment(directxLevel, error)) return nullptr;
  std::unique_ptr<Log> log = LogFromEnvironment();
  // Trouble with the key store does not keep the menu from showing; the user
  // and the log are told what it means.
  Log* logged = log.get();
  std::unique_ptr<KeyStore> keys = OpenKeyStoreFromEnvironment([logged](const std::string& line) {
    std::fprintf(stderr, "install: %s\n", line.c_str());
    if (logged->Enabled()) logged->Write(("key store: " + line).c_str());
  });
  return std::make_unique<LinuxServices>(std::move(files), std::move(keys), ProcessSettingsFromEnvironment(),
                                         std::move(log), directxLevel);
}

}  // namespace ostrel::platform
