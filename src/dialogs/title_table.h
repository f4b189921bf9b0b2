// The title table and the size rules the install and uninstall dialogs share.
//
// The titles come from install.ini (InstNo_COUNT sections named by
// InstNo_%d); their status bytes carry the choices from one step of a flow to
// the next, and their meaning changes with the phase:
//
//   after RefreshTitleStatus  gameStatus 1 not installed, 2 installed,
//                             3 not installed and required (INSTALL_ON 1),
//                             4 not installed, required and hidden (INSTALL_ON 2);
//                             voiceStatus, bgmStatus: the part's mark + 1
//   after an install dialog   1 install now, 0 not chosen, 2 installed or not
//                             offered, 5 (gameStatus) installed, some parts offered
//   after the uninstall list  1 remove, 0 keep, 2 not installed
//
// Sizes are units of 1000 bytes: a megabyte on screen is 1000 units, a
// gigabyte 1,000,000. Texts are CP932.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/platform.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::dialogs {

// The units of a title's game data when its section has no GAME_SIZE.
inline constexpr std::uint32_t kGameUnits = settings::ini::GAME_SIZE.def;

// The values of a title's status byte (game, voice or music) after
// RefreshTitleStatus: what the selection dialogs offer. They are not the
// registry's install marks (settings::InstallMark); once a dialog has run,
// the bytes say what is chosen instead (kPartSelected, Selected).
inline constexpr std::uint8_t kStatusNotInstalled = 1;
inline constexpr std::uint8_t kStatusInstalled = 2;
inline constexpr std::uint8_t kStatusRequired = 3;
inline constexpr std::uint8_t kStatusRequiredHidden = 4;

// Loads TitleCount and every GameEntry's names and sizes from install.ini at
// app.IniPath; the status bytes are left as they are. A missing or negative
// InstNo_COUNT is no title. More titles than the table holds is refused:
// false, and TitleCount 0 (the caller says so with kTooManyTitlesMessage).
bool LoadTitleTable(AppState& app, settings::Profile& profile);

// UTF-8; the caller's message box shows it in CP932 (Msg).
inline constexpr std::string_view kTooManyTitlesMessage =
    "install.ini の InstNo_COUNT が 10 を超えています。インストールできるタイトルは 10 個までです。";

// INSTALL_ON of a title's section, read at each use (default 0): 1 required,
// 2 required and hidden, anything else optional.
std::int32_t InstallOn(const AppState& app, settings::Profile& profile, const GameEntry& title);

enum class SizeForm {
  Wide,    // "%6d ＭＢ" / "%3d.%02d ＧＢ": the dialogs' total lines
  Narrow,  // "%6d MB" / "%3d.%02d GB": the size column of the lists
};

// Units as text: below 1,000,000 whole megabytes, else gigabytes with
// truncated hundredths.
Text SizeText(std::uint32_t units, SizeForm form = SizeForm::Wide);

// The first three characters of a path ("C:\"), the root the drive checks
// and the free-space query are asked about.
Text DriveRoot(std::string_view path);

// The free space of the volume of root, in units, capped at 32 bits. A
// query that fails counts as no space at all, so that the room check speaks
// up instead of letting an install run into a full disk.
std::uint32_t QueryFreeUnits(platform::Files& files, const char* root);

// Whether FreeUnits covers Progress.overallNeededUnits (equal is enough); when it does
// not, says how much is needed in a warning box.
bool CheckRoom(AppState& app, platform::Ui& ui);

// Rewrites every title's status bytes from its registry marks and INSTALL_ON.
// reg is open on the company key, or not open at all: then every mark reads
// as not installed.
void RefreshTitleStatus(AppState& app, settings::Profile& profile, settings::RegKey& reg);

}  // namespace ostrel::dialogs
