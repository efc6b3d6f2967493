// The exported entry point of libvoxmp3.so; everything else in the module is
// hidden. The chain, encoders and platform layers it calls are the program's
// own, resolved from the program when the module is loaded.
#include "conv/mp3_module.h"
#include "conv/vox_lathe.h"

extern "C" __attribute__((visibility("default"))) int32_t voxmp3_convert(
    const char* in_path, const char* out_path, uint32_t type, int normalize, int32_t limit_kb,
    const volatile sig_atomic_t* stop) {
  return vox_lathe(in_path, out_path, type, normalize, limit_kb, stop);
}
