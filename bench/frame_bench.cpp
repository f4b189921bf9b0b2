// The cost of composing one frame of the layer stack, as the renderer does
// it for every request: a 640x480 window with 30 opaque 200x150 layers,
// with and without a full-window cross-fade on top of them.
//
// Machines differ, so each frame's cost is also given as a multiple of a
// memcpy of one 640x480 24-bit frame timed in the same run (x_memcpy): the
// reference frame (BM_FrameWithCrossFade) is to stay at most 12 times that,
// the still stack (BM_FrameStill) at most 5 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "graphics/layer_table.h"
#include "graphics/renderer.h"

namespace {

using namespace ostrel::graphics;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStillLayers = 30;
constexpr int kFadeLayer = kStillLayers + 1;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * 3 * kHeight;

using Clock = std::chrono::steady_clock;

// The reference: a memcpy of one frame. The composition's buffers and
// pictures together are far larger than the nearest caches, so the copies
// go round several frames whose sum is too, each from and to a frame the
// copy before did not touch.
constexpr int kCopyFrames = 8;

class FrameCopier {
 public:
  FrameCopier() : from_(kCopyFrames, std::vector<std::uint8_t>(kFrameBytes, 1)), to_(kCopyFrames) {
    for (auto& frame : to_) frame.assign(kFrameBytes, 0);
    Copy(4 * kCopyFrames);
  }
  void Copy(int times) {
    for (int i = 0; i < times; ++i) {
      next_ = (next_ + 1) % kCopyFrames;
      std::memcpy(to_[next_].data(), from_[next_].data(), kFrameBytes);
      benchmark::DoNotOptimize(to_[next_].data());
      benchmark::ClobberMemory();
    }
  }

 private:
  std::vector<std::vector<std::uint8_t>> from_;
  std::vector<std::vector<std::uint8_t>> to_;
  int next_ = 0;
};

// The memcpy of one frame, in ns: set by BM_MemcpyFrame, or measured here
// when a filter left that one out.
double memcpyNs = 0;

double MemcpyFrameNs() {
  if (memcpyNs > 0) return memcpyNs;
  FrameCopier copier;
  const auto started = Clock::now();
  copier.Copy(2000);
  memcpyNs = std::chrono::duration<double, std::nano>(Clock::now() - started).count() / 2000;
  return memcpyNs;
}

void BM_MemcpyFrame(benchmark::State& state) {
  FrameCopier copier;
  const auto started = Clock::now();
  for (auto _ : state) copier.Copy(1);
  memcpyNs = std::chrono::duration<double, std::nano>(Clock::now() - started).count() /
             static_cast<double>(state.iterations());
  state.counters["x_memcpy"] = 1;
}

ImageBuffer Filled(int width, int height, std::uint8_t seed) {
  ImageBuffer image = CreateImage(width, height);
  for (std::uint32_t i = 0; i < image.header()->biSizeImage; ++i) {
    image.bits()[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  return image;
}

void Show(LayerState& half, ImageBuffer picture, int x, int y) {
  half.picture = std::move(picture);
  half.sourceRect = {0, 0, ImageWidth(half.picture), ImageHeight(half.picture)};
  half.x = x;
  half.y = y;
  half.visible = half.pendingVisible = 1;
}

// The stack: layers 1..30 spread over the window, and (crossFade) a
// full-window layer above them halfway through a cross-fade to another
// full-window picture.
std::unique_ptr<LayerTable> Stack(bool crossFade, bool fullWindowLayer) {
  auto layers = std::make_unique<LayerTable>();
  CreateCompositionBuffers(*layers, kWidth, kHeight);
  for (int t = 1; t <= kStillLayers; ++t) {
    Show(layers->At(t).front, Filled(200, 150, static_cast<std::uint8_t>(t)), (t * 53) % (kWidth - 200),
         (t * 37) % (kHeight - 150));
    layers->WorkBuffer(t) = CreateImage(kWidth, kHeight);
  }
  if (fullWindowLayer) {
    Layer& top = layers->At(kFadeLayer);
    Show(top.front, Filled(kWidth, kHeight, 1), 0, 0);
    layers->WorkBuffer(kFadeLayer) = CreateImage(kWidth, kHeight);
    if (crossFade) {
      Show(top.back, Filled(kWidth, kHeight, 99), 0, 0);
      top.front.transitionActive = top.front.transitionKind = TransitionKind::Fade;
      top.front.transitionLevel = 128;
    }
  }
  return layers;
}

void Compose(benchmark::State& state, bool crossFade, bool fullWindowLayer) {
  const auto layers = Stack(crossFade, fullWindowLayer);
  const auto started = Clock::now();
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> lock(layers->LayerLock);
    layers->RedrawRequested.store(1);
    bool drawn = false;
    benchmark::DoNotOptimize(ComposeFrame(*layers, drawn));
    benchmark::DoNotOptimize(layers->BackBuffer.bits()[0]);
  }
  const double frameNs = std::chrono::duration<double, std::nano>(Clock::now() - started).count() /
                         static_cast<double>(state.iterations());
  state.counters["x_memcpy"] = frameNs / MemcpyFrameNs();
  FreeCompositionBuffers(*layers);
}

// The reference frame: at most 12 memcpys of a frame.
void BM_FrameWithCrossFade(benchmark::State& state) { Compose(state, true, true); }
// The same stack without a transition: at most 5.
void BM_FrameStill(benchmark::State& state) { Compose(state, false, false); }
// The still stack with the full-window layer shown plainly on top.
void BM_FrameStillWithFullWindowLayer(benchmark::State& state) { Compose(state, false, true); }

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStillWithFullWindowLayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
