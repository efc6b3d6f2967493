#include "loaders/mp3_module_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "conv/mp3_host.h"
#include "loaders/module.h"

int32_t vox_lathe(const char* in_path, const char* out_path, uint32_t type, bool normalize,
                  int32_t limit_kb, const volatile sig_atomic_t* stop) {
  // Opened by its full path and never unmapped: FFmpeg's code keeps
  // allocations from its own set-up in static data, which must stay
  // reachable until the end.
  std::string why;
  scoped_module library(open_module(MP3_MODULE_FILE, RTLD_NOW | RTLD_NODELETE, &why));
  voxmp3_convert_fn* convert = nullptr;
  if (library) {
    convert = reinterpret_cast<voxmp3_convert_fn*>(dlsym(library.get(), MP3_MODULE_ENTRY));
    const char* error = dlerror();
    why = error ? error : "no entry point";
  }
  if (convert == nullptr) {
    std::fprintf(stderr, "vox_lathe: can't load %s: %s\n", MP3_MODULE_FILE, why.c_str());
    return -22;
  }
  return convert(mp3_host(), in_path, out_path, type, normalize, limit_kb, stop);
}
