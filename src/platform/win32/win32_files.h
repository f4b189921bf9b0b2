// The Files service of the Windows build: the drive-form CP932 paths of the
// core are Windows paths already; they go to the W functions converted with
// code page 932, whatever the system's ANSI code page, and the names the
// system gives back come back the same way. A name in a folder that has no
// CP932 form is left out of its listing (and the log says so): the core
// cannot name it, so it is a file that is not there.
//
// It behaves as its Linux twin where the core relies on it: listings are
// sorted by name (ASCII letters without regard to case) so that every run
// sees one order, DriveTypeOf takes only "X:" and "X:\", and FreeBytes
// looks at the deepest existing folder of the path.
#pragma once

#include "platform/platform.h"

namespace ostrel::platform {

class Win32Files final : public Files {
 public:
  // log (may be null) hears of the names a listing leaves out.
  explicit Win32Files(Log* log = nullptr) : log_(log) {}

  std::unique_ptr<File> Open(const char* path, OpenMode mode) override;
  bool ReadAll(const char* path, std::vector<std::uint8_t>& out) override;
  std::optional<FileAttributes> Attributes(const char* path) override;
  bool List(const char* folder, std::vector<FolderEntry>& out) override;
  bool CreateFolder(const char* path) override;
  bool RemoveFile(const char* path) override;
  bool RemoveFolder(const char* path) override;
  bool Copy(const char* from, const char* to, bool failIfExists) override;
  bool ClearReadOnly(const char* path) override;
  bool Rename(const char* from, const char* to) override;
  DriveType DriveTypeOf(const char* root) override;
  std::optional<std::uint64_t> FreeBytes(const char* path) override;
  Text TempFolder() override;
  Text WindowsFolder() override;
  // The full path in UTF-8.
  std::optional<std::string> HostPath(const char* path) override;
  // The full path of a UTF-8 path in CP932; none when it cannot be written
  // in CP932 or does not fit a path buffer.
  std::optional<Text> DrivePath(const std::string& hostPath) override;
  std::string LastFailure() override;

 private:
  Log* const log_;
};

}  // namespace ostrel::platform
