#include "graphics/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "core/thread_start.h"
#include "graphics/pixel_ops.h"

namespace ostrel::graphics {
namespace {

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
Rect PlacedRect(std::int32_t x, std::int32_t y, const Rect& s) {
  if (s.right <= s.left || s.bottom <= s.top) return {x, y, x + 1, y + 1};
  return {x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
}

Rect PlacedRect(const LayerState& half) { return PlacedRect(half.x, half.y, half.sourceRect); }

Rect WholeOf(const ImageBuffer& image) { return {0, 0, ImageWidth(image), ImageHeight(image)}; }

bool Holds(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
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

// The first layer of the frame whose transition starts from the still
// composition over the whole window and reads nothing of the frame before
// that, when every layer below it is drawn plainly: everything those draw
// into the back buffer is overwritten there, so they draw only into the
// still buffer; and when the layer's own picture covers the whole window
// opaquely, that overwrites the still buffer too, and they draw nothing.
// It looks at the halves as ComposeLayer's set-up will leave them.
struct WholeRestore {
  int layer = -1;  // -1: none
  bool hidesBelow = false;
};

WholeRestore FindWholeRestore(LayerTable& layers) {
  const Rect whole = WholeOf(layers.BackBuffer);
  for (int t = 0; t < kLayerCount; ++t) {
    const Layer& layer = layers.At(t);
    const LayerState& front = layer.front;
    if (front.visible == 0 && front.transitionActive == TransitionKind::None) continue;
    if (!front.HasPicture()) return {};  // the frame stops there, as it is
    const bool setUp = front.transitionActive != TransitionKind::None && !layer.back.HasPicture();
    if (!setUp && !layer.back.HasPicture()) continue;  // drawn plainly
    // A change without a transition, or a fade-out (whose work buffer is
    // taken from the frame), does not qualify.
    if (front.transitionActive == TransitionKind::None || (setUp && front.visible == 0) || t == 0) return {};
    const LayerState& in = setUp ? front : layer.back;
    if (in.pictureMask != nullptr) return {};  // blends over the frame
    const Rect area = setUp ? PlacedRect(front.x, front.y, Rect{}) : PlacedRect(front);
    const Rect incoming = PlacedRect(in);
    const bool restoresWhole = Holds(area, whole) || (!(area == incoming) && Holds(incoming, whole));
    const bool readsNothing =
        BlitCovers(layers.BackBuffer, in.x, in.y, in.picture, in.sourceRect, Union(area, incoming));
    if (!restoresWhole || !readsNothing) return {};
    // After the set-up of a fade-in the front shows nothing.
    const bool hidesBelow =
        !setUp && front.pictureMask == nullptr &&
        BlitCovers(layers.BackBuffer, front.x, front.y, front.picture, front.sourceRect, whole);
    return {t, hidesBelow};
  }
  return {};
}

// Composes layer t into the back buffer (unless intoBack is false) and the
// still buffer (unless intoStill is false or it stands for the back
// buffer). False when its front has no picture. transitionFrame tells
// whether the layer had an incoming picture.
bool ComposeLayer(LayerTable& layers, int t, bool intoBack, bool intoStill, bool& transitionFrame) {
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
  transitionFrame = back.HasPicture();
  Rect area = PlacedRect(front);
  const Rect incoming = PlacedRect(back);
  ImageBuffer* work = nullptr;
  if (transitionFrame) {
    if (layers.StillMatchesBack) {
      // From this layer on the frame is more than the still composition.
      CopyArea(layers.StillBuffer, layers.BackBuffer, WholeOf(layers.BackBuffer));
      layers.StillMatchesBack = false;
    }
    work = &WorkBufferFor(layers, t);
    // An opaque incoming picture that covers the whole area replaces what
    // the work buffer would have taken from the frame.
    const Rect read = Union(area, incoming);
    const bool covered =
        back.pictureMask == nullptr && BlitCovers(*work, back.x, back.y, back.picture, back.sourceRect, read);
    if (t != 0 && !covered) CopyArea(*work, layers.BackBuffer, read);
  }

  // A running transition starts from the plain composition; a picture with
  // an opacity plane blends over what the frame holds already. Starting from
  // the plain composition overwrites all the front draws into the frame.
  const bool restore =
      transitionFrame && front.transitionActive != TransitionKind::None && back.pictureMask == nullptr;
  if (!restore && intoBack) DrawHalf(layers.BackBuffer, front);
  if (!layers.StillMatchesBack && intoStill) DrawHalf(layers.StillBuffer, front);

  if (transitionFrame) {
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
  layers.StillMatchesBack = true;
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
  bool transitions = false;
  // Whether the first layer drawn covers the whole frame opaquely: then no
  // pixel of either buffer keeps anything of an earlier frame.
  bool groundCovers = false;
  const WholeRestore wholeRestore = FindWholeRestore(layers);
  if (wholeRestore.layer >= 0 && layers.StillMatchesBack) {
    // The layers below draw into the still buffer alone, which must then
    // hold what it stands for (unless it is all drawn over).
    if (!wholeRestore.hidesBelow) CopyArea(layers.StillBuffer, layers.BackBuffer, WholeOf(layers.BackBuffer));
    layers.StillMatchesBack = false;
  }
  for (int t = 0; t < kLayerCount; ++t) {
    const LayerState& front = layers.At(t).front;
    if (front.visible == 0 && front.transitionActive == TransitionKind::None) continue;
    if (!drawn) {
      groundCovers = front.HasPicture() && front.pictureMask == nullptr &&
                     BlitCovers(layers.BackBuffer, front.x, front.y, front.picture, front.sourceRect,
                                WholeOf(layers.BackBuffer));
    }
    bool transitionFrame = false;
    const bool below = t < wholeRestore.layer;
    if (!ComposeLayer(layers, t, !below, !(below && wholeRestore.hidesBelow), transitionFrame)) return t;
    transitions = transitions || transitionFrame;
    drawn = true;
  }
  // Both buffers were drawn alike from a covering ground up: they are equal.
  if (drawn && !transitions && groundCovers) layers.StillMatchesBack = true;
  if (drawn) layers.RedrawRequested.store(0);
  return -1;
}

Renderer::Renderer(AppState& app, platform::Services& services, LayerTable& layers)
    : app_(app), services_(services), layers_(layers) {}

Renderer::~Renderer() { Stop(); }

bool Renderer::Start() {
  if (thread_.joinable()) return true;
  result_.store(RendererResult::Pending);
  return StartAndWaitReady(
      thread_, [this] { result_.store(Body()); }, [this] { return app_.RendererReady.load() != 0; },
      [this] { services_.clock.SleepMs(1); });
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
      services_.window.WakeLoop();
      return RendererResult::Failed;
    }
    if (drawn) {
      PresentImage(services_.window, layers_.BackBuffer);
      if (app_.WindowShown.exchange(1) == 0) services_.window.Show();
    }
    if (app_.CloseRequested.load() == 1) break;
    if (app_.ModalBoxUp.load() == 1) services_.clock.SleepMs(5);
    // Every request wakes the renderer, and so does whoever sets
    // CloseRequested (the engine's stop, the main window's close).
    layers_.WaitForRequest(seen);
  }
  return RendererResult::Ended;
}

void Renderer::ShowMissingPicture(int t) {
  const Text format = Msg("レイヤー %d：画像が読み込まれていないレイヤーを表示しました");
  char text[kTextSize];
  std::snprintf(text, sizeof text, format.c_str(), t);
  boxes::ShowWarning(services_.ui, text);
}

}  // namespace ostrel::graphics
