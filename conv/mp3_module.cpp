#include "conv/mp3_module.h"

#include <dlfcn.h>

#include <cstdio>

void unload_mp3_module(void* library) {
  if (library != nullptr) dlclose(library);
}

void* load_mp3_module(const char* owner, mp3_convert_fn** convert) {
  *convert = nullptr;
  // Never unmapped: FFmpeg's dependencies keep allocations from their own
  // set-up in their static data, which must stay reachable until the end.
  scoped_mp3_module library(dlopen(MP3_MODULE_FILE, RTLD_NOW | RTLD_NODELETE));
  if (library) *convert = reinterpret_cast<mp3_convert_fn*>(dlsym(library.get(), "voxmp3_convert"));
  if (*convert == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "%s: can't load %s: %s\n", owner, MP3_MODULE_FILE,
                 why ? why : "no entry point");
    return nullptr;
  }
  return library.release();
}
