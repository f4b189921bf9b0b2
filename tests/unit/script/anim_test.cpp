// Transitions, moves and frame animation, checked on the pixels of the
// frames the renderer presents.
#include <algorithm>
#include <array>

#include "ops_layer_harness.h"

namespace ostrel::test {
namespace {

using graphics::Layer;
using Frame = FakeWindow::FrameCopy;

// The distinct values a pixel took, in the order the frames showed them.
std::vector<Colour> Sequence(const std::vector<Frame>& frames, int x, int y) {
  std::vector<Colour> out;
  for (const Frame& f : frames) {
    const Colour c = FramePixel(f, x, y);
    // Only equal neighbours are merged, so a colour that comes back later is listed again. The
    // looping strip test relies on this to find red, green, blue and then red once more.
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

// Both bounds are excluded, so a pixel sitting exactly on a bound does not count as in between.
bool Between(int v, int low, int high) { return v > low && v < high; }

// A black ground on layer 0 and a white 4x4 picture on layer 1.
constexpr const char* kGroundAndTop = R"(
    .vars 2
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1
    LoadPicture 1, "top.bmp", ""
)";

// The file names must match those in kGroundAndTop. The ground covers 8x6 pixels and the top only
// 4x4, so (3,3) is the last diagonal pixel of the top and (4,4) shows the ground alone.
void GroundAndTop(LayerHarness& h, Colour ground) {
  h.Picture("ground.bmp", 8, 6, ground);
  h.Picture("top.bmp", 4, 4, kWhite);
}

TEST(Fade, FadeInEndsExactlyWithFramesInBetween) {
  LayerHarness h;
  GroundAndTop(h, kBlack);
  h.Run(std::string(kGroundAndTop) + R"(
    SetVisible 1, 1
    Fade 1, 300, 0
    Commit
    Halt
  )");
  // Waiting for the end colour comes before waiting for stillness, because a picture that does not
  // change could also be the one from before the fade.
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 0, 0) == kWhite; }));
  ASSERT_TRUE(h.WaitForStill());
  const auto frames = h.Frames();
  const auto levels = Sequence(frames, 3, 3);
  // The last level is white, so four levels mean at least three darker ones came before it.
  ASSERT_GE(levels.size(), 4u) << "a fade shows frames between";
  EXPECT_EQ(levels.back(), kWhite);
  for (std::size_t i = 1; i < levels.size(); ++i) {
    // Sequence has already dropped repeated levels, so the comparison can be strict: a failure
    // means the brightness stepped back.
    EXPECT_GT(Red(levels[i]), Red(levels[i - 1])) << "rising at frame " << i;
    // Black and white can only blend to grays, where all colour bytes are equal. A differing low
    // byte would mean the channels were blended unevenly.
    EXPECT_EQ(levels[i] & 0xFF, static_cast<Colour>(Red(levels[i]))) << "a gray";
  }
  // The wide margin on both sides asks for a level well inside the fade, not one that is nearly
  // black or nearly white.
  EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](Colour c) { return Between(Red(c), 60, 200); }));
  for (const Frame& f : frames) EXPECT_EQ(FramePixel(f, 4, 4), kBlack) << "outside the layer";
  // When the fade is over, the front state must hold the picture alone: no back picture, no active
  // transition, serial and progress back at 0, and a source rectangle that spans the full width of
  // 4.
  const bool settled = h.WithLayer(1, [](const Layer& l) {
    return l.front.HasPicture() && !l.back.HasPicture() &&
           l.front.transitionActive == graphics::TransitionKind::None && l.front.transitionSerial == 0 &&
           l.front.transitionDone == 0 && l.front.sourceRect.right == 4;
  });
  EXPECT_TRUE(settled) << "the layer is plain again";
}

TEST(Fade, FadeOutEndsOnTheLayersBelow) {
  LayerHarness h;
  GroundAndTop(h, kGray);
  h.Run(std::string(kGroundAndTop) + R"(
    SetVisible 1, 1
    Commit
  wait:
    JumpIfEq $1, 0, wait
    SetVisible 1, 0
    Fade 1, 300, 0
    Commit
    Halt
  )");
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 0, 0) == kWhite; }));
  // Counts the frames shown before the script is released. They are cut off below, so that the
  // levels checked as falling come from the fade-out and not from the layer's first appearance.
  const std::size_t shown = h.Frames().size();
  // The script spins on variable 1 until this write. The fade-out can therefore not begin before
  // the white picture has been seen and the earlier frames counted.
  h.engine.SetVariable(1, 1);
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 0, 0) == kGray; }));
  ASSERT_TRUE(h.WaitForStill());
  const auto frames = h.Frames();
  const std::vector<Frame> fading(frames.begin() + static_cast<std::ptrdiff_t>(shown), frames.end());
  const auto levels = Sequence(fading, 1, 1);
  ASSERT_GE(levels.size(), 3u);
  // The levels must fall towards the gray of the ground. Black would be wrong here, since the
  // fading layer uncovers what lies below it.
  for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_LT(Red(levels[i]), Red(levels[i - 1]));
  EXPECT_TRUE(
      std::any_of(levels.begin(), levels.end(), [](Colour c) { return Between(Red(c), 0x90, 0xF0); }));
  EXPECT_EQ(FramePixel(frames.back(), 1, 1), kGray);
  EXPECT_EQ(h.WithLayer(1, [](const Layer& l) { return l.front.visible; }), 0);
}

// The old picture is 4x2 and the new one 2x4, so their union is 4x4. Pixel (3,0) lies only in the
// old picture, (0,3) only in the new one, (1,0) in both and (3,3) in neither. Each check below
// uses one of these four pixels.
TEST(Fade, CrossFadeBlendsOverTheUnionOfBothPictures) {
  LayerHarness h;
  h.Picture("ground.bmp", 8, 6, kGray);
  h.Picture("wide.bmp", 4, 2, kRed);
  h.Picture("tall.bmp", 2, 4, kGreen);
  h.Run(R"(
    .vars 1
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1
    LoadPicture 1, "wide.bmp", ""
    SetVisible 1, 1
    Commit
  wait:
    JumpIfEq $1, 0, wait
    LoadPicture 1, "tall.bmp", ""
    Fade 1, 400, 0
    Commit
    Halt
  )");
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 3, 0) == kRed; }));
  h.engine.SetVariable(1, 1);
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 0, 3) == kGreen; }));
  ASSERT_TRUE(h.WaitForStill());
  const auto frames = h.Frames();
  // Somewhere in the middle the old picture's own corner fades out while the
  // new one's fades in.
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Frame& f) {
    // Both conditions must hold in the same frame. Two separate searches would also pass if the
    // old picture faded out completely before the new one began to appear.
    return Between(Red(FramePixel(f, 3, 0)), 0x90, 0xF0) && Between(Green(FramePixel(f, 0, 3)), 0x90, 0xF0);
  }));
  for (const Frame& f : frames) EXPECT_EQ(FramePixel(f, 3, 3), kGray) << "in the union, in neither picture";
  const Frame& last = frames.back();
  EXPECT_EQ(FramePixel(last, 3, 0), kGray);
  EXPECT_EQ(FramePixel(last, 0, 3), kGreen);
  EXPECT_EQ(FramePixel(last, 1, 0), kGreen);
  // The width tells the pictures apart: 2 is the new one, 4 would be the old one.
  const bool swapped = h.WithLayer(
      1, [](const Layer& l) { return graphics::ImageWidth(l.front.picture) == 2 && !l.back.HasPicture(); });
  EXPECT_TRUE(swapped) << "the new picture became the layer's";
}

// Both fades last 1000 ms, which leaves time to release the script while the first is still under
// way. The second commit also moves the layer, so the final pixels show that the new state was
// taken over too.
TEST(Fade, ASecondFadeContinuesFromTheLevelReached) {
  LayerHarness h;
  GroundAndTop(h, kBlack);
  h.Run(std::string(kGroundAndTop) + R"(
    SetVisible 1, 1
    Fade 1, 1000, 0
    Commit
  wait:
    JumpIfEq $1, 0, wait
    SetPosition 1, 1, 0
    Fade 1, 1000, 0
    Commit
    Halt
  )");
  auto level = [&] { return h.WithLayer(1, [](const Layer& l) { return l.front.transitionLevel; }); };
  auto serial = [&] { return h.WithLayer(1, [](const Layer& l) { return l.front.transitionSerial; }); };
  // Wait until the first fade is clearly past its start; with a level near 0, a restart could not
  // be told from a continuation.
  ASSERT_TRUE(WaitFor([&] { return level() >= 60; }));
  const int reached = level();
  h.engine.SetVariable(1, 1);
  // The serial tells the two fades apart. Once it reads 2, the level belongs to the second fade
  // and can be compared with the one read before the release.
  ASSERT_TRUE(WaitFor([&] { return serial() == 2; }));
  EXPECT_GE(level(), reached) << "not started over from 0";
  ASSERT_TRUE(h.WaitForStill());
  EXPECT_EQ(FramePixel(h.Frames().back(), 1, 0), kWhite);
  EXPECT_EQ(FramePixel(h.Frames().back(), 0, 0), kBlack) << "moved one to the right";
}

TEST(MaskWipe, RevealsPixelsInPlaneOrder) {
  struct Case {
    const char* opcode;
    bool inverted;
  };
  // The plain forms show high orders first and the inverted form low ones, so the checks below
  // mirror their columns for it. MaskWipeAll takes no layer number but must give the same order as
  // the plain wipe of layer 1.
  for (const Case& c : {Case{"MaskWipe 1, \"order.bmp\", 500, 0", false},
                        Case{"InvertedMaskWipe 1, \"order.bmp\", 500, 0", true},
                        Case{"MaskWipeAll \"order.bmp\", 500, 0", false}}) {
    LayerHarness h(8, 2);
    h.Picture("ground.bmp", 8, 2, kBlack);
    h.Picture("top.bmp", 8, 2, kWhite);
    // Column x has the order 32x: the higher the value, the earlier it shows.
    h.Picture("order.bmp", 8, 2, [](int x, int) { return 0x010101u * static_cast<Colour>(32 * x); });
    h.Run(std::string(kGroundAndTop) + "SetVisible 1, 1\n" + c.opcode + "\nCommit\nHalt\n");
    ASSERT_TRUE(h.WaitForFrame([](const Frame& f) {
      // All eight columns are tested because the one that finishes last depends on the case:
      // column 0 for the plain forms, column 7 for the inverted one.
      for (int x = 0; x < 8; ++x)
        if (FramePixel(f, x, 1) != kWhite) return false;
      return true;
    })) << c.opcode;
    ASSERT_TRUE(h.WaitForStill());
    const auto frames = h.Frames();
    bool partial = false;
    for (const Frame& f : frames) {
      for (int x = 0; x + 1 < 8; ++x) {
        // For x = 2 the plain forms expect column 3 (order 96) to be at least as bright as column
        // 2 (order 64); the inverted form expects the opposite. Equality is allowed, since
        // neighbours are alike before the wipe reaches them and after it has passed.
        const int earlier = Red(FramePixel(f, c.inverted ? x : x + 1, 0));
        const int later = Red(FramePixel(f, c.inverted ? x + 1 : x, 0));
        EXPECT_GE(earlier, later) << c.opcode << " column " << x;
      }
      const int first = Red(FramePixel(f, c.inverted ? 0 : 7, 0));
      const int last = Red(FramePixel(f, c.inverted ? 7 : 0, 0));
      // One frame with the first column already lit and the last still black is enough. Without
      // this check, a plain fade that brightens all columns together would pass the order test
      // above.
      if (first > 0 && last == 0) partial = true;
    }
    EXPECT_TRUE(partial) << c.opcode << ": one end shows before the other";
    EXPECT_EQ(FramePixel(frames.back(), 0, 0), kWhite) << c.opcode;
  }
}

TEST(MaskWipe, AMissingMaskStartsNothing) {
  LayerHarness h;
  GroundAndTop(h, kBlack);
  // The harness was given no picture named none.bmp, so loading the mask fails while the layer
  // itself has a change waiting.
  h.Load(std::string(kGroundAndTop) + "SetVisible 1, 1\nMaskWipe 1, \"none.bmp\", 500, 0\nHalt\n");
  h.StepToHalt();
  const Layer& layer = h.layers.At(1);
  EXPECT_EQ(layer.front.changed, graphics::LayerChange::ChangedWithTransition) << "the change stays marked";
  EXPECT_EQ(layer.front.transitionKind, graphics::TransitionKind::None);
  EXPECT_EQ(layer.front.transitionMask, nullptr);
  // No thread was started, so no start may be left pending.
  EXPECT_EQ(h.layers.PendingAnimationStarts.load(), 0);
  // A missing mask is not a fatal error: the application keeps running.
  EXPECT_EQ(h.app.AppRunning.load(), 1);
}

TEST(Fade, StartsOnlyForChangesWithoutATransition) {
  LayerHarness h;
  h.Picture("a.bmp", 2, 2, kWhite);
  h.Load(R"(
    Fade 3, 100, 0                 ; nothing changed
    Halt
    LoadPicture 1, "a.bmp", ""
    LoadPicture 2, "a.bmp", ""
    LoadPicture 4, "a.bmp", ""
    FadeAll 60000, 0
    Fade 2, 60000, 0               ; has its transition already
    Halt
  )");
  h.StepToHalt();
  EXPECT_EQ(h.engine.dirty[0].load(), 1) << "the opcode still sets the dirty flag";
  EXPECT_EQ(h.layers.At(3).front.changed, graphics::LayerChange::Unchanged);
  EXPECT_EQ(h.engine.animations.Live(), 0);
  // Halt leaves the program counter on itself, so the test steps over its two bytes to reach the
  // second half of the script.
  h.engine.mainPC.Set(h.engine.mainPC.Get() + 2);
  h.StepToHalt();
  // One animation each for layers 1, 2 and 4; the later Fade 2 adds no fourth. The duration of
  // 60000 keeps them all running while they are counted.
  EXPECT_EQ(h.engine.animations.Live(), 3);
  for (int t : {1, 2, 4}) {
    const bool started = h.WithLayer(t, [](const Layer& l) {
      return l.front.changed == graphics::LayerChange::ChangedWithTransition &&
             l.back.changed == graphics::LayerChange::ChangedWithTransition &&
             l.front.transitionKind == graphics::TransitionKind::Fade && l.front.transitionDuration == 60000;
    });
    EXPECT_TRUE(started) << t;
  }
}

TEST(Fade, AThreadThatCannotStartGivesBackItsPendingCount) {
  LayerHarness h;
  h.Picture("a.bmp", 2, 2, kWhite);
  h.Load("LoadPicture 1, \"a.bmp\", \"\"\nFade 1, 100, 0\nHalt\n");
  // This comes after loading but before stepping, so it is the Fade opcode that meets the refusal.
  h.engine.animations.StopAll();  // from now on no animation thread starts
  h.StepToHalt();
  EXPECT_EQ(h.layers.At(1).front.changed, graphics::LayerChange::ChangedWithTransition);
  EXPECT_EQ(h.layers.PendingAnimationStarts.load(), 0) << "the renderer would wait forever";
}

TEST(Move, EndsOnTheTargetAndAHiddenLayerStays) {
  LayerHarness h;
  h.Picture("ground.bmp", 8, 6, kBlack);
  h.Picture("dot.bmp", 2, 2, kWhite);
  h.Run(R"(
    .vars 1
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1
    LoadPicture 1, "dot.bmp", ""
    SetVisible 1, 1
    LoadPicture 2, "dot.bmp", ""
    SetPosition 2, 1, 1
    Commit
  wait:
    JumpIfEq $1, 0, wait
    MoveTo 1, 250, 5, 3
    MoveTo 2, 250, 6, 0            ; hidden: does not move
    Commit
    Halt
  )");
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 0, 0) == kWhite; }));
  h.engine.SetVariable(1, 1);
  // The 2x2 dot covers (6,4) only when it stands at (5,3), so this pixel turns white no earlier
  // than the end of the move.
  ASSERT_TRUE(h.WaitForFrame([](const Frame& f) { return FramePixel(f, 6, 4) == kWhite; }));
  ASSERT_TRUE(h.WaitForStill());
  const auto frames = h.Frames();
  EXPECT_EQ(FramePixel(frames.back(), 5, 3), kWhite);
  EXPECT_EQ(FramePixel(frames.back(), 0, 0), kBlack);
  // Pixel (3,2) lies on the path from (0,0) to (5,3): at (2,1), for example, the dot covers it. A
  // jump straight to the target would leave it black throughout.
  EXPECT_GE(Sequence(frames, 3, 2).size(), 2u) << "it passed through on the way";
  struct Expect {
    int t, x, y, targetX;
  };
  // Layer 2 is hidden: its target of 6 is recorded, yet it keeps its position (1,1). For both
  // layers the duration must be back at 0, so no move is left over.
  for (const Expect& e : {Expect{1, 5, 3, 5}, Expect{2, 1, 1, 6}}) {
    const auto front = h.WithLayer(e.t, [](const Layer& l) {
      return std::array<std::int32_t, 4>{l.front.x, l.front.y, l.front.moveTargetX, l.front.moveDuration};
    });
    EXPECT_EQ(front[0], e.x) << e.t;
    EXPECT_EQ(front[1], e.y) << e.t;
    EXPECT_EQ(front[2], e.targetX) << e.t;
    EXPECT_EQ(front[3], 0) << e.t;
  }
}

TEST(Frames, AStripCyclesOrPlaysOnceAndStopsOnItsLastFrame) {
  struct Case {
    int mode;
    bool loops;
  };
  for (const Case& c : {Case{2, true}, Case{1, false}}) {
    LayerHarness h;
    h.Picture("ground.bmp", 8, 6, kBlack);
    // Three frames of 2x2 pixels side by side: red at x 0 and 1, green at 2 and 3, blue at 4 and
    // 5. The script adds one delay for each.
    h.Picture("strip.bmp", 6, 2, [](int x, int) { return x < 2 ? kRed : (x < 4 ? kGreen : kBlue); });
    h.Run(R"(
      LoadPicture 0, "ground.bmp", ""
      SetVisible 0, 1
      LoadPicture 1, "strip.bmp", ""
      AddFrameDelay 1, 3
      AddFrameDelay 1, 3
      AddFrameDelay 1, 3
      StartFrames 1, 2, 2, )" +
          std::to_string(c.mode) + R"(
      SetVisible 1, 1
      Commit
      Halt
    )");
    if (c.loops) {
      // Five values leave room for one other colour before the cycle of four; the search below
      // accepts the cycle at any place.
      ASSERT_TRUE(WaitFor([&] { return Sequence(h.Frames(), 0, 0).size() >= 5; }));
      const auto seen = Sequence(h.Frames(), 0, 0);
      const std::vector<Colour> cycle = {kRed, kGreen, kBlue, kRed};
      EXPECT_NE(std::search(seen.begin(), seen.end(), cycle.begin(), cycle.end()), seen.end());
    } else {
      ASSERT_TRUE(h.WaitForStill());
      const auto seen = Sequence(h.Frames(), 0, 0);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), kBlue) << "the last frame stays shown";
      // A red held over several frames counts once in the sequence, so a second red means the
      // strip started over.
      EXPECT_LE(std::count(seen.begin(), seen.end(), kRed), 1) << "played once";
      // The source rectangle stays on the third frame, from x = 2 * 2 = 4 to 6, although the frame
      // mode and count are cleared.
      const bool cleared = h.WithLayer(1, [](const Layer& l) {
        return l.front.frameMode == 0 && l.front.frameCount == 0 &&
               l.front.sourceRect == graphics::Rect{4, 0, 6, 2};
      });
      EXPECT_TRUE(cleared);
    }
    // The commit may publish the layer before its frame thread has shown
    // frame 0: that first frame shows the whole strip, every later one a
    // frame of it.
    const auto frames = h.Frames();
    for (std::size_t i = 1; i < frames.size(); ++i) {
      // Pixel (2,0) is just right of a 2 pixel wide frame. It would be green if the whole strip
      // were still drawn.
      EXPECT_EQ(FramePixel(frames[i], 2, 0), kBlack) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace ostrel::test
