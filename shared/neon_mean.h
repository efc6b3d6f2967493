// The mean of NEON lanes as mono_of_pair (platform/mono.h) takes it, for the
// units that 32-bit ARM compiles for NEON alone (shared/vector_unit.h);
// only they include this header.
#pragma once

#if !defined(__ARM_NEON)
#error "shared/neon_mean.h is for units compiled for NEON"
#endif

#include <arm_neon.h>

// mono_of_pair of each pair of lanes: the floor of the mean, plus one where
// the sum is odd and the floor not negative (ties away from zero).
inline int16x8_t neon_mean_away(int16x8_t a, int16x8_t b) {
  const int16x8_t floor = vhaddq_s16(a, b);
  const int16x8_t odd = vandq_s16(veorq_s16(a, b), vdupq_n_s16(1));
  return vaddq_s16(floor, vbicq_s16(odd, vshrq_n_s16(floor, 15)));
}
