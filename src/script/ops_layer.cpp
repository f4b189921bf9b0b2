// Pictures, positions, visibility and the commit: LoadPicture .. SetVisible,
// Commit.
//
// A script thread's layer changes are gathered in the table and published to
// the renderer together by a commit, which the last thread with pending
// changes performs. Every opcode here holds LayerLock for the whole of its
// work, file loads included, so the renderer never sees a half-made layer.
#include "boxes/message_box.h"
#include "core/cp932.h"
#include "graphics/bitmap_file.h"
#include "script/engine.h"
#include "script/animation.h"
#include "script/ops.h"

namespace ostrel::script {

using graphics::Layer;
using graphics::LayerState;
using Lock = std::lock_guard<std::recursive_mutex>;

void SetDirty(Step& step) { step.engine.dirty[step.context.Slot()].store(1); }

void MarkLayer(Step& step, int t) {
  SetDirty(step);
  Layer& layer = step.engine.layers.At(t);
  layer.front.changed = graphics::LayerChange::Changed;
  layer.back.changed = graphics::LayerChange::Changed;
}

bool LayerOperand(const Operands& ops, std::size_t i, int& t) {
  t = ops.value[i];
  return graphics::LayerTable::IsLayer(t);
}

bool LoadResourcePicture(ScriptEngine& engine, const char* name, graphics::ImageBuffer& out) {
  // A name too long for a path cannot name a file of ours.
  Path path;
  if (!path.Join(engine.app.ResourceFolder.view(), name)) {
    graphics::LogBitmapStatus(engine.services.log, name, graphics::BitmapStatus::Missing);
    return false;
  }
  const graphics::BitmapStatus status = graphics::LoadBitmapFile(engine.services.files, path.c_str(), out);
  graphics::LogBitmapStatus(engine.services.log, path.c_str(), status);
  return status == graphics::BitmapStatus::Loaded;
}

int MissingPicture(ScriptEngine& engine) {
  const Text text = Msg("画像ファイルが存在しません。");
  boxes::ShowWarning(engine.services.ui, text.c_str());
  engine.app.AppRunning.store(0);
  engine.services.window.WakeLoop();
  return 0;
}

namespace {

// The picture mask of a half: the brightness of the mask file's pixels.
// A mask that cannot be read leaves the picture without one.
void LoadPictureMask(ScriptEngine& engine, const char* name, LayerState& half) {
  half.pictureMask.reset();
  if (name[0] == '\0') return;
  graphics::ImageBuffer mask;
  if (!LoadResourcePicture(engine, name, mask)) return;
  graphics::MakeGrayPlane(mask, half.pictureMask);
}

// Loads the picture of a half: its whole picture shown, no frame animation.
bool LoadHalf(ScriptEngine& engine, const char* name, LayerState& half) {
  if (!LoadResourcePicture(engine, name, half.picture)) return false;
  half.sourceRect = {0, 0, graphics::ImageWidth(half.picture), graphics::ImageHeight(half.picture)};
  graphics::ClearFrameAnimation(half);
  return true;
}

}  // namespace

int OpLoadPicture(Step& step, const Operands& ops) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  ScriptEngine& engine = step.engine;
  graphics::LayerTable& layers = engine.layers;
  const auto pictureName = static_cast<std::uint32_t>(ops.value[1]);
  const auto maskName = static_cast<std::uint32_t>(ops.value[2]);
  const char* picture = ops.text[1];
  const char* mask = ops.text[2];

  Lock lock(layers.LayerLock);
  Layer& layer = layers.At(t);
  LayerState& front = layer.front;
  LayerState& back = layer.back;
  if (front.visible == 0) {
    // A hidden layer takes the new picture at once.
    if (front.pictureName != pictureName || front.maskName != maskName) {
      MarkLayer(step, t);
      front.pictureName = back.pictureName = pictureName;
      front.maskName = back.maskName = maskName;
      if (front.HasPicture()) {
        graphics::FreePicture(front);
        graphics::FreePicture(back);
      }
      // Layer 0's work buffer is never rebuilt from the frame below it, so
      // it is left as it is.
      if (t != 0) {
        graphics::ImageBuffer& work = layers.WorkBuffer(t);
        const ClientRect& window = engine.app.WindowRect;
        work = graphics::CreateImage(window.right - window.left, window.bottom - window.top);
      }
      if (!LoadHalf(engine, picture, front)) return MissingPicture(engine);
      if (mask[0] != '\0') LoadPictureMask(engine, mask, front);
    }
  } else if (back.pictureName != pictureName || back.maskName != maskName) {
    // A shown layer keeps its picture on screen until the renderer takes
    // the new one over from back.
    MarkLayer(step, t);
    if (back.HasPicture()) {
      // A load the renderer has not taken over yet becomes the shown one.
      graphics::SwapBackIntoFront(layer);
    }
    back.pictureName = pictureName;
    back.maskName = maskName;
    if (!LoadHalf(engine, picture, back)) return MissingPicture(engine);
    back.x = front.x;
    back.y = front.y;
    back.pendingVisible = 1;
    if (mask[0] != '\0') LoadPictureMask(engine, mask, back);
  }
  // A load, even one that was skipped, stops a transition running on the layer.
  graphics::EndTransition(front);
  graphics::EndTransition(back);
  return 1;
}

int OpSetPosition(Step& step, const Operands& ops) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  Lock lock(step.engine.layers.LayerLock);
  LayerState& target = graphics::TargetHalf(step.engine.layers.At(t));
  const bool moved = target.x != ops.value[1] || target.y != ops.value[2];
  target.x = ops.value[1];
  target.y = ops.value[2];
  if (moved) MarkLayer(step, t);
  return 1;
}

int OpSetSourceRect(Step& step, const Operands& ops) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  const graphics::Rect rect{ops.value[1], ops.value[2], ops.value[3], ops.value[4]};
  Lock lock(step.engine.layers.LayerLock);
  LayerState& target = graphics::TargetHalf(step.engine.layers.At(t));
  const bool changed = !(target.sourceRect == rect);
  target.sourceRect = rect;
  if (target.frameCount != 0) target.frameRect = rect;
  if (changed) MarkLayer(step, t);
  return 1;
}

int OpSetVisible(Step& step, const Operands& ops) {
  int t;
  if (!LayerOperand(ops, 0, t)) return 1;
  // Layer 0 is the ground of the window: it cannot be hidden.
  const std::uint8_t v = t == 0 ? 1 : static_cast<std::uint8_t>(ops.value[1]);
  Lock lock(step.engine.layers.LayerLock);
  Layer& layer = step.engine.layers.At(t);
  const bool changed = layer.front.pendingVisible != v;
  layer.front.pendingVisible = v;
  layer.back.pendingVisible = v;
  if (changed) MarkLayer(step, t);
  return 1;
}

int OpCommit(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  graphics::LayerTable& layers = engine.layers;
  Lock lock(layers.LayerLock);
  auto& own = engine.dirty[step.context.Slot()];
  if (own.load() == 0) return 1;
  own.store(0);
  for (const auto& flag : engine.dirty) {
    if (flag.load() == 1) {
      // Another thread still has changes: it publishes ours with its own.
      // This thread comes back here, finds its flag clear and goes on.
      step.pc.Set(ops.start);
      return 1;
    }
  }
  for (int t = 0; t < graphics::kLayerCount; ++t) {
    Layer& layer = layers.At(t);
    layer.front.visible = layer.front.pendingVisible;
    layer.back.visible = layer.back.pendingVisible;
    if (layer.front.changed != graphics::LayerChange::Unchanged) {
      layers.RequestRedraw();
      layer.front.changed = graphics::LayerChange::Unchanged;
      layer.back.changed = graphics::LayerChange::Unchanged;
    }
  }
  return 1;
}

}  // namespace ostrel::script
