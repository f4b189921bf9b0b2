// What the engine's tests run on: real files in a scratch folder mapped as
// drives (C: the hard disk, D: the disc drive), an in-memory key store, a
// clock whose timers tick only when the test says so, a Ui that answers
// message boxes as the test tells it and keeps their texts, and processes
// that record what they were asked to start.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/cp932.h"
#include "core/install_job.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/sqlite_key_store.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "support/fakes.h"
#include "support/forwarding_files.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::installer::testing {

using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;
using platform::testing::WriteHostFile;

// Sleeps are cut to a millisecond; periodic timers tick when Tick() is called.
class TestClock final : public platform::Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    slept_ += ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms == 0 ? 0 : 1));
  }
  std::uint64_t NowMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t, std::function<void()> onTick) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[next_] = std::move(onTick);
    return next_++;
  }
  void StopPeriodic(TimerId id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
  }
  void Tick(int times = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < times; ++i) {
      for (auto& [id, onTick] : timers_) onTick();
    }
  }
  bool TimerRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !timers_.empty();
  }
  std::uint64_t Slept() const { return slept_.load(); }

 private:
  std::mutex mutex_;
  std::map<TimerId, std::function<void()>> timers_;
  TimerId next_ = 1;
  std::atomic<std::uint64_t> slept_{0};
};

// Answers each box with what the responder says (its default without one)
// and keeps the texts as UTF-8.
class ScriptedUi final : public platform::Ui {
 public:
  using Responder = std::function<platform::BoxAnswer(const std::string& text, const platform::BoxRequest&)>;

  platform::BoxAnswer ShowMessageBox(const platform::BoxRequest& request) override {
    const std::string text = Cp932ToUtf8Lossy(request.text);
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A test whose answers keep the engine asking ends here instead of
      // filling the memory.
      if (texts_.size() >= kMaxBoxes) {
        ADD_FAILURE() << "more than " << kMaxBoxes << " message boxes; the last: " << text;
        return request.buttons == platform::BoxButtons::Ok ? platform::BoxAnswer::Ok
                                                           : platform::BoxAnswer::No;
      }
      texts_.push_back(text);
      responder = responder_;
    }
    if (responder) return responder(text, request);
    if (request.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    return request.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }
  int RunDialog(const resources::DialogTemplate&, platform::DialogHandler&) override { return 0; }
  bool BrowseFolder(const char*, Text&) override { return false; }
  bool ShowDocument(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    documents_.emplace_back(path);
    return viewer;
  }

  void Respond(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::vector<std::string> Documents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return documents_;
  }
  bool viewer = true;

 private:
  static constexpr std::size_t kMaxBoxes = 1000;
  std::mutex mutex_;
  Responder responder_;
  std::vector<std::string> texts_;
  std::vector<std::string> documents_;
};

// Records every start; starts succeed unless a test says otherwise.
class RecordingProcesses final : public platform::Processes {
 public:
  bool Start(const char* commandLine, const char*, const platform::NamedMutex*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.emplace_back(commandLine);
    return succeed;
  }
  std::unique_ptr<platform::NamedMutex> AcquireMutex(const char*) override {
    return std::make_unique<platform::NamedMutex>();
  }
  bool MutexExists(const char*) override { return false; }
  std::optional<Text> ExecutablePath() override { return std::nullopt; }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  bool succeed = true;

 private:
  std::mutex mutex_;
  std::vector<std::string> started_;
};

// Passes everything on to the real files; a test can hold a read of one
// file after its first chunk, or make writes fail once a number of bytes is
// written (a full disk).
class HookedFiles final : public test::ForwardingFiles {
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

  class HookedFile final : public test::ForwardingFile {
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

class EngineTest : public ::testing::Test {
 protected:
  static std::unique_ptr<platform::SqliteKeyStore> MemoryStore() {
    std::string error;
    auto opened = platform::SqliteKeyStore::Open(":memory:", error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }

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
    settings::RegKey reg(*store);
    reg.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    ASSERT_EQ(reg.SetDword(subPath, name, value), 1);
    reg.Close();
  }

  ScratchFolder scratch;
  platform::PosixFiles files{std::make_unique<platform::DriveMap>(std::vector<platform::DriveEntry>{
                                 {'C', scratch / "c", platform::DriveType::Fixed},
                                 {'D', scratch / "d", platform::DriveType::CdRom}}),
                             "/tmp"};
  std::unique_ptr<platform::SqliteKeyStore> store = MemoryStore();
  TestClock clock;
  AppState app;
  test::FakeWindow window;
  ScriptedUi ui;
  RecordingProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log{true};
  test::FakeFonts fonts;
  platform::Services services{files, *store, clock, window, ui, processes, directx, log, fonts};
  InstallJob job;
  settings::Profile profile{files};
};

}  // namespace ostrel::installer::testing
