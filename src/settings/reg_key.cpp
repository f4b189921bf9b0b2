/*
 * Reads, writes and deletes values and sub-keys below one company key in a KeyStore. Open sets
 * hkey and path; each value call then opens its sub-key through a ScopedKey, does one operation
 * and closes it again, while hkey stays open until Close. A kNone handle is checked before the
 * store is used, so value calls without an open key report failure, none or the default.
 */
#include "settings/reg_key.h"

#include <cstring>
#include <string_view>

#include "core/byte_order.h"

namespace ostrel::settings {
namespace {

using platform::KeyStore;

// A sub-key opened for one value operation and closed when it ends.
class ScopedKey {
 public:
  ScopedKey(KeyStore& store, const char* subPath, KeyHandle parent)
      : store_(store),
        handle_(parent == KeyStore::kNone ? KeyStore::kNone : CreateKey(store, subPath, parent)) {}
  ~ScopedKey() {
    if (handle_ != KeyStore::kNone) store_.CloseKey(handle_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  KeyHandle get() const { return handle_; }

 private:
  KeyStore& store_;
  KeyHandle handle_;
};

}  // namespace

Text ConcatCut(std::string_view a, std::string_view b, std::string_view c) {
  char joined[kTextSize * 3];
  std::size_t n = 0;
  for (std::string_view part : {a, b, c}) {
    // Each part is capped at kTextSize, so three of them cannot overrun joined; Text::Cut then
    // shortens the whole.
    part = part.substr(0, kTextSize);
    std::memcpy(joined + n, part.data(), part.size());
    n += part.size();
  }
  return Text::Cut(std::string_view(joined, n));
}

KeyHandle CreateKey(KeyStore& store, const char* subPath, KeyHandle parent) {
  if (parent == KeyStore::kNone) return KeyStore::kNone;
  return store.CreateKey(parent, subPath != nullptr ? subPath : "");
}

void RegKey::Open(KeyHandle root, const char* company) {
  Close();
  // path is relative to root and is kept for DeleteKeys, whose parent must therefore be the same
  // root.
  path = ConcatCut("Software\\", "", company != nullptr ? company : "");
  hkey = CreateKey(store_, path.c_str(), root);
}

void RegKey::Close() {
  if (hkey != KeyStore::kNone) store_.CloseKey(hkey);
  hkey = KeyStore::kNone;
}

int RegKey::SetDword(const char* subPath, const char* name, std::uint32_t value) {
  const ScopedKey key(store_, subPath, hkey);
  if (key.get() == KeyStore::kNone || name == nullptr) return 0;
  // REG_DWORD is little-endian whatever the host is.
  std::uint8_t bytes[4];
  WriteLe32(bytes, value);
  return store_.SetValue(key.get(), name, KeyStore::ValueType::Dword, bytes, sizeof bytes) ? 1 : 0;
}

int RegKey::SetString(const char* subPath, const char* name, const char* text) {
  const ScopedKey key(store_, subPath, hkey);
  if (key.get() == KeyStore::kNone || name == nullptr) return 0;
  const char* value = text != nullptr ? text : "";
  // REG_SZ counts its terminating zero.
  return store_.SetValue(key.get(), name, KeyStore::ValueType::String, value, std::strlen(value) + 1) ? 1 : 0;
}

std::uint32_t RegKey::GetDword(const char* subPath, const char* name, std::uint32_t def) {
  return ReadDword(subPath, name, def).value_or(def);
}

// None means that the sub-key could not be opened; a null name or a failed query gives def
// instead. GetDword turns both cases into def.
std::optional<std::uint32_t> RegKey::ReadDword(const char* subPath, const char* name, std::uint32_t def) {
  const ScopedKey key(store_, subPath, hkey);
  if (key.get() == KeyStore::kNone) return std::nullopt;
  if (name == nullptr) return def;
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  KeyStore::ValueType type{};
  std::size_t size = 0;
  if (!store_.QueryValue(key.get(), name, type, bytes, sizeof bytes, size)) return def;
  return ReadLe32(bytes);
}

void RegKey::GetString(const char* subPath, const char* name, const char* def, char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return;
  const ScopedKey key(store_, subPath, hkey);
  KeyStore::ValueType type{};
  std::size_t stored = 0;
  if (key.get() != KeyStore::kNone && name != nullptr &&
      store_.QueryValue(key.get(), name, type, buf, size, stored)) {
    // The stored bytes need not end with a zero (a value written by another
    // program); one that fills the buffer without a zero does not fit.
    if (std::memchr(buf, '\0', stored) != nullptr) return;
    // With size 4, the stored bytes "abc" get their zero at buf[3], while "abcd" leaves no room
    // and falls through to the default, which overwrites it.
    if (stored < size) {
      buf[stored] = '\0';
      return;
    }
  }
  CopyTextCut(buf, size, def != nullptr ? def : "");
}

Text RegKey::GetText(const char* subPath, const char* name, const char* def) {
  Text t;
  GetString(subPath, name, def, t.data(), Text::kSize);
  return t;
}

// names is a run of zero-terminated strings closed by an empty one; null skips the list but still
// runs the check at the end.
void RegKey::DeleteKeys(KeyHandle parent, const char* names) {
  if (hkey == KeyStore::kNone) return;
  if (names != nullptr) {
    for (const char* n = names; *n != '\0'; n += std::strlen(n) + 1) store_.DeleteKey(hkey, n);
  }
  // The company key itself is deleted only when no sub-key is found in it.
  char first[1000];
  if (!store_.EnumSubKey(hkey, 0, first, sizeof first)) store_.DeleteKey(parent, path.c_str());
}

void RegKey::DeleteKeys(KeyHandle parent, const Text& name) {
  char list[kTextSize + 1];
  const std::size_t n = name.size();
  // Copies the name with its zero; the second zero then closes the list. An empty name makes an
  // empty list, so no sub-key is deleted by name.
  std::memcpy(list, name.c_str(), n + 1);
  list[n + 1] = '\0';
  DeleteKeys(parent, list);
}

}  // namespace ostrel::settings
