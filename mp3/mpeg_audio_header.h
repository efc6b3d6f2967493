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

// True when two headers are of one stream: the same version, layer and
// sample rate (bit rate and channel mode may change from frame to frame).
bool same_stream(const mpeg_audio_header& a, const mpeg_audio_header& b);

// True when the Layer III frame of `size` bytes at p, with the given header,
// is a Xing, Info or VBRI frame: metadata that decodes to silence only.
bool is_vbr_info_frame(const uint8_t* p, int size, const mpeg_audio_header& header);

// Samples a frame codes, per channel.
int samples_per_frame(const mpeg_audio_header& header);

// What a Xing/Info frame records for gapless playback: the stream's length in
// frames and, in the LAME extension (written by LAME and by FFmpeg's
// encoders), the samples the encoder added in front and at the end.
struct gapless_info {
  int delay = -1;       ///< encoder delay in samples; -1 without a LAME extension
  int padding = 0;      ///< encoder padding at the end, in samples
  int64_t frames = -1;  ///< audio frames after the Info frame; -1 when not recorded
};

// Reads what the Layer III Xing/Info frame of `size` bytes at p records.
// Returns false, leaving info alone, when the frame has no Xing/Info header.
bool read_gapless_info(const uint8_t* p, int size, const mpeg_audio_header& header,
                       gapless_info* info);
