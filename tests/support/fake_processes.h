// Processes for tests: every start is recorded (and succeeds unless the
// test says otherwise), and named mutexes are held by name, by this process
// or, as the test says, by another one. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ostrel::test {

class FakeProcesses : public platform::Processes {
 public:
  struct Launch {
    std::string commandLine;
    bool handedOver;  // the instance mutex went with it
  };

  bool Start(const char* commandLine, const char*, const platform::NamedMutex* handOver) override {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back({commandLine, handOver != nullptr});
    return startSucceeds_;
  }
  std::unique_ptr<platform::NamedMutex> AcquireMutex(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++acquireAttempts_;
    if (freeAfterAttempts_ > 0 && acquireAttempts_ >= freeAfterAttempts_) held_.erase(name);
    if (held_.count(name) != 0) return nullptr;
    held_.insert(name);
    return std::make_unique<Handle>(*this, name);
  }
  bool MutexExists(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.count(name) != 0;
  }
  std::optional<Text> ExecutablePath() override { return std::nullopt; }

  // Before the code under test runs: whether starts succeed, and the
  // attempt at which another holder lets go of its mutexes (0: never).
  void SetStartSucceeds(bool succeeds) {
    std::lock_guard<std::mutex> lock(mutex_);
    startSucceeds_ = succeeds;
  }
  void FreeAfterAttempts(int attempts) {
    std::lock_guard<std::mutex> lock(mutex_);
    freeAfterAttempts_ = attempts;
  }
  // Another process takes the mutex name, or lets go of every one.
  void HoldElsewhere(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(name);
  }
  void FreeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
  }

  std::vector<Launch> Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  std::vector<std::string> CommandLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (const Launch& s : started_) lines.push_back(s.commandLine);
    return lines;
  }
  int AcquireAttempts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acquireAttempts_;
  }

 private:
  class Handle final : public platform::NamedMutex {
   public:
    Handle(FakeProcesses& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    ~Handle() override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      owner_.held_.erase(name_);
    }

   private:
    FakeProcesses& owner_;
    const std::string name_;
  };

  std::mutex mutex_;
  bool startSucceeds_ = true;
  int freeAfterAttempts_ = 0;
  int acquireAttempts_ = 0;
  std::set<std::string> held_;  // names some handle (here or elsewhere) holds
  std::vector<Launch> started_;
};

}  // namespace ostrel::test
