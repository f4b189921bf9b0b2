/*
 * Builds the names of numbered keys and offers the key table as one list of uniform descriptions.
 * The Describe overloads turn each typed entry into a KeyDescription at compile time, and AllKeys
 * hands out the resulting array as a span. Defaults are not carried over; they stay in the typed
 * entries.
 */
#include "settings/ini_keys.h"

#include <cstdio>

namespace ostrel::settings {
namespace {

// The width is a minimum, filled with zeros: FILE_NAME with width 2 gives FILE_NAME03 for 3 and
// FILE_NAME120 for 120. snprintf cuts a name longer than 63 characters.
Text NumberedName(const char* prefix, int width, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, n);
  return Text::Cut(buf);
}

}  // namespace

Text NumberedKeyName(const NumberedKey& key, int n) { return NumberedName(key.prefix, key.digits, n); }
Text InstNoKeyName(int n) { return NumberedKeyName(kInstNoKey, n); }
Text DiskNameKeyName(int n) { return NumberedKeyName(kDiskNameKey, n); }
Text FileNameKeyName(int n) { return NumberedKeyName(kFileNameKey, n); }
Text FolderNameKeyName(int n) { return NumberedKeyName(kFolderNameKey, n); }

namespace {

using Type = KeyDescription::Type;

constexpr KeyDescription Describe(const StringKey& k) {
  return {k.section, k.key, Type::String, k.size, nullptr};
}
// A numbered entry has a null key, so the prefix takes its place. The address of numbered is kept,
// so the argument must have static storage, as the constants in the header do.
constexpr KeyDescription Describe(const StringKey& k, const NumberedKey& numbered) {
  return {k.section, numbered.prefix, Type::String, k.size, &numbered};
}
constexpr KeyDescription Describe(const IntKey& k) { return {k.section, k.key, Type::Int, 0, nullptr}; }
constexpr KeyDescription Describe(const ByteKey& k) { return {k.section, k.key, Type::Byte, 0, nullptr}; }

// Nothing ties this list to the header: a key added there must be added here too, or AllKeys
// leaves it out.
constexpr KeyDescription kAllKeys[] = {
    Describe(ini::AppName),
    Describe(ini::SystemMutex),
    Describe(ini::CURSOR),
    Describe(ini::ICON),
    Describe(ini::wnd_MskFile),
    Describe(ini::wnd_siz_x),
    Describe(ini::wnd_siz_y),
    Describe(ini::MOVE_MODE),
    Describe(ini::REGPATH_COMPANY),
    Describe(ini::REGPATH_PRODUCT),
    Describe(ini::MenuReg),
    Describe(ini::InstNo_COUNT),
    Describe(ini::InstNo, kInstNoKey),
    Describe(ini::Install_Mode),
    Describe(ini::INSTALL_PATH),
    Describe(ini::CopySize),
    Describe(ini::DISK_MARK),
    Describe(ini::SAV_FOLDER_NAME),
    Describe(ini::GameDiscName),
    Describe(ini::InstallMsg),
    Describe(ini::InstallStopMsg),
    Describe(ini::UnInstallMsg_1),
    Describe(ini::UnInstallMsg_2),
    Describe(ini::SaveFile),
    Describe(ini::CDChkMsg),
    Describe(ini::DOCUMENT),
    Describe(ini::EXE_NAME),

    Describe(ini::GAME_NO),
    Describe(ini::GAME_TITLE),
    Describe(ini::GAME_FOLDER),
    Describe(ini::KOE_SIZE),
    Describe(ini::BGM_SIZE),
    Describe(ini::INSTALL_ON),
    Describe(ini::DISK_NAME_COUNT),
    Describe(ini::DISK_NAME, kDiskNameKey),
    Describe(ini::FILE_NAME_COUNT),
    Describe(ini::FILE_NAME, kFileNameKey),
    Describe(ini::FOLDER_NAME_COUNT),
    Describe(ini::FOLDER_NAME, kFolderNameKey),
    Describe(ini::KOE_FOLDER),
    Describe(ini::BGM_FOLDER),

    Describe(ini::DIRECTX_SETUP),
    Describe(ini::DirectXVersion),
    Describe(ini::DirectX_Disc),
    Describe(ini::DIRECTX_EXE),

    Describe(ini::RegiInst),
    Describe(ini::CD_PATH),
    Describe(ini::DiskStart),
};

}  // namespace

std::span<const KeyDescription> AllKeys() { return kAllKeys; }

}  // namespace ostrel::settings
