// The registry of the Windows build: the KeyStore on the real registry with
// the W functions, below HKEY_CURRENT_USER.
//
// Key and value names and REG_SZ values are CP932 in the core and UTF-16 in
// the registry, converted with code page 932: the registry holds exactly the
// text a Japanese Windows stores for the same bytes through the ANSI
// functions, so titles and earlier installs read their keys on any Windows.
// A REG_SZ value reads back as its CP932 bytes, its size theirs; a value or
// sub-key name without a CP932 form (written by another program) is one the
// core cannot name: it reads as missing and is not listed.
//
// Handles are small numbers private to this instance, each standing for an
// open HKEY; kCurrentUser is the root. The root can be a key below
// HKEY_CURRENT_USER instead (OSTREL_REGISTRY_ROOT, for tests and automated
// runs that must not touch the user's own keys): every path then lies below
// it, as HKEY_CURRENT_USER's would. Empty names in a sub-path ("\X\\Y\")
// are skipped, as the Linux build's store skips them, so one path names one
// key in both builds.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

class Win32KeyStore final : public KeyStore {
 public:
  // The store rooted at HKEY_CURRENT_USER\rootPath (CP932; created when missing),
  // or at HKEY_CURRENT_USER itself for an empty rootPath. None with the
  // system's reason when the root cannot be opened.
  static std::unique_ptr<Win32KeyStore> Open(const std::string& rootPath, std::string& error);
  ~Win32KeyStore() override;
  Win32KeyStore(const Win32KeyStore&) = delete;
  Win32KeyStore& operator=(const Win32KeyStore&) = delete;

  Handle CreateKey(Handle parent, const char* subPath) override;
  void CloseKey(Handle key) override;
  bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) override;
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                  std::size_t& size) override;
  bool DeleteKey(Handle parent, const char* subPath) override;
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override;

 private:
  // An HKEY, kept as an opaque pointer so that no Windows header is needed
  // here.
  using Key = void*;
  Win32KeyStore(Key root, bool ownsRoot) : root_(root), ownsRoot_(ownsRoot) {}
  Key Find(Handle handle);  // null when the handle is not open (mutex_ held)

  const Key root_;
  const bool ownsRoot_;
  std::mutex mutex_;
  std::map<Handle, Key> open_;  // guarded by mutex_
  Handle next_ = kCurrentUser + 1;
};

// The key store OSTREL_REGISTRY_ROOT names (HKEY_CURRENT_USER when unset;
// the variable's text converted to CP932).
std::unique_ptr<KeyStore> OpenWin32KeyStoreFromEnvironment(std::string& error);

// Deletes a key with everything below it (for tests and clean-ups); the path
// is CP932.
bool DeleteKeyTree(const std::string& pathBelowCurrentUser);

}  // namespace ostrel::platform
