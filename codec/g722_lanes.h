// Eight 16-bit lanes for the vector G.722 encoder, in GCC's vector
// extensions: the arithmetic, compares, shifts and lane moves are the
// language's own, and the compiler picks SSE2 or NEON for them. What the
// extensions lack (saturating sums, high halves of products, multiply-adds
// of pairs, min and max, a count across lanes) is here once per target, from
// the target's builtins, with the same meaning everywhere.
#pragma once

#include <cstdint>

#include "shared/vector_unit.h"

#if VECTOR_UNIT_SSE2
#include <emmintrin.h>
#elif VECTOR_UNIT_NEON
#include <arm_neon.h>
#else
#error "the G.722 lanes need SSE2 or NEON"
#endif

namespace g722::lanes {

// Local to the unit that includes it (the vector unit alone): on 32-bit ARM
// this is NEON code, which no unit compiled without NEON may take as its own
// copy of an inline function.
namespace {

using v16 = int16_t __attribute__((vector_size(16)));
using u16 = uint16_t __attribute__((vector_size(16)));
using v32 = int32_t __attribute__((vector_size(16)));

inline v16 splat(int x) { return v16{} + static_cast<int16_t>(x); }

inline v16 load(const int16_t* p) {
  v16 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Lane i of the result is lane i + K of v, the lanes past the top 0.
template <int K>
inline v16 down(v16 v) {
  static_assert(K == 1 || K == 2 || K == 4);
  const v16 z{};
  if constexpr (K == 1) return __builtin_shufflevector(v, z, 1, 2, 3, 4, 5, 6, 7, 8);
  if constexpr (K == 2) return __builtin_shufflevector(v, z, 2, 3, 4, 5, 6, 7, 8, 9);
  return __builtin_shufflevector(v, z, 4, 5, 6, 7, 8, 9, 10, 11);
}

// Lane i + 1 of the result is lane i of v, and lane 0 is x.
inline v16 up_with(v16 v, int x) {
  v16 r = __builtin_shufflevector(v16{}, v, 7, 8, 9, 10, 11, 12, 13, 14);
  r[0] = static_cast<int16_t>(x);
  return r;
}

// Logical right shift.
inline v16 shr_logical(v16 v, int k) {
  return reinterpret_cast<v16>(reinterpret_cast<u16>(v) >> k);
}

// The low 16 bits of each product, wrapping (unsigned, so without undefined overflow).
inline v16 mul_low(v16 a, v16 b) {
  return reinterpret_cast<v16>(reinterpret_cast<u16>(a) * reinterpret_cast<u16>(b));
}

#if VECTOR_UNIT_SSE2

// The lanes as the intrinsics take them, and back.
inline __m128i to_m128i(v16 x) { return reinterpret_cast<__m128i>(x); }
inline v16 from_m128i(__m128i x) { return reinterpret_cast<v16>(x); }

// Sum and difference saturated to 16 bits, min and max, the high halves of
// the signed and of the unsigned products.
inline v16 adds(v16 a, v16 b) { return from_m128i(_mm_adds_epi16(to_m128i(a), to_m128i(b))); }
inline v16 subs(v16 a, v16 b) { return from_m128i(_mm_subs_epi16(to_m128i(a), to_m128i(b))); }
inline v16 min(v16 a, v16 b) { return from_m128i(_mm_min_epi16(to_m128i(a), to_m128i(b))); }
inline v16 max(v16 a, v16 b) { return from_m128i(_mm_max_epi16(to_m128i(a), to_m128i(b))); }
inline v16 mul_high(v16 a, v16 b) { return from_m128i(_mm_mulhi_epi16(to_m128i(a), to_m128i(b))); }
inline v16 mul_high_unsigned(v16 a, v16 b) {
  return from_m128i(_mm_mulhi_epu16(to_m128i(a), to_m128i(b)));
}

// (a * b) >> 15, for products below 2^30 in magnitude: the high half
// doubled and the top bit of the low.
inline v16 mul_q15(v16 a, v16 b) {
  return (mul_high(a, b) << 1) | shr_logical(mul_low(a, b), 15);
}

// (x * (2^K - 1)) >> K, a leak by 2^-K: x + floor(-x / 2^K), the high half
// of x * -2^(16 - K).
template <int K>
inline v16 leak(v16 x) {
  return x + mul_high(x, splat(-(1 << (16 - K))));
}

// acc plus the products a * b in 32 bits, summed in some grouping: only the
// sum of the result's lanes is defined.
inline v32 mul_add(v32 acc, v16 a, v16 b) {
  return acc + reinterpret_cast<v32>(_mm_madd_epi16(to_m128i(a), to_m128i(b)));
}

#else  // NEON

// The lanes as the intrinsics take them, signed or unsigned, and back.
inline int16x8_t to_int16x8(v16 x) { return reinterpret_cast<int16x8_t>(x); }
inline uint16x8_t to_uint16x8(v16 x) { return reinterpret_cast<uint16x8_t>(x); }
inline v16 from_int16x8(int16x8_t x) { return reinterpret_cast<v16>(x); }

// As for SSE2; NEON has no high half of a product, so the unsigned one is
// narrowed from the full products.
inline v16 adds(v16 a, v16 b) { return from_int16x8(vqaddq_s16(to_int16x8(a), to_int16x8(b))); }
inline v16 subs(v16 a, v16 b) { return from_int16x8(vqsubq_s16(to_int16x8(a), to_int16x8(b))); }
inline v16 min(v16 a, v16 b) { return from_int16x8(vminq_s16(to_int16x8(a), to_int16x8(b))); }
inline v16 max(v16 a, v16 b) { return from_int16x8(vmaxq_s16(to_int16x8(a), to_int16x8(b))); }

inline v16 mul_high_unsigned(v16 a, v16 b) {
  const uint32x4_t lo = vmull_u16(vget_low_u16(to_uint16x8(a)), vget_low_u16(to_uint16x8(b)));
  const uint32x4_t hi = vmull_u16(vget_high_u16(to_uint16x8(a)), vget_high_u16(to_uint16x8(b)));
  return reinterpret_cast<v16>(vcombine_u16(vshrn_n_u32(lo, 16), vshrn_n_u32(hi, 16)));
}

// (a * b) >> 15 in one instruction, which saturates only -32768 * -32768.
inline v16 mul_q15(v16 a, v16 b) {
  return from_int16x8(vqdmulhq_s16(to_int16x8(a), to_int16x8(b)));
}

template <int K>
inline v16 leak(v16 x) {
  return mul_q15(x, splat(32768 - (1 << (15 - K))));
}

inline v32 mul_add(v32 acc, v16 a, v16 b) {
  const int32x4_t low = vmlal_s16(reinterpret_cast<int32x4_t>(acc), vget_low_s16(to_int16x8(a)),
                                  vget_low_s16(to_int16x8(b)));
  return reinterpret_cast<v32>(
      vmlal_s16(low, vget_high_s16(to_int16x8(a)), vget_high_s16(to_int16x8(b))));
}

#endif

// The number of set lanes in masks (lanes of 0 or -1) summed into x, at
// most 255 in each lane: minus the sum of x's lanes.
inline int count_set(v16 x) {
#if VECTOR_UNIT_SSE2
  // The negated lanes are bytes with a zero byte above; psadbw sums each half.
  const __m128i zero = _mm_setzero_si128();
  const __m128i halves = _mm_sad_epu8(_mm_sub_epi16(zero, to_m128i(x)), zero);
  return _mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4);
#elif defined(__aarch64__)
  // A64 sums across the lanes in one instruction; 32-bit NEON has none.
  return -vaddvq_s16(to_int16x8(x));
#else
  x += down<4>(x);
  x += down<2>(x);
  x += down<1>(x);
  return -x[0];
#endif
}

}  // namespace
}  // namespace g722::lanes
