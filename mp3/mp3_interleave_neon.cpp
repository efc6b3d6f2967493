// The stereo loops of mp3_interleave in NEON, for 32-bit ARM CPUs that have
// it (mp3_interleave.cpp asks shared/vector_unit.h; arm64 and x86-64 take
// the shared lanes of shared/pcm_lanes.h instead). Bit for bit the plain code: ARMv7's NEON
// converts floats to integers toward zero only, so the rounding is the plain
// code's own, the addition of 1.5 * 2^23.
//
// This unit alone is compiled for NEON and runs only on a CPU that has it,
// so it defines nothing that another unit could share and take NEON code
// from: all of it is file-local but the entry point.
#include <cstdint>

#include "shared/vector_unit.h"

#if VECTOR_UNIT_OPTIONAL

#if !defined(__ARM_NEON)
#error "mp3_interleave_neon.cpp is compiled for the vector unit where it is optional"
#endif

#include <arm_neon.h>

#include "shared/neon_mean.h"

namespace {

constexpr int STEP = 8;

// Four samples as the plain code's from_float gives them: scaled, clipped,
// and rounded to nearest with ties to even by adding 1.5 * 2^23, after which
// the float's low 16 bits are the value in two's complement; NaN is the
// lowest value. NEON's minimum and maximum would carry NaN through, and the
// compiler does a float comparison lane by lane outside NEON (whose
// comparisons flush subnormals), so NaN is found in the bits: a magnitude
// above infinity's. The flushing of subnormals in the arithmetic changes
// nothing: they round to zero either way.
inline int16x4_t four(const float* p) {
  const float32x4_t in = vld1q_f32(p);
  float32x4_t v = vmulq_f32(in, vdupq_n_f32(32768.0f));
  v = vminq_f32(vmaxq_f32(v, vdupq_n_f32(-32768.0f)), vdupq_n_f32(32767.0f));
  v = vaddq_f32(v, vdupq_n_f32(12582912.0f));
  const uint32x4_t magnitude = vandq_u32(vreinterpretq_u32_f32(in), vdupq_n_u32(0x7fffffff));
  const uint32x4_t nan = vcgtq_u32(magnitude, vdupq_n_u32(0x7f800000));
  return vmovn_s32(vbslq_s32(nan, vdupq_n_s32(-32768), vreinterpretq_s32_f32(v)));
}

inline int16x8_t eight(const float* p) { return vcombine_s16(four(p), four(p + 4)); }

}  // namespace

// Whole steps of eight frames; returns how many frames it converted.
int mp3_interleave_neon(const float* left, const float* right, int frames, bool mono,
                        int16_t* out) {
  int i = 0;
  if (mono) {
    for (; i + STEP <= frames; i += STEP)
      vst1q_s16(out + i, neon_mean_away(eight(left + i), eight(right + i)));
    return i;
  }
  for (; i + STEP <= frames; i += STEP) {
    const int16x8x2_t pair = {{eight(left + i), eight(right + i)}};
    vst2q_s16(out + 2 * i, pair);
  }
  return i;
}

#endif
