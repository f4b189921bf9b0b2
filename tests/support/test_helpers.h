// Small things many tests need: the files below a host folder, marks and
// texts written below the company key as the program writes them, and a
// window procedure that does nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "platform/platform.h"
#include "settings/reg_key.h"

namespace ostrel::test {

// Every file below a host folder, as paths relative to it.
inline std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).string());
  }
  return files;
}

// Writes a DWORD (a mark) or a text below the test products' company key;
// false when the store refused it.
inline bool SetMark(platform::KeyStore& store, const char* subPath, const char* name, std::uint32_t value) {
  settings::RegKey reg(store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  const bool written = reg.SetDword(subPath, name, value) == 1;
  reg.Close();
  return written;
}
inline bool SetText(platform::KeyStore& store, const char* subPath, const char* name, const char* text) {
  settings::RegKey reg(store);
  reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
  const bool written = reg.SetString(subPath, name, text) == 1;
  reg.Close();
  return written;
}

// A window procedure for a window a test makes without the program's own.
class NullWindowEvents final : public platform::WindowEvents {
 public:
  void OnPress() override {}
  void OnPointerMove() override {}
  void OnMove(int, int) override {}
  bool OnClose() override { return false; }
  void OnDestroy() override {}
};

}  // namespace ostrel::test
