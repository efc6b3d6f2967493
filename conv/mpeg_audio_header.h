// The four-byte header in front of every MPEG audio frame, read just far
// enough to know a frame's layer and length, and to spot the Xing/Info (or
// VBRI) frame that encoders put first to carry the stream's metadata.
#pragma once

#include <cstdint>

enum class mpeg_version { mpeg1, mpeg2, mpeg25 };

struct mpeg_audio_header {
  mpeg_version version;
  int layer;        ///< 1, 2 or 3
  int bitrate;      ///< bit/s; 0 for free format
  int sample_rate;  ///< Hz
  int channels;     ///< 1 or 2
  int frame_size;   ///< bytes, header included; 0 for free format
  bool crc;         ///< a 16-bit CRC follows the header
};

inline constexpr int MPEG_HEADER_SIZE = 4;

// Reads the header at p (MPEG_HEADER_SIZE bytes). False when the bytes are not
// a usable header: no sync word, or a reserved version, layer, bit-rate or
// sample-rate code.
bool parse_mpeg_audio_header(const uint8_t* p, mpeg_audio_header* header);

// True when the Layer III frame of `size` bytes at p, with the given header,
// is a Xing, Info or VBRI frame: metadata that decodes to silence only.
bool is_vbr_info_frame(const uint8_t* p, int size, const mpeg_audio_header& header);

// The encoder delay in samples that the LAME extension of a Xing/Info frame
// records (written by LAME and by FFmpeg's encoders), or -1 without one.
int lame_encoder_delay(const uint8_t* p, int size, const mpeg_audio_header& header);
