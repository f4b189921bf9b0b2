// The services both Linux backends share: the files over the drive map, the
// key store, the clock, the processes, the log and the DirectX level. A
// backend adds its window and its Ui (and may wrap the processes) to make
// the Services of a run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/shared/diagnostics.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/processes.h"
#include "platform/platform.h"
#include "platform/shared/std_clock.h"
#include "platform/shared/system_services.h"

namespace ostrel::platform {

class LinuxServices final : public SystemServices {
 public:
  // From the environment: the drive map (OSTREL_DRIVES), the key store
  // (OSTREL_REGISTRY), the DirectX level (OSTREL_DIRECTX), the log
  // (OSTREL_LOG, OSTREL_TRACE) and the lock folder. OSTREL_WINEPREFIX, when
  // set, is the Wine prefix mode (wine_prefix.h, wine_mirror.h): the drives
  // come from the prefix unless OSTREL_DRIVES is set, the temporary folder is
  // its user's, the key store (OSTREL_REGISTRY, else ostrel-registry.sqlite3
  // in the prefix folder) reaches its registry, and Windows programs run in
  // it. None with a message when a setting is malformed, a file cannot be
  // opened, or the mode is asked for without Wine or without a prefix; a key
  // store that cannot be had is no reason to stop (OpenKeyStoreFromEnvironment):
  // its notices go to the standard error and the log.
  static std::unique_ptr<LinuxServices> FromEnvironment(std::string& error);

  LinuxServices(std::unique_ptr<PosixFiles> files, std::unique_ptr<KeyStore> keys,
                ProcessSettings processSettings, std::unique_ptr<Log> log, std::uint32_t directxLevel);
  LinuxServices(const LinuxServices&) = delete;
  LinuxServices& operator=(const LinuxServices&) = delete;

  PosixFiles& files() override { return *files_; }
  KeyStore& keys() override { return *keys_; }
  Clock& clock() override { return clock_; }
  Processes& processes() override { return processes_; }
  Log& log() override { return *log_; }
  DirectX& directx() override { return directx_; }
  // Remaps the drive in the drive map (DriveMap::Remap).
  bool ChangeDisc(char letter, const std::string& hostFolder, std::string& error) override {
    return files_->Drives().Remap(letter, hostFolder, error);
  }

 private:
  std::unique_ptr<PosixFiles> files_;
  // Before the key store, whose notices it takes until the store's end.
  std::unique_ptr<Log> log_;
  std::unique_ptr<KeyStore> keys_;
  StdClock clock_;
  LinuxProcesses processes_;
  FixedDirectX directx_;
};

}  // namespace ostrel::platform
