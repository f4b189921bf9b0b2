// An engine with pictures, a small window and the renderer, for the layer,
// commit and animation tests: scripts place pictures, and the tests read
// the pixels of the frames the window was given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "support/bmp_file.h"

namespace ostrel::test {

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
  bool WaitForFrame(const std::function<bool(const FakeWindow::FrameCopy&)>& cond, int ms = 30000) {
    return WaitFor(
        [&] {
          for (const auto& f : window.Frames()) {
            if (cond(f)) return true;
          }
          return false;
        },
        ms);
  }
  // Waits until the script has reached its Halt, every animation thread has
  // ended and the renderer sleeps with every frame asked for presented.
  bool WaitForStill(int ms = 30000) {
    return WaitFor(
        [&] {
          if (!AtHalt() || engine.animations.Live() != 0) return false;
          std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
          return layers.RedrawRequested.load() == 0 && layers.RendererIdle();
        },
        ms);
  }
  // Reads layer fields under the lock.
  template <typename F>
  auto WithLayer(int t, F read) {
    std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
    return read(layers.At(t));
  }
};

}  // namespace ostrel::test
