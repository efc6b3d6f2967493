// Whether a 32-bit ARM CPU has NEON. Debian's armhf baseline has none, so
// code compiled for NEON runs only where AT_HWCAP says so; elsewhere the
// build knows the answer and asks nothing.
#pragma once

#if defined(__arm__) && defined(__linux__)
#define CPU_NEON_AT_RUN_TIME 1
#include <asm/hwcap.h>
#include <sys/auxv.h>

// Asked once: the CPU does not change under the program.
inline bool cpu_has_neon() {
  static const bool neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
  return neon;
}
#endif
