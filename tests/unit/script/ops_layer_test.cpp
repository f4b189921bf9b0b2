// The layer opcodes and the commit protocol: what the table holds after
// each opcode, and what the renderer presents once changes are published.
#include "ops_layer_harness.h"

namespace ostrel::test {
namespace {

using graphics::Layer;

// Layer opcodes stepped on the test thread, checked on the table.
TEST(LayerOps, PlacementMarksOnlyRealChanges) {
  // The script is cut into sections by Halt. The test runs one section at a time and looks at the
  // dirty flag and the layer table in between.
  LayerHarness h;
  h.Picture("a.bmp", 4, 2, kRed);
  h.Load(R"(
    LoadPicture 1, "a.bmp", ""
    Commit
    Halt
    SetPosition 1, 0, 0        ; where it is already
    SetSourceRect 1, 0, 0, 4, 2
    SetVisible 1, 0
    Halt
    SetPosition 1, 3, 1
    Halt
    SetSourceRect 1, 1, 0, 3, 2
    Halt
    SetVisible 1, 1
    Halt
    SetVisible 0, 0            ; layer 0 cannot be hidden
    Halt
    SetVisible 255, 1          ; no such layer
    SetPosition 255, 5, 5
    LoadPicture 255, "a.bmp", ""
    Fade 255, 100, 0
    MoveTo 255, 100, 1, 1
    Halt
  )");
  // StepToHalt returns at once while the counter stands on a Halt, so the counter is first moved
  // past that instruction.
  auto halt = [&] {
    h.engine.mainPC.Set(h.engine.mainPC.Get() + 2);
    h.StepToHalt();
  };
  h.StepToHalt();
  EXPECT_EQ(h.engine.dirty[0].load(), 0);
  EXPECT_EQ(h.layers.RedrawRequested.load(), 1) << "the load was published";
  // No renderer runs in this test to take the request, so it is cleared by hand.
  h.layers.RedrawRequested.store(0);

  // The load left layer 1 at 0, 0, hidden, with the whole 4 x 2 picture as its source, so these
  // three opcodes set what is already there.
  halt();
  EXPECT_EQ(h.engine.dirty[0].load(), 0) << "nothing differed";
  EXPECT_EQ(h.layers.At(1).front.changed, graphics::LayerChange::Unchanged);

  struct Case {
    const char* what;
    std::function<bool(const Layer&)> holds;
  };
  // The rows follow the order of the next three sections, each of which runs a single opcode.
  // Reordering one side without the other breaks the test.
  const Case cases[] = {
      {"position", [](const Layer& l) { return l.front.x == 3 && l.front.y == 1; }},
      {"source rectangle",
       [](const Layer& l) {
         return l.front.sourceRect == graphics::Rect{1, 0, 3, 2};
       }},
      {"visibility",
       [](const Layer& l) { return l.front.pendingVisible == 1 && l.back.pendingVisible == 1; }},
  };
  for (const Case& c : cases) {
    halt();
    EXPECT_EQ(h.engine.dirty[0].load(), 1) << c.what;
    EXPECT_TRUE(c.holds(h.layers.At(1))) << c.what;
    EXPECT_EQ(h.layers.At(1).front.changed, graphics::LayerChange::Changed) << c.what;
    EXPECT_EQ(h.layers.At(1).back.changed, graphics::LayerChange::Changed) << c.what;
    // Both halves carry the mark and the pending value, but visible stays 0 because no Commit has
    // run since.
    EXPECT_EQ(h.layers.At(1).front.visible, 0) << c.what << ": published only by a commit";
    // Cleared after each case, so the marks seen in the next one can only come from its own
    // opcode.
    h.engine.dirty[0].store(0);
    h.layers.At(1).front.changed = h.layers.At(1).back.changed = graphics::LayerChange::Unchanged;
  }

  halt();
  // The operand was 0, yet pendingVisible is 1. The flag is cleared afterwards so that the layer
  // 255 section starts from 0.
  EXPECT_EQ(h.layers.At(0).front.pendingVisible, 1);
  h.engine.dirty[0].store(0);

  halt();
  EXPECT_EQ(h.engine.dirty[0].load(), 0) << "layer 255 does nothing";
  EXPECT_EQ(h.engine.animations.Live(), 0);
}

TEST(LayerOps, LoadingIntoAShownLayerGoesToBackUntilTheRendererTakesIt) {
  LayerHarness h;
  h.Picture("old.bmp", 4, 2, kRed);
  h.Picture("new.bmp", 2, 2, kGreen);
  h.Picture("newer.bmp", 3, 1, kBlue);
  h.Picture("mask.bmp", 3, 1, kGray);
  h.Load(R"(
    LoadPicture 1, "old.bmp", ""
    SetPosition 1, 2, 3
    SetVisible 1, 1
    Commit
    LoadPicture 1, "new.bmp", ""
    Halt
    LoadPicture 1, "newer.bmp", "mask.bmp"
    Halt
  )");
  // Commit makes the layer visible even without a renderer, so the second LoadPicture meets a
  // shown layer and has to leave front alone.
  h.StepToHalt();
  const Layer& layer = h.layers.At(1);
  ASSERT_TRUE(layer.back.HasPicture());
  EXPECT_EQ(graphics::ImageWidth(layer.front.picture), 4) << "the old picture stays on screen";
  EXPECT_EQ(graphics::ImageWidth(layer.back.picture), 2);
  // Position and pending visibility are carried over from front, while the source rectangle starts
  // afresh as the whole 2 x 2 picture.
  EXPECT_EQ(layer.back.x, 2);
  EXPECT_EQ(layer.back.y, 3);
  EXPECT_EQ(layer.back.pendingVisible, 1);
  EXPECT_EQ(layer.back.sourceRect, (graphics::Rect{0, 0, 2, 2}));

  // Now back is already occupied when newer.bmp is loaded. The widths go from 4 in front and 2 in
  // back to 2 and 3.
  h.engine.mainPC.Set(h.engine.mainPC.Get() + 2);
  h.StepToHalt();
  // The first pending picture was moved into front; the second waits in back.
  EXPECT_EQ(graphics::ImageWidth(layer.front.picture), 2);
  EXPECT_EQ(graphics::ImageWidth(layer.back.picture), 3);
  // A mask moves with its picture: new.bmp was loaded without one, so front has none, and the gray
  // mask belongs to the picture in back.
  EXPECT_EQ(layer.front.pictureMask, nullptr);
  ASSERT_NE(layer.back.pictureMask, nullptr);
  EXPECT_EQ(layer.back.pictureMask->Values()[0], 0x80);
}

TEST(LayerOps, ReloadingTheSamePictureReadsNothingButStopsATransition) {
  LayerHarness h;
  h.Picture("a.bmp", 2, 2, kRed);
  h.Load(R"(
  again:
    LoadPicture 1, "a.bmp", ""
    Halt
    Jump again
  )");
  h.StepToHalt();
  // A different file under the same name would show if it were read again.
  h.Picture("a.bmp", 2, 2, kGreen);
  // A running fade is set up by hand, since the script starts none. The repeated LoadPicture must
  // end it although it reads no file.
  h.layers.At(1).front.transitionActive = graphics::TransitionKind::Fade;
  h.layers.At(1).front.transitionSerial = 3;
  // The first load left the flag at 1 because the script has no Commit. Cleared here, it shows
  // whether the second load marks anything.
  h.engine.dirty[0].store(0);
  h.engine.mainPC.Set(h.engine.mainPC.Get() + 2);
  h.StepToHalt();
  const Layer& layer = h.layers.At(1);
  // Pixels are stored blue, green, red, so index 2 is the red byte. It would be 0 had the green
  // file been read.
  EXPECT_EQ(graphics::PixelAt(layer.front.picture, 0, 0)[2], 0xFF) << "still the red picture";
  EXPECT_EQ(h.engine.dirty[0].load(), 0);
  EXPECT_EQ(layer.front.transitionActive, graphics::TransitionKind::None);
  EXPECT_EQ(layer.front.transitionSerial, 0);
}

TEST(LayerOps, MaskStrings) {
  struct Case {
    const char* mask;
    bool hasMask;
  };
  const Case cases[] = {{"", false}, {"missing.bmp", false}, {"m.bmp", true}};
  for (const Case& c : cases) {
    LayerHarness h;
    h.log.SetEnabled(true);
    h.Picture("a.bmp", 2, 2, kRed);
    // The left column is black and the right one white, which must arrive as mask values 0 and
    // 255.
    h.Picture("m.bmp", 2, 2, [](int x, int) { return x == 0 ? kBlack : kWhite; });
    h.Load(std::string("LoadPicture 2, \"a.bmp\", \"") + c.mask + "\"\nHalt\n");
    h.StepToHalt();
    const Layer& layer = h.layers.At(2);
    EXPECT_TRUE(layer.front.HasPicture()) << c.mask;
    // A mask that cannot be found is no reason to stop, unlike a picture that cannot be found. The
    // layer is then shown without a mask.
    EXPECT_EQ(h.app.AppRunning.load(), 1) << c.mask;
    // Only a name that cannot be found is logged. The empty string means no mask was asked for.
    const std::size_t logged = c.mask == std::string("missing.bmp") ? 1 : 0;
    EXPECT_EQ(h.log.Lines().size(), logged) << "a missing mask is logged";
    ASSERT_EQ(layer.front.pictureMask != nullptr, c.hasMask) << c.mask;
    if (c.hasMask) {
      EXPECT_EQ(layer.front.pictureMask->Row(0)[0], 0);
      EXPECT_EQ(layer.front.pictureMask->Row(0)[1], 255);
    }
  }
}

TEST(LayerOps, APictureThatCannotBeLoadedEndsTheProgram) {
  struct Case {
    const char* layer;
    const char* file;
    const char* logged;
  };
  // The message is the same whatever the reason; the log tells them apart.
  for (const Case& c : {Case{"1", "nothing.bmp", "picture \"C:\\res\\nothing.bmp\": no such file"},
                        Case{"0", "short.bmp", "picture \"C:\\res\\short.bmp\": truncated"}}) {
    SCOPED_TRACE(c.file);
    LayerHarness h;
    std::vector<std::uint8_t> cut = BmpFile(2, 2, [](int, int) { return kRed; });
    cut.pop_back();
    h.files.Put("C:\\res\\short.bmp", cut);
    h.log.SetEnabled(true);
    h.Load(std::string(".vars 1\nLoadPicture ") + c.layer + ", \"" + c.file +
           "\", \"\"\nSetVar $1, 1\nHalt\n");
    script::ScriptContext context(0, h.services.clock);
    EXPECT_EQ(h.engine.StepScript(nullptr, context), 0);
    EXPECT_EQ(h.app.AppRunning.load(), 0);
    EXPECT_EQ(h.log.Lines(), std::vector<std::string>{c.logged});
    EXPECT_EQ(h.window.loopWakes.load(), 1) << "the message loop sleeps through the end";
    ASSERT_EQ(h.ui.Texts().size(), 1u);
    EXPECT_EQ(h.ui.Texts()[0], "画像ファイルが存在しません。");
    EXPECT_EQ(h.ui.Captions()[0], "Ostrel_Install");
    EXPECT_EQ(h.engine.StepScript(nullptr, context), 0) << "every later step stops";
    EXPECT_EQ(h.Var(1), 0);
    // The lock was released on the way out.
    EXPECT_TRUE(h.layers.LayerLock.try_lock());
    h.layers.LayerLock.unlock();
  }
}

// The commit protocol, with the renderer presenting what is published.
TEST(Commit, TheLastThreadWithChangesPublishesBoth) {
  LayerHarness h;
  h.Picture("red.bmp", 4, 6, kRed);
  h.Picture("blue.bmp", 4, 6, kBlue);
  // $1 and $2 fix the order of the two script threads. Main commits only after the other thread
  // has made its changes, and the other commits only after main has finished its own Commit.
  // Without them either thread could be the last, and the checks between the commits would mean
  // nothing.
  h.Run(R"(
    .vars 3
    LoadPicture 1, "red.bmp", ""
    SetVisible 1, 1
    Spawn 0, other
  wait_other:
    JumpIfEq $1, 0, wait_other
    Commit                       ; the other thread still has changes
    SetVar $2, 1
    Halt
  other:
    LoadPicture 2, "blue.bmp", ""
    SetPosition 2, 4, 0
    SetVisible 2, 1
    SetVar $1, 1
  wait_main:
    JumpIfEq $2, 0, wait_main
    Wait 60
    Commit
    Commit                       ; nothing pending: no frame
    SetVar $3, 1
    Halt
  )");
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1; }));
  // A publication would have woken the renderer before $2 was set.
  ASSERT_TRUE(WaitFor([&] { return h.layers.RendererIdle(); }));
  EXPECT_TRUE(h.Frames().empty()) << "the first commit published nothing";
  EXPECT_EQ(h.window.shows.load(), 0) << "the window waits for its first frame";
  ASSERT_TRUE(WaitFor([&] { return h.Var(3) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return h.layers.RendererIdle(); }));
  const auto frames = h.Frames();
  // Also covers the second Commit of the other thread, which would have added a frame.
  ASSERT_EQ(frames.size(), 1u) << "one frame for both threads' changes";
  // The window is 8 wide. Red fills x 0 to 3 and blue, moved to 4, fills 4 to 7, so these pixels
  // are opposite corners of each picture.
  EXPECT_EQ(FramePixel(frames[0], 0, 0), kRed);
  EXPECT_EQ(FramePixel(frames[0], 3, 5), kRed);
  EXPECT_EQ(FramePixel(frames[0], 4, 0), kBlue);
  EXPECT_EQ(FramePixel(frames[0], 7, 5), kBlue);
  EXPECT_EQ(h.window.shows.load(), 1);
  EXPECT_EQ(h.app.WindowShown.load(), 1);
}

TEST(Commit, HidingTakesEffectAtThePublication) {
  LayerHarness h;
  h.Picture("ground.bmp", 8, 6, kGray);
  h.Picture("top.bmp", 2, 2, kWhite);
  // The test and the script take turns through $1. The test sets 1 to let the script hide the
  // layer, the script answers with 2, and the test sets 3 to allow the second Commit.
  h.Run(R"(
    .vars 1
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1              ; layer 0 starts hidden like the others
    LoadPicture 1, "top.bmp", ""
    SetVisible 1, 1
    Commit
  wait:
    JumpIfEq $1, 0, wait
    SetVisible 1, 0
    SetPosition 0, 0, 0          ; unchanged: marks nothing
    SetVar $1, 2
  hold:
    JumpIfEq $1, 2, hold
    Commit
    Halt
  )");
  ASSERT_TRUE(h.WaitForFrame([](const auto& f) { return FramePixel(f, 0, 0) == kWhite; }));
  h.engine.SetVariable(1, 1);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 2 && h.layers.RendererIdle(); }));
  EXPECT_EQ(h.Frames().size(), 1u) << "hidden only after the next publication";
  // Read through WithLayer because the renderer thread is running and uses the same table.
  EXPECT_EQ(h.WithLayer(1, [](const Layer& l) { return l.front.visible; }), 1);
  h.engine.SetVariable(1, 3);
  ASSERT_TRUE(h.WaitForFrame([](const auto& f) { return FramePixel(f, 0, 0) == kGray; }));
  EXPECT_EQ(FramePixel(h.Frames().back(), 1, 1), kGray);
}

TEST(Renderer, ShowingALayerWithoutAPictureIsFatalAndNamesTheLayer) {
  LayerHarness h;
  h.Picture("ground.bmp", 8, 6, kGray);
  h.Run(R"(
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1
    SetVisible 17, 1
    Commit
    Halt
  )");
  // The failure happens on the renderer's thread, so it is waited for. The checks below do not
  // wait, and so rely on the wake coming after the message.
  ASSERT_TRUE(WaitFor([&] { return h.window.loopWakes.load() == 1; }))
      << "the message loop sleeps through the end";
  EXPECT_EQ(h.app.AppRunning.load(), 0);
  ASSERT_EQ(h.ui.Texts().size(), 1u);
  EXPECT_EQ(h.ui.Texts()[0], "レイヤー 17：画像が読み込まれていないレイヤーを表示しました");
  EXPECT_EQ(h.ui.Captions()[0], "Ostrel_Install");
  // Layer 0 could have been drawn, but one bad layer stops the whole frame.
  EXPECT_TRUE(h.Frames().empty()) << "nothing presented";
  EXPECT_EQ(h.window.shows.load(), 0);
}

}  // namespace
}  // namespace ostrel::test
