/*
 * Keeps the last drawn text and numbers in relaxed atomics, so that an opcode can recognise a
 * repeated call without a lock. Text is packed into zero-padded 64-bit words, the same form for
 * storing and comparing. Reset puts pictures, fonts and caches back to their starting state.
 */
#include "script/text_tables.h"

#include <algorithm>
#include <cstring>

namespace ostrel::script {

void TextCache::Pack(std::string_view text, std::array<std::uint64_t, kWords>& words) {
  // kWords is (263 + 1 + 7) / 8 = 33, so these 264 bytes keep at least one 0 after the longest
  // text.
  char bytes[kWords * 8] = {};
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min(text.size(), kCapacity));
  std::memcpy(words.data(), bytes, sizeof bytes);
}

bool TextCache::Holds(std::string_view text) const {
  // Pack cuts at kCapacity, so without this test a longer text would match its own first 263
  // bytes.
  if (text.size() > kCapacity) return false;
  std::array<std::uint64_t, kWords> packed;
  Pack(text, packed);
  // The words after the one that holds the terminating 0 are 0 on both sides.
  const std::size_t used = text.size() / 8 + 1;
  for (std::size_t i = 0; i < used; ++i) {
    if (words_[i].load(std::memory_order_relaxed) != packed[i]) return false;
  }
  return true;
}

void TextCache::Remember(std::string_view text) {
  std::array<std::uint64_t, kWords> packed;
  Pack(text, packed);
  for (std::size_t i = 0; i < kWords; ++i) words_[i].store(packed[i], std::memory_order_relaxed);
}

bool NumberCache::Holds(const NumberOperands& operands) const {
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (values_[i].load(std::memory_order_relaxed) != operands[i]) return false;
  }
  return true;
}

void NumberCache::Remember(const NumberOperands& operands) {
  for (std::size_t i = 0; i < operands.size(); ++i) values_[i].store(operands[i], std::memory_order_relaxed);
}

void TextTables::Reset() {
  for (OverlayPicture& overlay : overlays) overlay = OverlayPicture{};
  for (FontSlot& slot : fonts) slot = FontSlot{};
  for (NumberCache& cache : numbers) cache.Remember({});
  shownText.Forget();
  copyFile.Forget();
  copyFileVersion.store(0);
  titleName.Forget();
  timeLeft.store(std::nullopt);
}

}  // namespace ostrel::script
