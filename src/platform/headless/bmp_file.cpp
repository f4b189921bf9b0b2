#include "platform/headless/bmp_file.h"

#include <cstring>

#include "platform/shared/host_io.h"

namespace ostrel::platform::headless {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const FrameView& frame) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return {};
  const std::uint64_t row = static_cast<std::uint64_t>(frame.width) * 3;
  if (static_cast<std::uint64_t>(frame.stride) < row) return {};
  const std::uint64_t padded = (row + 3) & ~std::uint64_t{3};
  constexpr std::uint32_t kHeader = 14 + 40;
  const std::uint64_t total = kHeader + padded * static_cast<std::uint64_t>(frame.height);
  if (total > 0xFFFFFFFFull) return {};

  std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(total));
  Put32(out, 10, kHeader);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(frame.width));
  Put32(out, 22, static_cast<std::uint32_t>(frame.height));  // positive: bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 34, static_cast<std::uint32_t>(padded * static_cast<std::uint64_t>(frame.height)));
  Put32(out, 38, 2835);  // 72 dpi
  Put32(out, 42, 2835);
  // The frame is bottom-up BGR already: its rows go out in the same order.
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride);
    std::memcpy(out.data() + kHeader + static_cast<std::size_t>(y) * padded, src, static_cast<std::size_t>(row));
  }
  return out;
}

bool WriteBmp24(const std::string& path, const FrameView& frame, std::string& error) {
  const std::vector<std::uint8_t> bytes = EncodeBmp24(frame);
  if (bytes.empty()) {
    error = "the frame cannot be written as a BMP file";
    return false;
  }
  const bool ok = WriteHostFile(path, bytes.data(), bytes.size());
  if (!ok) error = "cannot write \"" + path + "\"";
  return ok;
}

}  // namespace ostrel::platform::headless
