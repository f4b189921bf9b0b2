// Files that pass every call on to other files, and an open file that does
// the same: the base of the wrappers that change one call or another (the
// headless run's held file; in the tests a read held half-way, a full disk,
// a call that fails).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform {

class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  std::int64_t Read(void* buffer, std::size_t size) override { return inner_->Read(buffer, size); }
  std::int64_t Write(const void* buffer, std::size_t size) override { return inner_->Write(buffer, size); }
  std::int64_t Size() override { return inner_->Size(); }
  bool Seek(std::int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
  // A read of the source and a Write here, so that what a wrapper does to
  // Write applies to a copy as well.
  std::int64_t CopyFrom(File& source, void* buffer, std::size_t size) override {
    const std::int64_t n = source.Read(buffer, size);
    return n <= 0 ? n : Write(buffer, static_cast<std::size_t>(n));
  }
  std::uint32_t Permissions() override { return inner_->Permissions(); }
  bool SetPermissions(std::uint32_t permissions) override { return inner_->SetPermissions(permissions); }

 protected:
  std::unique_ptr<File> inner_;
};

class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& inner) : inner_(inner) {}
  std::unique_ptr<File> Open(const char* p, OpenMode mode) override { return inner_.Open(p, mode); }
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

 protected:
  Files& inner_;
};

}  // namespace ostrel::platform
