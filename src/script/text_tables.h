// What the text, number and overlay opcodes keep between calls: the overlay
// pictures (digit strips and the like, kept apart from the layers), the font
// slots, and what each opcode drew last.
//
// The tables are changed under LayerLock, because the layer-building opcodes
// of other threads use them under it; the renderer reads neither. The
// caches are compared without any lock, since the opcodes run in a polling
// loop of the script and must cost next to nothing when nothing changed:
// they are made of atomics, and are written under LayerLock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "graphics/image_buffer.h"
#include "graphics/layer_table.h"
#include "platform/platform.h"

namespace ostrel::script {

// Overlay pictures and font slots are numbered 0..254; 255 names none.
inline constexpr std::size_t kOverlayCount = 255;
inline constexpr std::size_t kFontSlotCount = 255;

struct OverlayPicture {
  graphics::ImageBuffer picture;                  // none while its header is null
  graphics::GrayPlanePtr pictureMask;             // none: the picture is opaque
  std::uint32_t pictureName = graphics::kNoName;  // string addresses in the script image
  std::uint32_t maskName = graphics::kNoName;
};

struct FontSlot {
  std::unique_ptr<platform::Font> font;  // none: the text service's default font
  std::int32_t height = 10;
  std::int32_t width = 0;  // kept, not given to the font
  std::int32_t weight = 300;
  std::uint32_t face = graphics::kNoName;  // string address in the script image
};

// A text of at most kCapacity bytes that one thread at a time remembers and
// any thread compares with. It starts empty.
class TextCache {
 public:
  static constexpr std::size_t kCapacity = 263;  // bytes, without the terminating 0

  // Whether text (at most kCapacity bytes) is the one remembered.
  bool Holds(std::string_view text) const;
  void Remember(std::string_view text);
  void Forget() { Remember({}); }

 private:
  static constexpr std::size_t kWords = (kCapacity + 1 + 7) / 8;
  // The bytes, eight a word, zero after the text.
  static void Pack(std::string_view text, std::array<std::uint64_t, kWords>& words);

  std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

// The operands of the last ShowNumber on a layer, other than the layer: the
// overlay, the digit cell's left, top, right and bottom, the minimum digits
// and the value. All 0 at start.
using NumberOperands = std::array<std::int32_t, 7>;
class NumberCache {
 public:
  bool Holds(const NumberOperands& operands) const;
  void Remember(const NumberOperands& operands);

 private:
  std::array<std::atomic<std::int32_t>, 7> values_{};
};

class TextTables {
 public:
  TextTables() = default;
  ~TextTables() { Reset(); }
  TextTables(const TextTables&) = delete;
  TextTables& operator=(const TextTables&) = delete;

  // Frees every overlay picture and font and empties the caches. Under
  // LayerLock (or before any script thread runs).
  void Reset();

  std::array<OverlayPicture, kOverlayCount> overlays{};
  std::array<FontSlot, kFontSlotCount> fonts{};
  std::array<NumberCache, graphics::kLayerCount> numbers{};
  TextCache shownText;                                   // ShowText, whatever layer it went to
  TextCache copyFile;                                    // ShowCopyFile
  std::atomic<std::uint64_t> copyFileVersion{0};         // the version of currentFile last looked at
  TextCache titleName;                                   // ShowTitleName
  std::atomic<std::optional<std::uint32_t>> timeLeft{};  // ShowTimeLeft's seconds; none: nothing shown
};

}  // namespace ostrel::script
