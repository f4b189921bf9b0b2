/*
 * Assembles the Windows services from environment settings. The key store and the DirectX source
 * come first, and a failure of either returns null before a Win32Services exists; its
 * Win32Processes member, which consumes OSTREL_INHERITED_MUTEX, is thus built only after both have
 * succeeded.
 */
#include "platform/win32/win32_services.h"

#include <cstdlib>

#include "platform/shared/diagnostics.h"
#include "platform/win32/directx_probe.h"
#include "platform/win32/win32_key_store.h"

namespace ostrel::platform {

Win32Services::Win32Services(std::unique_ptr<KeyStore> keys, std::unique_ptr<DirectX> directx,
                             std::unique_ptr<Log> log)
    : keys_(std::move(keys)), directx_(std::move(directx)), log_(std::move(log)) {}

std::unique_ptr<Win32Services> Win32Services::FromEnvironment(std::string& error) {
  std::unique_ptr<KeyStore> keys = OpenWin32KeyStoreFromEnvironment(error);
  if (!keys) return nullptr;
  std::unique_ptr<DirectX> directx;
  const char* fixed = std::getenv("OSTREL_DIRECTX");
  // An empty OSTREL_DIRECTX counts as unset and leaves the level to the probe.
  if (fixed != nullptr && *fixed != '\0') {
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
