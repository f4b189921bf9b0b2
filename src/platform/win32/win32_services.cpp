/*
 * Builds the service set in steps: the key store, then the DirectX level, fixed or probed, then
 * the log. A key store that cannot be opened or a level that cannot be read ends the build with
 * null before the log is made.
 */
#include "platform/win32/win32_services.h"

#include "platform/shared/diagnostics.h"
#include "platform/shared/host_io.h"
#include "platform/win32/directx_probe.h"
#include "platform/win32/win32_key_store.h"

namespace ostrel::platform {

// Members are initialized in declaration order, so log_ is ready when files_ takes its pointer;
// the parameter has been moved from by then.
Win32Services::Win32Services(std::unique_ptr<KeyStore> keys, std::unique_ptr<DirectX> directx,
                             std::unique_ptr<Log> log)
    : log_(std::move(log)), files_(log_.get()), keys_(std::move(keys)), directx_(std::move(directx)) {}

std::unique_ptr<Win32Services> Win32Services::FromEnvironment(std::string& error) {
  std::unique_ptr<KeyStore> keys = OpenWin32KeyStoreFromEnvironment(error);
  if (!keys) return nullptr;
  std::unique_ptr<DirectX> directx;
  if (!EnvironmentValue("OSTREL_DIRECTX").value_or("").empty()) {
    std::uint32_t level = kDefaultDirectXLevel;
    if (!DirectXLevelFromEnvironment(level, error)) return nullptr;
    directx = std::make_unique<FixedDirectX>(level);
  } else {
    directx = std::make_unique<Win32DirectX>();
  }
  return std::make_unique<Win32Services>(std::move(keys), std::move(directx), LogFromEnvironment());
}

std::unique_ptr<SystemServices> SystemServicesFromEnvironment(std::string& error) {
  return Win32Services::FromEnvironment(error);
}

}  // namespace ostrel::platform
