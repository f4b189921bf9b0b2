// Files and a key store that fail one chosen call: the Nth call of a kind
// (an open, a read, a write, a folder made, a deletion, a key opened, a
// value set) fails as the system's call would fail, every other call goes
// through to the real service. Every call of every kind is counted, so a
// test can first count what a run does and then walk the fault over each
// call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/forwarding_files.h"
#include "platform/platform.h"

namespace ostrel::installer::testing {

enum class FaultKind : std::size_t { Open, Read, Write, CreateFolder, Delete, OpenKey, SetValue };
inline constexpr std::size_t kFaultKinds = 7;

inline const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Open:
      return "open";
    case FaultKind::Read:
      return "read";
    case FaultKind::Write:
      return "write";
    case FaultKind::CreateFolder:
      return "create folder";
    case FaultKind::Delete:
      return "delete";
    case FaultKind::OpenKey:
      return "open key";
    case FaultKind::SetValue:
      return "set value";
  }
  return "?";
}

// Which call fails; shared by the wrappers, used from any thread.
class FaultPlan {
 public:
  // The nth call (from 1) of kind fails; 0: none does. The counts restart.
  void Arm(FaultKind kind, int nth) {
    for (auto& c : counts_) c.store(0);
    kind_.store(kind);
    nth_.store(nth);
    hit_.store(false);
  }
  void Disarm() { nth_.store(0); }
  // Counts a call of kind (on what it names); true when it is the one to fail.
  bool Fails(FaultKind kind, const char* what = "") {
    const int n = counts_[static_cast<std::size_t>(kind)].fetch_add(1) + 1;
    if (nth_.load() == 0 || kind_.load() != kind || n != nth_.load()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = what != nullptr ? what : "";
    hit_.store(true);
    return true;
  }
  // What the failed call named (a path, a key), once one has failed.
  std::string Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }
  int Count(FaultKind kind) const { return counts_[static_cast<std::size_t>(kind)].load(); }
  bool Hit() const { return hit_.load(); }

 private:
  std::array<std::atomic<int>, kFaultKinds> counts_{};
  std::atomic<FaultKind> kind_{FaultKind::Open};
  std::atomic<int> nth_{0};
  std::atomic<bool> hit_{false};
  std::mutex mutex_;
  std::string failed_;
};

class FaultyFile final : public platform::ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<platform::File> inner, FaultPlan& plan, std::string path)
      : ForwardingFile(std::move(inner)), plan_(plan), path_(std::move(path)) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    return plan_.Fails(FaultKind::Read, path_.c_str()) ? -1 : inner_->Read(buffer, size);
  }
  std::int64_t Write(const void* buffer, std::size_t size) override {
    return plan_.Fails(FaultKind::Write, path_.c_str()) ? -1 : inner_->Write(buffer, size);
  }
  // A copy from another open file is a read there and a Write here (the
  // forwarding file's CopyFrom), so either can fail. Permissions has no
  // failure of its own to give and goes through.
  bool SetPermissions(std::uint32_t permissions) override {
    return !plan_.Fails(FaultKind::Write, path_.c_str()) && inner_->SetPermissions(permissions);
  }

 private:
  FaultPlan& plan_;
  const std::string path_;
};

// What reads and writes files counts as such: listing a folder and asking
// for attributes are reads, a whole-file copy, a rename and a change of
// attributes or permissions are writes.
class FaultyFiles final : public platform::ForwardingFiles {
 public:
  FaultyFiles(platform::Files& inner, FaultPlan& plan) : ForwardingFiles(inner), plan_(plan) {}

  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    if (plan_.Fails(FaultKind::Open, path)) return nullptr;
    auto file = inner_.Open(path, mode);
    if (!file) return nullptr;
    return std::make_unique<FaultyFile>(std::move(file), plan_, path);
  }
  bool ReadAll(const char* p, std::vector<std::uint8_t>& out) override {
    return !plan_.Fails(FaultKind::Read, p) && inner_.ReadAll(p, out);
  }
  std::optional<platform::FileAttributes> Attributes(const char* p) override {
    if (plan_.Fails(FaultKind::Read, p)) return std::nullopt;
    return inner_.Attributes(p);
  }
  bool List(const char* f, std::vector<platform::FolderEntry>& out) override {
    return !plan_.Fails(FaultKind::Read, f) && inner_.List(f, out);
  }
  bool CreateFolder(const char* p) override {
    return !plan_.Fails(FaultKind::CreateFolder, p) && inner_.CreateFolder(p);
  }
  bool RemoveFile(const char* p) override {
    return !plan_.Fails(FaultKind::Delete, p) && inner_.RemoveFile(p);
  }
  bool RemoveFolder(const char* p) override {
    return !plan_.Fails(FaultKind::Delete, p) && inner_.RemoveFolder(p);
  }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    return !plan_.Fails(FaultKind::Write, to) && inner_.Copy(from, to, failIfExists);
  }
  bool ClearReadOnly(const char* p) override {
    return !plan_.Fails(FaultKind::Write, p) && inner_.ClearReadOnly(p);
  }
  bool Rename(const char* from, const char* to) override {
    return !plan_.Fails(FaultKind::Write, to) && inner_.Rename(from, to);
  }

 private:
  FaultPlan& plan_;
};

// Opening (and creating) a key, setting a value and deleting a key can
// fail; reading goes through.
class FaultyKeyStore final : public platform::KeyStore {
 public:
  FaultyKeyStore(platform::KeyStore& inner, FaultPlan& plan) : inner_(inner), plan_(plan) {}

  Handle CreateKey(Handle parent, const char* subPath) override {
    return plan_.Fails(FaultKind::OpenKey, subPath) ? kNone : inner_.CreateKey(parent, subPath);
  }
  void CloseKey(Handle key) override { inner_.CloseKey(key); }
  bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) override {
    return !plan_.Fails(FaultKind::SetValue, name) && inner_.SetValue(key, name, type, data, size);
  }
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                  std::size_t& size) override {
    return inner_.QueryValue(key, name, type, data, capacity, size);
  }
  bool DeleteKey(Handle parent, const char* subPath) override {
    return !plan_.Fails(FaultKind::SetValue, subPath) && inner_.DeleteKey(parent, subPath);
  }
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override {
    return inner_.EnumSubKey(key, index, name, size);
  }

 private:
  platform::KeyStore& inner_;
  FaultPlan& plan_;
};

}  // namespace ostrel::installer::testing
