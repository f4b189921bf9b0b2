// What the end-to-end runs of both builds read back: files, the lines of a
// transcript, the frames the automation script wrote, and the table of
// companions whose absence ends a start with its message.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/byte_order.h"
#include "demo_colours.h"
#include "support/text_files.h"

namespace ostrel::demo {
// How a colour shows in a failure message (found by GoogleTest beside the type).
inline void PrintTo(const Bgr& c, std::ostream* os) {
  *os << "(b " << int{c.b} << ", g " << int{c.g} << ", r " << int{c.r} << ")";
}
}  // namespace ostrel::demo

namespace ostrel::test {

// A frame the automation script wrote: a 24-bit bottom-up BMP.
class Shot {
 public:
  explicit Shot(const std::filesystem::path& path) : bytes_(ReadFile(path)) {
    if (bytes_.size() < 54 || bytes_[0] != 'B' || bytes_[1] != 'M') return;
    offset_ = U32(10);
    width_ = static_cast<int>(U32(18));
    height_ = static_cast<int>(U32(22));
    stride_ = (3 * width_ + 3) & ~3;
    valid_ = U16(28) == 24 && width_ > 0 && height_ > 0 &&
             offset_ + static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_) <= bytes_.size();
  }
  bool valid() const { return valid_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Pixel (x, y), y counted from the top.
  demo::Bgr At(int x, int y) const {
    const std::size_t at = offset_ + static_cast<std::size_t>((height_ - 1 - y) * stride_ + 3 * x);
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i]); };
    return {byte(at), byte(at + 1), byte(at + 2)};
  }

 private:
  const std::uint8_t* Bytes(std::size_t at) const {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data() + at);
  }
  std::uint32_t U32(std::size_t at) const { return ReadLe32(Bytes(at)); }
  std::uint16_t U16(std::size_t at) const { return ReadLe16(Bytes(at)); }

  std::string bytes_;
  std::size_t offset_ = 0;
  int width_ = 0, height_ = 0, stride_ = 0;
  bool valid_ = false;
};

// A companion of the disc, and the message box a start without it ends with.
struct MissingFile {
  const char* name;  // below the disc folder
  const char* message;
};

inline constexpr MissingFile kMissingCompanions[] = {
    {"install.ini", "ＩＮＩファイルの読み込みに失敗しました。"},
    {"install.dat", "インストーラ設定データが有りません"},
    {"setup_res/back_title.bmp", "画像ファイルが存在しません。"},
};

// The test name of a row: the letters and digits of its file name.
inline std::string MissingFileName(const ::testing::TestParamInfo<MissingFile>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
  }
  return name;
}

}  // namespace ostrel::test
