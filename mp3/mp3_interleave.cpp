#include "mp3/mp3_interleave.h"

#include <algorithm>

#include "platform/mono.h"
#include "shared/pcm_lanes.h"
#include "shared/vector_unit.h"

namespace {

// Rounds to nearest, ties to even, as lrintf does, and clips (NaN to the
// lowest value: the bounds come first in the comparisons). Adding and taking
// away 1.5 * 2^23 rounds a float of magnitude below 2^22 to an integer, in a
// form that vectorizes, which a call of lrintf per sample does not.
int16_t from_float(float v) {
  v *= 32768.0f;
  v = std::min(32767.0f, std::max(-32768.0f, v));
  const float rounded = (v + 12582912.0f) - 12582912.0f;
  return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace

#if VECTOR_UNIT_OPTIONAL
// The stereo loops in NEON (mp3_interleave_neon.cpp), for a CPU that has it:
// whole steps of eight frames, whose number it returns.
int mp3_interleave_neon(const float* left, const float* right, int frames, bool mono,
                        int16_t* out);
#endif

void mp3_interleave(const float* const* planes, int frames, int channels, bool mono,
                    int16_t* out) {
  if (channels == 2) {
    // The common cases in one pass over both planes.
    const float* left = planes[0];
    const float* right = planes[1];
    int i = 0;
#ifdef PCM_LANES
    // Eight frames a step, in separate loops for the two outputs.
    using namespace pcm_lanes;
    const auto eight = [](const float* p) {
      const f32x4 scale = {32768.0f, 32768.0f, 32768.0f, 32768.0f};
      return round_clipped(load_f32(p) * scale, load_f32(p + 4) * scale);
    };
    if (mono) {
      for (; i + LANES <= frames; i += LANES) {
        store_s16(out + i, mean_away(eight(left + i), eight(right + i)));
      }
    } else {
      for (; i + LANES <= frames; i += LANES) {
        const s16x8 l = eight(left + i);
        const s16x8 r = eight(right + i);
        store_s16(out + 2 * i, __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11));
        store_s16(out + 2 * i + LANES, __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15));
      }
    }
#elif VECTOR_UNIT_OPTIONAL
    if (vector_unit_present()) i = mp3_interleave_neon(left, right, frames, mono, out);
#endif
    if (mono) {
      for (; i < frames; ++i)
        out[i] = mono_of_pair(int32_t{from_float(left[i])} + from_float(right[i]));
      return;
    }
    for (; i < frames; ++i) {
      out[2 * i] = from_float(left[i]);
      out[2 * i + 1] = from_float(right[i]);
    }
    return;
  }
  for (int c = 0; c < channels; ++c) {
    const float* in = planes[c];
    int16_t* o = out + c;
    for (int i = 0; i < frames; ++i, o += channels) *o = from_float(in[i]);
  }
}
