// The vector kernel sets against the reference formulas, on random pictures.
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "unit/graphics/image_test_util.h"

namespace ostrel::graphics {
namespace {

using detail::PixelKernels;

// A set whose getter returns null is left out, so the result may be empty. SSE2 goes in before
// AVX2, and the last test relies on that order when it takes sets.back() as the best one.
std::vector<const PixelKernels*> FastSets() {
  std::vector<const PixelKernels*> sets;
  if (const PixelKernels* k = detail::Sse2Kernels()) sets.push_back(k);
  if (const PixelKernels* k = detail::Avx2Kernels()) sets.push_back(k);
  return sets;
}

// Paints runs of one colour into a picture, so that keyed copies meet whole
// blocks of key pixels as well as lone ones.
void PaintRuns(ImageBuffer& image, const std::uint8_t* colour, std::mt19937& rng) {
  const std::int64_t pixels = std::int64_t{ImageWidth(image)} * ImageHeight(image);
  std::uniform_int_distribution<std::int64_t> start(0, pixels - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int run = 0; run < 6; ++run) {
    std::int64_t p = start(rng);
    // A run goes on into the next row, since p counts pixels across the whole picture: in a
    // picture 10 wide, p = 25 is x 5, y 2. It is cut at the last pixel.
    for (int n = length(rng); n > 0 && p < pixels; --n, ++p) {
      const int x = static_cast<int>(p % ImageWidth(image));
      const int y = static_cast<int>(p / ImageWidth(image));
      std::memcpy(PixelAt(image, x, y), colour, 3);
    }
  }
}

TEST(PixelKernels, EveryFastSetGivesTheReferenceBytes) {
  const auto sets = FastSets();
  if (sets.empty()) GTEST_SKIP() << "no vector kernels on this target";
  // The fixed seed makes a run of the same build draw the same pictures, so a failing round can be
  // repeated.
  std::mt19937 rng(20240611);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::int32_t specialLevels[] = {0, 1, 127, 128, 254, 255, 256, -1, -255, 600};

  for (int round = 0; round < 300; ++round) {
    // Widths past a 16-pixel block and past a 128-pixel weight chunk.
    const int dw = between(1, 300), dh = between(1, 5);
    const int sw = between(1, 300), sh = between(1, 5);
    ImageBuffer dst(test::RandomImage(dw, dh, rng));
    ImageBuffer src(test::RandomImage(sw, sh, rng));
    GrayPlanePtr plane(test::RandomPlane(sw, sh, rng));
    std::uint8_t key[3];
    // Taking the key from a source pixel makes sure that it occurs there even before the runs are
    // painted.
    std::memcpy(key, PixelAt(src, between(0, sw - 1), between(0, sh - 1)), 3);
    PaintRuns(src, key, rng);
    PaintRuns(dst, key, rng);
    const std::uint32_t keyColour = detail::KeyColourOf(key);

    const int l = between(0, sw), t = between(0, sh);
    // Right and bottom are drawn from left and top upward, so the rectangle may be empty but is
    // never inverted or outside the source.
    const Rect rect{l, t, between(l, sw), between(t, sh)};
    // At -sw or dw the picture lies just outside the destination, so rounds in which clipping
    // leaves nothing can come up too.
    const int x = between(-sw, dw), y = between(-sh, dh);
    const std::int32_t level = between(0, 1) ? between(-300, 600) : specialLevels[between(0, 9)];
    const std::int32_t offset = between(0, 1) ? between(-300, 300) : specialLevels[between(0, 9)];

    using Op = std::function<void(const PixelKernels&, ImageBuffer&)>;
    std::vector<std::pair<std::string, Op>> ops;
    for (std::int32_t mode : {kKeySource, kKeyDestination}) {
      // The operations run after this loop has ended, so mode is captured by value; the rest
      // outlives ops and is captured by reference.
      ops.emplace_back("Blit mode " + std::to_string(mode), [&, mode](const PixelKernels& k, ImageBuffer& d) {
        detail::BlitWith(k, d, x, y, src, rect, mode, keyColour);
      });
    }
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
      ops.emplace_back("BlendLevel mode " + std::to_string(mode),
                       [&, mode](const PixelKernels& k, ImageBuffer& d) {
                         detail::BlendLevelWith(k, d, x, y, src, rect, level, mode);
                       });
      ops.emplace_back("BlendPlane mode " + std::to_string(mode),
                       [&, mode](const PixelKernels& k, ImageBuffer& d) {
                         detail::BlendPlaneWith(k, d, x, y, src, rect, *plane, offset, mode);
                       });
    }

    for (const auto& [name, op] : ops) {
      // Each operation starts from a copy of the untouched dst, so results do not build on one
      // another and want and got differ only by the kernel set.
      ImageBuffer want(test::CloneImage(dst));
      op(detail::ScalarKernels(), want);
      for (const PixelKernels* set : sets) {
        ImageBuffer got(test::CloneImage(dst));
        op(*set, got);
        ASSERT_TRUE(test::SameBytes(want, got))
            << set->name << " " << name << " round " << round << ": " << dw << "x" << dh << " from " << sw
            << "x" << sh << " at " << x << "," << y << " level " << level << " offset " << offset;
      }
    }
  }
}

TEST(PixelKernels, TheChosenSetIsTheBestAvailable) {
  const auto sets = FastSets();
  const PixelKernels& chosen = detail::SelectKernels();
  // The addresses are compared, so SelectKernels has to return the very object that the getter
  // returns.
  EXPECT_EQ(&chosen, sets.empty() ? &detail::ScalarKernels() : sets.back());
}

}  // namespace
}  // namespace ostrel::graphics
