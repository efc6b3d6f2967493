// The G.722 arithmetic behind g722_encode: whole pairs of samples through the
// transmit QMF and both band encoders. Two forms do the same arithmetic, and
// the build compiles exactly one of them: SSE2 lanes on x86-64
// (g722_sse2.cpp), plain code everywhere else (g722_plain.cpp), the device
// included. VOXLATHE_G722_PORTABLE asks for the plain code on x86-64 too.
#pragma once

#include <cstdint>

#include "codec/g722.h"

#if defined(__x86_64__) && defined(__SSE2__) && !defined(VOXLATHE_G722_PORTABLE)
#define G722_SSE2 1
#else
#define G722_SSE2 0
#endif

namespace g722 {

// Encodes the 2 * pairs samples at in, pairs >= 1, into pairs bytes at out
// and carries the stream on in state; the carried sample is the caller's.
// Each byte is written after both samples of its pair were read, so out may
// be in itself.
void encode_pairs(g722_state& state, uint8_t* out, const int16_t* in, int pairs);

}  // namespace g722
