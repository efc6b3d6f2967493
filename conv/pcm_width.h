// PCM samples of the widths a WAV file's container may hold (1 to 4 bytes)
// turned into the signed 16-bit values the chain works on.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int PCM_MAX_SAMPLE_BYTES = 4;

// Turns the n samples of `bytes` bytes each at data (little-endian; unsigned
// for one byte, signed otherwise) into n signed 16-bit values at the start of
// data, in host order. data holds n * max(bytes, 2) bytes and must be aligned
// for int16_t. Samples narrower than their container are left-justified in
// it, so they are read by the container's width. Two bytes are left as they
// are; one byte is offset and shifted up; three and four bytes are rounded
// to nearest (halves up) and saturated.
void pcm_to_s16(uint8_t* data, size_t n, int bytes);
