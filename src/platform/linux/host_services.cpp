// The Linux services under the headless backend: the drive map of
// OSTREL_DRIVES, the SQLite key store, file-lock mutexes and the fixed
// DirectX level.
#include "platform/shared/host_services.h"

#include "platform/linux/posix_files.h"
#include "platform/linux/processes.h"
#include "platform/linux/registry_location.h"
#include "platform/shared/diagnostics.h"

namespace ostrel::platform {

std::unique_ptr<HostServices> MakeHostServices(std::string& error) {
  std::unique_ptr<PosixFiles> files = MakeLinuxFiles(error);
  if (!files) return nullptr;
  auto host = std::make_unique<HostServices>();
  host->keys = OpenKeyStoreFromEnvironment(error);
  if (!host->keys) return nullptr;
  std::uint32_t directxLevel = kDefaultDirectXLevel;
  if (!DirectXLevelFromEnvironment(directxLevel, error)) return nullptr;
  host->directx = std::make_unique<FixedDirectX>(directxLevel);
  host->log = LogFromEnvironment();
  host->processes = std::make_unique<LinuxProcesses>(*files, ProcessSettingsFromEnvironment());
  DriveMap& drives = files->Drives();
  host->changeDisc = [&drives](char letter, const std::string& hostFolder, std::string& message) {
    return drives.Remap(letter, hostFolder, message);
  };
  host->files = std::move(files);
  return host;
}

}  // namespace ostrel::platform
