// Eight 16-bit PCM lanes in GCC's vector extensions, for the per-sample loops
// of the mix-down, the peak statistic and the float conversion: one source
// for SSE2 and for AArch64's NEON. The few operations the extensions lack
// are target builtins behind the functions below. Targets whose CPUs do not
// all have the vector unit (shared/vector_unit.h; 32-bit ARM among them)
// define no PCM_LANES and keep the plain loops.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/vector_unit.h"

#if VECTOR_UNIT_BASELINE
#define PCM_LANES 1
#if VECTOR_UNIT_SSE2
#include <emmintrin.h>
#else
#include <arm_neon.h>
#endif

namespace pcm_lanes {

typedef int16_t s16x8 __attribute__((vector_size(16)));
typedef int32_t s32x4 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));

inline constexpr int LANES = 8;

// Unaligned loads and stores: blocks of a file and planes of a frame are
// aligned to their element only.
inline s16x8 load_s16(const int16_t* p) {
  s16x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline f32x4 load_f32(const float* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_s16(int16_t* p, s16x8 v) { std::memcpy(p, &v, sizeof v); }

// Lane i: v[2i] + v[2i + 1], in 32 bits.
inline s32x4 pair_sums(s16x8 v) {
#if VECTOR_UNIT_SSE2
  return reinterpret_cast<s32x4>(
      _mm_madd_epi16(reinterpret_cast<__m128i>(v), _mm_set1_epi16(1)));
#else
  return reinterpret_cast<s32x4>(vpaddlq_s16(reinterpret_cast<int16x8_t>(v)));
#endif
}

// a's lanes then b's, each clipped to 16 bits.
inline s16x8 narrow_clipped(s32x4 a, s32x4 b) {
#if VECTOR_UNIT_SSE2
  return reinterpret_cast<s16x8>(
      _mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
  return reinterpret_cast<s16x8>(vcombine_s16(vqmovn_s32(reinterpret_cast<int32x4_t>(a)),
                                              vqmovn_s32(reinterpret_cast<int32x4_t>(b))));
#endif
}

// a's lanes then b's, each rounded to nearest with ties to even and clipped
// to 16 bits; NaN gives the lowest value.
inline s16x8 round_clipped(f32x4 a, f32x4 b) {
#if VECTOR_UNIT_SSE2
  // cvtps2dq gives 0x80000000 for NaN, the infinities and anything outside
  // 32 bits, which the pack then clips to the lowest value: right for all
  // but the large positive ones, which the minimum takes down first. Its
  // operands in this order let NaN through.
  const __m128 top = _mm_set1_ps(32767.0f);
  const __m128i ia = _mm_cvtps_epi32(_mm_min_ps(top, reinterpret_cast<__m128>(a)));
  const __m128i ib = _mm_cvtps_epi32(_mm_min_ps(top, reinterpret_cast<__m128>(b)));
  return reinterpret_cast<s16x8>(_mm_packs_epi32(ia, ib));
#else
  // fcvtns saturates to 32 bits but gives 0 for NaN: NaN fails the
  // comparison and becomes the lowest value first.
  const f32x4 bottom = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
  a = a > bottom ? a : bottom;
  b = b > bottom ? b : bottom;
  const int32x4_t ia = vcvtnq_s32_f32(reinterpret_cast<float32x4_t>(a));
  const int32x4_t ib = vcvtnq_s32_f32(reinterpret_cast<float32x4_t>(b));
  return reinterpret_cast<s16x8>(vcombine_s16(vqmovn_s32(ia), vqmovn_s32(ib)));
#endif
}

// The mean of each pair of lanes of a and b, rounded to nearest with ties
// away from zero, in 16 bits throughout: the floor of the mean, plus one
// where the sum is odd and not negative.
inline s16x8 mean_away(s16x8 a, s16x8 b) {
  const s16x8 odd = a ^ b;
  const s16x8 floor = (a & b) + (odd >> 1);
  return floor + (odd & ~(floor >> 15) & 1);
}

}  // namespace pcm_lanes

#endif
