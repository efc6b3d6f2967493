// The mix-down and the peak statistic in NEON, bit for bit the plain loops
// of mono.cpp and normalizer.cpp: both are exact integer arithmetic.
//
// This unit alone is compiled for NEON and runs only on a CPU that has it,
// so it defines nothing that another unit could share and take NEON code
// from: all of it is file-local but the entry points.
#include "platform/pcm_neon.h"

#if VECTOR_UNIT_OPTIONAL

#if !defined(__ARM_NEON)
#error "pcm_neon.cpp is compiled for the vector unit where it is optional"
#endif

#include <arm_neon.h>

#include "shared/neon_mean.h"

// Each step loads all its frames before it stores, and its store ends at or
// before the next step's first frame, so the pass is safe in place.
int mix_stereo_neon(int16_t* out, const int16_t* in, int frames) {
  int i = 0;
  // Two vectors a step, so that the loop's own steps count little.
  for (; i + 2 * NEON_STEP <= frames; i += 2 * NEON_STEP) {
    const int16x8x2_t a = vld2q_s16(in + 2 * i);
    const int16x8x2_t b = vld2q_s16(in + 2 * i + 2 * NEON_STEP);
    vst1q_s16(out + i, neon_mean_away(a.val[0], a.val[1]));
    vst1q_s16(out + i + NEON_STEP, neon_mean_away(b.val[0], b.val[1]));
  }
  for (; i + NEON_STEP <= frames; i += NEON_STEP) {
    const int16x8x2_t a = vld2q_s16(in + 2 * i);
    vst1q_s16(out + i, neon_mean_away(a.val[0], a.val[1]));
  }
  return i;
}

// The largest and the smallest value lane by lane; the magnitude of the
// smallest may be 32768, so the two meet in 32 bits.
int32_t peak_neon(const int16_t* samples, int count, int32_t peak) {
  if (count < NEON_STEP) return peak;
  int i = 0;
  int16x8_t high = vdupq_n_s16(0);
  int16x8_t low = vdupq_n_s16(0);
  // Four vectors a step, in two pairs of running extremes.
  int16x8_t high2 = high;
  int16x8_t low2 = low;
  for (; i + 4 * NEON_STEP <= count; i += 4 * NEON_STEP) {
    const int16x8_t v0 = vld1q_s16(samples + i);
    const int16x8_t v1 = vld1q_s16(samples + i + NEON_STEP);
    const int16x8_t v2 = vld1q_s16(samples + i + 2 * NEON_STEP);
    const int16x8_t v3 = vld1q_s16(samples + i + 3 * NEON_STEP);
    high = vmaxq_s16(vmaxq_s16(high, v0), v1);
    low = vminq_s16(vminq_s16(low, v0), v1);
    high2 = vmaxq_s16(vmaxq_s16(high2, v2), v3);
    low2 = vminq_s16(vminq_s16(low2, v2), v3);
  }
  high = vmaxq_s16(high, high2);
  low = vminq_s16(low, low2);
  for (; i + NEON_STEP <= count; i += NEON_STEP) {
    const int16x8_t v = vld1q_s16(samples + i);
    high = vmaxq_s16(high, v);
    low = vminq_s16(low, v);
  }
  int16x4_t h = vpmax_s16(vget_low_s16(high), vget_high_s16(high));
  int16x4_t l = vpmin_s16(vget_low_s16(low), vget_high_s16(low));
  h = vpmax_s16(h, h);
  l = vpmin_s16(l, l);
  h = vpmax_s16(h, h);
  l = vpmin_s16(l, l);
  const int32_t top = vget_lane_s16(h, 0);
  const int32_t bottom = -int32_t{vget_lane_s16(l, 0)};
  if (top > peak) peak = top;
  if (bottom > peak) peak = bottom;
  return peak;
}

#endif
