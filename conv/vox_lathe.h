// Conversion of an MP3 file into one output type.
#pragma once

#include <csignal>
#include <cstdint>

// Returns the output's size in bytes, or 0 or below on failure.
int32_t vox_lathe(const char* in_path, const char* out_path, uint32_t type,
                  int normalize, int32_t limit_kb, const volatile sig_atomic_t* stop);
