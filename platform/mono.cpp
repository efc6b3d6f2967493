// Mix-down by per-frame average. Rounding is to nearest with ties away from
// zero, so the result is symmetric for inverted signals: (1, 2) gives 2 and
// (-1, -2) gives -2. An average of 16-bit values always fits 16 bits.
#include "platform/mono.h"

#include <cstddef>
#include <cstring>

namespace {

int16_t average(const int16_t* frame, int channels) {
  int64_t sum = 0;
  for (int c = 0; c < channels; ++c) sum += frame[c];
  return mono_average(sum, channels);
}

int16_t average_stereo(const int16_t* frame) { return mono_of_pair(int32_t{frame[0]} + frame[1]); }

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
    // Through a local chunk: the compiler cannot prove the in-place pass
    // safe and would fall back to one frame at a time.
    constexpr int MONO_CHUNK = 256;
    for (int at = 0; at < frames; at += MONO_CHUNK) {
      const int n = frames - at < MONO_CHUNK ? frames - at : MONO_CHUNK;
      int16_t chunk[MONO_CHUNK];
      const int16_t* from = in + 2 * static_cast<ptrdiff_t>(at);
      for (int i = 0; i < n; ++i) chunk[i] = average_stereo(from + 2 * i);
      std::memcpy(out + at, chunk, static_cast<size_t>(n) * sizeof(int16_t));
    }
  } else {
    for (int i = 0; i < frames; ++i) {
      out[i] = average(in + static_cast<ptrdiff_t>(i) * channels, channels);
    }
  }
  return frames;
}
