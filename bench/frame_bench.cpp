// The cost of composing one frame of the layer stack, as the renderer does
// it for every request: a 640x480 window with 30 opaque 200x150 layers,
// with and without a full-window cross-fade on top of them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "graphics/layer_table.h"
#include "graphics/renderer.h"

namespace {

using namespace ostrel::graphics;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStillLayers = 30;
constexpr int kFadeLayer = kStillLayers + 1;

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
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> lock(layers->LayerLock);
    layers->RedrawRequested.store(1);
    bool drawn = false;
    benchmark::DoNotOptimize(ComposeFrame(*layers, drawn));
    benchmark::DoNotOptimize(layers->BackBuffer.bits()[0]);
  }
  FreeCompositionBuffers(*layers);
}

// The reference frame: must stay under 1 ms on one core.
void BM_FrameWithCrossFade(benchmark::State& state) { Compose(state, true, true); }
// The same stack without a transition: under 0.3 ms.
void BM_FrameStill(benchmark::State& state) { Compose(state, false, false); }
// The still stack with the full-window layer shown plainly on top.
void BM_FrameStillWithFullWindowLayer(benchmark::State& state) { Compose(state, false, true); }

BENCHMARK(BM_FrameWithCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStillWithFullWindowLayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
