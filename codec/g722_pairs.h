// The G.722 arithmetic behind g722_encode: whole pairs of samples through the
// transmit QMF and both band encoders. Two forms do the same arithmetic:
// plain code as the Recommendation draws it (g722_plain.cpp), and eight-lane
// vectors (g722_vector.cpp), SSE2 on x86-64 and NEON on arm64. On 32-bit ARM
// the build has both: Debian's armhf baseline has no NEON, so the vectors are
// a unit of their own, compiled for NEON and run only where the CPU has it.
// VOXLATHE_G722_PORTABLE asks for the plain code alone.
#pragma once

#include <cstdint>

#include "codec/g722.h"

#if defined(VOXLATHE_G722_PORTABLE)
#define G722_PLAIN 1
#define G722_VECTOR 0
#elif (defined(__x86_64__) && defined(__SSE2__)) || defined(__aarch64__)
#define G722_PLAIN 0
#define G722_VECTOR 1
#elif defined(__arm__) && defined(__linux__)
#define G722_PLAIN 1
#define G722_VECTOR 1
#else
#define G722_PLAIN 1
#define G722_VECTOR 0
#endif

namespace g722 {

// Each encodes the 2 * pairs samples at in, pairs >= 1, into pairs bytes at
// out and carries the stream on in state; the carried sample is the
// caller's. Each byte is written after both samples of its pair were read,
// so out may be in itself.
void encode_pairs_plain(g722_state& state, uint8_t* out, const int16_t* in, int pairs);
void encode_pairs_vector(g722_state& state, uint8_t* out, const int16_t* in, int pairs);

// True when encode_pairs takes the vector arithmetic on this CPU.
bool vector_arithmetic();

// The arithmetic the build and the CPU take.
inline void encode_pairs(g722_state& state, uint8_t* out, const int16_t* in, int pairs) {
#if G722_PLAIN && G722_VECTOR
  if (vector_arithmetic())
    encode_pairs_vector(state, out, in, pairs);
  else
    encode_pairs_plain(state, out, in, pairs);
#elif G722_VECTOR
  encode_pairs_vector(state, out, in, pairs);
#else
  encode_pairs_plain(state, out, in, pairs);
#endif
}

}  // namespace g722
