// The key store of a run that has none: the registry when it cannot be
// opened. Shared by the backends (and the tests that never touch the
// registry).
#pragma once

#include "platform/platform.h"

namespace ostrel::platform {

// A store that holds nothing and keeps nothing: every key fails to open and
// every write fails, so every read gives its default, as with a registry
// that cannot be opened. The program runs on it when its own cannot be had.
class UnavailableKeyStore final : public KeyStore {
 public:
  Handle CreateKey(Handle, const char*) override { return kNone; }
  void CloseKey(Handle) override {}
  bool SetValue(Handle, const char*, ValueType, const void*, std::size_t) override { return false; }
  bool QueryValue(Handle, const char*, ValueType&, void*, std::size_t, std::size_t&) override {
    return false;
  }
  bool DeleteKey(Handle, const char*) override { return false; }
  bool EnumSubKey(Handle, std::uint32_t, char*, std::size_t) override { return false; }
};

}  // namespace ostrel::platform
