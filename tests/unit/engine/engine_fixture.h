// What the engine's tests run on: real files in a scratch folder mapped as
// drives (C: the hard disk, D: the disc drive), an in-memory key store, a
// clock whose timers tick only when the test says so, a Ui that answers
// message boxes as the test tells it and keeps their texts, and processes
// that record what they were asked to start.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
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
#include "unit/platform/scratch_folder.h"

namespace ostrel::engine::testing {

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
      texts_.push_back(text);
      responder = responder_;
    }
    if (responder) return responder(text, request);
    if (request.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    return request.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }
  int RunDialog(const platform::DialogTemplate&, platform::DialogHandler&) override { return 0; }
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

  ScratchFolder scratch;
  platform::PosixFiles files{std::make_unique<platform::DriveMap>(std::vector<platform::DriveEntry>{
                                 {'C', scratch / "c", platform::DriveType::Fixed},
                                 {'D', scratch / "d", platform::DriveType::CdRom}}),
                             "/tmp"};
  std::unique_ptr<platform::SqliteKeyStore> store = MemoryStore();
  TestClock clock;
  AppState app;
  test::FakeWindow window{app};
  ScriptedUi ui;
  RecordingProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log{true};
  platform::Services services{files, *store, clock, window, ui, processes, directx, log};
  InstallJob job;
  settings::Profile profile{files};
};

}  // namespace ostrel::engine::testing
