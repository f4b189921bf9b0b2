/*
 * Builds the names of numbered INI keys and holds one list that describes the INI keys with their
 * types, sizes, defaults and meanings. Both halves work from the same NumberedKey constants: the
 * name functions format a prefix and a number, and the list stores the prefix with a pointer to
 * the constant. The list is built at compile time through the Describe overloads, chosen by the
 * type of the key, and is handed out by AllKeys as a read-only view. No INI file is read here.
 */
#include "settings/ini_keys.h"

#include <cstdio>

namespace ostrel::settings {
namespace {

// Joins the prefix and n, padded with zeros to at least width characters. The width is a minimum:
// prefix "A" with width 2 gives "A07" for 7 and "A123" for 123. A minus sign counts towards the
// width, so -1 gives "A-1".
Text NumberedName(const char* prefix, int width, int n) {
  // Room for 63 characters and the terminating 0. snprintf cuts a longer name at that length,
  // still terminated, so two long names that differ only in their numbers could come out the same.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, n);
  return Text::Cut(buf);
}

}  // namespace

// The prefix and the digit count come from the key constant alone, so a change there reaches both
// the names built here and the entries of kAllKeys.
Text NumberedKeyName(const NumberedKey& key, int n) { return NumberedName(key.prefix, key.digits, n); }
// In this and the three functions below, n is the number as written in the file, from 0 by the
// descriptions in kAllKeys. It is not checked against the counts, so the caller keeps it in range.
Text InstNoKeyName(int n) { return NumberedKeyName(kInstNoKey, n); }
Text DiskNameKeyName(int n) { return NumberedKeyName(kDiskNameKey, n); }
Text FileNameKeyName(int n) { return NumberedKeyName(kFileNameKey, n); }
Text FolderNameKeyName(int n) { return NumberedKeyName(kFolderNameKey, n); }

namespace {

using Type = KeyDescription::Type;

// The braces fill KeyDescription by position: section, name, type, size, numbered key, text
// default, number default, meaning. A change to the order of its members must be made in all four
// overloads. A null numbered key marks a name that is used as it stands, and the number default is
// 0 because a string key has none.
constexpr KeyDescription Describe(const StringKey& k, const char* meaning) {
  return {k.section, k.key, Type::String, k.size, nullptr, k.def, 0, meaning};
}
// The name stored is the bare prefix, and k.key is not used; NumberedKeyName gives the full name
// for one number. The address of numbered is kept, so it must be a constant that lives for the
// whole run, not a temporary.
constexpr KeyDescription Describe(const StringKey& k, const NumberedKey& numbered, const char* meaning) {
  return {k.section, numbered.prefix, Type::String, k.size, &numbered, k.def, 0, meaning};
}
// The size is 0 and the text default null, since both belong to string keys only; the default goes
// into the number's place.
constexpr KeyDescription Describe(const IntKey& k, const char* meaning) {
  return {k.section, k.key, Type::Int, 0, nullptr, nullptr, k.def, meaning};
}
// Only the type tag sets this entry apart from an int key's, so a user of the list must look at it
// to tell the two.
constexpr KeyDescription Describe(const ByteKey& k, const char* meaning) {
  return {k.section, k.key, Type::Byte, 0, nullptr, nullptr, k.def, meaning};
}

// A new key needs its entry here. A numbered one must use the form with the NumberedKey: the plain
// string form would compile too, but would list it as a single key. Limits and fallback values in
// the meanings are only text, so a change in the code that applies them must be repeated here by
// hand. The %d and %02d are literal as well, so a meaning must be printed as data, not used as a
// format string. Adjacent literals join without a space, hence the blank at the end of each broken
// piece.
constexpr KeyDescription kAllKeys[] = {
    Describe(ini::AppName,
             "The product's name, the main window's title. Empty or missing, the program takes install.ini "
             "as unread and ends after \"ＩＮＩファイルの読み込みに失敗しました。\"."),
    Describe(ini::SystemMutex,
             "The name of a system mutex: while another program (a title, say) holds it, the menu does not "
             "start. Empty: no such check."),
    Describe(ini::CURSOR,
             "The pointer over the window: a cursor file in setup_res. Empty: the system's arrow."),
    Describe(ini::ICON, "The window's icon: an icon file in setup_res. Empty: the program's own."),
    Describe(ini::wnd_MskFile,
             "A BMP picture in setup_res that cuts the window's shape: pixels brighter than 128 (of the mean "
             "of red, green and blue) belong to the window, darker ones are cut away, as is all outside the "
             "picture. Empty or not loading: a plain rectangle."),
    Describe(ini::wnd_siz_x, "The window's width in pixels. Below 1 or above 16384 reads as 640."),
    Describe(ini::wnd_siz_y, "The window's height in pixels. Below 1 or above 16384 reads as 480."),
    Describe(ini::MOVE_MODE, "Not 0: a press anywhere on the window drags it. 0: the window stays put."),
    Describe(ini::REGPATH_COMPANY,
             "The company's key in the registry (below HKEY_CURRENT_USER\\Software), shared by the maker's "
             "products."),
    Describe(ini::REGPATH_PRODUCT,
             "The product's key below the company's: it holds the install folder (\"Path\") and the disc "
             "location (\"CDPath\")."),
    Describe(ini::MenuReg,
             "A key below the product's that holds the titles' marks (\"Install GAME%d\"). Empty: the "
             "product's key itself."),
    Describe(ini::InstNo_COUNT, "How many titles the product has (at most 10)."),
    Describe(ini::InstNo, kInstNoKey,
             "The section of title %d (from 0): the title's own keys are read from it, and its disc's mark "
             "begins with this name for AskTitleDisc."),
    Describe(ini::Install_Mode,
             "The kind of install the install menu preselects (low 8 bits): 0 normal (the game files; voice "
             "and music stay on the disc), 1 full (everything), 2 custom. Another value preselects none."),
    Describe(ini::INSTALL_PATH,
             "The folder the install menu proposes below the one the user picks, written with a leading "
             "backslash (\"\\Maker\\Product\")."),
    Describe(ini::CopySize,
             "The copy's chunk in bytes: files are read and written in whole chunks, at least 64 KiB at a "
             "time, and the progress and a stop move by them. Below 1 reads as 1000."),
    Describe(
        ini::DISK_MARK,
        "The disc mark: a file, relative to the installer's folder, on every disc; its content begins with "
        "the disc's name (DISK_NAME%d, GameDiscName, DirectX_Disc). Empty: no disc is ever asked for."),
    Describe(ini::SAV_FOLDER_NAME,
             "The save folder made in each installed title's folder; an uninstall empties it (keeping the "
             "save files when the user asks). Empty: none."),
    Describe(ini::GameDiscName,
             "The disc the titles play from, asked for at the end of an install and by AskGameDisc. Empty: "
             "never asked for."),
    Describe(ini::InstallMsg, "The message shown after an install completed. Empty: none."),
    Describe(
        ini::InstallStopMsg,
        "The question asked before a running install stops (Yes stops it). Empty: it stops without asking."),
    Describe(
        ini::UnInstallMsg_1,
        "The question asked before the uninstall selection opens (No goes back to the menu). Empty: none."),
    Describe(ini::UnInstallMsg_2, "The message shown after an uninstall. Empty: none."),
    Describe(ini::SaveFile,
             "The file-name ending of save files (up to three characters, \"sav\"): with it, the uninstall "
             "asks whether to keep them. Empty: no question."),
    Describe(ini::CDChkMsg, "The message shown while the installer's disc is missing from the drive."),
    Describe(ini::DOCUMENT, "The text file in setup_res that ShowDocument opens."),
    Describe(ini::EXE_NAME,
             "The program StartTitle starts in a title's install folder; the same name for every title."),

    Describe(ini::GAME_NO,
             "The title's number in its registry mark \"Install GAME%d\"; each title needs its own."),
    Describe(ini::GAME_TITLE, "The title's name, as the dialogs and ShowTitleName show it."),
    Describe(ini::GAME_FOLDER,
             "The title's folder below the installer's folder on the disc and below the install folder. "
             "Empty: the title lies in those folders themselves and has no registry key of its own."),
    Describe(ini::GAME_SIZE,
             "The size of the title's game part (its files and folders), in units of 1000 bytes: what the "
             "dialogs show, the room check asks for and the progress and the time left count against. "
             "Missing: 1885768 (1.88 GB), whatever the files hold. ostrel lint measures the discs and names "
             "the value to write."),
    Describe(ini::KOE_SIZE,
             "The size of the title's voice files, in units of 1000 bytes. 0: the title has no voice part."),
    Describe(ini::BGM_SIZE,
             "The size of the title's music files, in units of 1000 bytes. 0: the title has no music part."),
    Describe(ini::INSTALL_ON,
             "How a title that is not installed is offered: 1 required (marked ● and always installed), 2 "
             "required and not listed, any other value optional and preselected."),
    Describe(ini::DISK_NAME_COUNT,
             "How many discs the title is copied from, at most 10 (low 8 bits). 0 with files listed: the "
             "title counts as installed with nothing copied."),
    Describe(ini::DISK_NAME, kDiskNameKey,
             "The name of the title's disc %d (from 0), as its disc mark begins; the install copies from "
             "each in turn, asking for it."),
    Describe(ini::FILE_NAME_COUNT,
             "How many single files the title's game part has, at most 100 (low 8 bits)."),
    Describe(ini::FILE_NAME, kFileNameKey,
             "A single file of the game part (%02d from 00), relative to the title's folder."),
    Describe(
        ini::FOLDER_NAME_COUNT,
        "How many folders the game part has; with the voice and music folders at most 100 (low 8 bits)."),
    Describe(ini::FOLDER_NAME, kFolderNameKey,
             "A folder of the game part (%02d from 00), relative to the title's folder, copied with its "
             "files but not its subfolders."),
    Describe(ini::KOE_FOLDER,
             "The folder of the title's voice files, relative to the title's folder; copied when its part is "
             "installed (a full install, or chosen in a list)."),
    Describe(ini::BGM_FOLDER,
             "The folder of the title's music files, relative to the title's folder; copied when its part is "
             "installed (a full install, or chosen in a list)."),

    Describe(ini::DIRECTX_SETUP,
             "1: after an install, check the system's DirectX level and offer the setup when it is below "
             "DirectXVersion."),
    Describe(ini::DirectXVersion,
             "The DirectX level the titles need, in hexadecimal: 0x100, 0x200, 0x300 or 0x500."),
    Describe(ini::DirectX_Disc,
             "The name of the disc that holds the DirectX setup (as its disc mark begins)."),
    Describe(ini::DIRECTX_EXE, "The DirectX setup program, relative to the installer's folder on that disc."),

    Describe(ini::RegiInst,
             "1: register the titles without copying anything and ask for no disc (a developer's switch)."),
    Describe(ini::CD_PATH,
             "The disc location written to the registry (\"CDPath\") instead of the installer's drive."),
    Describe(ini::DiskStart,
             "Not 0: a start from a hard disk skips the dialog that asks for the CD-ROM drive."),
};

}  // namespace

// The view points at the constant array itself, so it stays valid for the whole run and copies
// nothing. Its length follows the array: a new entry needs no count changed. The array is
// initialised at compile time, so even code that runs before main can use it.
std::span<const KeyDescription> AllKeys() { return kAllKeys; }

}  // namespace ostrel::settings
