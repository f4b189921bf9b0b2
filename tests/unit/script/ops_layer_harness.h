// An engine with pictures, a small window and the renderer, for the layer,
// commit and animation tests: scripts place pictures, and the tests read
// the pixels of the frames the window was given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace ostrel::test {

// 0xRRGGBB.
using Colour = std::uint32_t;
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kRed = 0xFF0000;
inline constexpr Colour kGreen = 0x00FF00;
inline constexpr Colour kBlue = 0x0000FF;
inline constexpr Colour kGray = 0x808080;

// A 24-bit bottom-up BMP file whose pixel (x, y), y from the top, is at(x, y).
inline std::vector<std::uint8_t> BmpFile(int width, int height, const std::function<Colour(int, int)>& at) {
  const int stride = 3 * width + (width & 3);
  const auto pixelBytes = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> out(54 + pixelBytes, 0);
  auto put32 = [&](std::size_t at32, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at32 + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  put32(34, pixelBytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = at(x, y);
      const std::size_t p = 54 + static_cast<std::size_t>((height - 1 - y) * stride + 3 * x);
      out[p] = static_cast<std::uint8_t>(c);
      out[p + 1] = static_cast<std::uint8_t>(c >> 8);
      out[p + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return out;
}

// Pixel (x, y) of a presented frame, y from the top.
inline Colour FramePixel(const FakeWindow::FrameCopy& frame, int x, int y) {
  const std::size_t p = static_cast<std::size_t>((frame.height - 1 - y) * frame.stride + 3 * x);
  return static_cast<Colour>(frame.pixels[p] | (frame.pixels[p + 1] << 8) | (frame.pixels[p + 2] << 16));
}

// The red channel, for frames of grays and reds.
inline int Red(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int Green(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }

struct LayerHarness : EngineHarness {
  explicit LayerHarness(int width = 8, int height = 6) {
    app.WindowRect = {0, 0, width, height};
    app.ResourceFolder.Assign("C:\\res");
  }

  void Picture(const std::string& name, int width, int height, Colour colour) {
    Picture(name, width, height, [colour](int, int) { return colour; });
  }
  void Picture(const std::string& name, int width, int height, const std::function<Colour(int, int)>& at) {
    files.Put("C:\\res\\" + name, BmpFile(width, height, at));
  }

  // Loads the script, starts the renderer and the main script thread.
  void Run(const std::string& source) {
    Load(source);
    engine.StartRenderer();
    engine.StartMainScriptThread();
  }

  // Steps the main program counter on this thread up to the next Halt
  // (or EndScript) without the renderer or the script threads.
  void StepToHalt(int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      if (AtHalt()) return;
      if (engine.StepScript(nullptr, mainContext) == 0) return;
    }
    ADD_FAILURE() << "no Halt reached";
  }

  script::ScriptContext mainContext{0, clock};

  std::vector<FakeWindow::FrameCopy> Frames() { return window.Frames(); }
  // Waits until a frame satisfying cond was presented (checks every frame).
  bool WaitForFrame(const std::function<bool(const FakeWindow::FrameCopy&)>& cond, int ms = 5000) {
    return WaitFor([&] {
      for (const auto& f : window.Frames()) {
        if (cond(f)) return true;
      }
      return false;
    }, ms);
  }
  // Whether the main script thread stands on a Halt.
  bool AtHalt() {
    const std::uint32_t pc = engine.mainPC.Get();
    return pc + 1 < engine.Size() && engine.Base()[pc] == 3 && engine.Base()[pc + 1] == 0;
  }
  // Waits until the script has reached its Halt, every animation thread has
  // ended and the renderer has nothing left to draw.
  bool WaitForStill(int ms = 5000) {
    return WaitFor([&] {
      if (!AtHalt()) return false;
      std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
      return engine.animations.Live() == 0 && layers.RedrawRequested.load() == 0;
    }, ms);
  }
  // Reads layer fields under the lock.
  template <typename F>
  auto WithLayer(int t, F read) {
    std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
    return read(layers.At(t));
  }
};

}  // namespace ostrel::test
