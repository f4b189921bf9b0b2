// Fakes of the platform services for unit tests: files in memory, a clock
// that ticks on demand, processes that record, a window that keeps what it
// is asked to do and hands close requests to its window procedure, fonts,
// a log and a DirectX level. The scripted Ui is in support/fake_ui.h, the
// world that hands them all out in support/world.h.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cp932.h"
#include "support/fake_clock.h"
#include "support/fake_processes.h"
#include "support/memory_files.h"
#include "platform/platform.h"
#include "platform/shared/unavailable_key_store.h"

namespace ostrel::test {

// A main window that keeps what it is asked to do (it can be made to fail to
// be created, and its message loop returns at once). A close request, sent or
// posted, goes to the window procedure it was created with, one event at a
// time as a message loop hands them over, on the calling thread; when the
// procedure lets the window close, it is destroyed (OnDestroy) and takes no
// events any more. Before Create a close request goes nowhere.
class FakeWindow : public platform::Window {
 public:
  bool Create(const platform::WindowSpec& spec, platform::WindowEvents& events) override {
    eventsGiven.store(&events);
    if (!createSucceeds.load()) return false;
    created.emplace(spec);
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_ = &events;
    return true;
  }
  void ScreenSize(int& width, int& height) override {
    width = 1024;
    height = 768;
  }
  // The loop returns at once, with the code the test chose.
  int RunMessageLoop(const std::atomic<std::uint8_t>&) override {
    ++loops;
    return loopResult.load();
  }
  void WakeLoop() override { ++loopWakes; }
  void PostQuit(int code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    quits_.push_back(code);
  }
  std::vector<int> Quits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quits_;
  }
  std::atomic<bool> createSucceeds{true};
  std::atomic<platform::WindowEvents*> eventsGiven{nullptr};  // by the last Create, made or not
  std::atomic<int> loopResult{0};
  std::atomic<int> loops{0};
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
  std::vector<int> quits_;
  std::function<void()> afterCursorRead_;
};

// Keeps the layer notes as the headless transcript writes them
// ("text 3 \"abc\"", "number 2 7").
class FakeNotes : public platform::LayerNotes {
 public:
  void NoteLayerText(int layer, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back("text " + std::to_string(layer) + " \"" + Cp932ToUtf8Lossy(text) + "\"");
  }
  void NoteLayerNumber(int layer, std::uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back("number " + std::to_string(layer) + " " + std::to_string(value));
  }
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

// A key store that holds nothing, for tests that never touch the registry.
using NullKeyStore = platform::UnavailableKeyStore;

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
