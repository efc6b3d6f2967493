// Whether a 32-bit ARM CPU has NEON. Debian's armhf baseline has none, so
// code compiled for NEON runs only where AT_HWCAP says so; elsewhere the
// build knows the answer and asks nothing.
#pragma once

#if defined(__arm__) && defined(__linux__)
#define CPU_NEON_AT_RUN_TIME 1
#include <asm/hwcap.h>
#include <sys/auxv.h>

// Asked once, as the program or module is loaded: the CPU does not change
// under it, and the loops that ask cost no guard of a static each call.
inline const bool CPU_HAS_NEON = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;

inline bool cpu_has_neon() { return CPU_HAS_NEON; }
#endif
