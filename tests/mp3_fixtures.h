// MP3 files made from real speech by the ffmpeg tool with LAME, and their
// decoding by libavformat and libavcodec as the ffmpeg tool does it: the
// reference the MP3 converter's output is held against.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mp3t {

// Encoded once per build directory. `bitrate` is an ffmpeg bit rate ("64k"), or "vbr"
// for LAME's variable bit rate at quality 4. `codec` may be "mp2".
std::string speech_mp3(uint32_t rate, int channels, const std::string& bitrate,
                       const std::string& codec = "libmp3lame", double seconds = 0);

// One speech_mp3 stream, for tables of cases.
struct stream {
  uint32_t rate;
  int channels;
  const char* bitrate;
};

inline void PrintTo(const stream& c, std::ostream* os) {
  *os << c.rate << (c.channels == 1 ? "_mono_" : "_stereo_") << c.bitrate;
}

struct decoded_audio {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  ///< interleaved
};

// The file as the ffmpeg tool decodes it: demuxed (metadata frames and the
// encoder delay handled by libavformat), decoded, converted to signed 16 bits
// by rounding and clipping. Empty samples when the file cannot be decoded.
decoded_audio libav_decode(const std::string& path);

std::vector<int16_t> channel(const std::vector<int16_t>& interleaved, int channels, int which);
std::vector<int16_t> mix_to_mono(const std::vector<int16_t>& interleaved, int channels);

// Resampled with libsoxr at its high quality (the samples themselves at equal
// rates): the reference for the converter's resampled outputs.
std::vector<int16_t> soxr_resample(const std::vector<int16_t>& mono, double from, double to);

}  // namespace mp3t
