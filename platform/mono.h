// Mix-down of interleaved 16-bit PCM to one channel.
#pragma once

#include <cstdint>

// Replaces count interleaved values of `channels` channels by their per-frame
// average, rounded to nearest with ties away from zero, at out (which may
// equal in). A trailing partial frame is dropped. Returns the number of mono values at out.
int convert_to_mono(int16_t* out, const int16_t* in, int count, int channels);

// The mono value of a stereo frame whose two values sum to `sum`, rounded as
// convert_to_mono rounds; branch-free, so that loops over it vectorize.
inline int16_t mono_of_pair(int32_t sum) {
  // A negative sum is lowered by one before the rounding shift.
  return static_cast<int16_t>((sum + 1 + (sum >> 31)) >> 1);
}

// The mono value of a frame of `channels` values whose sum is `sum`, rounded
// as convert_to_mono rounds: for frames gathered piece by piece.
int16_t mono_average(int64_t sum, int channels);
