// The Files service of the Linux backends, over a drive map.
//
// The core hands over paths in drive form as CP932 bytes ("D:\セーブ\a.dat");
// this unit turns them into host paths (UTF-8) as drive_paths.h reads them
// and carries the operation out with POSIX calls. A component whose exact
// name is missing takes the entry of that folder whose name matches it
// without regard to case (case_folding.h), as Windows would find it. A host
// path outside every mapped drive cannot be named.
//
// Files behave as the Windows calls the core was written against: a folder
// cannot be opened, read or deleted as a file, a copy never replaces its own
// source, and the drive's root is never removed. Listings are sorted by name
// (ASCII letters without regard to case) so that every run sees one order.
//
// One instance serves every thread; the drive map may be changed meanwhile.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/case_folding.h"
#include "platform/linux/disc_changer.h"
#include "platform/linux/drive_map.h"
#include "platform/platform.h"

namespace ostrel::platform {

class PosixFiles final : public Files {
 public:
  // hostTemp is the host's temporary folder ($TMPDIR or /tmp); windowsFolder
  // the drive-form Windows folder; changer, when given, serves the drive
  // whose root is its DriveRoot().
  PosixFiles(std::unique_ptr<DriveMap> drives, std::string hostTemp,
             std::string windowsFolder = "C:\\WINDOWS", std::unique_ptr<DiscChanger> changer = nullptr);

  // The map, for the headless backend's `disc` command (DriveMap::Remap).
  DriveMap& Drives() { return *drives_; }

  std::unique_ptr<File> Open(const char* path, OpenMode mode) override;
  bool ReadAll(const char* path, std::vector<std::uint8_t>& out) override;
  std::optional<FileAttributes> Attributes(const char* path) override;
  bool List(const char* folder, std::vector<FolderEntry>& out) override;
  bool CreateFolder(const char* path) override;
  bool RemoveFile(const char* path) override;
  bool RemoveFolder(const char* path) override;
  // The copy takes the source's permission bits with the owner's write bit
  // added (a file copied from a disc must stay replaceable, as the program
  // sets copied files back to normal attributes) and its modification time.
  // A copy that fails half-way removes the partial target.
  bool Copy(const char* from, const char* to, bool failIfExists) override;
  // Adds the owner's write permission, which is what a read-only file lacks.
  bool ClearReadOnly(const char* path) override;
  // rename(2): atomic over an existing file; a folder is neither renamed nor
  // replaced.
  bool Rename(const char* from, const char* to) override;
  // The type the map gives the letter of "X:" or "X:\"; NoRootDir for a
  // letter no drive maps or any other form of path.
  DriveType DriveTypeOf(const char* root) override;
  // The free bytes of the volume holding the deepest existing folder of
  // path (all free blocks, including those reserved for the superuser, as
  // the Windows call reports the volume's free bytes rather than the
  // caller's share); none when the path is not mapped or even the drive's
  // root is missing.
  std::optional<std::uint64_t> FreeBytes(const char* path) override;
  // The host's temporary folder in drive form ("Z:\tmp" with the default
  // map). When no drive maps it, or its drive form does not fit, it is TEMP
  // in the Windows folder, created on demand.
  Text TempFolder() override;
  Text WindowsFolder() override;
  std::optional<std::string> HostPath(const char* path) override;
  // A relative host path is taken from the current working folder. The drive
  // whose root is the longest prefix names it; when none does, the path and
  // the roots are compared once more with symbolic links resolved. None when
  // a name on the way cannot be written in CP932 (or holds a backslash) or
  // the result does not fit a path buffer.
  std::optional<Text> DrivePath(const std::string& hostPath) override;
  std::string LastFailure() override;
  // Through the changer, for a path on the drive it serves.
  bool InsertDisc(const char* markPath, std::string_view discName) override;

 private:
  struct Target {
    std::string host;
    std::string driveRoot;  // the host root of the drive it lies on
    bool root = false;      // the path names the drive's root itself
    // What the look-up learnt on its way: the host path's lstat when it
    // exists as written, or that nothing exists there in any case.
    std::optional<struct stat> found;
    bool missing = false;
  };
  // creating: the caller is about to create the file, which most often is
  // not there yet.
  std::optional<Target> Resolve(const char* path, bool creating = false) const;
  // A host file this object has just created or removed, for the index.
  void Noted(const std::string& host, bool added) const;

  const std::unique_ptr<DriveMap> drives_;
  const std::string hostTemp_;
  const std::string windowsFolder_;
  const std::unique_ptr<DiscChanger> changer_;
  // The case-insensitive look-ups; a cache, so it changes under const.
  mutable FolderIndex index_;
};

// The Files service of this process: the drive map from the environment
// (OSTREL_DRIVES or the defaults), $TMPDIR (or /tmp) and the disc changer
// of OSTREL_DISC_CHANGER. None, with a message, when the map cannot be built.
std::unique_ptr<PosixFiles> MakeLinuxFiles(std::string& error);

}  // namespace ostrel::platform
