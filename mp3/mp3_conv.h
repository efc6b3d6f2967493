// The MP3 converter inside the MP3 module, over the program's chain.
#pragma once

#include <csignal>
#include <cstdint>

#include "boundary/mp3_module.h"

// As vox_lathe, with the chain reached through `host`.
int32_t mp3_conv(const voxmp3_host* host, const char* in_path, const char* out_path,
                 uint32_t type, bool normalize, int32_t limit_kb,
                 const volatile sig_atomic_t* stop);
