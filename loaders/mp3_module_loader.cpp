#include "loaders/mp3_module_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include "conv/mp3_host.h"
#include "loaders/module.h"

int32_t vox_lathe(const char* in_path, const char* out_path, uint32_t type, bool normalize,
                  int32_t limit_kb, const volatile sig_atomic_t* stop) {
  // Opened by the loader's search of the program's RUNPATH (never the
  // working directory) and never unmapped: FFmpeg's code keeps allocations
  // from its own set-up in static data, which must stay reachable until the
  // end.
  scoped_module library(dlopen(MP3_MODULE_FILE, RTLD_NOW | RTLD_NODELETE));
  voxmp3_convert_fn* convert = nullptr;
  if (library)
    convert = reinterpret_cast<voxmp3_convert_fn*>(dlsym(library.get(), MP3_MODULE_ENTRY));
  if (convert == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "vox_lathe: can't load %s: %s\n", MP3_MODULE_FILE,
                 why ? why : "no entry point");
    return -22;
  }
  return convert(mp3_host(), in_path, out_path, type, normalize, limit_kb, stop);
}
