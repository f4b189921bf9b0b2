// The Wine prefix of OSTREL_WINEPREFIX: the program installs a product's
// Windows titles into it, so that they find their files on its drives and
// their keys in its registry.
//
// This unit reads what the program needs of a prefix from its files, without
// starting Wine: the drives (the "x:" links of its dosdevices folder, with
// the types Wine keeps in HKLM\Software\Wine\Drives of system.reg) and the
// user's temporary folder (TEMP of HKCU\Environment in user.reg). It hands
// registry changes to the prefix with one `wine regedit /S` run, and asks a
// running prefix for its keys with one `wine reg export`. Every path handed
// to wine is an argument of its own; no shell ever sees one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/drive_map.h"
#include "platform/linux/wine_mirror.h"

namespace ostrel::platform {

struct WinePrefix {
  std::string folder;  // absolute and normalised
  std::string wine;    // the wine program that runs Windows programs in it
};

// The prefix of an OSTREL_WINEPREFIX value, with wine found on searchPath.
// None with a message saying what to do when wine is not installed, the
// folder is not absolute, or it holds no prefix (no drive_c).
std::optional<WinePrefix> FindWinePrefix(std::string_view folder, std::string_view searchPath,
                                         std::string& error);

// "cdrom", "hd", "network", "floppy", "ramdisk" (Wine's names, case
// ignored) as drive types; none for any other.
std::optional<DriveType> WineDriveType(std::string_view name);

// The drives of the prefix: each "x:" link of dosdevices (a relative target
// taken from that folder), followed again at every look-up of the map, and
// C: as drive_c when there is no link for it.
// A drive's type is the one system.reg gives its letter, else CD-ROM when
// its folder is the mount point of an optical medium in mountInfo (the text
// of /proc/self/mountinfo), else fixed. By letter.
std::vector<DriveEntry> PrefixDrives(const std::string& folder, std::string_view systemReg,
                                     std::string_view mountInfo);

// The host folder of the prefix user's temporary folder: TEMP of
// HKCU\Environment in user.reg when it is a plain path on one of drives,
// else C:\users\USER\Temp (Wine names the profile after the Unix user).
std::string PrefixTempFolder(const std::vector<DriveEntry>& drives, std::string_view userReg,
                             const std::string& user);

// env (entries "NAME=value") for a program run in the prefix: WINEPREFIX is
// the prefix and LC_ALL=ja_JP.UTF-8, so that Wine's ANSI code page is 932 and
// the titles' Shift-JIS text shows. The entries of extra come last and
// replace any of the same name.
std::vector<std::string> PrefixEnvironment(std::vector<std::string> env, const std::string& folder,
                                           const std::vector<std::string>& extra = {});

// Runs `wine ARGS...` in the prefix (a Windows tool such as reg) and waits
// for it: its exit status, -1 when it could not start or was killed; what
// it wrote (the start of it, in English) in said.
int RunInPrefix(const WinePrefix& prefix, std::vector<std::string> args, std::string& said);

// Imports a regedit file (FormatRegeditImport) into the prefix's registry
// and waits for it: the file goes to C:\windows\temp of drives (the drive
// root when that folder is missing) and is removed afterwards. False with a
// message when wine could not run or regedit reported an error.
bool ImportIntoPrefix(const WinePrefix& prefix, const std::vector<DriveEntry>& drives,
                      std::string_view importFile, std::string& error);

// The keys at and below path (names below HKEY_CURRENT_USER) as the running
// prefix holds them, from one `wine reg export`, as UTF-8 text for
// ParseWineRegistry; empty when the prefix has no such key, none when wine
// could not tell.
std::optional<std::string> ExportFromPrefix(const WinePrefix& prefix, const std::vector<DriveEntry>& drives,
                                            const std::vector<std::string>& path);

// The registry of a prefix for the mirror: imports through
// ImportIntoPrefix, each followed by a touch of the file .ostrel-import in
// the prefix folder. The keys are read from user.reg when the wine server
// saved it after that (no wine run), else exported from the prefix.
class WinePrefixRegistry final : public PrefixRegistry {
 public:
  WinePrefixRegistry(WinePrefix prefix, std::vector<DriveEntry> drives)
      : prefix_(std::move(prefix)), drives_(std::move(drives)) {}
  std::optional<std::string> KeysBelow(const std::vector<std::string>& root) override;
  bool Import(const std::string& importFile, std::string& error) override;

 private:
  const WinePrefix prefix_;
  const std::vector<DriveEntry> drives_;
};

}  // namespace ostrel::platform
