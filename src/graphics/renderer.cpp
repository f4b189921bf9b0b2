#include "graphics/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/cp932.h"
#include "core/warning_box.h"
#include "graphics/pixel_ops.h"

namespace ostrel::graphics {
namespace {

// How long the idle wait lasts before it looks at CloseRequested on its own:
// the engine wakes the thread when it stops it, and every request wakes it
// too (it then sees the close before it composes), so this only bounds how
// late a close set elsewhere is seen by a renderer with nothing to draw.
// Each look is a wake-up of an idle menu, so it is not made often.
constexpr std::chrono::milliseconds kIdleCheck{200};

bool SameSize(const ImageBuffer& a, const ImageBuffer& b) {
  return a.header() != nullptr && b.header() != nullptr && ImageWidth(a) == ImageWidth(b) &&
         ImageHeight(a) == ImageHeight(b);
}

ImageBuffer CreateZeroedImage(std::int32_t width, std::int32_t height) {
  ImageBuffer image = CreateImage(width, height);
  if (image.header() != nullptr) std::memset(image.bits(), 0, image.header()->biSizeImage);
  return image;
}

// The window area a half covers: its source rectangle moved to (x, y); an
// empty rectangle still covers the one pixel at (x, y).
Rect PlacedRect(const LayerState& half) {
  const Rect& s = half.sourceRect;
  if (s.right <= s.left || s.bottom <= s.top) return {half.x, half.y, half.x + 1, half.y + 1};
  return {half.x, half.y, half.x + (s.right - s.left), half.y + (s.bottom - s.top)};
}

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Copies area of source to the same place in destination (both window size).
void CopyArea(ImageBuffer& destination, const ImageBuffer& source, const Rect& area) {
  Blit(destination, area.left, area.top, source, area, kKeyNone, 0);
}

// Draws a half at its position: opaque, or through its opacity plane.
void DrawHalf(ImageBuffer& destination, const LayerState& half) {
  if (half.pictureMask == nullptr) {
    Blit(destination, half.x, half.y, half.picture, half.sourceRect, kKeyNone, 0);
  } else {
    BlendPlane(destination, half.x, half.y, half.picture, half.sourceRect, *half.pictureMask, 0, 0);
  }
}

// Layer 0's work buffer is never rebuilt from the frame, so a transition on
// it blends toward whatever the buffer holds; when it (or any layer's) has
// not been created at the window's size, it is made here, black.
ImageBuffer& WorkBufferFor(LayerTable& layers, int t) {
  ImageBuffer& work = layers.WorkBuffer(t);
  if (!SameSize(work, layers.BackBuffer)) {
    work = CreateZeroedImage(ImageWidth(layers.BackBuffer), ImageHeight(layers.BackBuffer));
  }
  return work;
}

// Composes layer t into the back buffer. False when its front has no picture.
bool ComposeLayer(LayerTable& layers, int t) {
  Layer& layer = layers.At(t);
  LayerState& front = layer.front;
  LayerState& back = layer.back;
  if (!front.HasPicture()) return false;

  // A transition without an incoming picture fades the layer in or out: for
  // this frame the picture is put on the side it comes from or goes to, and
  // the other side draws nothing.
  bool setUp = false;
  if (front.transitionActive != TransitionKind::None && !back.HasPicture()) {
    setUp = true;
    if (front.visible != 0) {
      // Back takes the picture, its mask and every other field for the
      // frame; front keeps its transition and draws an empty stand-in.
      back = std::move(front);
      front.transitionMask = std::move(back.transitionMask);
      front.picture = CreateImage(0, 0);
      front.sourceRect = Rect{};
    } else {
      back.picture = CreateImage(0, 0);
      back.sourceRect = Rect{};
      back.x = front.x;
      back.y = front.y;
    }
  }
  if (front.transitionActive == TransitionKind::None && front.transitionDone == 1) EndTransition(front);

  // In a frame with an incoming picture the work buffer must hold the
  // layers below over the area this frame reads from it. It is read nowhere
  // else and in no other frame, so only that area is brought up to date.
  const bool transitionFrame = back.HasPicture();
  Rect area = PlacedRect(front);
  const Rect incoming = PlacedRect(back);
  ImageBuffer* work = nullptr;
  if (transitionFrame) {
    work = &WorkBufferFor(layers, t);
    if (t != 0) CopyArea(*work, layers.BackBuffer, Union(area, incoming));
  }

  DrawHalf(layers.BackBuffer, front);
  DrawHalf(layers.StillBuffer, front);

  if (transitionFrame) {
    // A running transition starts from the plain composition; a picture
    // with an opacity plane blends over what the frame holds already.
    const bool restore = front.transitionActive != TransitionKind::None && back.pictureMask == nullptr;
    if (restore) CopyArea(layers.BackBuffer, layers.StillBuffer, area);
    if (!(area == incoming)) {
      if (restore) CopyArea(layers.BackBuffer, layers.StillBuffer, incoming);
      area = Union(area, incoming);
    }
    DrawHalf(*work, back);
    const ImageBuffer& target = front.visible != 0 ? *work : layers.UnderBuffer;
    switch (front.transitionActive) {
      case TransitionKind::None:
        CopyArea(layers.BackBuffer, *work, area);
        front.transitionDone = 1;
        break;
      case TransitionKind::Fade:
        BlendLevel(layers.BackBuffer, area.left, area.top, target, area, front.transitionLevel,
                   front.transitionParam);
        break;
      case TransitionKind::Wipe:
      case TransitionKind::InvertedWipe:
        if (front.transitionMask != nullptr) {
          BlendPlane(layers.BackBuffer, area.left, area.top, target, area, *front.transitionMask,
                     front.transitionLevel, front.transitionParam);
        }
        break;
    }
    CopyArea(layers.UnderBuffer, *work, area);
  }

  if (setUp) {
    if (front.transitionDone == 1) EndTransition(front);
    if (front.visible != 0) {
      SwapBackIntoFront(layer);  // frees the empty stand-in
    } else {
      EmptyHalf(back);  // frees the empty stand-in
    }
  } else if (front.transitionDone == 1 && back.HasPicture()) {
    // A change has been shown in full: the incoming picture becomes the
    // layer's picture.
    SwapBackIntoFront(layer);
    EndTransition(front);
  }
  return true;
}

}  // namespace

void CreateCompositionBuffers(LayerTable& layers, std::int32_t width, std::int32_t height) {
  FreeCompositionBuffers(layers);
  layers.BackBuffer = CreateZeroedImage(width, height);
  layers.StillBuffer = CreateZeroedImage(width, height);
  layers.UnderBuffer = CreateZeroedImage(width, height);
}

void FreeCompositionBuffers(LayerTable& layers) {
  FreeImage(layers.BackBuffer);
  FreeImage(layers.StillBuffer);
  FreeImage(layers.UnderBuffer);
}

int ComposeFrame(LayerTable& layers, bool& drawn) {
  drawn = false;
  // A window size no picture can have leaves nothing to compose into.
  if (layers.RedrawRequested.load() != 1 || layers.BackBuffer.header() == nullptr) return -1;
  for (int t = 0; t < kLayerCount; ++t) {
    const LayerState& front = layers.At(t).front;
    if (front.visible == 0 && front.transitionActive == TransitionKind::None) continue;
    if (!ComposeLayer(layers, t)) return t;
    drawn = true;
  }
  if (drawn) layers.RedrawRequested.store(0);
  return -1;
}

Renderer::Renderer(AppState& app, platform::Services& services, LayerTable& layers)
    : app_(app), services_(services), layers_(layers) {}

Renderer::~Renderer() { Stop(); }

void Renderer::Start() {
  if (thread_.joinable()) return;
  result_.store(RendererResult::Pending);
  thread_ = std::thread([this] { result_.store(Body()); });
  while (app_.RendererReady.load() == 0) services_.clock.SleepMs(1);
}

void Renderer::Stop() {
  if (!thread_.joinable()) return;
  app_.CloseRequested.store(1);
  layers_.WakeRenderer();
  thread_.join();
}

RendererResult Renderer::Body() {
  const ClientRect& rect = app_.WindowRect;
  {
    std::lock_guard<std::recursive_mutex> lock(layers_.LayerLock);
    CreateCompositionBuffers(layers_, rect.right - rect.left, rect.bottom - rect.top);
  }
  app_.RendererReady.store(1);

  std::uint64_t seen = layers_.RequestCount();
  while (app_.CloseRequested.load() != 1) {
    // A transition thread that has been created but has not yet taken its
    // arguments must not see its layer in the middle of a frame.
    while (layers_.PendingAnimationStarts.load() > 0 && app_.CloseRequested.load() != 1) {
      services_.clock.SleepMs(1);
    }
    bool drawn = false;
    int missing = -1;
    {
      std::lock_guard<std::recursive_mutex> lock(layers_.LayerLock);
      missing = ComposeFrame(layers_, drawn);
      // Shown with the lock still held, as the frame stopped: nothing may
      // change the stack under the message.
      if (missing >= 0) ShowMissingPicture(missing);
    }
    if (missing >= 0) {
      app_.AppRunning.store(0);
      return RendererResult::Failed;
    }
    if (drawn) {
      PresentImage(services_.window, layers_.BackBuffer);
      if (app_.WindowShown.exchange(1) == 0) services_.window.Show();
    }
    if (app_.CloseRequested.load() == 1) break;
    if (app_.ModalBoxUp.load() == 1) services_.clock.SleepMs(5);
    layers_.WaitForRequest(seen, kIdleCheck);
  }
  return RendererResult::Ended;
}

void Renderer::ShowMissingPicture(int t) {
  const Text format = Msg("レイヤー %d：画像が読み込まれていないレイヤーを表示しました");
  char text[kTextSize];
  std::snprintf(text, sizeof text, format.c_str(), t);
  ShowWarning(services_.ui, text);
}

}  // namespace ostrel::graphics
