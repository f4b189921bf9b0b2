// The renderer thread: composes the layer table into the back buffer and
// hands each finished frame to the main window.
//
// It does nothing until a frame is requested (RedrawRequested, set by a
// commit or an animation thread); then it redraws every shown layer from
// layer 0 upward, applies the transitions of layers that are fading or
// wiping, finishes transitions whose threads have ended, presents the frame
// and waits again. It shows the main window after its first frame. The
// script loader starts it once; the engine stops it at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/app_state.h"
#include "graphics/layer_table.h"
#include "platform/platform.h"

namespace ostrel::graphics {

// How the renderer thread ended.
enum class RendererResult {
  Pending,  // it runs, or has not been started
  Ended,    // a normal end: the close was requested
  Failed,   // the fatal error of a layer shown without a picture
};

// Creates the three composition buffers at width x height (pixels zeroed).
void CreateCompositionBuffers(LayerTable& layers, std::int32_t width, std::int32_t height);
void FreeCompositionBuffers(LayerTable& layers);

// The composition of one pass, with LayerLock held by the caller and the
// composition buffers created: when RedrawRequested is 1, composes every
// layer that is visible or transitioning and clears RedrawRequested if one
// was drawn. drawn tells whether a frame was composed. Returns -1, or the
// index of a layer that was to be shown without a picture (the pass stops
// there; the layers below it are composed).
int ComposeFrame(LayerTable& layers, bool& drawn);

class Renderer {
 public:
  Renderer(AppState& app, platform::Services& services, LayerTable& layers);
  // Stops the thread if it still runs.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Starts the thread and returns once it reports RendererReady; false when
  // no thread can be made. A second call while it runs does nothing.
  bool Start();
  // Sets CloseRequested, wakes the thread and waits for it to end.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  RendererResult Result() const { return result_.load(); }

 private:
  RendererResult Body();
  // The fatal message for a layer shown without a picture.
  void ShowMissingPicture(int t);

  AppState& app_;
  platform::Services& services_;
  LayerTable& layers_;
  std::thread thread_;
  std::atomic<RendererResult> result_{RendererResult::Pending};
};

}  // namespace ostrel::graphics
