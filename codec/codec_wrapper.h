// Codec-wrapper library: voice encoders behind one small C-style face, chosen
// by a numeric codec identifier, one per Speex mode (its table in
// codec_wrapper.cpp).
#pragma once

#include <cstdint>

// Speex narrowband, 8000 Hz mono, 20 ms frames at a constant 8 kbit/s.
inline constexpr uint32_t CODEC_SPEEX = 32;

// Six 32-bit words describing a codec. The frame length in samples is
// (sample_rate * frame_duration) / 10000.
struct codec_info {
  uint32_t codec_id;         ///< word 0: the identifier asked for
  uint32_t sample_rate;      ///< word 1: samples per second
  uint32_t frame_duration;   ///< word 2: one frame's duration, in 0.1 ms units
  uint32_t bit_rate;         ///< word 3: bits per second of the encoded stream
  uint32_t max_frame_bytes;  ///< word 4: the largest encoded frame, in bytes
  uint32_t channels;         ///< word 5: interleaved channels per frame
};
static_assert(sizeof(codec_info) == 6 * sizeof(uint32_t));

struct codec_encoder;

// Encodes one frame of samples_per_frame values from pcm to out. On entry
// *out_len is the most bytes it may write; on return the bytes written (0 for
// none). Returns 0, or a negative code for a frame of the wrong length.
using codec_encode_fn = int (*)(codec_encoder* encoder, const int16_t* pcm,
                                int samples_per_frame, uint8_t* out, int* out_len);

// What a caller sees of an encoder: its encode function comes first; the
// codec's own state follows it in memory.
struct codec_encoder {
  codec_encode_fn encode;
};

// Fills *info for codec_id. Returns 0, or -22 for an unknown codec (or a null
// info), leaving *info untouched.
int CodecWrapper_GetCodecInfo(uint32_t codec_id, codec_info* info);

// A new encoder for codec_id, or null for an unknown codec or when memory is
// exhausted.
codec_encoder* CodecWrapper_CreateEncoder(uint32_t codec_id);

// Releases an encoder made by CodecWrapper_CreateEncoder; null is ignored.
void CodecWrapper_DeleteEncoder(codec_encoder* encoder);
