// What the engine's tests run on: the test world, with real files in a
// scratch folder mapped as drives (C: the hard disk, D: the disc drive) and
// an in-memory key store in the place of its own, its clock pausing a real
// millisecond a sleep (the engine's threads poll each other), its log on and
// a document viewer that opens documents.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/install_job.h"
#include "platform/forwarding_files.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/sqlite_key_store.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "support/test_helpers.h"
#include "support/world.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::installer::testing {

using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;
using platform::testing::WriteHostFile;

// Passes everything on to the real files; a test can hold a read of one
// file after its first chunk, or make writes fail once a number of bytes is
// written (a full disk).
class HookedFiles final : public platform::ForwardingFiles {
 public:
  explicit HookedFiles(platform::Files& inner) : ForwardingFiles(inner) {}

  struct Hooks {
    std::mutex mutex;
    std::condition_variable changed;
    std::string holdAfterFirstChunk;  // drive-form path whose read is held
    bool held = false;                // the read is being held
    bool release = false;
    std::int64_t writeBudget = -1;    // bytes the disk still takes; -1: no limit
    bool permissionsUnknown = false;  // no file can tell its permissions
  };
  Hooks hooks;

  class HookedFile final : public platform::ForwardingFile {
   public:
    HookedFile(std::unique_ptr<platform::File> inner, Hooks& hooks, bool hold, bool writer)
        : ForwardingFile(std::move(inner)), hooks_(hooks), hold_(hold), writer_(writer) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      if (hold_ && reads_++ == 1) {
        std::unique_lock<std::mutex> lock(hooks_.mutex);
        hooks_.held = true;
        hooks_.changed.notify_all();
        hooks_.changed.wait(lock, [&] { return hooks_.release; });
      }
      return inner_->Read(buffer, size);
    }
    std::int64_t Write(const void* buffer, std::size_t size) override {
      if (writer_) {
        std::lock_guard<std::mutex> lock(hooks_.mutex);
        if (hooks_.writeBudget >= 0) {
          if (static_cast<std::int64_t>(size) > hooks_.writeBudget) {
            inner_->Write(buffer, static_cast<std::size_t>(hooks_.writeBudget));
            hooks_.writeBudget = 0;
            return -1;
          }
          hooks_.writeBudget -= static_cast<std::int64_t>(size);
        }
      }
      return inner_->Write(buffer, size);
    }
    std::uint32_t Permissions() override {
      std::lock_guard<std::mutex> lock(hooks_.mutex);
      return hooks_.permissionsUnknown ? 0 : inner_->Permissions();
    }

   private:
    Hooks& hooks_;
    const bool hold_;
    const bool writer_;
    int reads_ = 0;
  };

  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    auto file = inner_.Open(path, mode);
    if (!file) return nullptr;
    bool hold = false;
    {
      std::lock_guard<std::mutex> lock(hooks.mutex);
      hold = mode == platform::OpenMode::Read && hooks.holdAfterFirstChunk == path;
    }
    return std::make_unique<HookedFile>(
        std::move(file), hooks, hold,
        mode == platform::OpenMode::CreateAlways || mode == platform::OpenMode::Replace);
  }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    {
      std::lock_guard<std::mutex> lock(hooks.mutex);
      if (hooks.writeBudget >= 0) return false;  // the disk is full
    }
    return inner_.Copy(from, to, failIfExists);
  }
};

// The disks and the registry, made before the world that hands them out.
struct EngineMachine {
  static std::unique_ptr<platform::SqliteKeyStore> MemoryStore() {
    std::string error;
    auto opened = platform::SqliteKeyStore::Open(":memory:", error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }

  ScratchFolder scratch;
  platform::PosixFiles files{std::make_unique<platform::DriveMap>(std::vector<platform::DriveEntry>{
                                 {'C', scratch / "c", platform::DriveType::Fixed},
                                 {'D', scratch / "d", platform::DriveType::CdRom}}),
                             "/tmp"};
  std::unique_ptr<platform::SqliteKeyStore> store = MemoryStore();
};

class EngineTest : public ::testing::Test, protected EngineMachine, protected test::World {
 protected:
  EngineTest()
      : World({.files = &(EngineMachine::files),
               .keys = store.get(),
               .pause = test::FakeClock::Pause::Brief,
               .logOn = true}) {
    ui.SetDocumentViewer(true);
  }
  using EngineMachine::files;

  // A host path below the scratch folder (c/... is C:, d/... is D:).
  std::string Host(const std::string& rest) const { return scratch / rest; }
  void Write(const std::string& rest, const std::string& content) { WriteHostFile(Host(rest), content); }
  std::string Read(const std::string& rest) const { return ReadHostFile(Host(rest)); }
  bool Exists(const std::string& rest) const { return std::filesystem::exists(Host(rest)); }
  // Puts another medium into D:, as the headless `disc` command does.
  void SwapDisc(const std::string& rest) {
    std::string error;
    ASSERT_TRUE(files.Drives().Remap('D', Host(rest), error)) << error;
  }
  // The key at path below the root, opened without creating anything on
  // the way; kNone when it does not exist. The caller closes it.
  platform::KeyStore::Handle OpenExisting(const std::string& path) {
    using platform::KeyStore;
    KeyStore::Handle key = KeyStore::kCurrentUser;
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t end = std::min(path.find('\\', start), path.size());
      const std::string name = path.substr(start, end - start);
      start = end + 1;
      if (name.empty()) continue;
      bool found = false;
      char sub[256];
      for (std::uint32_t i = 0; !found && store->EnumSubKey(key, i, sub, sizeof sub); ++i)
        found = name == sub;
      const KeyStore::Handle next = found ? store->CreateKey(key, name.c_str()) : KeyStore::kNone;
      if (key != KeyStore::kCurrentUser) store->CloseKey(key);
      if (next == KeyStore::kNone) return KeyStore::kNone;
      key = next;
    }
    return key;
  }
  bool KeyExists(const std::string& path) {
    const auto key = OpenExisting(path);
    if (key != platform::KeyStore::kNone && key != platform::KeyStore::kCurrentUser) store->CloseKey(key);
    return key != platform::KeyStore::kNone;
  }
  // A mark below the company key (read without creating a key), or 99 when
  // there is none.
  std::uint32_t Mark(const std::string& subPath, const char* name) {
    const auto key = OpenExisting("Software\\StudioOstrel\\" + subPath);
    if (key == platform::KeyStore::kNone) return 99;
    std::uint32_t value = 99;
    platform::KeyStore::ValueType type{};
    std::size_t size = 0;
    if (!store->QueryValue(key, name, type, &value, sizeof value, size) || size != sizeof value) value = 99;
    store->CloseKey(key);
    return value;
  }
  std::string Value(const std::string& subPath, const char* name) {
    settings::RegKey reg(*store);
    reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    const Text text = reg.GetText(subPath.c_str(), name, "<none>");
    reg.Close();
    return std::string(text.view());
  }
  void SetMark(const char* subPath, const char* name, std::uint32_t value) {
    ASSERT_TRUE(test::SetMark(*store, subPath, name, value)) << subPath << " " << name;
  }

  AppState app;
  InstallJob job;
  settings::Profile profile{files};
};

}  // namespace ostrel::installer::testing
