// The drive map of the Linux backend: which host folder each drive letter
// stands for, and what kind of drive it is.
//
// The core names every file in drive form ("D:\setup_res\a.bmp"); PosixFiles
// asks this map for the host folder of the letter. The map comes either from
// OSTREL_DRIVES ("C:=/path:fixed;D:=/path:cdrom"), which is then the whole
// map, or from the defaults: C: in the user's data folder, Z: the host root,
// and D: onward the optical media mounted at the moment of each look-up, so a
// changed disc is seen without a restart. The headless backend's `disc`
// command remaps a drive while the program runs; every member is safe to call
// from any thread.
//
// Only DriveMapFromEnvironment reads the environment; the parsers and the map
// itself take their input as arguments, so tests build them from plain text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform {

struct DriveEntry {
  char letter = 'C';  // 'A'..'Z'
  std::string root;   // absolute host folder (UTF-8), normalised, no trailing '/' but for "/"
  DriveType type = DriveType::Fixed;
  // When not empty, a symbolic link whose target is the drive's folder,
  // read again at every look-up: a drive of a Wine prefix, whose disc is
  // changed by pointing its dosdevices link elsewhere. root is then the
  // folder it pointed at when it was made; a link that is gone leaves the
  // drive empty.
  std::string link = {};
};

// The folder a symbolic link points at, normalised (a relative target taken
// from the link's own folder); none when it is no link or cannot be read.
std::optional<std::string> LinkedFolder(const std::string& link);

// Parses an OSTREL_DRIVES value into entries in the order written. Each entry
// is "X:=HOSTPATH:TYPE" with TYPE one of fixed cdrom removable remote ramdisk;
// the type is split off at the last ':' so host paths may hold ':'. Entries
// are separated by ';' (empty ones are ignored); blanks around an entry are
// ignored. On a malformed entry, a repeated letter or a relative host path it
// returns false and error names the entry and the fault.
bool ParseDriveSpec(std::string_view spec, std::vector<DriveEntry>& out, std::string& error);

// The mount points of optical media (iso9660, udf, and images mounted by
// `ostrel play` or fuseiso) in the text of /proc/self/mountinfo, in mount order, with the
// escapes of the kernel (\040 for a blank, ...) undone. Lines that do not
// parse are skipped.
std::vector<std::string> ParseOpticalMounts(std::string_view mountInfo);

// The host path made absolute-looking and tidy without touching the disk:
// repeated '/', "." and trailing '/' removed, ".." taken back (never above
// "/"). None for a relative or empty path.
std::optional<std::string> NormalizeHostPath(std::string_view path);

// "fixed", "cdrom", ... as DriveType, case ignored; none for any other word.
std::optional<DriveType> DriveTypeFromName(std::string_view name);

class DriveMap {
 public:
  // Returns the current mountinfo text; called at each look-up of a letter
  // that no entry maps. Must be callable from any thread.
  using MountInfoReader = std::function<std::string()>;

  // entries must be valid (as ParseDriveSpec gives them). Without a reader
  // the entries are the whole map; with one, the letters from D: on that no
  // entry takes go, in order, to the optical media the reader lists that are
  // not the root of an entry.
  explicit DriveMap(std::vector<DriveEntry> entries, MountInfoReader opticalMedia = nullptr);

  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  // The drive a letter (either case) stands for now, or none. A drive with
  // a link has its root read from the link now.
  std::optional<DriveEntry> Find(char letter) const;

  // Every drive mapped now, by letter.
  std::vector<DriveEntry> Drives() const;

  // Points drive letter at another host folder, as a medium put into the
  // drive: an existing entry keeps its type (and follows its link no more),
  // a new one (or a letter that was an optical medium) is a CD-ROM drive.
  // Refused with a message for a letter outside A..Z or a relative host path.
  bool Remap(char letter, std::string_view hostRoot, std::string& error);

 private:
  std::vector<DriveEntry> OpticalDrives(const std::vector<DriveEntry>& entries) const;

  mutable std::shared_mutex mutex_;
  std::vector<DriveEntry> entries_;  // guarded by mutex_
  const MountInfoReader opticalMedia_;
};

// The settings the default map is built from, as read from the environment
// (an unset variable is empty).
struct DriveSettings {
  std::string drives;       // OSTREL_DRIVES
  std::string xdgDataHome;  // XDG_DATA_HOME
  std::string home;         // HOME, or the home folder of the user's account
};

// Builds the map from settings: OSTREL_DRIVES when it is not empty, else the
// defaults (C: = XDG_DATA_HOME/ostrel/drive_c, created when missing, with
// XDG_DATA_HOME defaulting to HOME/.local/share; Z: = /; optical media from
// mountInfoReader). None, with a message, when OSTREL_DRIVES is malformed or
// the folder of C: cannot be made.
std::unique_ptr<DriveMap> MakeDriveMap(const DriveSettings& settings,
                                       DriveMap::MountInfoReader mountInfoReader, std::string& error);

// The text of /proc/self/mountinfo now (empty when it cannot be read).
std::string ReadProcMountInfo();

// The map of this process: the environment read once, here and nowhere else
// in the map, with /proc/self/mountinfo for the optical media.
std::unique_ptr<DriveMap> DriveMapFromEnvironment(std::string& error);

}  // namespace ostrel::platform
