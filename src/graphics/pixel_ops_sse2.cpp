// The SSE2 kernel set: the baseline of every x86-64 processor.
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops_simd.h"

namespace ostrel::graphics::detail {

#if defined(__SSE2__)

namespace {

// One weight serves all three channels, so pixel borders don't matter and the row is blended as
// plain bytes: 10 pixels are 30 bytes, one block of 16 and 14 single bytes.
void LevelRow0(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::int32_t weight) {
  LevelRow0Sse2(d, s, 3 * static_cast<std::size_t>(pixels), weight);
}

// Level rows pass false, so weight 255 still mixes in 1/256 of the destination; plane rows pass
// true, which raises 255 to 256 and copies the source exactly.
constexpr PixelKernels kSse2Kernels{
    "sse2",
    {LevelRow0, LevelRowChunked<1, WeightedRowSse2<false>>, LevelRowChunked<2, WeightedRowSse2<false>>},
    {PlaneRow0Sse2, PlaneRowChunked<1, WeightedRowSse2<true>>, PlaneRowChunked<2, WeightedRowSse2<true>>},
    {KeyRowSse2<false>, KeyRowSse2<true>},
};

}  // namespace

const PixelKernels* Sse2Kernels() { return &kSse2Kernels; }

#else

// Without SSE2 there is no table to point at, so the result is null.
const PixelKernels* Sse2Kernels() { return nullptr; }

#endif

}  // namespace ostrel::graphics::detail
