// The AVX2 kernel set, chosen at run time on processors that have AVX2.
//
// This unit alone is compiled with -mavx2 (see CMakeLists.txt). It must not
// call inline code that other units share (standard templates included):
// the linker could keep this unit's AVX2 copy for everyone. Its helpers and
// the formulas it uses have internal linkage for that reason.
#include "graphics/pixel_kernels.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "graphics/pixel_ops_simd.h"

namespace ostrel::graphics::detail {

namespace {

inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store32(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i Mix16x16(__m256i d, __m256i s, __m256i w, __m256i iw) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, iw), _mm256_mullo_epi16(s, w)), 8);
}

void LevelRow0(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::int32_t weight) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(pixels);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
  const __m256i iw = _mm256_set1_epi16(static_cast<short>(256 - weight));
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i sv = Load32(s + i);
    const __m256i dv = Load32(d + i);
    // Unpacking and packing both work within 128-bit lanes, so the bytes
    // come back in their order.
    const __m256i lo = Mix16x16(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(sv, zero), w, iw);
    const __m256i hi = Mix16x16(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(sv, zero), w, iw);
    Store32(d + i, _mm256_packus_epi16(lo, hi));
  }
  LevelRow0Sse2(d + i, s + i, bytes - i, weight);
}

// Byte j of spread table c picks the weight of pixel (16c + j) / 3.
alignas(16) constexpr std::uint8_t kSpread[3][16] = {
    {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
    {5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10},
    {10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15},
};

// Blends 16 pixels (48 bytes) with their 16 weight bytes.
template <bool kExactAt255>
inline void Blend16(std::uint8_t* d, const std::uint8_t* s, __m128i weights) {
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i k256 = _mm256_set1_epi16(256);
  for (int c = 0; c < 3; ++c) {
    const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[c]));
    __m256i w = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(weights, spread));
    if constexpr (kExactAt255) w = _mm256_sub_epi16(w, _mm256_cmpeq_epi16(w, k255));
    const __m256i sv = _mm256_cvtepu8_epi16(Load16(s + 16 * c));
    const __m256i dv = _mm256_cvtepu8_epi16(Load16(d + 16 * c));
    const __m256i r = Mix16x16(dv, sv, w, _mm256_sub_epi16(k256, w));
    Store16(d + 16 * c, _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)));
  }
}

void PlaneRow0(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane, std::int32_t pixels,
               std::int32_t offset) {
  const OffsetBytes o = SplitOffset(offset);
  const __m128i up = _mm_set1_epi8(static_cast<char>(o.up));
  const __m128i down = _mm_set1_epi8(static_cast<char>(o.down));
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
  std::int32_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m128i p = _mm_subs_epu8(_mm_adds_epu8(Load16(plane + i), up), down);
    // Cut-out pictures are mostly wholly transparent or wholly opaque:
    // such blocks are skipped or copied instead of blended.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(p, zero)) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(p, full)) == 0xFFFF) {
      CopyPixels16(d + 3 * i, s + 3 * i);
      continue;
    }
    Blend16<true>(d + 3 * i, s + 3 * i, p);
  }
  PlaneRow0Sse2(d + 3 * i, s + 3 * i, plane + i, pixels - i, offset);
}

// Modes 1 and 2 weigh each pixel by its brightness. The three channels of 16
// pixels are gathered from the three 16-byte chunks they lie in: byte j of
// kChannels.pick[k][c] names the byte of chunk c that holds channel k of
// pixel j, or 0x80 (zero) when another chunk holds it.
struct ChannelTables {
  std::uint8_t pick[3][3][16];
};
constexpr ChannelTables MakeChannelTables() {
  ChannelTables t{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 16; ++j) {
        const int at = 3 * j + k;
        t.pick[k][c][j] = static_cast<std::uint8_t>(at / 16 == c ? at % 16 : 0x80);
      }
  return t;
}
alignas(16) constexpr ChannelTables kChannels = MakeChannelTables();

// (b + g + r) / 3 as (sum * 21846) >> 16, which is exact for every sum up to 765.
constexpr bool ThirdsAreExact() {
  for (unsigned sum = 0; sum <= 765; ++sum)
    if ((sum * 21846u) >> 16 != sum / 3) return false;
  return true;
}
static_assert(ThirdsAreExact());

inline __m256i Brightness16(const std::uint8_t* s) {
  const __m128i chunk[3] = {Load16(s), Load16(s + 16), Load16(s + 32)};
  __m256i sum = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    __m128i channel = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
      const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kChannels.pick[k][c]));
      channel = _mm_or_si128(channel, _mm_shuffle_epi8(chunk[c], pick));
    }
    sum = _mm256_add_epi16(sum, _mm256_cvtepu8_epi16(channel));
  }
  return _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));
}

// 16 weights in 16-bit lanes to bytes, clamped to 0..255 by the saturating pack.
inline __m128i ClampToBytes(__m256i w) {
  return _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
}

// The shifts are arithmetic: a negative sum rounds down instead of toward
// zero, but every negative weight clamps to 0 either way.
template <int M>
inline __m128i LevelWeights16(const std::uint8_t* s, __m256i level) {
  const __m256i br = Brightness16(s);
  if constexpr (M == 1) {
    return ClampToBytes(
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(level, br), _mm256_set1_epi16(255)), 1));
  } else {
    return ClampToBytes(_mm256_srai_epi16(_mm256_add_epi16(br, level), 1));
  }
}

template <int M>
inline __m128i PlaneWeights16(const std::uint8_t* s, const std::uint8_t* plane, __m256i offset) {
  const __m256i br = Brightness16(s);
  const __m256i p = _mm256_cvtepu8_epi16(Load16(plane));
  if constexpr (M == 1) {
    const __m256i half =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(p, br), _mm256_set1_epi16(255)), 1);
    return ClampToBytes(_mm256_add_epi16(half, offset));
  } else {
    return ClampToBytes(_mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(br, p), 1), offset));
  }
}

template <int M>
void LevelRowBright(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::int32_t level) {
  const __m256i l = _mm256_set1_epi16(static_cast<short>(level));
  std::int32_t i = 0;
  for (; i + 16 <= pixels; i += 16) Blend16<false>(d + 3 * i, s + 3 * i, LevelWeights16<M>(s + 3 * i, l));
  LevelRowChunked<M, WeightedRowSse2<false>>(d + 3 * i, s + 3 * i, pixels - i, level);
}

template <int M>
void PlaneRowBright(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane, std::int32_t pixels,
                    std::int32_t offset) {
  const __m256i o = _mm256_set1_epi16(static_cast<short>(offset));
  std::int32_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    Blend16<true>(d + 3 * i, s + 3 * i, PlaneWeights16<M>(s + 3 * i, plane + i, o));
  }
  PlaneRowChunked<M, WeightedRowSse2<true>>(d + 3 * i, s + 3 * i, plane + i, pixels - i, offset);
}

constexpr PixelKernels kAvx2Kernels{
    "avx2",
    {LevelRow0, LevelRowBright<1>, LevelRowBright<2>},
    {PlaneRow0, PlaneRowBright<1>, PlaneRowBright<2>},
    {KeyRowSse2<false>, KeyRowSse2<true>},
};

}  // namespace

const PixelKernels* Avx2Kernels() { return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr; }

}  // namespace ostrel::graphics::detail

#else

namespace ostrel::graphics::detail {
const PixelKernels* Avx2Kernels() { return nullptr; }
}  // namespace ostrel::graphics::detail

#endif
