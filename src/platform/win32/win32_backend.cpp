#include "platform/win32/win32_backend.h"

namespace ostrel::platform::win32 {

Win32Backend::Win32Backend(HINSTANCE instance, std::unique_ptr<SystemServices> base)
    : base_(std::move(base)),
      window_(instance),
      ui_(instance, window_),
      fonts_(MakeSystemFonts()),
      services_{base_->files(),     base_->keys(),    base_->clock(), window_, ui_,
                base_->processes(), base_->directx(), base_->log(),   *fonts_, notes_} {}

std::unique_ptr<Win32Backend> Win32Backend::FromEnvironment(std::string& error) {
  std::unique_ptr<SystemServices> base = SystemServicesFromEnvironment(error);
  if (!base) return nullptr;
  return std::make_unique<Win32Backend>(GetModuleHandleW(nullptr), std::move(base));
}

}  // namespace ostrel::platform::win32
