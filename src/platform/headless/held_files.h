// The files of a headless run, with one file the script can hold: after
// `hold "PATH"`, the first read of PATH (a drive-form path, compared without
// regard to ASCII case) waits, with "held \"PATH\"" in the transcript, until
// `release` or the end of the run. So a script can act while a copy is
// surely at a file, however fast the copy is. Everything else is passed on
// to the system's files unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/stage.h"
#include "platform/platform.h"

namespace ostrel::platform::headless {

class HeldFiles final : public Files {
 public:
  HeldFiles(Files& inner, Stage& stage) : inner_(inner), stage_(stage) {}

  std::unique_ptr<File> Open(const char* path, OpenMode mode) override;
  bool ReadAll(const char* p, std::vector<std::uint8_t>& out) override { return inner_.ReadAll(p, out); }
  std::optional<FileAttributes> Attributes(const char* p) override { return inner_.Attributes(p); }
  bool List(const char* f, std::vector<FolderEntry>& out) override { return inner_.List(f, out); }
  bool CreateFolder(const char* p) override { return inner_.CreateFolder(p); }
  bool RemoveFile(const char* p) override { return inner_.RemoveFile(p); }
  bool RemoveFolder(const char* p) override { return inner_.RemoveFolder(p); }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    return inner_.Copy(from, to, failIfExists);
  }
  bool ClearReadOnly(const char* p) override { return inner_.ClearReadOnly(p); }
  bool Rename(const char* from, const char* to) override { return inner_.Rename(from, to); }
  DriveType DriveTypeOf(const char* r) override { return inner_.DriveTypeOf(r); }
  std::optional<std::uint64_t> FreeBytes(const char* p) override { return inner_.FreeBytes(p); }
  Text TempFolder() override { return inner_.TempFolder(); }
  Text WindowsFolder() override { return inner_.WindowsFolder(); }
  std::optional<std::string> HostPath(const char* p) override { return inner_.HostPath(p); }
  std::optional<Text> DrivePath(const std::string& h) override { return inner_.DrivePath(h); }
  std::string LastFailure() override { return inner_.LastFailure(); }
  bool InsertDisc(const char* m, std::string_view name) override { return inner_.InsertDisc(m, name); }

 private:
  Files& inner_;
  Stage& stage_;
};

}  // namespace ostrel::platform::headless
