// The MP3 converter lives in its own shared object, "libvoxmp3.so", beside
// the program: FFmpeg's libraries are mapped only when a file is not WAV.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/owners.h"

inline constexpr const char* MP3_MODULE_FILE = "libvoxmp3.so";

// The module's one entry point: vox_lathe behind a C name.
extern "C" {
typedef int32_t mp3_convert_fn(const char* in_path, const char* out_path, uint32_t type,
                               int normalize, int32_t limit_kb, const volatile sig_atomic_t* stop);
mp3_convert_fn voxmp3_convert;
}

void unload_mp3_module(void* library);
using scoped_mp3_module = owner<void, unload_mp3_module>;

// Opens the module by the loader's search of the program's RUNPATH (never the
// working directory) and finds its entry point. Returns the library handle
// with *convert set, or null after one line on standard error in owner's
// name.
void* load_mp3_module(const char* owner, mp3_convert_fn** convert);
