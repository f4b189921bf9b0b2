// What the dialogs' tests share: install.ini and files in memory with drive
// types and free space chosen by the test, an in-memory registry with a
// writer of marks, and the UTF-8 form of the CP932 texts the dialogs set.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/cp932.h"
#include "platform/linux/sqlite_key_store.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "support/fakes.h"

namespace ostrel::dialogs::testing {

inline constexpr const char* kIniPath = "D:\\install.ini";

class DialogFiles : public test::MemoryFiles {
 public:
  platform::DriveType DriveTypeOf(const char* root) override {
    const std::string r(root);
    if (r.size() != 3 || r[1] != ':' || r[2] != '\\') return platform::DriveType::NoRootDir;
    const auto it = drives.find(static_cast<char>(r[0] & ~0x20));
    return it == drives.end() ? platform::DriveType::NoRootDir : it->second;
  }
  std::optional<std::uint64_t> FreeBytes(const char* path) override {
    freeQueries.push_back(path);
    return freeBytes;
  }

  std::map<char, platform::DriveType> drives{{'C', platform::DriveType::Fixed}};
  std::optional<std::uint64_t> freeBytes = 100'000'000'000ull;
  std::vector<std::string> freeQueries;
};

// An empty registry in memory and a RegKey on it.
struct MemoryRegistry {
  std::unique_ptr<platform::SqliteKeyStore> store = [] {
    std::string error;
    return platform::SqliteKeyStore::Open(":memory:", error);
  }();
  settings::RegKey key{*store};

  // Writes a mark below the company key "StudioOstrel".
  void Mark(const char* subPath, const char* name, std::uint32_t value) {
    settings::RegKey writer(*store);
    writer.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    writer.SetDword(subPath, name, value);
    writer.Close();
  }
  void String(const char* subPath, const char* name, const char* text) {
    settings::RegKey writer(*store);
    writer.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    writer.SetString(subPath, name, text);
    writer.Close();
  }
};

inline std::string Utf8(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }
inline std::string Utf8(const Text& cp932) { return Cp932ToUtf8Lossy(cp932.view()); }

}  // namespace ostrel::dialogs::testing
