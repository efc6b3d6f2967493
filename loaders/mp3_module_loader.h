// The program's side of the MP3 module: vox_lathe loads libvoxmp3.so, only
// for a file that is not WAV so that the decoder's libraries are not mapped
// otherwise, and has it convert the file over the program's chain
// (boundary/mp3_module.h).
#pragma once

#include <csignal>
#include <cstdint>

// Returns the output's size in bytes, or 0 or below on failure; -22 after
// "vox_lathe: can't load libvoxmp3.so: <why>" when the module cannot be had.
int32_t vox_lathe(const char* in_path, const char* out_path, uint32_t type,
                  bool normalize, int32_t limit_kb, const volatile sig_atomic_t* stop);
