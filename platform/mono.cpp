// Mix-down by per-frame average. Rounding is to nearest with ties away from
// zero, so the result is symmetric for inverted signals: (1, 2) gives 2 and
// (-1, -2) gives -2. An average of 16-bit values always fits 16 bits.
#include "platform/mono.h"

#include <cstddef>
#include <cstring>

#include "platform/pcm_neon.h"
#include "shared/pcm_lanes.h"
#include "shared/vector_unit.h"

namespace {

int16_t average(const int16_t* frame, int channels) {
  int64_t sum = 0;
  for (int c = 0; c < channels; ++c) sum += frame[c];
  return mono_average(sum, channels);
}

// Each step loads its frames before it stores, and its store ends before
// the next step's frames begin, so the pass is safe in place.
void mix_stereo(int16_t* out, const int16_t* in, int frames) {
  int i = 0;
#ifdef PCM_LANES
  using namespace pcm_lanes;
  for (; i + LANES <= frames; i += LANES) {
    const s32x4 a = pair_sums(load_s16(in + 2 * i));
    const s32x4 b = pair_sums(load_s16(in + 2 * i + LANES));
    // mono_of_pair, four lanes at a time; the means fit 16 bits.
    store_s16(out + i, narrow_clipped((a + 1 + (a >> 31)) >> 1, (b + 1 + (b >> 31)) >> 1));
  }
#elif VECTOR_UNIT_OPTIONAL
  if (vector_unit_present()) i = mix_stereo_neon(out, in, frames);
#endif
  for (; i < frames; ++i) out[i] = mono_of_pair(int32_t{in[2 * i]} + in[2 * i + 1]);
}

}  // namespace

int16_t mono_average(int64_t sum, int channels) {
  const int64_t half = channels / 2;
  const int64_t magnitude = ((sum < 0 ? -sum : sum) + half) / channels;
  return static_cast<int16_t>(sum < 0 ? -magnitude : magnitude);
}

int convert_to_mono(int16_t* out, const int16_t* in, int count, int channels) {
  if (count <= 0 || channels <= 0) return 0;
  const int frames = count / channels;
  if (channels == 1) {
    if (out != in) std::memmove(out, in, static_cast<size_t>(frames) * sizeof(int16_t));
    return frames;
  }
  // Frame i is read before out[i] is written and out[i] lies at or before
  // in[i * channels], so a forward pass is safe in place.
  if (channels == 2) {
    mix_stereo(out, in, frames);
  } else {
    for (int i = 0; i < frames; ++i) {
      out[i] = average(in + static_cast<ptrdiff_t>(i) * channels, channels);
    }
  }
  return frames;
}
