// Numbers, texts and overlay pictures: ShowNumber, LoadOverlay, FreeOverlay,
// CreateFont, DeleteFont, ShowText, ShowCopyFile, ShowTitleName and
// ShowTimeLeft.
//
// A layer can show content made at run time: a number drawn with digits
// cut from an overlay picture, or a text drawn in a colour through its
// coverage plane. The install screens poll these opcodes every few tens of
// milliseconds, so each first compares its input with what it drew last
// and, when nothing changed, returns without a lock or an allocation. A
// real drawing rebuilds the layer under LayerLock, as LoadPicture loads a
// file, and is noted to the window (the headless transcript writes it).
#include <memory>
#include <cstdint>
#include <cstdio>

#include "core/text.h"
#include "graphics/pixel_ops.h"
#include "graphics/text_plane.h"
#include "script/animation.h"
#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {
namespace {

using graphics::Layer;
using graphics::LayerState;
using Lock = std::lock_guard<std::recursive_mutex>;

// A face name fits the 32 bytes of a logical font with its terminating 0.
constexpr std::size_t kFaceBytes = 32;

// Operand i as an overlay or font index; 255 names none, and the opcode
// then does nothing, as a layer opcode does for layer 255.
bool TableOperand(const Operands& ops, std::size_t i, std::size_t& n) {
  n = static_cast<std::size_t>(ops.value[i]);
  return n < kOverlayCount;
}

// A text as the caches hold it: cut to their 263 bytes, never in the
// middle of a double-byte character.
class CutText {
 public:
  explicit CutText(std::string_view text) { length_ = CopyTextCut(bytes_, sizeof bytes_, text); }
  std::string_view view() const { return {bytes_, length_}; }
  const char* c_str() const { return bytes_; }

 private:
  char bytes_[TextCache::kCapacity + 1];
  std::size_t length_;
};

// Rebuilds layer t with a new w x h picture, as LoadPicture loads a file
// (LayerLock held): a hidden layer takes it in front at once, a shown one
// gets it in back for the renderer to take over. Returns the half being
// built, its whole picture shown and no frame animation, or null, with the
// layer untouched, when no picture of that size can be made.
LayerState* RebuildLayer(Step& step, int t, std::int32_t w, std::int32_t h) {
  // Made on the heap: GCC 12 takes the address returned below for one of
  // this frame's locals when the new picture is one of them.
  auto picture = std::make_unique<graphics::ImageBuffer>(graphics::CreateImage(w, h));
  if (picture->header() == nullptr) return nullptr;
  ScriptEngine& engine = step.engine;
  Layer& layer = engine.layers.At(t);
  LayerState& front = layer.front;
  LayerState& back = layer.back;
  MarkLayer(step, t);
  const bool shown = front.visible != 0;
  if (!shown) {
    graphics::FreePicture(front);
    graphics::FreePicture(back);
    // Layer 0's work buffer is never rebuilt from the frame below it.
    if (t != 0) {
      graphics::ImageBuffer& work = engine.layers.WorkBuffer(t);
      const ClientRect& window = engine.app.WindowRect;
      work = graphics::CreateImage(window.right - window.left, window.bottom - window.top);
    }
    front.picture = std::move(*picture);
  } else {
    // A picture the renderer has not taken over yet becomes the shown one.
    if (back.HasPicture()) graphics::SwapBackIntoFront(layer);
    back.picture = std::move(*picture);
    back.x = front.x;
    back.y = front.y;
    back.pendingVisible = 1;
  }
  LayerState& half = shown ? layer.back : layer.front;
  half.sourceRect = {0, 0, w, h};
  graphics::ClearFrameAnimation(half);
  return &half;
}

// The last step of a rebuild: a transition running on the layer is over.
void EndRebuild(Step& step, int t) {
  Layer& layer = step.engine.layers.At(t);
  graphics::EndTransition(layer.front);
  graphics::EndTransition(layer.back);
}

// The operands the four text opcodes share: layer, font slot, picture size,
// soften count and colour.
struct TextLayer {
  int t;
  std::size_t font;
  std::int32_t width;
  std::int32_t height;
  std::int32_t soften;
  std::uint32_t fillColour;  // red + green * 256 + blue * 65536
};

// False when the opcode has nothing to do: layer or font 255, or a
// negative size.
bool ReadTextLayer(const Operands& ops, TextLayer& out) {
  if (!LayerOperand(ops, 0, out.t) || !TableOperand(ops, 1, out.font)) return false;
  out.width = ops.value[2];
  out.height = ops.value[3];
  out.soften = ops.value[4];
  out.fillColour = static_cast<std::uint32_t>(ops.value[5]) |
                   (static_cast<std::uint32_t>(ops.value[6]) << 8) |
                   (static_cast<std::uint32_t>(ops.value[7]) << 16);
  return out.width >= 0 && out.height >= 0;
}

// Draws text into layer t in its colour, transparent around the glyphs
// (LayerLock held). False when no picture of the size can be made.
bool DrawTextLayer(Step& step, const TextLayer& l, std::string_view text) {
  ScriptEngine& engine = step.engine;
  LayerState* half = RebuildLayer(step, l.t, l.width, l.height);
  if (half == nullptr) return false;
  const graphics::Rect whole{0, 0, l.width, l.height};
  graphics::FillImageRect(half->picture, l.fillColour, whole);
  graphics::RenderTextPlane(engine.services.fonts, half->picture, half->pictureMask,
                            engine.textTables.fonts[l.font].font.get(), whole, text, l.soften);
  EndRebuild(step, l.t);
  return true;
}

// Draws a text the caller found changed and remembers it in cache, unless
// another thread has drawn it meanwhile; notes what was drawn.
int ShowChangedText(Step& step, const TextLayer& l, TextCache& cache, const CutText& text) {
  {
    Lock lock(step.engine.layers.LayerLock);
    if (cache.Holds(text.view())) return 1;
    cache.Remember(text.view());
    if (!DrawTextLayer(step, l, text.view())) return 1;
  }
  step.engine.services.notes.NoteLayerText(l.t, text.c_str());
  return 1;
}

}  // namespace

int OpShowNumber(Step& step, const Operands& ops) {
  int t;
  std::size_t n;
  if (!LayerOperand(ops, 0, t) || !TableOperand(ops, 1, n)) return 1;
  const NumberOperands operands{ops.value[1], ops.value[2], ops.value[3], ops.value[4],
                                ops.value[5], ops.value[6], ops.value[7]};
  ScriptEngine& engine = step.engine;
  NumberCache& cache = engine.textTables.numbers[static_cast<std::size_t>(t)];
  if (cache.Holds(operands)) return 1;

  const graphics::Rect cell{ops.value[2], ops.value[3], ops.value[4], ops.value[5]};
  const std::int32_t minDigits = ops.value[6];
  // The value counts as unsigned, so that all ten digits of the largest
  // ones are drawn (the divisor of a ten-digit value needs 64 bits).
  const std::uint64_t value = static_cast<std::uint32_t>(ops.value[7]);
  // d positions, at least minDigits; the divisor of the first drawn one.
  // Positions beyond the 19 a 64-bit divisor covers can only be leading
  // zeros, so they are left blank in front.
  constexpr std::uint64_t kMaxDivisor = 1'000'000'000'000'000'000u;
  std::int64_t d = 1;
  std::int64_t drawnPositions = 1;
  std::uint64_t p = 1;
  while (value >= 10 * p || d < minDigits) {
    if (p <= kMaxDivisor / 10) {
      p *= 10;
      ++drawnPositions;
    }
    ++d;
  }
  const std::int64_t digitWidth = std::int64_t{cell.right} - cell.left;
  const std::int64_t w = digitWidth * d;
  const std::int64_t h = std::int64_t{cell.bottom} - cell.top;
  if (w < 0 || h < 0 || w > INT32_MAX) return 1;

  {
    Lock lock(engine.layers.LayerLock);
    const OverlayPicture& strip = engine.textTables.overlays[n];
    // No strip to cut digits from: nothing is drawn, and nothing remembered.
    if (strip.picture.header() == nullptr) return 1;
    cache.Remember(operands);
    LayerState* half = RebuildLayer(step, t, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    if (half == nullptr) return 1;
    // Blank positions are black, not whatever the new picture held.
    graphics::FillImageRect(half->picture, 0,
                            {0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)});
    if (strip.pictureMask != nullptr) {
      graphics::MakeFilledGrayPlane(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 0,
                                    half->pictureMask);
    }
    const auto x = static_cast<std::int32_t>((d - drawnPositions) * digitWidth);
    graphics::DrawNumber(half->picture, half->pictureMask.get(), strip.picture, strip.pictureMask.get(), cell,
                         x, 0, static_cast<std::int64_t>(p), static_cast<std::int64_t>(value));
    EndRebuild(step, t);
  }
  engine.services.notes.NoteLayerNumber(t, static_cast<std::uint32_t>(value));
  return 1;
}

int OpLoadOverlay(Step& step, const Operands& ops) {
  std::size_t n;
  if (!TableOperand(ops, 0, n)) return 1;
  ScriptEngine& engine = step.engine;
  const auto pictureName = static_cast<std::uint32_t>(ops.value[1]);
  const auto maskName = static_cast<std::uint32_t>(ops.value[2]);
  const char* mask = ops.text[2];

  Lock lock(engine.layers.LayerLock);
  OverlayPicture& overlay = engine.textTables.overlays[n];
  if (overlay.pictureName == pictureName && overlay.maskName == maskName) return 1;
  // The layer of the same number is marked, so that the next commit asks
  // for a frame.
  MarkLayer(step, static_cast<int>(n));
  overlay.pictureName = pictureName;
  overlay.maskName = maskName;
  graphics::FreeImage(overlay.picture);
  overlay.pictureMask.reset();
  if (!LoadResourcePicture(engine, ops.text[1], overlay.picture)) return MissingPicture(engine);
  // A mask that cannot be read leaves the overlay without one, as for layers.
  if (mask[0] != '\0') {
    graphics::ImageBuffer maskPicture;
    if (LoadResourcePicture(engine, mask, maskPicture))
      graphics::MakeGrayPlane(maskPicture, overlay.pictureMask);
  }
  return 1;
}

int OpFreeOverlay(Step& step, const Operands& ops) {
  std::size_t n;
  if (!TableOperand(ops, 0, n)) return 1;
  Lock lock(step.engine.layers.LayerLock);
  OverlayPicture& overlay = step.engine.textTables.overlays[n];
  overlay.pictureName = graphics::kNoName;
  overlay.maskName = graphics::kNoName;
  graphics::FreeImage(overlay.picture);
  overlay.pictureMask.reset();
  return 1;
}

int OpCreateFont(Step& step, const Operands& ops) {
  std::size_t f;
  if (!TableOperand(ops, 0, f)) return 1;
  char face[kFaceBytes];
  CopyTextCut(face, sizeof face, ops.text[4]);
  // Made before the lock is taken: the first font of a run can keep the
  // system busy for a while, and the renderer needs the lock for every frame.
  std::unique_ptr<platform::Font> font =
      step.engine.services.fonts.MakeFont(ops.value[1], ops.value[3], face);
  Lock lock(step.engine.layers.LayerLock);
  FontSlot& slot = step.engine.textTables.fonts[f];
  slot.font = std::move(font);
  slot.height = ops.value[1];
  slot.width = ops.value[2];
  slot.weight = ops.value[3];
  slot.face = static_cast<std::uint32_t>(ops.value[4]);
  return 1;
}

int OpDeleteFont(Step& step, const Operands& ops) {
  std::size_t f;
  if (!TableOperand(ops, 0, f)) return 1;
  Lock lock(step.engine.layers.LayerLock);
  step.engine.textTables.fonts[f].font.reset();
  return 1;
}

int OpShowText(Step& step, const Operands& ops) {
  TextLayer l;
  if (!ReadTextLayer(ops, l)) return 1;
  const CutText text(ops.text[8]);
  // One cache for every layer: the same text on another layer is not drawn.
  TextCache& cache = step.engine.textTables.shownText;
  if (cache.Holds(text.view())) return 1;
  return ShowChangedText(step, l, cache, text);
}

int OpShowCopyFile(Step& step, const Operands& ops) {
  TextLayer l;
  if (!ReadTextLayer(ops, l)) return 1;
  ScriptEngine& engine = step.engine;
  SharedText& currentFile = engine.app.Progress.currentFile;
  // The name is only read, whole, when the worker has written one since
  // this opcode last looked.
  const std::uint64_t version = currentFile.Version();
  if (version == engine.textTables.copyFileVersion.load()) return 1;
  engine.textTables.copyFileVersion.store(version);
  const CutText name(currentFile.Get().view());
  return ShowChangedText(step, l, engine.textTables.copyFile, name);
}

int OpShowTitleName(Step& step, const Operands& ops) {
  TextLayer l;
  if (!ReadTextLayer(ops, l)) return 1;
  ScriptEngine& engine = step.engine;
  // An install run has just begun: its first call draws the title.
  if (engine.app.Progress.elapsedSeconds.load() == 0) engine.textTables.titleName.Forget();
  const std::size_t index = engine.job.titleIndex.load();
  const CutText title(index < engine.app.TitleTable.size() ? engine.app.TitleTable[index].title.view()
                                                           : std::string_view());
  if (engine.textTables.titleName.Holds(title.view())) return 1;
  return ShowChangedText(step, l, engine.textTables.titleName, title);
}

int OpShowTimeLeft(Step& step, const Operands& ops) {
  TextLayer l;
  if (!ReadTextLayer(ops, l)) return 1;
  ScriptEngine& engine = step.engine;
  const std::uint32_t s = ops.value[8] == 1 ? 0 : engine.app.Progress.secondsLeft.load();
  if (engine.app.Progress.elapsedSeconds.load() == 0) engine.textTables.timeLeft.store(std::nullopt);
  if (engine.textTables.timeLeft.load() == s) return 1;
  engine.textTables.timeLeft.store(s);
  // Hours, minutes and seconds, each taken as a byte, between full-width
  // colons (0x81 0x46 in CP932).
  char formatted[32];
  std::snprintf(formatted, sizeof formatted, "%3d\x81\x46%02d\x81\x46%02d", static_cast<int>(s / 3600 & 0xFF),
                static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
  const CutText text(formatted);
  {
    Lock lock(engine.layers.LayerLock);
    if (!DrawTextLayer(step, l, text.view())) return 1;
  }
  engine.services.notes.NoteLayerText(l.t, text.c_str());
  return 1;
}

}  // namespace ostrel::script
