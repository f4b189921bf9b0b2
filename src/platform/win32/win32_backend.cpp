#include "platform/win32/win32_backend.h"

namespace ostrel::platform::win32 {

Win32Backend::Win32Backend(HINSTANCE instance, std::unique_ptr<HostServices> host)
    : host_(std::move(host)),
      window_(instance),
      ui_(instance, window_),
      services_{*host_->files, *host_->keys, clock_, window_, ui_, *host_->processes, *host_->directx, *host_->log} {}

std::unique_ptr<Win32Backend> Win32Backend::FromEnvironment(HINSTANCE instance, std::string& error) {
  std::unique_ptr<HostServices> host = MakeHostServices(error);
  if (!host) return nullptr;
  return std::make_unique<Win32Backend>(instance, std::move(host));
}

}  // namespace ostrel::platform::win32
