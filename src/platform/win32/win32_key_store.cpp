#include "platform/win32/win32_key_store.h"

#include <windows.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "core/cp932.h"
#include "core/text.h"
#include "platform/shared/host_io.h"
#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/win32_error.h"

namespace ostrel::platform {
namespace {

HKEY AsHkey(void* key) { return static_cast<HKEY>(key); }

// A CP932 name as the registry takes it; none when the bytes have no
// characters.
std::optional<std::wstring> Wide(const char* name) { return wide::Cp932ToWide(name != nullptr ? name : ""); }

// The longest key name the registry allows, with its terminator.
constexpr DWORD kMaxKeyName = 256;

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
  if (rootPath.empty()) return std::unique_ptr<Win32KeyStore>(new Win32KeyStore(HKEY_CURRENT_USER, false));
  HKEY root = nullptr;
  const std::optional<std::wstring> path = Wide(rootPath.c_str());
  const LONG rc = path ? RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                         nullptr, &root, nullptr)
                       : ERROR_INVALID_NAME;
  if (rc != ERROR_SUCCESS) {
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
  const std::optional<std::wstring> path = Wide(WithoutEmptyNames(subPath).c_str());
  if (!path || RegCreateKeyExW(AsHkey(from), path->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) != ERROR_SUCCESS) {
    return kNone;
  }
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
  if (k == nullptr || size > 0x7FFFFFFF || (data == nullptr && size > 0)) return false;
  const std::optional<std::wstring> wideName = Wide(name);
  if (!wideName) return false;
  if (type != ValueType::String) {
    return RegSetValueExW(AsHkey(k), wideName->c_str(), 0, static_cast<DWORD>(type),
                          static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS;
  }
  // The bytes as they are, with their terminator when they have one, as
  // UTF-16 characters.
  const std::optional<std::wstring> text =
      wide::Cp932ToWide(std::string_view(static_cast<const char*>(data), size));
  if (!text) return false;
  return RegSetValueExW(AsHkey(k), wideName->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->data()),
                        static_cast<DWORD>(text->size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool Win32KeyStore::QueryValue(Handle key, const char* name, ValueType& type, void* data,
                               std::size_t capacity, std::size_t& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key k = Find(key);
  if (k == nullptr) return false;
  const std::optional<std::wstring> wideName = Wide(name);
  if (!wideName) return false;
  // The value whole, then its bytes as the core sees them: a value larger
  // than the buffer reports its size and leaves the buffer alone.
  std::vector<BYTE> stored;
  DWORD kind = 0;
  for (;;) {
    DWORD got = static_cast<DWORD>(stored.size());
    const LONG rc = RegQueryValueExW(AsHkey(k), wideName->c_str(), nullptr, &kind,
                                     stored.empty() ? nullptr : stored.data(), &got);
    if (rc == ERROR_SUCCESS && (got <= stored.size() || got == 0)) {
      stored.resize(got);
      break;
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
    stored.resize(got);
  }
  std::string text;
  const char* bytes = reinterpret_cast<const char*>(stored.data());
  std::size_t length = stored.size();
  if (kind == REG_SZ) {
    const std::optional<std::string> cp932 = wide::WideToCp932(
        std::wstring_view(reinterpret_cast<const wchar_t*>(stored.data()), stored.size() / sizeof(wchar_t)));
    if (!cp932) return false;  // text the core cannot hold: as missing
    text = *cp932;
    bytes = text.data();
    length = text.size();
  }
  size = length;
  if (length > capacity) return false;
  if (length > 0) std::memcpy(data, bytes, length);
  type = static_cast<ValueType>(kind);
  return true;
}

bool Win32KeyStore::DeleteKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key from = Find(parent);
  if (from == nullptr || subPath == nullptr) return false;
  const std::optional<std::wstring> path = Wide(WithoutEmptyNames(subPath).c_str());
  // The root itself is never deleted.
  if (!path || (path->empty() && parent == kCurrentUser)) return false;
  return RegDeleteKeyW(AsHkey(from), path->c_str()) == ERROR_SUCCESS;
}

bool Win32KeyStore::EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key k = Find(key);
  if (k == nullptr || name == nullptr || size == 0) return false;
  // The index counts the names the core can hold: one without a CP932 form
  // is passed over.
  std::uint32_t seen = 0;
  for (DWORD at = 0;; ++at) {
    wchar_t wide[kMaxKeyName];
    DWORD length = kMaxKeyName;
    if (RegEnumKeyExW(AsHkey(k), at, wide, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const std::optional<std::string> cp932 = wide::WideToCp932(std::wstring_view(wide, length));
    if (!cp932 || seen++ != index) continue;
    if (cp932->size() >= size) return false;
    std::memcpy(name, cp932->c_str(), cp932->size() + 1);
    return true;
  }
}

std::unique_ptr<KeyStore> OpenWin32KeyStoreFromEnvironment(std::string& error) {
  const std::string root = EnvironmentValue("OSTREL_REGISTRY_ROOT").value_or("");
  std::string cp932;
  if (!Utf8ToCp932(root, cp932)) {
    error = "OSTREL_REGISTRY_ROOT=" + root + " has a character without a CP932 form";
    return nullptr;
  }
  return Win32KeyStore::Open(cp932, error);
}

bool DeleteKeyTree(const std::string& pathBelowCurrentUser) {
  if (pathBelowCurrentUser.empty()) return false;
  const std::optional<std::wstring> path = Wide(pathBelowCurrentUser.c_str());
  if (!path) return false;
  const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, path->c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace ostrel::platform
