// The exported entry point of libvoxmp3.so; everything else in the module is
// hidden, and the module calls the program only through the host's table.
#include <cstdio>

#include "boundary/mp3_module.h"
#include "mp3/mp3_conv.h"

extern "C" __attribute__((visibility("default"))) int32_t voxmp3_convert(
    const voxmp3_host* host, const char* in_path, const char* out_path, uint32_t type,
    bool normalize, int32_t limit_kb, const volatile sig_atomic_t* stop) {
  if (host == nullptr || host->size < sizeof(voxmp3_host) || host->version != MP3_HOST_VERSION) {
    std::fprintf(stderr, "vox_lathe: %s does not fit this program\n", MP3_MODULE_FILE);
    return -22;
  }
  return mp3_conv(host, in_path, out_path, type, normalize, limit_kb, stop);
}
