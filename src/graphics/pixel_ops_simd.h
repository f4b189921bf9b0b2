// SSE2 building blocks of the vector kernel sets, shared by the SSE2 and the
// AVX2 units.
//
// Everything here has internal linkage: each unit gets its own copy compiled
// for its own instruction set, so the SSE2 set never ends up calling code
// built for AVX2.
//
// The blend arithmetic: D + floor((S - D) * w / 256) equals
// (D * (256 - w) + S * w) >> 8, and both products and their sum stay below
// 2^16, so it is exact on unsigned 16-bit lanes. A plane blend copies the
// source at weight 255, which is the same formula with w = 256.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace ostrel::graphics::detail {
namespace {

// Pixels per chunk of precomputed weights (modes 1 and 2).
constexpr std::int32_t kWeightChunk = 128;

inline __m128i Load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// (d * iw + s * w) >> 8 on 16-bit lanes, iw = 256 - w.
inline __m128i Mix16(__m128i d, __m128i s, __m128i w, __m128i iw) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}

// Level blend of mode 0 over a row of bytes: one weight for every channel.
inline void LevelRow0Sse2(std::uint8_t* d, const std::uint8_t* s, std::size_t bytes, std::int32_t weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i iw = _mm_set1_epi16(static_cast<short>(256 - weight));
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i sv = Load16(s + i);
    const __m128i dv = Load16(d + i);
    const __m128i lo = Mix16(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), w, iw);
    const __m128i hi = Mix16(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), w, iw);
    Store16(d + i, _mm_packus_epi16(lo, hi));
  }
  for (; i < bytes; ++i) d[i] = BlendChannel(d[i], s[i], weight);
}

// Blends 8 pixels (24 bytes) with their weights in 16-bit lanes (0 to 256).
// The weights are spread to the channels with word shuffles: lane j of the
// three channel vectors belongs to pixel (8k + j) / 3.
inline void Blend8(std::uint8_t* d, const std::uint8_t* s, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i low = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128i high = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 2, 3, 2));
  const __m128i wa =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(2, 2, 1, 1));
  const __m128i wb =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 3, 2)), _MM_SHUFFLE(1, 0, 0, 0));
  const __m128i wc =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(3, 3, 3, 2));
  const __m128i s0 = Load16(s);
  const __m128i s1 = Load8(s + 16);
  const __m128i d0 = Load16(d);
  const __m128i d1 = Load8(d + 16);
  const __m128i ra =
      Mix16(_mm_unpacklo_epi8(d0, zero), _mm_unpacklo_epi8(s0, zero), wa, _mm_sub_epi16(k256, wa));
  const __m128i rb =
      Mix16(_mm_unpackhi_epi8(d0, zero), _mm_unpackhi_epi8(s0, zero), wb, _mm_sub_epi16(k256, wb));
  const __m128i rc =
      Mix16(_mm_unpacklo_epi8(d1, zero), _mm_unpacklo_epi8(s1, zero), wc, _mm_sub_epi16(k256, wc));
  Store16(d, _mm_packus_epi16(ra, rb));
  Store8(d + 16, _mm_packus_epi16(rc, rc));
}

// 8 weight bytes to 16-bit lanes; for a plane blend 255 becomes 256.
template <bool kExactAt255>
inline __m128i WidenWeights(__m128i bytes8) {
  __m128i w = _mm_unpacklo_epi8(bytes8, _mm_setzero_si128());
  if constexpr (kExactAt255) w = _mm_sub_epi16(w, _mm_cmpeq_epi16(w, _mm_set1_epi16(255)));
  return w;
}

// A row blended with one weight byte per pixel.
template <bool kExactAt255>
inline void WeightedRowSse2(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* weights,
                            std::int32_t pixels) {
  std::int32_t i = 0;
  for (; i + 8 <= pixels; i += 8) Blend8(d + 3 * i, s + 3 * i, WidenWeights<kExactAt255>(Load8(weights + i)));
  for (; i < pixels; ++i) BlendPixel<kExactAt255>(d + 3 * i, s + 3 * i, weights[i]);
}

// Plane value plus offset, clamped, as saturating byte arithmetic: the offset
// (already within +-1024) is cut to +-255, which changes no clamped sum.
struct OffsetBytes {
  std::uint8_t up;
  std::uint8_t down;
};
inline OffsetBytes SplitOffset(std::int32_t offset) {
  const std::int32_t up = offset > 255 ? 255 : (offset > 0 ? offset : 0);
  const std::int32_t down = offset < -255 ? 255 : (offset < 0 ? -offset : 0);
  return {static_cast<std::uint8_t>(up), static_cast<std::uint8_t>(down)};
}

// 16 pixels (48 bytes) copied as they are.
inline void CopyPixels16(std::uint8_t* d, const std::uint8_t* s) {
  const __m128i a = Load16(s), b = Load16(s + 16), c = Load16(s + 32);
  Store16(d, a);
  Store16(d + 16, b);
  Store16(d + 32, c);
}

inline void PlaneRow0Sse2(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane,
                          std::int32_t pixels, std::int32_t offset) {
  const OffsetBytes o = SplitOffset(offset);
  const __m128i up = _mm_set1_epi8(static_cast<char>(o.up));
  const __m128i down = _mm_set1_epi8(static_cast<char>(o.down));
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
  std::int32_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m128i p = _mm_subs_epu8(_mm_adds_epu8(Load8(plane + i), up), down);
    // Wholly transparent blocks are skipped, wholly opaque ones copied.
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(p, zero)) & 0xFF) == 0xFF) continue;
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(p, full)) & 0xFF) == 0xFF) {
      Store16(d + 3 * i, Load16(s + 3 * i));
      Store8(d + 3 * i + 16, Load8(s + 3 * i + 16));
      continue;
    }
    Blend8(d + 3 * i, s + 3 * i, WidenWeights<true>(p));
  }
  for (; i < pixels; ++i) BlendPixel<true>(d + 3 * i, s + 3 * i, PlaneWeight<0>(plane[i], offset, s + 3 * i));
}

// Modes 1 and 2 weigh each pixel by its brightness: the weights of a chunk
// are computed one pixel at a time by the formula, the blend itself is
// vectorised by kWeighted(d, s, weights, n).
template <int M, auto kWeighted>
void LevelRowChunked(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::int32_t level) {
  std::uint8_t w[kWeightChunk];
  for (std::int32_t done = 0; done < pixels; done += kWeightChunk) {
    const std::int32_t n = pixels - done < kWeightChunk ? pixels - done : kWeightChunk;
    const std::uint8_t* sc = s + 3 * done;
    for (std::int32_t j = 0; j < n; ++j) w[j] = static_cast<std::uint8_t>(LevelWeight<M>(level, sc + 3 * j));
    kWeighted(d + 3 * done, sc, w, n);
  }
}

template <int M, auto kWeighted>
void PlaneRowChunked(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane, std::int32_t pixels,
                     std::int32_t offset) {
  std::uint8_t w[kWeightChunk];
  for (std::int32_t done = 0; done < pixels; done += kWeightChunk) {
    const std::int32_t n = pixels - done < kWeightChunk ? pixels - done : kWeightChunk;
    const std::uint8_t* sc = s + 3 * done;
    for (std::int32_t j = 0; j < n; ++j) {
      w[j] = static_cast<std::uint8_t>(PlaneWeight<M>(plane[done + j], offset, sc + 3 * j));
    }
    kWeighted(d + 3 * done, sc, w, n);
  }
}

// Bits 0, 3, 6, ... 45: the first byte of each of 16 pixels.
constexpr std::uint64_t PixelStartBits() {
  std::uint64_t bits = 0;
  for (int j = 0; j < 16; ++j) bits |= std::uint64_t{1} << (3 * j);
  return bits;
}

// A byte mask from 16 bits: byte i is 0xFF when bit i is set.
inline __m128i BytesFromBits(std::uint32_t bits) {
  const std::uint64_t lo = 0x0101010101010101ull * (bits & 0xFFu);
  const std::uint64_t hi = 0x0101010101010101ull * ((bits >> 8) & 0xFFu);
  const __m128i spread = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  const __m128i select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
  return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

// Keyed copy, 16 pixels (48 bytes) at a time: the bytes that equal the key's
// byte for their channel are found with three compares, a pixel is keyed when
// all three of its bytes are. Blocks without keyed pixels are copied whole,
// fully keyed blocks are left alone, mixed ones are merged by a byte mask.
template <bool kDestination>
inline void KeyRowSse2(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::uint32_t key) {
  const std::uint8_t k0 = static_cast<std::uint8_t>(key), k1 = static_cast<std::uint8_t>(key >> 8),
                     k2 = static_cast<std::uint8_t>(key >> 16);
  alignas(16) std::uint8_t pattern[48];
  for (int i = 0; i < 48; i += 3) {
    pattern[i] = k0;
    pattern[i + 1] = k1;
    pattern[i + 2] = k2;
  }
  const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
  const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
  constexpr std::uint64_t kStarts = PixelStartBits();
  std::int32_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    std::uint8_t* db = d + 3 * i;
    const std::uint8_t* sb = s + 3 * i;
    const std::uint8_t* kb = kDestination ? db : sb;
    const std::uint64_t equal =
        static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(kb), p0))) |
        (static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(kb + 16), p1))) << 16) |
        (static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(kb + 32), p2))) << 32);
    const std::uint64_t keyed = equal & (equal >> 1) & (equal >> 2) & kStarts;
    if (keyed == kStarts) continue;
    if (keyed == 0) {
      CopyPixels16(db, sb);
      continue;
    }
    const std::uint64_t keep = keyed | (keyed << 1) | (keyed << 2);
    for (int c = 0; c < 3; ++c) {
      const __m128i mask = BytesFromBits(static_cast<std::uint32_t>(keep >> (16 * c)) & 0xFFFFu);
      const __m128i merged =
          _mm_or_si128(_mm_and_si128(mask, Load16(db + 16 * c)), _mm_andnot_si128(mask, Load16(sb + 16 * c)));
      Store16(db + 16 * c, merged);
    }
  }
  KeyRowReference<kDestination>(d + 3 * i, s + 3 * i, pixels - i, key);
}

}  // namespace
}  // namespace ostrel::graphics::detail

#endif  // __SSE2__
