// Peak normalization of a raw 16-bit PCM file, in two passes: statistics over
// the blocks as they are written, then a rewrite of the closed file.
#pragma once

#include <cstdint>

struct normalizer_state {
  int32_t peak;  ///< largest sample magnitude seen, 0 to 32768
};

// The level the loudest sample is scaled to: -1 dBFS.
inline constexpr int NORMALIZER_TARGET = 29204;

void normalizer_init(normalizer_state* state);
void normalizer_addstatistic(normalizer_state* state, const int16_t* samples, int count);

// Scales every sample of the file at path in place so that the loudest
// reaches NORMALIZER_TARGET, with the gain capped at 24 dB; an all-zero file
// is left as it is. Returns the file's size in bytes, or minus the error
// number (with one message on standard error) when it cannot be opened,
// read or rewritten.
int32_t normalizer_file(const normalizer_state* state, const char* path);
