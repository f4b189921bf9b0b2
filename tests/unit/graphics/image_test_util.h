// Small helpers for building and reading pictures in the graphics tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "graphics/image_buffer.h"

namespace ostrel::graphics::test {

struct Px {
  std::uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const Px&, const Px&) = default;
};

inline std::string ToString(const Px& p) {
  return "(b" + std::to_string(p.b) + " g" + std::to_string(p.g) + " r" + std::to_string(p.r) + ")";
}

inline Px Get(const ImageBuffer& image, int x, int y) {
  const std::uint8_t* p = PixelAt(image, x, y);
  return Px{p[0], p[1], p[2]};
}

inline void Set(ImageBuffer& image, int x, int y, Px v) {
  std::uint8_t* p = PixelAt(image, x, y);
  p[0] = v.b;
  p[1] = v.g;
  p[2] = v.r;
}

// A picture with every pixel set to fill and every padding byte to 0xAB, so
// that a write into the padding shows.
inline ImageBuffer Filled(int w, int h, Px fill) {
  ImageBuffer image = CreateImage(w, h);
  std::memset(image.bits(), 0xAB, image.header()->biSizeImage);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(image, x, y, fill);
  return image;
}

inline ImageBuffer RandomImage(int w, int h, std::mt19937& rng) {
  ImageBuffer image = CreateImage(w, h);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::uint32_t i = 0; i < image.header()->biSizeImage; ++i) {
    image.bits()[i] = static_cast<std::uint8_t>(byte(rng));
  }
  return image;
}

inline GrayPlanePtr RandomPlane(int w, int h, std::mt19937& rng) {
  GrayPlanePtr plane;
  MakeFilledGrayPlane(w, h, 0, plane);
  // Many exact 0s and 255s, as cut-out masks have, and everything between.
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t i = 0; i < plane->Count(); ++i) {
    const int k = pick(rng);
    plane->Values()[i] = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
  }
  // And runs of each, longer than a vector block.
  std::uniform_int_distribution<std::size_t> start(0, plane->Count() - 1);
  std::uniform_int_distribution<std::size_t> length(1, 60);
  for (int run = 0; run < 8; ++run) {
    const std::uint8_t value = run % 2 ? 255 : 0;
    for (std::size_t i = start(rng), n = length(rng); n > 0 && i < plane->Count(); --n, ++i) {
      plane->Values()[i] = value;
    }
  }
  return plane;
}

// Whole allocations compared, padding included.
inline bool SameBytes(const ImageBuffer& a, const ImageBuffer& b) {
  return a.header()->biSizeImage == b.header()->biSizeImage &&
         std::memcmp(a.bits(), b.bits(), a.header()->biSizeImage) == 0;
}

inline ImageBuffer CloneImage(const ImageBuffer& image) {
  ImageBuffer copy = CreateImage(ImageWidth(image), ImageHeight(image));
  CopyImagePixels(copy, image);
  return copy;
}

}  // namespace ostrel::graphics::test
