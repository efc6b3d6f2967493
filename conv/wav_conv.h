// Conversion of a PCM WAV file into one output type.
#pragma once

#include <csignal>
#include <cstdint>

// Returns the output's size (samples for type 0 without normalizing), 0 when
// the input is not a WAV file (or gave no output), or a negative code.
int32_t wav_conv(const char* in_path, const char* out_path, uint32_t type,
                 bool normalize, int32_t limit_kb, const volatile sig_atomic_t* stop);

// As wav_conv, and sets *stopped when a stop ended the WAV conversion before
// it had written anything: its 0 then means a finished (empty) output, not
// an input to be tried as MP3.
int32_t wav_conv_noting_stop(const char* in_path, const char* out_path, uint32_t type,
                             bool normalize, int32_t limit_kb,
                             const volatile sig_atomic_t* stop, bool* stopped);
