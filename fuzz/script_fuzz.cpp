// install.dat as a disc may hold it: any bytes are loaded as the script
// image and run for a bounded while. The main script thread is stepped
// here; the pointer tracker is polled here between steps with the pointer
// moved over the script's regions and pressed in them, so clicks and the
// enter and leave handlers run; threads started by Spawn, the handlers, the
// animation threads and the renderer run as threads of their own over a
// virtual clock. A run ends when the script ends, when it halts with no
// region to click, after a number of main steps, or when the clock's budget
// is spent; the engine then stops every thread it started. Some waits are
// real ones (a halted thread's, the tracker's for a handler that has not
// committed its changes, which a script can make last for ever): a watchdog
// ends a run that has taken more than a second of real time.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/layer_table.h"
#include "script/engine.h"
#include "script/instruction.h"
#include "script/pointer_thread.h"
#include "support/bmp_file.h"
#include "support/fakes.h"
#include "virtual_clock.h"

namespace {

using namespace ostrel;

constexpr int kMainSteps = 4000;
// Clicks that release a halted main thread: each may land on a Halt, which
// waits its 50 ms of real time.
constexpr unsigned kHaltClicks = 16;
constexpr std::uint64_t kBudgetMs = 2000;

// A window that keeps no frames: the renderer may present thousands.
struct FrameDroppingWindow final : test::FakeWindow {
  void Present(const platform::FrameView&) override {}
};

// Answers boxes as a user who takes the default at first, and then, as
// the same questions keep coming (insert the disc, retry?), answers no and
// yes in turn, so that every "ask again" loop of the engine has a way out.
// Keeps nothing of what it shows.
// Starts nothing; every named mutex is free.
class NoProcesses final : public platform::Processes {
 public:
  bool Start(const char*, const char*, const platform::NamedMutex*) override { return false; }
  std::unique_ptr<platform::NamedMutex> AcquireMutex(const char*) override {
    return std::make_unique<platform::NamedMutex>();
  }
  bool MutexExists(const char*) override { return false; }
  std::optional<Text> ExecutablePath() override { return std::nullopt; }
};

class PatientUi final : public platform::Ui {
 public:
  platform::BoxAnswer ShowMessageBox(const platform::BoxRequest& request) override {
    if (request.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    const int n = boxes_.fetch_add(1);
    if (n < kPatience) return request.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
    return n % 2 == 0 ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }
  int RunDialog(const resources::DialogTemplate&, platform::DialogHandler&) override { return 0; }
  bool BrowseFolder(const char*, Text&) override { return false; }
  bool ShowDocument(const char*) override { return false; }

 private:
  static constexpr int kPatience = 8;
  std::atomic<int> boxes_{0};
};

// The pictures a fuzzed script finds in setup_res: a few sizes, one of them
// a gradient fit to be a mask or a wipe order.
test::MemoryFiles& Pictures() {
  static test::MemoryFiles* files = [] {
    auto* f = new test::MemoryFiles;
    f->Put("D:\\setup_res\\a.bmp", test::BmpFile(16, 12, [](int x, int y) {
             return static_cast<test::Colour>((x * 16) << 16 | (y * 20) << 8 | 0x40);
           }));
    f->Put("D:\\setup_res\\b.bmp",
           test::BmpFile(3, 2, [](int x, int) { return x == 1 ? test::kWhite : test::kRed; }));
    f->Put("D:\\setup_res\\m.bmp", test::BmpFile(16, 12, [](int x, int y) {
             const auto v = static_cast<test::Colour>((x + y) * 9);
             return v << 16 | v << 8 | v;
           }));
    f->Put("D:\\setup_res\\w.bmp",
           test::BmpFile(64, 48, [](int x, int) { return x < 32 ? test::kBlack : test::kGray; }));
    return f;
  }();
  return *files;
}

struct Run {
  explicit Run(std::vector<std::uint8_t> image) {
    app.ResourceFolder.Assign("D:\\setup_res");
    app.ScriptFolder.Assign("D:");
    app.WindowRect = ClientRect{0, 0, 64, 48};
    engine.LoadImageBytes(std::move(image));
    engine.StartRenderer();
  }

  // Moves the pointer into region k (counted round the table) and presses.
  void ClickRegion(unsigned k) {
    const unsigned count = app.HotRegionCount.load();
    if (count == 0) return;
    const script::HotRegion& r = engine.regions[k % count];
    window.cursorX.store(r.x.load() + r.width.load() / 2);
    window.cursorY.store(r.y.load() + r.height.load() / 2);
    engine.Pointer().Poll();
    app.ButtonPressed.store(1);
    engine.Pointer().Poll();
  }

  bool AtHalt() {
    script::RawInstruction ins;
    return script::DecodeRaw(engine.Image(), engine.mainPC.Get(), ins) && ins.info != nullptr &&
           ins.info->name == "Halt";
  }

  void Go() {
    script::ScriptContext context(0, clock);
    unsigned clicks = 0;
    unsigned haltClicks = 0;
    for (int step = 0; step < kMainSteps && !clock.OverBudget() && app.PointerThreadStop.load() == 0;
         ++step) {
      if (step % 32 == 31) {
        // Now and then the pointer wanders off every region, then onto one.
        window.cursorX.store(-1);
        engine.Pointer().Poll();
        ClickRegion(clicks++);
      }
      if (AtHalt()) {
        // A halted main thread waits for a click; one that none can reach
        // would only wait.
        if (++haltClicks > kHaltClicks) break;
        ClickRegion(clicks++);
        if (!engine.mainPC.HasRedirect()) break;
      }
      if (engine.StepScript(nullptr, context) == 0) break;
    }
    context.waitTimer.Stop();
  }

  AppState app;
  fuzz::VirtualClock clock{kBudgetMs, app.ScriptRunning};
  test::MemoryFiles& files = Pictures();
  test::NullKeyStore keys;
  FrameDroppingWindow window;
  PatientUi ui;
  NoProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  test::FakeFonts fonts;
  platform::NoNotes notes;
  platform::Services services{files, keys, clock, window, ui, processes, directx, log, fonts, notes};
  graphics::LayerTable layers;
  InstallJob job;
  script::ScriptEngine engine{app, services, layers, job};  // last: goes first
};

}  // namespace

// Ends the script's threads and the tracker's waits when a run takes too
// long in real time; does nothing when the run ends first.
class Watchdog {
 public:
  Watchdog(AppState& app, std::chrono::milliseconds limit)
      : thread_([this, &app, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
          app.ScriptRunning.store(0);
          app.PointerThreadStop.store(1);
          app.PointerWake.Notify();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run(std::vector<std::uint8_t>(data, data + size));
  Watchdog watchdog(run.app, std::chrono::seconds(1));
  run.Go();
  return 0;
}
