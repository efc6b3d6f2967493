#include "conv/vox_lathe.h"
#include <cstdio>
int32_t vox_lathe(const char*, const char*, uint32_t, int, int32_t, const volatile sig_atomic_t*) {
  std::fprintf(stderr, "vox_lathe: mp3 input is not supported yet\n");
  return -1;
}
