// The complete table of install.ini and InstallDebug.ini keys.
//
// Each entry names its section, its key as the product writes it, its default
// and, for strings, the size of the buffer the value is read into (the value
// is cut to that size minus one). Entries of the title sections have no
// section of their own: the caller passes the title's section name (the value
// of InstNo_%d). Keys with a number in their name are formed with the
// *KeyName helpers and given to an entry with Named().
//
// The constants keep the product's own spelling of the keys, so a reader of
// the code finds them by the name in install.ini.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/text.h"

namespace ostrel::settings {

struct StringKey {
  const char* section;  // null: the title's section, given by the caller
  const char* key;      // null: a numbered key, see Named()
  const char* def;
  std::size_t size;
  constexpr StringKey Named(const char* name) const { return {section, name, def, size}; }
};

struct IntKey {
  const char* section;
  const char* key;
  std::int32_t def;
};

// An integer the program keeps in 8 bits: only the low 8 bits are used.
struct ByteKey {
  const char* section;
  const char* key;
  std::uint8_t def;
};

// The numbered keys: the name before the number, and the number's digits
// (1: "%d", 2: "%02d").
struct NumberedKey {
  const char* prefix;
  int digits;
};
inline constexpr NumberedKey kInstNoKey{"InstNo_", 1};
inline constexpr NumberedKey kDiskNameKey{"DISK_NAME", 1};
inline constexpr NumberedKey kFileNameKey{"FILE_NAME", 2};
inline constexpr NumberedKey kFolderNameKey{"FOLDER_NAME", 2};

// "InstNo_%d", "DISK_NAME%d", "FILE_NAME%02d", "FOLDER_NAME%02d".
Text NumberedKeyName(const NumberedKey& key, int n);
Text InstNoKeyName(int n);
Text DiskNameKeyName(int n);
Text FileNameKeyName(int n);
Text FolderNameKeyName(int n);

namespace ini {

inline constexpr const char* kMainSection = "M_install";
inline constexpr const char* kDirectXSection = "DirectX";
inline constexpr const char* kDebugSection = "Debug";

// Section "M_install".
inline constexpr StringKey AppName{kMainSection, "AppName", "", 260};
inline constexpr StringKey SystemMutex{kMainSection, "SystemMutex", "", 260};
inline constexpr StringKey CURSOR{kMainSection, "CURSOR", "", 260};
inline constexpr StringKey ICON{kMainSection, "ICON", "", 260};
inline constexpr StringKey wnd_MskFile{kMainSection, "wnd_MskFile", "", 260};
inline constexpr IntKey wnd_siz_x{kMainSection, "wnd_siz_x", 640};
inline constexpr IntKey wnd_siz_y{kMainSection, "wnd_siz_y", 480};
inline constexpr IntKey MOVE_MODE{kMainSection, "MOVE_MODE", 1};
inline constexpr StringKey REGPATH_COMPANY{kMainSection, "REGPATH_COMPANY", "StudioOstrel", 260};
inline constexpr StringKey REGPATH_PRODUCT{kMainSection, "REGPATH_PRODUCT", "", 260};
inline constexpr StringKey MenuReg{kMainSection, "MenuReg", "", 260};
inline constexpr IntKey InstNo_COUNT{kMainSection, "InstNo_COUNT", 0};
inline constexpr StringKey InstNo{kMainSection, nullptr, "", 260};  // InstNoKeyName(n)
inline constexpr ByteKey Install_Mode{kMainSection, "Install_Mode", 1};
inline constexpr StringKey INSTALL_PATH{kMainSection, "INSTALL_PATH", "", 260};
inline constexpr IntKey CopySize{kMainSection, "CopySize", 1000};
inline constexpr StringKey DISK_MARK{kMainSection, "DISK_MARK", "", 260};
inline constexpr StringKey SAV_FOLDER_NAME{kMainSection, "SAV_FOLDER_NAME", "", 260};
inline constexpr StringKey GameDiscName{kMainSection, "GameDiscName", "", 260};
inline constexpr StringKey InstallMsg{kMainSection, "InstallMsg", "", 260};
inline constexpr StringKey InstallStopMsg{kMainSection, "InstallStopMsg", "", 100};
inline constexpr StringKey UnInstallMsg_1{kMainSection, "UnInstallMsg_1", "", 260};
inline constexpr StringKey UnInstallMsg_2{kMainSection, "UnInstallMsg_2", "", 260};
inline constexpr StringKey SaveFile{kMainSection, "SaveFile", "", 4};
// "ディスクを正しくセットして下さい" in CP932.
inline constexpr StringKey CDChkMsg{kMainSection, "CDChkMsg",
                                    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xf0\x90\xb3\x82\xb5\x82\xad"
                                    "\x83\x5a\x83\x62\x83\x67\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2",
                                    260};
inline constexpr StringKey DOCUMENT{kMainSection, "DOCUMENT", "", 260};
inline constexpr StringKey EXE_NAME{kMainSection, "EXE_NAME", "", 260};

// Title sections.
inline constexpr IntKey GAME_NO{nullptr, "GAME_NO", 0};
inline constexpr StringKey GAME_TITLE{nullptr, "GAME_TITLE", "", 260};
inline constexpr StringKey GAME_FOLDER{nullptr, "GAME_FOLDER", "", 260};
// Without the key every title counts the 1,885,768 units a product's discs
// were made for before the key existed.
inline constexpr IntKey GAME_SIZE{nullptr, "GAME_SIZE", 1885768};
inline constexpr IntKey KOE_SIZE{nullptr, "KOE_SIZE", 0};
inline constexpr IntKey BGM_SIZE{nullptr, "BGM_SIZE", 0};
inline constexpr IntKey INSTALL_ON{nullptr, "INSTALL_ON", 0};
inline constexpr ByteKey DISK_NAME_COUNT{nullptr, "DISK_NAME_COUNT", 0};
inline constexpr StringKey DISK_NAME{nullptr, nullptr, "", 260};  // DiskNameKeyName(n)
inline constexpr ByteKey FILE_NAME_COUNT{nullptr, "FILE_NAME_COUNT", 0};
inline constexpr StringKey FILE_NAME{nullptr, nullptr, "", 260};  // FileNameKeyName(n)
inline constexpr ByteKey FOLDER_NAME_COUNT{nullptr, "FOLDER_NAME_COUNT", 0};
inline constexpr StringKey FOLDER_NAME{nullptr, nullptr, "", 260};  // FolderNameKeyName(n)
inline constexpr StringKey KOE_FOLDER{nullptr, "KOE_FOLDER", "", 260};
inline constexpr StringKey BGM_FOLDER{nullptr, "BGM_FOLDER", "", 260};

// Section "DirectX".
inline constexpr IntKey DIRECTX_SETUP{kDirectXSection, "DIRECTX_SETUP", 0};
inline constexpr StringKey DirectXVersion{kDirectXSection, "DirectXVersion", "0x0300", 260};
inline constexpr StringKey DirectX_Disc{kDirectXSection, "DirectX_Disc", "", 260};
inline constexpr StringKey DIRECTX_EXE{kDirectXSection, "DIRECTX_EXE", "", 260};

// Section "Debug" of InstallDebug.ini.
inline constexpr IntKey RegiInst{kDebugSection, "RegiInst", 0};
inline constexpr StringKey CD_PATH{kDebugSection, "CD_PATH", "", 260};
inline constexpr IntKey DiskStart{kDebugSection, "DiskStart", 0};

}  // namespace ini

// Every key of the table, for a tool that checks a whole file or tells a
// product maker what each key does (`ostrel reference`): its section (null
// for a title section), its name (the prefix for a numbered key), how it is
// read, its default and, for a string, its buffer size.
struct KeyDescription {
  enum class Type { String, Int, Byte };
  const char* section;
  const char* key;
  Type type;
  std::size_t size;             // strings only
  const NumberedKey* numbered;  // null for a key with a name of its own
  const char* textDefault;      // strings only (CP932)
  std::int32_t numberDefault;   // integers only
  const char* meaning;          // a sentence or two, for the reference
};
std::span<const KeyDescription> AllKeys();

}  // namespace ostrel::settings
