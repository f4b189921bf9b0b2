// What the dialogs' tests share: the test world with the product's disc in
// D: (install.ini there), C: a fixed disk with room to spare and a scratch
// registry with writers of marks and texts, and the UTF-8 form of the CP932
// texts the dialogs set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/cp932.h"
#include "core/install_job.h"
#include "settings/reg_key.h"
#include "support/test_helpers.h"
#include "support/world.h"

namespace ostrel::dialogs::testing {

// DialogWorld puts this path into app.IniPath and its Ini() stores the text under it, so the code
// under test and the test name the same file.
inline constexpr const char* kIniPath = "D:\\install.ini";

// A registry and a RegKey on it; marks and texts go below the company key.
struct Registry {
  explicit Registry(platform::KeyStore& keys) : store(keys) {}
  void Mark(const char* subPath, const char* name, std::uint32_t value) {
    EXPECT_TRUE(test::SetMark(store, subPath, name, value)) << name;
  }
  void String(const char* subPath, const char* name, const char* text) {
    EXPECT_TRUE(test::SetText(store, subPath, name, text)) << name;
  }

  platform::KeyStore& store;
  settings::RegKey key{store};
};

inline std::string Utf8(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }
inline std::string Utf8(const Text& cp932) { return Cp932ToUtf8Lossy(cp932.view()); }
// Tests are written in UTF-8 while the dialogs work on CP932 bytes. The conversion matters for
// characters such as "ソ", whose second CP932 byte is 0x5C, the code of a backslash.
inline std::string Cp(std::string_view utf8) {
  std::string out;
  Utf8ToCp932(utf8, out);
  return out;
}

// Everything a flow of the dialogs uses.
struct DialogWorld : test::World {
  DialogWorld() : World({.scratchKeys = true}) {
    app.IniPath = Text::Cut(kIniPath);
    app.SourceFolder = Text::Cut("D:");
    app.WindowRect = {0, 0, 640, 480};
    app.WindowPos.x = 100;
    app.WindowPos.y = 50;
    files.SetDrive('D', platform::DriveType::CdRom);
    files.SetFreeBytes(100'000'000'000ull);
  }
  void Ini(const std::string& utf8) { files.Put(kIniPath, Cp(utf8)); }

  AppState app;
  InstallJob job;
  Registry reg{keys};
};

}  // namespace ostrel::dialogs::testing
