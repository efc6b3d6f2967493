#include "mp3/mpeg_audio_header.h"

#include <cstring>

namespace {

// Bit rates in kbit/s by bit-rate code 0..14 (0 is free format).
constexpr int MPEG_BITRATES[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
};

// Sample rates in Hz by version and sample-rate code 0..2.
constexpr int MPEG_SAMPLE_RATES[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
};

int bitrate_row(mpeg_version version, int layer) {
  if (version == mpeg_version::mpeg1) return layer - 1;
  return layer == 1 ? 3 : 4;
}

int frame_bytes(const mpeg_audio_header& h, int padding) {
  if (h.bitrate == 0) return 0;
  if (h.layer == 1) return (12 * h.bitrate / h.sample_rate + padding) * 4;
  // Layer III at the lower sample rates codes half as many samples per frame.
  const int factor = (h.layer == 3 && h.version != mpeg_version::mpeg1) ? 72 : 144;
  return factor * h.bitrate / h.sample_rate + padding;
}

// Bytes of Layer III side information after the header (and its CRC).
int side_info_size(const mpeg_audio_header& h) {
  if (h.version == mpeg_version::mpeg1) return h.channels == 1 ? 17 : 32;
  return h.channels == 1 ? 9 : 17;
}

int xing_offset(const mpeg_audio_header& h) { return MPEG_HEADER_SIZE + side_info_size(h); }

// True when the frame of `size` bytes at p is Layer III with a Xing or Info
// tag where its side information ends.
bool has_xing_tag(const uint8_t* p, int size, const mpeg_audio_header& h) {
  if (h.layer != 3) return false;
  const int at = xing_offset(h);
  return size >= at + 4 &&
         (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0);
}

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool parse_mpeg_audio_header(const uint8_t* p, mpeg_audio_header* header) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int version_code = (p[1] >> 3) & 3;
  const int layer_code = (p[1] >> 1) & 3;
  const int bitrate_code = p[2] >> 4;
  const int rate_code = (p[2] >> 2) & 3;
  if (version_code == 1 || layer_code == 0 || bitrate_code == 15 || rate_code == 3) return false;

  mpeg_audio_header h{};
  h.version = version_code == 3   ? mpeg_version::mpeg1
              : version_code == 2 ? mpeg_version::mpeg2
                                  : mpeg_version::mpeg25;
  h.layer = 4 - layer_code;
  h.bitrate = MPEG_BITRATES[bitrate_row(h.version, h.layer)][bitrate_code] * 1000;
  h.sample_rate = MPEG_SAMPLE_RATES[static_cast<int>(h.version)][rate_code];
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.crc = (p[1] & 1) == 0;
  h.frame_size = frame_bytes(h, (p[2] >> 1) & 1);
  *header = h;
  return true;
}

bool same_stream(const mpeg_audio_header& a, const mpeg_audio_header& b) {
  return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

bool is_vbr_info_frame(const uint8_t* p, int size, const mpeg_audio_header& header) {
  if (header.layer != 3) return false;
  if (has_xing_tag(p, size, header)) return true;
  // Fraunhofer's VBRI tag sits at a fixed place behind 32 bytes of side data.
  constexpr int VBRI_OFFSET = MPEG_HEADER_SIZE + 32;
  return size >= VBRI_OFFSET + 4 && std::memcmp(p + VBRI_OFFSET, "VBRI", 4) == 0;
}

int samples_per_frame(const mpeg_audio_header& h) {
  if (h.layer == 1) return 384;
  return (h.layer == 3 && h.version != mpeg_version::mpeg1) ? 576 : 1152;
}

bool read_gapless_info(const uint8_t* p, int size, const mpeg_audio_header& header,
                       gapless_info* info) {
  if (!has_xing_tag(p, size, header)) return false;
  int at = xing_offset(header);
  // The tag and its flags.
  if (size < at + 8) return false;
  gapless_info g;
  // Optional fields by flag bit: frames, bytes, a 100-byte seek table, quality.
  const uint8_t flags = p[at + 7];
  at += 8;
  if (flags & 1) {
    if (size < at + 4) return false;
    g.frames = static_cast<int64_t>(be32(p + at));
    at += 4;
  }
  if (flags & 2) at += 4;
  if (flags & 4) at += 100;
  if (flags & 8) at += 4;
  // Encoder name (9), revision, low-pass (1 each), peak (4), two gains (2
  // each), flags, bit rate (1 each), then delay and padding, 12 bits each.
  constexpr int LAME_DELAYS = 21;
  if (size >= at + LAME_DELAYS + 3) {
    const uint8_t* name = p + at;
    if (std::memcmp(name, "LAME", 4) == 0 || std::memcmp(name, "Lavf", 4) == 0 ||
        std::memcmp(name, "Lavc", 4) == 0) {
      const uint8_t* d = name + LAME_DELAYS;
      g.delay = (d[0] << 4) | (d[1] >> 4);
      g.padding = ((d[1] & 0x0F) << 8) | d[2];
    }
  }
  *info = g;
  return true;
}
