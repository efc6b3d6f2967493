// The mix-down's and the peak statistic's loops in NEON (pcm_neon.cpp), for
// 32-bit ARM CPUs that have it: mono.cpp and normalizer.cpp call them where
// vector_unit_present() (shared/vector_unit.h) says so and finish the tail
// with their plain loops. arm64 and x86-64 take shared/pcm_lanes.h instead.
#pragma once

#include <cstdint>

#include "shared/vector_unit.h"

#if VECTOR_UNIT_OPTIONAL

// The samples of one vector: both loops take whole steps of it.
inline constexpr int NEON_STEP = 8;

// mono_of_pair of whole steps of eight stereo frames at in, into out (which
// may be in); returns how many frames it mixed.
int mix_stereo_neon(int16_t* out, const int16_t* in, int frames);

// The larger of peak and the largest magnitude among the first
// count - count % NEON_STEP samples at samples.
int32_t peak_neon(const int16_t* samples, int count, int32_t peak);

#endif
