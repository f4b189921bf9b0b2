// Files held in memory, keyed by drive-form path (compared as written), for
// any test that does not need a real disk: drive types, free space and the
// temporary folder are the test's to choose, deletions can be made to fail
// for a number of passes, copy targets can be read-only, and deletions,
// copies and queries are recorded. Safe from any thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/platform.h"

namespace ostrel::test {

class MemoryFiles : public platform::Files {
 public:
  void Put(const std::string& path, std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(bytes);
  }
  void Put(const std::string& path, const std::string& text) {
    Put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  void Remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(path);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
  }
  bool Has(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(path) != 0;
  }
  bool Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.empty();
  }
  // The bytes of a file; empty when there is none.
  std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? std::vector<std::uint8_t>() : it->second;
  }

  // The drives there are (C: a fixed disk unless the test says otherwise).
  void SetDrives(std::map<char, platform::DriveType> drives) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_ = std::move(drives);
  }
  void SetDrive(char letter, platform::DriveType type) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_[letter] = type;
  }
  // What FreeBytes answers for every path; none: the query fails.
  void SetFreeBytes(std::optional<std::uint64_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    freeBytes_ = bytes;
  }
  void SetTempFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    temp_ = folder;
  }
  // The next passes deletions of path fail (the file is in use).
  void LockFor(const std::string& path, int passes) {
    std::lock_guard<std::mutex> lock(mutex_);
    lockedPasses_[path] = passes;
  }
  // A copy cannot replace path until it has been deleted.
  void MakeReadOnly(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    readOnly_.insert(path);
  }

  // What was asked of the files: deletions, copies ("from -> to"), the
  // paths of free-space queries and the number of drive-type queries.
  std::vector<std::string> Deletes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deletes_;
  }
  std::vector<std::string> Copies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return copies_;
  }
  std::vector<std::string> FreeQueries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return freeQueries_;
  }
  int DriveTypeQueries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return driveTypeQueries_;
  }

  // A file that is there opens for reading (a copy of its bytes at that
  // moment); nothing opens for writing.
  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (mode != platform::OpenMode::Read || it == files_.end()) return nullptr;
    return std::make_unique<ReadFile>(it->second);
  }
  bool ReadAll(const char* path, std::vector<std::uint8_t>& out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return false;
    out = it->second;
    return true;
  }
  std::optional<platform::FileAttributes> Attributes(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return platform::FileAttributes{false, false, it->second.size()};
  }
  bool List(const char*, std::vector<platform::FolderEntry>&) override { return false; }
  bool CreateFolder(const char*) override { return false; }
  bool RemoveFile(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    deletes_.push_back(path);
    readOnly_.erase(path);
    if (auto locked = lockedPasses_.find(path); locked != lockedPasses_.end() && locked->second > 0) {
      --locked->second;
      return false;
    }
    return files_.erase(path) == 1;
  }
  bool RemoveFolder(const char*) override { return false; }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    std::lock_guard<std::mutex> lock(mutex_);
    copies_.push_back(std::string(from) + " -> " + to);
    auto it = files_.find(from);
    if (it == files_.end() || (failIfExists && files_.count(to) != 0) || readOnly_.count(to) != 0)
      return false;
    files_[to] = it->second;
    return true;
  }
  bool ClearReadOnly(const char*) override { return false; }
  bool Rename(const char*, const char*) override { return false; }
  // A root is "X:" or "X:\", as the platform takes it.
  platform::DriveType DriveTypeOf(const char* root) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++driveTypeQueries_;
    const std::string r(root);
    if (r.size() < 2 || r[1] != ':' || (r.size() > 2 && r != std::string{r[0], ':', '\\'})) {
      return platform::DriveType::NoRootDir;
    }
    auto it = drives_.find(AsciiUpper(r[0]));
    return it == drives_.end() ? platform::DriveType::NoRootDir : it->second;
  }
  std::optional<std::uint64_t> FreeBytes(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    freeQueries_.push_back(path);
    return freeBytes_;
  }
  Text TempFolder() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Text::Cut(temp_);
  }
  Text WindowsFolder() override { return Text::Cut("C:\\WINDOWS"); }
  std::optional<std::string> HostPath(const char*) override { return std::nullopt; }
  std::optional<Text> DrivePath(const std::string&) override { return std::nullopt; }

 private:
  class ReadFile final : public platform::File {
   public:
    explicit ReadFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes_.size() - at_);
      if (n != 0) std::memcpy(buffer, bytes_.data() + at_, n);
      at_ += n;
      return static_cast<std::int64_t>(n);
    }
    std::int64_t Write(const void*, std::size_t) override { return -1; }
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Seek(std::int64_t, platform::SeekOrigin) override { return false; }
    std::int64_t CopyFrom(platform::File&, void*, std::size_t) override { return -1; }
    std::uint32_t Permissions() override { return 0; }
    bool SetPermissions(std::uint32_t) override { return false; }

   private:
    const std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
  };

  std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::map<char, platform::DriveType> drives_{{'C', platform::DriveType::Fixed}};
  std::optional<std::uint64_t> freeBytes_;
  std::string temp_ = "C:\\TEMP";
  std::map<std::string, int> lockedPasses_;
  std::set<std::string> readOnly_;
  std::vector<std::string> deletes_;
  std::vector<std::string> copies_;
  std::vector<std::string> freeQueries_;
  int driveTypeQueries_ = 0;
};

}  // namespace ostrel::test
