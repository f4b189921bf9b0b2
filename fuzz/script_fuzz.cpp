// install.dat as a disc may hold it: any bytes are loaded as the script
// image and run for a bounded while. The main script thread is stepped
// here; the pointer tracker is polled here between steps with the pointer
// moved over the script's regions and pressed in them, so clicks and the
// enter and leave handlers run; threads started by Spawn, the handlers, the
// animation threads and the renderer run as threads of their own over a
// virtual clock. A run ends when the script ends, when it halts with no
// region to click, after a number of main steps, or when the clock's budget
// is spent; the engine then stops every thread it started.
#include <cstddef>
#include <cstdint>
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
    engine.LoadImage(std::move(image));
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
    for (int step = 0; step < kMainSteps && !clock.OverBudget(); ++step) {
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
  test::FakeUi ui;
  test::NullProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  test::FakeFonts fonts;
  platform::Services services{files, keys, clock, window, ui, processes, directx, log, fonts};
  graphics::LayerTable layers;
  InstallJob job;
  script::ScriptEngine engine{app, services, layers, job};  // last: goes first
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run(std::vector<std::uint8_t>(data, data + size));
  run.Go();
  return 0;
}
