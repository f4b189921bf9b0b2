// Composing the layer stack: what one frame holds, and what the layer
// table holds after it, for the arrangements a transition goes through.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "graphics/layer_table.h"
#include "graphics/renderer.h"

namespace ostrel::graphics {
namespace {

constexpr int kW = 8;
constexpr int kH = 4;

// 0xRRGGBB.
using Colour = std::uint32_t;

ImageBuffer Solid(int w, int h, Colour c) {
  ImageBuffer image = CreateImage(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = PixelAt(image, x, y);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return image;
}

Colour At(const ImageBuffer& image, int x, int y) {
  const std::uint8_t* p = PixelAt(image, x, y);
  return static_cast<Colour>(p[0] | (p[1] << 8) | (p[2] << 16));
}

struct Stack {
  Stack() { CreateCompositionBuffers(layers, kW, kH); }

  // Puts a picture into a half, shown at (x, y) as a whole.
  LayerState& Put(int t, bool back, int w, int h, Colour c, int x = 0, int y = 0) {
    LayerState& half = back ? layers.At(t).back : layers.At(t).front;
    half.picture = Solid(w, h, c);
    half.sourceRect = {0, 0, w, h};
    half.x = x;
    half.y = y;
    if (t != 0 && layers.WorkBuffer(t).header() == nullptr) layers.WorkBuffer(t) = CreateImage(kW, kH);
    return half;
  }
  void Show(int t) { layers.At(t).front.visible = layers.At(t).back.visible = 1; }

  int Compose() {
    std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
    layers.RedrawRequested.store(1);
    bool drawn = false;
    return ComposeFrame(layers, drawn);
  }
  Colour Frame(int x, int y) const { return At(layers.BackBuffer, x, y); }

  LayerTable layers;
};

TEST(LayersCompose, FadeInBlendsTowardThePictureAndRestoresTheHalves) {
  Stack s;
  s.Put(0, false, kW, kH, 0x000000);
  s.Show(0);
  LayerState& front = s.Put(1, false, 4, 2, 0xFFFFFF, 2, 1);
  s.Show(1);
  MakeFilledGrayPlane(4, 2, 255, front.pictureMask);
  const GrayPlane* const mask = front.pictureMask.get();
  front.transitionActive = front.transitionKind = TransitionKind::Fade;
  front.transitionLevel = 128;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(2, 1), 0x7F7F7Fu) << "half way from black to white";
  EXPECT_EQ(s.Frame(5, 2), 0x7F7F7Fu);
  EXPECT_EQ(s.Frame(1, 1), 0x000000u);
  EXPECT_EQ(s.Frame(6, 1), 0x000000u);
  // The picture and its mask are back in front; back is empty again.
  const Layer& layer = s.layers.At(1);
  EXPECT_EQ(ImageWidth(layer.front.picture), 4);
  EXPECT_EQ(layer.front.pictureMask.get(), mask);
  EXPECT_EQ(layer.front.sourceRect, (Rect{0, 0, 4, 2}));
  EXPECT_EQ(layer.front.transitionActive, TransitionKind::Fade);
  EXPECT_FALSE(layer.back.HasPicture());
  EXPECT_EQ(layer.back.pictureMask, nullptr);
  EXPECT_EQ(s.layers.RedrawRequested.load(), 0);

  // Ended by its thread: drawn plainly, the transition fields cleared.
  s.layers.At(1).front.transitionActive = TransitionKind::None;
  s.layers.At(1).front.transitionDone = 1;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(2, 1), 0xFFFFFFu);
  EXPECT_EQ(layer.front.transitionDone, 0);
  EXPECT_EQ(layer.front.transitionKind, TransitionKind::None);
}

TEST(LayersCompose, CrossFadeShowsTheNewPictureInFullAndInstallsIt) {
  Stack s;
  s.Put(0, false, kW, kH, 0x404040);
  s.Show(0);
  s.Put(1, false, 4, 1, 0xFF0000);
  s.Put(1, true, 1, 4, 0x00FF00);
  s.Show(1);
  LayerState& front = s.layers.At(1).front;
  front.transitionActive = front.transitionKind = TransitionKind::Fade;
  front.transitionLevel = 0;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(3, 0), 0xFF0000u) << "level 0 shows the old picture";
  EXPECT_EQ(s.Frame(0, 3), 0x404040u);

  front.transitionLevel = 128;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(3, 0), 0x9F2020u) << "old corner toward the ground";
  EXPECT_EQ(s.Frame(0, 3), 0x209F20u) << "new corner from the ground";
  EXPECT_EQ(s.Frame(3, 3), 0x404040u) << "in the union, in neither picture";

  // The thread ended the transition: the new picture is shown exactly and
  // becomes the layer's own.
  front.transitionActive = TransitionKind::None;
  front.transitionDone = 1;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(3, 0), 0x404040u);
  EXPECT_EQ(s.Frame(0, 3), 0x00FF00u);
  const Layer& layer = s.layers.At(1);
  EXPECT_EQ(ImageWidth(layer.front.picture), 1);
  EXPECT_FALSE(layer.back.HasPicture());
  EXPECT_EQ(layer.front.transitionDone, 0);
}

// The reference frame of the benchmark, small: a stack under a fade to a
// whole-window picture. A cross-fade from another whole-window picture hides
// the stack until the layer is hidden; a fade-in blends from the stack.
TEST(LayersCompose, AWholeWindowFadeStartsFromWhatItCovers) {
  struct Case {
    bool crossFade;
    Colour atLevel128[3];  // at the red layer, where it was, beside the ground
  };
  for (const Case& c :
       {Case{true, {0x7F7F7F, 0x7F7F7F, 0x7F7F7F}}, Case{false, {0xFF7F7F, 0x9F9F9F, 0x7F7F7F}}}) {
    SCOPED_TRACE(c.crossFade ? "cross-fade" : "fade-in");
    Stack s;
    s.Put(0, false, 6, 3, 0x404040);  // a ground that leaves a column and a row as they were
    s.Show(0);
    s.Put(1, false, 2, 2, 0xFF0000, 1, 1);
    s.Show(1);
    ASSERT_EQ(s.Compose(), -1);
    EXPECT_EQ(s.Frame(1, 1), 0xFF0000u);
    if (c.crossFade) {
      s.Put(2, false, kW, kH, 0x000000);
      s.Put(2, true, kW, kH, 0xFFFFFF);
    } else {
      s.Put(2, false, kW, kH, 0xFFFFFF);
    }
    s.Show(2);
    LayerState& front = s.layers.At(2).front;
    front.transitionActive = front.transitionKind = TransitionKind::Fade;
    front.transitionLevel = 128;
    s.layers.At(1).front.x = 3;  // the stack changes with the frame the fade starts in
    ASSERT_EQ(s.Compose(), -1);
    const std::pair<int, int> points[] = {{3, 1}, {1, 1}, {7, 3}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s.Frame(points[i].first, points[i].second), c.atLevel128[i]) << "point " << i;
    }
    front.transitionActive = TransitionKind::None;
    front.transitionDone = 1;
    ASSERT_EQ(s.Compose(), -1);
    EXPECT_EQ(s.Frame(1, 1), 0xFFFFFFu);
    EXPECT_EQ(s.Frame(7, 3), 0xFFFFFFu);
    // Hidden, it leaves the stack as it was drawn; beside the ground the
    // frame keeps what the last one held.
    s.layers.At(2).front.visible = 0;
    ASSERT_EQ(s.Compose(), -1);
    EXPECT_EQ(s.Frame(3, 1), 0xFF0000u);
    EXPECT_EQ(s.Frame(1, 1), 0x404040u);
    EXPECT_EQ(s.Frame(7, 3), 0xFFFFFFu);
  }
}

TEST(LayersCompose, FadeOutBlendsTowardWhatLiesUnderTheLayer) {
  Stack s;
  s.Put(0, false, kW, kH, 0x202020);
  s.Show(0);
  s.Put(1, false, 2, 2, 0xE0E0E0);
  s.Show(1);
  ASSERT_EQ(s.Compose(), -1);
  LayerState& front = s.layers.At(1).front;
  front.visible = 0;
  front.transitionActive = front.transitionKind = TransitionKind::Fade;
  front.transitionLevel = 0;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(0, 0), 0xE0E0E0u) << "level 0 of the first frame changes nothing";
  front.transitionLevel = 255;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(0, 0), 0x202020u) << "the full level reaches a darker target";
  EXPECT_FALSE(s.layers.At(1).back.HasPicture());
  front.transitionActive = TransitionKind::None;
  front.transitionDone = 1;
  ASSERT_EQ(s.Compose(), -1);
  EXPECT_EQ(s.Frame(0, 0), 0x202020u) << "a hidden layer is no longer drawn";
}

TEST(LayersCompose, AWorkBufferOutsideTheAreaReadIsNeverLookedAt) {
  // Whatever a layer's work buffer holds before a transition frame, the
  // frame is the same: the part it reads is rebuilt first.
  Colour frames[2][kW * kH];
  for (int run = 0; run < 2; ++run) {
    Stack s;
    s.Put(0, false, kW, kH, 0x336699);
    s.Show(0);
    s.Put(2, false, 3, 2, 0xC08040, 1, 1);
    s.Show(2);
    s.Put(5, false, 2, 2, 0x10F010, 4, 0);
    s.Put(5, true, 3, 3, 0xF01010, 3, 1);
    s.Show(5);
    LayerState& front = s.layers.At(5).front;
    front.transitionActive = front.transitionKind = TransitionKind::Fade;
    front.transitionLevel = 100;
    for (int t : {2, 5}) {
      ImageBuffer& work = s.layers.WorkBuffer(t);
      std::memset(work.bits(), run == 0 ? 0x00 : 0xA7, work.header()->biSizeImage);
    }
    ASSERT_EQ(s.Compose(), -1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) frames[run][y * kW + x] = s.Frame(x, y);
  }
  for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(frames[0][i], frames[1][i]) << "pixel " << i;
}

TEST(LayersCompose, ATransitionOnLayerZeroBlendsTowardItsWorkBuffer) {
  Stack s;
  s.Put(0, false, kW, kH, 0x000000);
  s.Put(0, true, kW, kH, 0xFFFFFF);
  s.Show(0);
  LayerState& front = s.layers.At(0).front;
  front.transitionActive = front.transitionKind = TransitionKind::Fade;
  front.transitionLevel = 255;
  ASSERT_EQ(s.Compose(), -1) << "a work buffer is made for it";
  EXPECT_EQ(s.Frame(0, 0), 0xFEFEFEu) << "toward the new picture drawn into its work buffer";
}

TEST(LayersCompose, AShownLayerWithoutAPictureStopsTheFrame) {
  Stack s;
  s.Put(0, false, kW, kH, 0x123456);
  s.Show(0);
  s.Show(9);
  EXPECT_EQ(s.Compose(), 9);
  EXPECT_EQ(s.layers.RedrawRequested.load(), 1);
  EXPECT_EQ(s.Frame(0, 0), 0x123456u) << "the layers below were composed";
}

TEST(LayersCompose, NothingIsComposedWithoutARequest) {
  Stack s;
  s.Put(0, false, kW, kH, 0x123456);
  s.Show(0);
  bool drawn = true;
  std::lock_guard<std::recursive_mutex> lock(s.layers.LayerLock);
  EXPECT_EQ(ComposeFrame(s.layers, drawn), -1);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(s.Frame(0, 0), 0u);
}

TEST(LayersCompose, AWindowSizeThatGivesNoBuffersComposesNothing) {
  for (int size : {-1, 0}) {
    Stack s;
    CreateCompositionBuffers(s.layers, size, size);
    s.Put(0, false, kW, kH, 0x123456);
    s.Show(0);
    s.Put(1, false, 2, 2, 0x654321);
    s.Put(1, true, 2, 2, 0x111111);
    s.Show(1);
    s.layers.At(1).front.transitionActive = TransitionKind::Fade;
    EXPECT_EQ(s.Compose(), -1) << size;
  }
}

TEST(LayerTable, SwappingMovesOwnershipAndKeepsTheTransition) {
  LayerTable table;
  Layer& layer = table.At(3);
  layer.front.picture = CreateImage(2, 2);
  MakeFilledGrayPlane(2, 2, 9, layer.front.pictureMask);
  MakeFilledGrayPlane(4, 4, 7, layer.front.transitionMask);
  layer.front.transitionLevel = 77;
  layer.front.transitionSerial = 2;
  layer.back.picture = CreateImage(5, 1);
  layer.back.x = 4;
  layer.back.pictureName = 40;
  const GrayPlane* const order = layer.front.transitionMask.get();
  SwapBackIntoFront(layer);
  EXPECT_EQ(ImageWidth(layer.front.picture), 5);
  EXPECT_EQ(layer.front.x, 4);
  EXPECT_EQ(layer.front.pictureName, 40u);
  EXPECT_EQ(layer.front.pictureMask, nullptr);
  EXPECT_EQ(layer.front.transitionMask.get(), order);
  EXPECT_EQ(layer.front.transitionLevel, 77);
  EXPECT_EQ(layer.front.transitionSerial, 2);
  EXPECT_FALSE(layer.back.HasPicture());
  EXPECT_EQ(layer.back.transitionMask, nullptr);
  EXPECT_EQ(layer.back.pictureName, kNoName);
  // Reset frees what is left; the sanitizers see a double free or a leak.
  table.Reset();
  EXPECT_FALSE(layer.front.HasPicture());
  EXPECT_EQ(table.AnimationTarget(3).front, &table.At(3).front);
}

TEST(LayerTable, FramesAreCutFromTheStripByStep) {
  LayerState half;
  half.frameRect = {1, 2, 5, 6};
  half.frameStep = 4;
  ShowFrame(half, 3);
  EXPECT_EQ(half.sourceRect, (Rect{13, 2, 17, 6}));
  ClearFrameAnimation(half);
  EXPECT_EQ(half.frameRect, Rect{});
  EXPECT_EQ(half.frameStep, 0);
}

}  // namespace
}  // namespace ostrel::graphics
