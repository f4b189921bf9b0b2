// How fast the pixel operations compose window-size frames.
//
// Every figure is set beside a memcpy of the same frame bytes and, for the
// two blends the renderer leans on, beside pixman's OVER on the same pixels
// in its own 32-bit format (through a solid and through an a8 mask), all
// measured in the same run. After the usual table the program prints the
// ratios: bytes per second of the operation over those of memcpy, and how
// many times faster than pixman it is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "graphics/image_buffer.h"
#include "ratio_reporter.h"
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

#if defined(OSTREL_BENCH_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace ostrel::graphics;

struct FrameSize {
  int width;
  int height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

constexpr FrameSize kFrames[] = {{640, 480}, {1280, 720}};
constexpr std::uint32_t kMagenta = 0xFF00FF;

// A picture with smooth gradients and a little noise, like a menu background.
ImageBuffer Picture(const FrameSize& f, unsigned seed) {
  ImageBuffer image = CreateImage(f.width, f.height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(0, 15);
  std::memset(image.bits(), 0, image.header()->biSizeImage);
  for (int y = 0; y < f.height; ++y) {
    std::uint8_t* p = PixelAt(image, 0, y);
    for (int x = 0; x < f.width; ++x, p += 3) {
      p[0] = static_cast<std::uint8_t>((x * 200 / f.width + noise(rng)) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 200 / f.height + noise(rng)) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x + y) * 100 / f.width + noise(rng)) & 0xFF);
    }
  }
  return image;
}

// Weights of a cut-out: an ellipse that is opaque inside, transparent
// outside, with a soft rim; about half the weights are 0, a third 255.
GrayPlanePtr CutOutMask(const FrameSize& f) {
  GrayPlanePtr plane;
  MakeFilledGrayPlane(f.width, f.height, 0, plane);
  const double outer = std::sqrt(2.0 / std::numbers::pi);                  // ellipse area: half the frame
  const double inner = std::sqrt(4.0 / (3.0 * std::numbers::pi)) / outer;  // a third of it, relative
  const double a = outer * f.width / 2, b = outer * f.height / 2;
  for (int y = 0; y < f.height; ++y) {
    std::uint8_t* row = plane->Row(y);
    for (int x = 0; x < f.width; ++x) {
      const double dx = (x + 0.5 - f.width / 2.0) / a, dy = (y + 0.5 - f.height / 2.0) / b;
      const double rho = std::sqrt(dx * dx + dy * dy);
      const double v = 255.0 * (1.0 - rho) / (1.0 - inner);
      row[x] = static_cast<std::uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
    }
  }
  return plane;
}

// The same proportions scattered pixel by pixel: no runs at all.
GrayPlanePtr NoiseMask(const FrameSize& f) {
  GrayPlanePtr plane;
  MakeFilledGrayPlane(f.width, f.height, 0, plane);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 5), byte(1, 254);
  for (std::size_t i = 0; i < plane->Count(); ++i) {
    const int k = pick(rng);
    plane->Values()[i] = static_cast<std::uint8_t>(k < 3 ? 0 : (k < 5 ? 255 : byte(rng)));
  }
  return plane;
}

struct MaskShare {
  double zero, full;
};
MaskShare Share(const GrayPlane& plane) {
  std::size_t zero = 0, full = 0;
  for (std::size_t i = 0; i < plane.Count(); ++i) {
    zero += plane.Values()[i] == 0;
    full += plane.Values()[i] == 255;
  }
  return {double(zero) / plane.Count(), double(full) / plane.Count()};
}

// The pictures one frame size needs, made once.
struct Scene {
  FrameSize size;
  ImageBuffer back, picture, keyed;
  GrayPlanePtr cutOut, noise;

  explicit Scene(const FrameSize& f)
      : size(f),
        back(Picture(f, 1)),
        picture(Picture(f, 2)),
        keyed(Picture(f, 3)),
        cutOut(CutOutMask(f)),
        noise(NoiseMask(f)) {
    // Magenta wherever the cut-out is transparent: the usual keyed sprite.
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (cutOut->Row(y)[x] == 0) std::memcpy(PixelAt(keyed, x, y), "\xFF\x00\xFF", 3);
  }
  Rect Whole() const { return Rect{0, 0, size.width, size.height}; }
  std::int64_t FrameBytes() const { return back.header()->biSizeImage; }
};

// The machine the figures come from is often shared: each figure is the
// median of several short runs, which a passing load disturbs less.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->MinTime(0.05)->Repetitions(7)->ReportAggregatesOnly(true);
}

template <class Body>
void Run(benchmark::State& state, const Scene& scene, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * scene.FrameBytes());
}

#if defined(OSTREL_BENCH_PIXMAN)
// The scene's pixels in pixman's 32-bit format, and its mask as a8.
struct PixmanScene {
  pixman_image_t* dst = nullptr;
  pixman_image_t* src = nullptr;
  pixman_image_t* mask = nullptr;
  pixman_image_t* solid = nullptr;

  explicit PixmanScene(const Scene& s) {
    const int w = s.size.width, h = s.size.height;
    dst = ToX888(s.back);
    src = ToX888(s.picture);
    mask = pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, (w + 3) / 4 * 4);
    auto* m = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(mask));
    const int maskStride = pixman_image_get_stride(mask);
    for (int y = 0; y < h; ++y)
      std::memcpy(m + y * maskStride, s.cutOut->Row(y), static_cast<std::size_t>(w));
    const pixman_color_t half{0, 0, 0, 0x8080};
    solid = pixman_image_create_solid_fill(&half);
  }
  ~PixmanScene() {
    for (pixman_image_t* image : {dst, src, mask, solid}) pixman_image_unref(image);
  }
  PixmanScene(const PixmanScene&) = delete;
  PixmanScene& operator=(const PixmanScene&) = delete;

  static pixman_image_t* ToX888(const ImageBuffer& image) {
    const int w = ImageWidth(image), h = ImageHeight(image);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, nullptr, w * 4);
    auto* bits = pixman_image_get_data(out);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = PixelAt(image, 0, y);
      for (int x = 0; x < w; ++x, p += 3) {
        bits[y * w + x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      }
    }
    return out;
  }
};
#endif

// ------------------------------------------------------------ reporting ---

using ostrel::bench::RatioReporter;

struct RowSpec {
  const char* op;
  const char* pixmanPeer;  // the pixman run to compare with, or null
};

void PrintRatios(const RatioReporter& r, const std::vector<std::unique_ptr<Scene>>& scenes) {
  const RowSpec rows[] = {
      {"Blit mode 0", nullptr},
      {"Blit mode 1", nullptr},
      {"BlendLevel mode 0", "pixman OVER solid"},
      {"BlendLevel mode 0 (scalar)", "pixman OVER solid"},
      {"BlendLevel mode 1", nullptr},
      {"BlendLevel mode 2", nullptr},
      {"BlendPlane mode 0 cut-out", "pixman OVER a8 cut-out"},
      {"BlendPlane mode 0 cut-out (scalar)", "pixman OVER a8 cut-out"},
      {"BlendPlane mode 0 noise", nullptr},
  };
  std::printf("\nRatios, measured in this run (kernels: %s)\n",
              ostrel::graphics::detail::SelectKernels().name);
  for (const auto& scene : scenes) {
    const std::string size = scene->size.Name();
    const auto memcpyIt = r.times.find("memcpy/" + size);
    if (memcpyIt == r.times.end()) continue;
    const MaskShare share = Share(*scene->cutOut);
    std::printf("\n%s frame, %lld bytes; cut-out mask %.0f%% 0, %.0f%% 255; memcpy %.1f us\n", size.c_str(),
                static_cast<long long>(scene->FrameBytes()), 100 * share.zero, 100 * share.full,
                memcpyIt->second);
    std::printf("  %-36s %10s %12s %22s\n", "operation", "time (us)", "x memcpy", "x pixman (faster by)");
    for (const RowSpec& row : rows) {
      const auto it = r.times.find(std::string(row.op) + "/" + size);
      if (it == r.times.end()) continue;
      std::string versus = "";
      if (row.pixmanPeer != nullptr) {
        const auto peer = r.times.find(std::string(row.pixmanPeer) + "/" + size);
        if (peer != r.times.end()) {
          char text[64];
          std::snprintf(text, sizeof text, "%.2f (%s)", peer->second / it->second, row.pixmanPeer + 7);
          versus = text;
        }
      }
      std::printf("  %-36s %10.1f %12.2f %22s\n", row.op, it->second, memcpyIt->second / it->second,
                  versus.c_str());
    }
    for (const char* peer : {"pixman OVER solid", "pixman OVER a8 cut-out"}) {
      const auto it = r.times.find(std::string(peer) + "/" + size);
      if (it == r.times.end()) continue;
      std::printf("  %-36s %10.1f %12.2f\n", peer, it->second, memcpyIt->second / it->second);
    }
  }
}

void Register(Scene& s) {
  using benchmark::State;
  const std::string size = "/" + s.size.Name();
  auto add = [&](const std::string& name, auto body) {
    Configure(benchmark::RegisterBenchmark((name + size).c_str(),
                                           [&s, body](State& state) { Run(state, s, body); }));
  };
  const auto& scalar = detail::ScalarKernels();
  add("memcpy",
      [&s] { std::memcpy(s.back.bits(), s.picture.bits(), static_cast<std::size_t>(s.FrameBytes())); });
  add("Blit mode 0", [&s] { Blit(s.back, 0, 0, s.picture, s.Whole(), kKeyNone, 0); });
  add("Blit mode 1", [&s] { Blit(s.back, 0, 0, s.keyed, s.Whole(), kKeySource, kMagenta); });
  for (std::uint8_t mode = 0; mode < 3; ++mode) {
    add("BlendLevel mode " + std::to_string(mode),
        [&s, mode] { BlendLevel(s.back, 0, 0, s.picture, s.Whole(), 128, mode); });
  }
  add("BlendLevel mode 0 (scalar)",
      [&s, &scalar] { detail::BlendLevelWith(scalar, s.back, 0, 0, s.picture, s.Whole(), 128, 0); });
  add("BlendPlane mode 0 cut-out", [&s] { BlendPlane(s.back, 0, 0, s.picture, s.Whole(), *s.cutOut, 0, 0); });
  add("BlendPlane mode 0 cut-out (scalar)",
      [&s, &scalar] { detail::BlendPlaneWith(scalar, s.back, 0, 0, s.picture, s.Whole(), *s.cutOut, 0, 0); });
  add("BlendPlane mode 0 noise", [&s] { BlendPlane(s.back, 0, 0, s.picture, s.Whole(), *s.noise, 0, 0); });
}

#if defined(OSTREL_BENCH_PIXMAN)
void RegisterPixman(Scene& s, PixmanScene& p) {
  const std::string size = "/" + s.size.Name();
  const int w = s.size.width, h = s.size.height;
  Configure(benchmark::RegisterBenchmark(
      ("pixman OVER solid" + size).c_str(), [&s, &p, w, h](benchmark::State& state) {
        Run(state, s,
            [&] { pixman_image_composite32(PIXMAN_OP_OVER, p.src, p.solid, p.dst, 0, 0, 0, 0, 0, 0, w, h); });
      }));
  Configure(benchmark::RegisterBenchmark(
      ("pixman OVER a8 cut-out" + size).c_str(), [&s, &p, w, h](benchmark::State& state) {
        Run(state, s,
            [&] { pixman_image_composite32(PIXMAN_OP_OVER, p.src, p.mask, p.dst, 0, 0, 0, 0, 0, 0, w, h); });
      }));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The benchmarks hold references to the scenes: they stay where they are
  // until the end.
  std::vector<std::unique_ptr<Scene>> scenes;
#if defined(OSTREL_BENCH_PIXMAN)
  std::vector<std::unique_ptr<PixmanScene>> pixman;
#endif
  for (const FrameSize& f : kFrames) {
    scenes.push_back(std::make_unique<Scene>(f));
    Register(*scenes.back());
#if defined(OSTREL_BENCH_PIXMAN)
    pixman.push_back(std::make_unique<PixmanScene>(*scenes.back()));
    RegisterPixman(*scenes.back(), *pixman.back());
#endif
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter, scenes);
  benchmark::Shutdown();
  return 0;
}
