// The G.722 arithmetic behind g722_encode: whole pairs of samples through the
// transmit QMF and both band encoders. Two forms do the same arithmetic:
// plain code as the Recommendation draws it (g722_plain.cpp), and eight-lane
// vectors (g722_vector.cpp) for the target's vector unit
// (shared/vector_unit.h). Where every CPU has the unit the build has the
// vectors alone; where only some have it (32-bit ARM) it has both, the
// vectors in a unit of their own, compiled for the vector unit and run only
// where the CPU has it; without one, the plain code alone.
// VOXLATHE_G722_PORTABLE asks for the plain code alone.
#pragma once

#include <cstdint>

#include "codec/g722.h"
#include "shared/vector_unit.h"

#if defined(VOXLATHE_G722_PORTABLE)
#define G722_PLAIN 1
#define G722_VECTOR 0
#else
#define G722_PLAIN (!VECTOR_UNIT_BASELINE)
#define G722_VECTOR (VECTOR_UNIT_BASELINE || VECTOR_UNIT_OPTIONAL)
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
