// The four C entry points of the CELT plug-in libceltcodec.so, declared once
// for the plug-in that defines them and the binding that resolves them.
#pragma once

#include <cstdint>

// The least room before the samples for records placed in the same buffer:
// a 40-byte record completes once 160 samples (320 bytes) are copied, and the
// first unread sample then lies lead + 2 * (160 - carried) >= lead + 2 bytes
// past where that record started.
inline constexpr int CELT_MIN_LEAD = 38;

// Samples in one frame, the one frame size the plug-in takes: 5 ms at 32 kHz.
inline constexpr int CELT_FRAME_SAMPLES = 160;

extern "C" {

// An encoder for `channels` channels and frames of `frame_size` samples, or
// null for values the plug-in does not support.
typedef void* celt_encoder_init_fn(int channels, int frame_size);

// Releases an encoder made by celt_encoder_init_if.
typedef void celt_encoder_exit_fn(void* encoder);

// Encodes `count` samples (32 kHz mono) into records at `out`; returns the
// bytes placed. Up to 159 samples are carried to the next call, so one call
// places at most 40 * ((count + 159) / 160) bytes (whole 40-byte records: a
// length byte of 39, then the frame). `out` may lie in the same buffer CELT_MIN_LEAD
// or more bytes before `samples`: records then overlay only samples already read.
// `frame_size` must be 160 (else 0 is returned); `room` is not used.
typedef int celt_encode_block_fn(void* encoder, uint8_t* out, int frame_size,
                                 int count, const int16_t* samples, int room);

// Encodes the raw PCM file at `path` in place; returns its new size or minus
// the error number.
typedef int celt_file_fn(void* encoder, const char* path, int frame_size);

celt_encoder_init_fn celt_encoder_init_if;
celt_encoder_exit_fn celt_encoder_exit_if;
celt_encode_block_fn celt_encode_block_if;
celt_file_fn celt_file_if;
}
