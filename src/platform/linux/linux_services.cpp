#include "platform/linux/linux_services.h"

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
  std::unique_ptr<KeyStore> keys = OpenKeyStoreFromEnvironment(error);
  if (!keys) return nullptr;
  std::uint32_t directxLevel = kDefaultDirectXLevel;
  if (!DirectXLevelFromEnvironment(directxLevel, error)) return nullptr;
  return std::make_unique<LinuxServices>(std::move(files), std::move(keys), ProcessSettingsFromEnvironment(),
                                         LogFromEnvironment(), directxLevel);
}

std::unique_ptr<SystemServices> SystemServicesFromEnvironment(std::string& error) {
  return LinuxServices::FromEnvironment(error);
}

}  // namespace ostrel::platform
