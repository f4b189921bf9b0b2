/*
 * Serves registry calls to a caller that knows only small handle numbers. CreateKey turns a parent
 * handle and a sub-path into an open HKEY and files it in open_ under a fresh number; the value
 * and enumeration calls look that number up with Find, and CloseKey takes it out again. Each of
 * these calls holds mutex_ from the lookup to the end of its registry call, so another thread
 * cannot close the HKEY in between. The destructor closes the keys still open.
 */
#include "platform/win32/win32_key_store.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "core/text.h"

#include "platform/win32/win32_error.h"

namespace ostrel::platform {
namespace {

HKEY AsHkey(void* key) { return static_cast<HKEY>(key); }

// The sub-path without empty names: "\X\\Y\" is "X\Y", as the other
// builds' store takes it (the registry itself refuses a leading backslash).
// A 0x5C trail byte of a double-byte character is no separator.
std::string WithoutEmptyNames(const char* subPath) {
  const std::string_view path = subPath;
  std::string out;
  std::string name;
  // Moves the finished name to out, with a separator only before a second or later name. For
  // "\X\\Y\" the calls find "", X, "", Y and, after the loop, "", which leaves X\Y.
  auto flush = [&] {
    if (name.empty()) return;
    if (!out.empty()) out.push_back('\\');
    out += name;
    name.clear();
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A lead byte takes the next byte along unseen, so 0x83 0x5C stays one character of a name. A
    // lead byte at the very end has no partner and is added alone by the last branch.
    if (IsCp932Lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      name.push_back(path[i]);
      name.push_back(path[++i]);
    } else if (path[i] == '\\') {
      flush();
    } else {
      name.push_back(path[i]);
    }
  }
  flush();
  return out;
}

}  // namespace

std::unique_ptr<Win32KeyStore> Win32KeyStore::Open(const std::string& rootPath, std::string& error) {
  // The predefined key is not ours to close, hence false for ownsRoot.
  if (rootPath.empty()) return std::unique_ptr<Win32KeyStore>(new Win32KeyStore(HKEY_CURRENT_USER, false));
  HKEY root = nullptr;
  const LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, rootPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &root, nullptr);
  if (rc != ERROR_SUCCESS) {
    // Registry functions return their error code instead of setting the last error, so it is put
    // there for LastErrorText.
    SetLastError(static_cast<DWORD>(rc));
    error = "cannot open HKEY_CURRENT_USER\\" + rootPath + ": " + LastErrorText();
    return nullptr;
  }
  return std::unique_ptr<Win32KeyStore>(new Win32KeyStore(root, true));
}

Win32KeyStore::~Win32KeyStore() {
  for (const auto& [handle, key] : open_) RegCloseKey(AsHkey(key));
  if (ownsRoot_) RegCloseKey(AsHkey(root_));
}

Win32KeyStore::Key Win32KeyStore::Find(Handle handle) {
  // The root has no entry in open_, so CloseKey on kCurrentUser does nothing and the root lasts as
  // long as the store.
  if (handle == kCurrentUser) return root_;
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : it->second;
}

KeyStore::Handle Win32KeyStore::CreateKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key from = Find(parent);
  if (from == nullptr || subPath == nullptr) return kNone;
  HKEY key = nullptr;
  const std::string path = WithoutEmptyNames(subPath);
  if (RegCreateKeyExA(AsHkey(from), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return kNone;
  }
  // Should next_ wrap round, the two reserved values and the numbers still open are passed over.
  Handle handle = next_++;
  while (handle == kNone || handle == kCurrentUser || open_.count(handle) != 0) handle = next_++;
  open_[handle] = key;
  return handle;
}

void Win32KeyStore::CloseKey(Handle key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = open_.find(key);
  if (it == open_.end()) return;
  RegCloseKey(AsHkey(it->second));
  open_.erase(it);
}

bool Win32KeyStore::SetValue(Handle key, const char* name, ValueType type, const void* data,
                             std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key k = Find(key);
  // Null data is accepted only with size 0; the upper limit keeps the cast to DWORD exact.
  if (k == nullptr || size > 0x7FFFFFFF || (data == nullptr && size > 0)) return false;
  return RegSetValueExA(AsHkey(k), name, 0, static_cast<DWORD>(type), static_cast<const BYTE*>(data),
                        static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool Win32KeyStore::QueryValue(Handle key, const char* name, ValueType& type, void* data,
                               std::size_t capacity, std::size_t& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key k = Find(key);
  if (k == nullptr) return false;
  DWORD stored = 0;
  DWORD kind = 0;
  // The size first, so that a value larger than the buffer reports its size
  // and leaves the buffer alone.
  if (RegQueryValueExA(AsHkey(k), name, nullptr, &kind, nullptr, &stored) != ERROR_SUCCESS) return false;
  // Set before the capacity check: for a stored value of 20 bytes and a buffer of 8 the caller
  // gets false, size 20 and an untouched type.
  size = stored;
  if (stored > capacity) return false;
  DWORD got = static_cast<DWORD>(capacity > 0x7FFFFFFF ? 0x7FFFFFFF : capacity);
  if (RegQueryValueExA(AsHkey(k), name, nullptr, &kind, static_cast<BYTE*>(data), &got) != ERROR_SUCCESS) {
    return false;
  }
  size = got;
  type = static_cast<ValueType>(kind);
  return true;
}

bool Win32KeyStore::DeleteKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key from = Find(parent);
  if (from == nullptr || subPath == nullptr) return false;
  const std::string path = WithoutEmptyNames(subPath);
  // The root itself is never deleted.
  if (path.empty() && parent == kCurrentUser) return false;
  // RegDeleteKeyA refuses a key that still has subkeys; DeleteKeyTree removes a whole tree.
  return RegDeleteKeyA(AsHkey(from), path.c_str()) == ERROR_SUCCESS;
}

bool Win32KeyStore::EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key k = Find(key);
  if (k == nullptr || name == nullptr || size == 0) return false;
  // On entry the length counts the terminating null. An index past the last subkey gives false,
  // which ends a caller's loop.
  DWORD length = static_cast<DWORD>(size > 0x7FFF ? 0x7FFF : size);
  return RegEnumKeyExA(AsHkey(k), index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::unique_ptr<KeyStore> OpenWin32KeyStoreFromEnvironment(std::string& error) {
  const char* root = std::getenv("OSTREL_REGISTRY_ROOT");
  return Win32KeyStore::Open(root != nullptr ? root : "", error);
}

bool DeleteKeyTree(const std::string& pathBelowCurrentUser) {
  // An empty path would aim the deletion at HKEY_CURRENT_USER itself.
  if (pathBelowCurrentUser.empty()) return false;
  const LONG rc = RegDeleteTreeA(HKEY_CURRENT_USER, pathBelowCurrentUser.c_str());
  // A key that is already missing counts as deleted.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace ostrel::platform
