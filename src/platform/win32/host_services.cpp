// The Win32 services under the headless backend: the real files, registry
// and processes. The DirectX level is the probe's unless OSTREL_DIRECTX
// fixes it (a headless run has no display, so the probe's primary surface
// fails and it reports 0). Drives are the system's: `disc` cannot change
// them.
#include "platform/shared/host_services.h"

#include <cstdlib>

#include "platform/shared/diagnostics.h"
#include "platform/win32/directx_probe.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_key_store.h"
#include "platform/win32/win32_processes.h"

namespace ostrel::platform {

std::unique_ptr<HostServices> MakeHostServices(std::string& error) {
  auto host = std::make_unique<HostServices>();
  host->keys = OpenWin32KeyStoreFromEnvironment(error);
  if (!host->keys) return nullptr;
  const char* fixed = std::getenv("OSTREL_DIRECTX");
  if (fixed != nullptr && *fixed != '\0') {
    std::uint32_t level = kDefaultDirectXLevel;
    if (!DirectXLevelFromEnvironment(level, error)) return nullptr;
    host->directx = std::make_unique<FixedDirectX>(level);
  } else {
    host->directx = std::make_unique<Win32DirectX>();
  }
  host->log = LogFromEnvironment();
  host->files = std::make_unique<Win32Files>();
  host->processes = std::make_unique<Win32Processes>();
  return host;
}

}  // namespace ostrel::platform
