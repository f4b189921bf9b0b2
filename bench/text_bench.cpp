// What the text and number opcodes cost an install screen that polls them.
//
// Unchanged: the opcode finds its input equal to what it drew last and
// returns; this must stay under 1 us, without a lock or an allocation (the
// allocations per call are counted here; the lock is left alone by
// construction, and a unit test holds LayerLock while such calls run).
// Changed: ShowText of a 30-character Japanese line into a 400x24 layer,
// glyphs, softening and plane included, with the Linux text service; the
// goal is under 300 us. Beside it, in the same run, one Blit of the same
// 400x24 area, the reference the figures are read against.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "graphics/pixel_ops.h"
#include "platform/pango/pango_fonts.h"
#include "platform/shared/std_clock.h"
#include "script/engine.h"
#include "support/bmp_file.h"
#include "support/fake_ui.h"
#include "support/fakes.h"
#include "tools/assembler.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// Every allocation of the program is counted. The replacements sit on
// malloc and free, which GCC takes for a mismatch once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ostrel;

// An engine on fakes with the real text service, its script loaded, and the
// operands of each of its instructions decoded once.
struct Menu {
  Menu() {
    app.WindowRect = {0, 0, 640, 480};
    app.ResourceFolder.Assign("C:\\res");
    app.Progress.elapsedSeconds.store(5);
    app.Progress.secondsLeft.store(3725);
    app.TitleTable[0].title = Text::Cut("Title");
    app.Progress.currentFile.Set("data\\file.pak");
    files.Put("C:\\res\\digits.bmp", test::BmpFile(100, 16, [](int x, int) { return test::Colour(x * 2); }));
    std::vector<std::uint8_t> image;
    std::string errors;
    const std::string source = R"(
      CreateFont 0, -16, 0, 400, "ＭＳ Ｐゴシック"
      LoadOverlay 0, "digits.bmp", ""
      SetVisible 1, 1
      Commit
      ShowText 1, 0, 400, 24, 5, 255, 255, 255, "インストール中のファイルを確認しています。しばらくお待ち下"
      ShowText 1, 0, 400, 24, 5, 255, 255, 255, "ファイルをコピーしています。そのままお待ち下さいませ、もう少し"
      ShowNumber 2, 0, 0, 0, 10, 16, 3, 12345
      ShowCopyFile 3, 0, 400, 24, 0, 255, 255, 255
      ShowTitleName 4, 0, 400, 24, 0, 255, 255, 255
      ShowTimeLeft 5, 0, 400, 24, 0, 255, 255, 255, 0
    )";
    if (!tools::Assemble(source, "bench.s", image, errors)) {
      std::fprintf(stderr, "%s", errors.c_str());
      std::abort();
    }
    engine.LoadImageBytes(std::move(image));
    for (std::uint32_t at = script::kFirstInstruction; at < engine.Size();) {
      script::RawInstruction raw;
      if (!script::DecodeRaw({engine.Base(), engine.Size()}, at, raw) || raw.info == nullptr) std::abort();
      Instruction i;
      i.op = raw.info;
      script::ResolveOperands(engine, raw, i.operands);
      at = raw.next;
      code.push_back(i);
    }
    for (std::size_t i = 0; i < 4; ++i) Run(i);  // font, strip, shown layer 1
  }
  int Run(std::size_t i) {
    script::Step step{engine, pc, context, true};
    return code[i].op->handler(step, code[i].operands);
  }

  struct Instruction {
    const script::OpcodeInfo* op;
    script::Operands operands;
  };

  AppState app;
  platform::StdClock clock;
  test::MemoryFiles files;
  test::NullKeyStore keys;
  test::FakeWindow window;
  test::FakeUi ui;
  test::FakeProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  platform::PangoFonts fonts;
  platform::NoNotes notes;  // forgotten, so that a long run does not grow
  platform::Services services{files, keys, clock, window, ui, processes, directx, log, fonts, notes};
  graphics::LayerTable layers;
  InstallJob job;
  script::ScriptEngine engine{app, services, layers, job};
  script::ProgramCounter pc;
  script::ScriptContext context{0, clock};
  std::vector<Instruction> code;
};

constexpr std::size_t kShowTextA = 4;
constexpr std::size_t kShowTextB = 5;

// The polling loop: each opcode once to draw, then unchanged.
void Unchanged(benchmark::State& state, std::size_t instruction) {
  Menu menu;
  menu.Run(instruction);
  const long before = gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(menu.Run(instruction));
  state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}
void BM_UnchangedShowText(benchmark::State& state) { Unchanged(state, kShowTextA); }
void BM_UnchangedShowNumber(benchmark::State& state) { Unchanged(state, 6); }
void BM_UnchangedShowCopyFile(benchmark::State& state) { Unchanged(state, 7); }
void BM_UnchangedShowTitleName(benchmark::State& state) { Unchanged(state, 8); }
void BM_UnchangedShowTimeLeft(benchmark::State& state) { Unchanged(state, 9); }

// Every call draws: the two lines take turns on the shown layer.
void BM_ChangedShowText30JapaneseInto400x24(benchmark::State& state) {
  Menu menu;
  bool a = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(menu.Run(a ? kShowTextA : kShowTextB));
    a = !a;
  }
}

// The reference: one opaque Blit of the same 400x24 area.
void BM_Blit400x24(benchmark::State& state) {
  graphics::ImageBuffer source = graphics::CreateImage(400, 24);
  graphics::ImageBuffer destination = graphics::CreateImage(640, 480);
  for (std::uint32_t i = 0; i < source.header()->biSizeImage; ++i)
    source.bits()[i] = static_cast<std::uint8_t>(i);
  for (auto _ : state) {
    graphics::Blit(destination, 100, 200, source, {0, 0, 400, 24}, graphics::kKeyNone, 0);
    benchmark::DoNotOptimize(destination.bits()[0]);
  }
}

BENCHMARK(BM_UnchangedShowText);
BENCHMARK(BM_UnchangedShowNumber);
BENCHMARK(BM_UnchangedShowCopyFile);
BENCHMARK(BM_UnchangedShowTitleName);
BENCHMARK(BM_UnchangedShowTimeLeft);
BENCHMARK(BM_ChangedShowText30JapaneseInto400x24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blit400x24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
