// The MP3 decoder's planar float samples as the chain's interleaved 16-bit
// values, in one pass over the planes: the one per-sample loop of the MP3
// module, with a vector form where shared/pcm_lanes.h has lanes.
#pragma once

#include <cstdint>

// Planar float samples (one plane per channel, full scale at 1.0) as
// interleaved 16-bit values at out, `frames` sample frames of them: each
// rounded to nearest with ties to even and clipped, NaN to the lowest value;
// with mono, a stereo frame is mixed down to one value as convert_to_mono
// would mix its two rounded values.
void mp3_interleave(const float* const* planes, int frames, int channels, bool mono,
                    int16_t* out);
