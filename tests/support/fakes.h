// Fakes of the platform services for unit tests: an in-memory file system,
// a window that keeps what it is asked to do and hands close requests to its
// window procedure, and a Ui that answers message boxes with their default
// and records them.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cp932.h"
#include "platform/platform.h"
#include "platform/shared/unavailable_key_store.h"

namespace ostrel::test {

// Files held in memory, keyed by drive-form path (compared as written).
class MemoryFiles : public platform::Files {
 public:
  void Put(const std::string& path, std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(bytes);
  }
  void Put(const std::string& path, const std::string& text) {
    Put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  std::unique_ptr<platform::File> Open(const char*, platform::OpenMode) override { return nullptr; }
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
  bool RemoveFile(const char*) override { return false; }
  bool RemoveFolder(const char*) override { return false; }
  bool Copy(const char*, const char*, bool) override { return false; }
  bool ClearReadOnly(const char*) override { return false; }
  bool Rename(const char*, const char*) override { return false; }
  platform::DriveType DriveTypeOf(const char*) override { return platform::DriveType::Fixed; }
  std::optional<std::uint64_t> FreeBytes(const char*) override { return std::nullopt; }
  Text TempFolder() override { return Text::Cut("C:\\TEMP"); }
  Text WindowsFolder() override { return Text::Cut("C:\\WINDOWS"); }
  std::optional<std::string> HostPath(const char*) override { return std::nullopt; }
  std::optional<Text> DrivePath(const std::string&) override { return std::nullopt; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

// A main window that keeps what it is asked to do. A close request, sent or
// posted, goes to the window procedure it was created with, one event at a
// time as a message loop hands them over, on the calling thread; when the
// procedure lets the window close, it is destroyed (OnDestroy) and takes no
// events any more. Before Create a close request goes nowhere.
class FakeWindow : public platform::Window {
 public:
  bool Create(const platform::WindowSpec& spec, platform::WindowEvents& events) override {
    created = spec;
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_ = &events;
    return true;
  }
  void ScreenSize(int& width, int& height) override {
    width = 1024;
    height = 768;
  }
  int RunMessageLoop(const std::atomic<std::uint8_t>&) override { return 0; }
  void WakeLoop() override { ++loopWakes; }
  void PostQuit(int) override {}
  void BeginDrag() override { ++beginDrags; }
  std::optional<platform::WindowSpec> created;
  std::atomic<int> beginDrags{0};
  std::atomic<int> loopWakes{0};

  void SendClose() override {
    ++sentCloses;
    DeliverClose();
  }
  void PostClose() override {
    ++postedCloses;
    DeliverClose();
  }
  void Restore() override { ++restores; }
  void Show() override { ++shows; }
  void Present(const platform::FrameView& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    FrameCopy copy{frame.width, frame.height, frame.stride, {}};
    copy.pixels.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.stride) * frame.height);
    frames_.push_back(std::move(copy));
  }

  bool CursorClientPos(int& x, int& y) override {
    x = cursorX.load();
    y = cursorY.load();
    std::function<void()> after;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      after.swap(afterCursorRead_);
    }
    if (after) after();
    return true;
  }
  // Runs once, right after the next read of the cursor: a motion that comes
  // while the reader is busy with what it read.
  void AfterNextCursorRead(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    afterCursorRead_ = std::move(action);
  }
  void EndDrag() override { ++endDrags; }
  void NoteLayerText(int layer, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back("text " + std::to_string(layer) + " \"" + Cp932ToUtf8Lossy(text) + "\"");
  }
  void NoteLayerNumber(int layer, std::uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back("number " + std::to_string(layer) + " " + std::to_string(value));
  }
  // The notes as the headless transcript writes them ("text 3 \"abc\"").
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }

  struct FrameCopy {
    int width, height, stride;
    std::vector<std::uint8_t> pixels;
  };
  std::vector<FrameCopy> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

  std::atomic<int> sentCloses{0};
  std::atomic<int> postedCloses{0};
  std::atomic<int> restores{0};
  std::atomic<int> shows{0};
  std::atomic<bool> destroyed{false};
  std::atomic<int> cursorX{-10000};  // outside the window until a test moves it
  std::atomic<int> cursorY{-10000};
  std::atomic<int> endDrags{0};

 private:
  void DeliverClose() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    if (events_ == nullptr || !events_->OnClose()) return;
    events_->OnDestroy();
    events_ = nullptr;
    destroyed.store(true);
  }

  std::mutex eventsMutex_;
  platform::WindowEvents* events_ = nullptr;  // guarded by eventsMutex_; null once destroyed
  std::mutex mutex_;
  std::vector<FrameCopy> frames_;
  std::vector<std::string> notes_;
  std::function<void()> afterCursorRead_;
};

// A clock whose sleeps take no time (they only move its reading on) and
// whose periodic timers tick only when the test says so. A thread that
// sleeps on it in a loop spins, so tests give such threads something to
// wait for that is not time.
class FakeClock : public platform::Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    now_.fetch_add(ms);
    std::this_thread::yield();
  }
  std::uint64_t NowMs() override { return now_.load(); }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[nextId_] = {periodMs, std::move(onTick)};
    return nextId_++;
  }
  void StopPeriodic(TimerId id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
  }

  // The periods of the timers that run now.
  std::vector<std::uint32_t> Periods() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> periods;
    for (const auto& [id, timer] : timers_) periods.push_back(timer.period);
    return periods;
  }
  // One period of every running timer passes. Callbacks run under the lock,
  // so that a timer stopped meanwhile never ticks again.
  void Tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, timer] : timers_) timer.onTick();
  }

 private:
  struct Timer {
    std::uint32_t period;
    std::function<void()> onTick;
  };
  std::atomic<std::uint64_t> now_{0};
  std::mutex mutex_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
};

// Answers every message box with its default and remembers the texts (as UTF-8).
class FakeUi : public platform::Ui {
 public:
  platform::BoxAnswer ShowMessageBox(const platform::BoxRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(Cp932ToUtf8Lossy(request.text));
    captions_.push_back(Cp932ToUtf8Lossy(request.caption));
    if (request.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    return request.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }
  int RunDialog(const resources::DialogTemplate&, platform::DialogHandler&) override { return 0; }
  bool BrowseFolder(const char*, Text&) override { return false; }
  bool ShowDocument(const char*) override { return false; }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::vector<std::string> Captions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captions_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::string> captions_;
};

// A key store that holds nothing, for tests that never touch the registry.
using NullKeyStore = platform::UnavailableKeyStore;

// Starts nothing and holds every mutex it is asked for.
class NullProcesses : public platform::Processes {
 public:
  bool Start(const char*, const char*, const platform::NamedMutex*) override { return false; }
  std::unique_ptr<platform::NamedMutex> AcquireMutex(const char*) override {
    return std::make_unique<platform::NamedMutex>();
  }
  bool MutexExists(const char*) override { return false; }
  std::optional<Text> ExecutablePath() override { return std::nullopt; }
};

// Reports one DirectX level, 0x500 unless a test sets another.
class FakeDirectX : public platform::DirectX {
 public:
  std::uint32_t Level() override { return level; }
  std::uint32_t level = 0x500;
};

// Fonts that draw every text as one white block, two pixels wide a byte and
// four pixels high, at the box's top-left corner (cut to the target), and
// remember what they were asked.
class FakeFonts : public platform::Fonts {
 public:
  struct FakeFont : platform::Font {
    FakeFont(std::int32_t h, std::int32_t w, std::string f) : height(h), weight(w), face(std::move(f)) {}
    std::int32_t height;
    std::int32_t weight;
    std::string face;  // CP932
  };
  struct Drawn {
    std::string text;  // CP932
    platform::RegionRect box;
    const platform::Font* font;
    int width, height;
  };

  std::unique_ptr<platform::Font> MakeFont(std::int32_t height, std::int32_t weight,
                                           const char* face) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
    return std::make_unique<FakeFont>(height, weight, face);
  }
  void DrawWrapped(const platform::PixelTarget& target, const platform::Font* font,
                   const platform::RegionRect& box, std::string_view text) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      drawn_.push_back({std::string(text), box, font, target.width, target.height});
    }
    for (int y = 0; y < target.height; ++y) {
      std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(target.height - 1 - y) * target.stride;
      for (int x = 0; x < target.width; ++x) {
        const int right = box.left + 2 * static_cast<int>(text.size());
        const bool glyph = x >= box.left && x < right && y >= box.top && y < box.top + 4;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = glyph ? 255 : 0;
      }
    }
  }

  int Made() {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  std::vector<Drawn> DrawnTexts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }

 private:
  std::mutex mutex_;
  int made_ = 0;
  std::vector<Drawn> drawn_;
};

// Keeps the lines written to it, when a test turns it on.
class MemoryLog : public platform::Log {
 public:
  explicit MemoryLog(bool enabled = false, bool tracing = false) : enabled_(enabled), tracing_(tracing) {}
  bool Enabled() const override { return enabled_; }
  bool Tracing() const override { return tracing_; }
  // Before the threads that write to it start.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void Write(const char* line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  bool enabled_;
  bool tracing_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace ostrel::test
