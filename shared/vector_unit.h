// Which vector unit the target's CPUs have, said once: the vector loops
// (shared/pcm_lanes.h, codec/g722_pairs.h) and the build (CMakeLists.txt
// asks this header) follow it.
//   VECTOR_UNIT_SSE2, VECTOR_UNIT_NEON  1 for the unit the target's vector
//                                       code is written for, else 0
//   VECTOR_UNIT_BASELINE  1 when every CPU of the target has it (SSE2 on
//                         x86, NEON on AArch64): vector code may stand in
//                         any unit
//   VECTOR_UNIT_OPTIONAL  1 when only some have it (NEON on 32-bit ARM,
//                         which Debian's armhf baseline lacks): vector code
//                         stands in a unit of its own compiled for it, and
//                         runs where vector_unit_present() says so
// The lanes are laid out little-endian: a big-endian target has none.
#pragma once

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SSE2__)
#define VECTOR_UNIT_SSE2 1
#define VECTOR_UNIT_NEON 0
#define VECTOR_UNIT_BASELINE 1
#define VECTOR_UNIT_OPTIONAL 0
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__aarch64__)
#define VECTOR_UNIT_SSE2 0
#define VECTOR_UNIT_NEON 1
#define VECTOR_UNIT_BASELINE 1
#define VECTOR_UNIT_OPTIONAL 0
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__arm__) && defined(__linux__)
#define VECTOR_UNIT_SSE2 0
#define VECTOR_UNIT_NEON 1
#define VECTOR_UNIT_BASELINE 0
#define VECTOR_UNIT_OPTIONAL 1
#else
#define VECTOR_UNIT_SSE2 0
#define VECTOR_UNIT_NEON 0
#define VECTOR_UNIT_BASELINE 0
#define VECTOR_UNIT_OPTIONAL 0
#endif

#if VECTOR_UNIT_OPTIONAL
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#if VECTOR_UNIT_OPTIONAL
// Asked once, as the program or module is loaded: the CPU does not change
// under it, and the loops that ask pay no guard of a local static per call.
inline const bool VECTOR_UNIT_PRESENT = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif

// True when the CPU running the program has the vector unit. Called from
// units compiled for the baseline only, so that its one copy holds no
// vector code.
inline bool vector_unit_present() {
#if VECTOR_UNIT_OPTIONAL
  return VECTOR_UNIT_PRESENT;
#else
  return VECTOR_UNIT_BASELINE != 0;
#endif
}
