// The registry layout: which key holds which value.
//
// All keys lie below the company key "Software\" + REGPATH_COMPANY. The
// helpers give sub-paths relative to the company key, read from install.ini
// at every call:
//
//   ProductKey  REGPATH_PRODUCT ("" = the company key itself)
//   MenuKey     ProductKey + "\" + MenuReg, or ProductKey when MenuReg is empty
//   TitleKey    ProductKey + "\" + the title's section name when its
//               GAME_FOLDER is set, else ProductKey
//
// An empty part is left out rather than joined, so an empty REGPATH_PRODUCT
// with MenuReg "Menu" gives "Menu" (a sub-key of the company key), never
// "\Menu". A sub-path that would not fit in 260 bytes is cut, the same way
// at every call.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::settings {

// The value of a game, voice or music mark. The numbers are stored.
enum class InstallMark : std::uint32_t {
  NotInstalled = 0,  // also what an absent value reads as
  Installed = 1,
  // The part's copy began and was not confirmed; after an interrupted run it
  // marks what a rollback must remove.
  Installing = 2,
};

// A mark as stored; an absent value (or a key that cannot be opened) reads
// NotInstalled.
inline InstallMark GetMark(RegKey& reg, const char* subPath, const char* name) {
  return static_cast<InstallMark>(
      reg.GetDword(subPath, name, static_cast<std::uint32_t>(InstallMark::NotInstalled)));
}
// False when the mark cannot be written.
inline bool SetMark(RegKey& reg, const char* subPath, const char* name, InstallMark mark) {
  return reg.SetDword(subPath, name, static_cast<std::uint32_t>(mark)) == 1;
}

inline constexpr const char* kPathValue = "Path";      // ProductKey: the install folder
inline constexpr const char* kCdPathValue = "CDPath";  // ProductKey, TitleKey: the disc
inline constexpr const char* kKoeMarkValue = "Install KOE";
inline constexpr const char* kBgmMarkValue = "Install BGM";
// "Install GAME%d" with the title's GAME_NO.
Text GameMarkValueName(int gameNo);

// REGPATH_COMPANY, default "StudioOstrel": the name RegKey::Open takes.
Text CompanyName(Profile& profile, const char* iniPath);
Text ProductKey(Profile& profile, const char* iniPath);
Text MenuKey(Profile& profile, const char* iniPath);
// section: the title's section name (the value of InstNo_%d).
Text TitleKey(Profile& profile, const char* iniPath, const char* section);

// parent + "\" + child, leaving out an empty side, cut to fit.
Text JoinKeyPath(std::string_view parent, std::string_view child);

}  // namespace ostrel::settings
