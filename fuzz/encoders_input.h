// How an input of the encoder target is laid out: the stream's shape, the
// block sizes it is split into, then 16-bit samples.
//
//   byte 0      channels of the mix-down
//   bytes 1-2   input rate of the resampler (little-endian)
//   byte 3      output rate (low two bits) and the CELT lead (the rest)
//   byte 4      number of block sizes k, 1 to 16
//   2k bytes    block sizes in samples (frames for the mix-down), 1 to 2048
//   2 bytes     room for each flush of the resampler, 1 to 4096 samples
//   the rest    samples, at most ENC_MAX_SAMPLES
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t ENC_MAX_SAMPLES = 8192;
inline constexpr int ENC_MAX_BLOCK = 2048;
inline constexpr int ENC_MAX_ROOM = 4096;

// The rates the converters meet most; other input rates come from the
// second half of the 16-bit range.
inline constexpr std::array<uint32_t, 12> ENC_RATES = {
    8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 4000, 2000, 192000, 24000};
// The first resampler's targets, and the second's.
inline constexpr std::array<uint32_t, 4> ENC_OUT_RATES = {4000, 8000, 16000, 32000};

struct encoder_case {
  int channels = 1;
  uint32_t in_rate = 8000;
  uint32_t out_rate = 8000;
  int celt_lead = 38;  ///< bytes before the samples where CELT records start: even, 38 to 80
  std::vector<int> blocks;
  int flush_room = 1;
  std::vector<int16_t> samples;
};

inline uint16_t enc_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// False when the input is too short to say all of this.
inline bool encoder_case_of(const uint8_t* data, size_t size, encoder_case* c) {
  if (size < 5) return false;
  c->channels = data[0] < 200 ? 1 + data[0] % 12 : (data[0] - 199) * 13;
  const uint16_t rate = enc_le16(data + 1);
  c->in_rate = rate < 0x8000 ? ENC_RATES[rate % ENC_RATES.size()] : 2000 + (rate & 0x7fff) * 6u;
  c->out_rate = ENC_OUT_RATES[data[3] & 3];
  c->celt_lead = 38 + 2 * ((data[3] >> 2) % 22);
  const size_t k = 1 + data[4] % 16;
  size_t at = 5;
  if (size < at + 2 * k + 2) return false;
  c->blocks.clear();
  for (size_t i = 0; i < k; ++i, at += 2)
    c->blocks.push_back(1 + enc_le16(data + at) % ENC_MAX_BLOCK);
  c->flush_room = 1 + enc_le16(data + at) % ENC_MAX_ROOM;
  at += 2;
  const size_t n = std::min((size - at) / 2, ENC_MAX_SAMPLES);
  c->samples.resize(n);
  for (size_t i = 0; i < n; ++i) c->samples[i] = static_cast<int16_t>(enc_le16(data + at + 2 * i));
  return true;
}

// The bytes that encoder_case_of reads back as c (a rate outside the table
// is given as the nearest one it can say).
inline std::vector<uint8_t> encoder_input(const encoder_case& c) {
  std::vector<uint8_t> b;
  auto le16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  b.push_back(static_cast<uint8_t>(c.channels <= 12 ? c.channels - 1 : 199 + c.channels / 13));
  uint32_t rate = 0;
  while (rate < ENC_RATES.size() && ENC_RATES[rate] != c.in_rate) ++rate;
  le16(rate < ENC_RATES.size() ? rate : 0x8000 | ((c.in_rate - 2000) / 6));
  uint8_t out = 0;
  while (out < 3 && ENC_OUT_RATES[out] != c.out_rate) ++out;
  b.push_back(static_cast<uint8_t>(out | ((c.celt_lead - 38) / 2) << 2));
  b.push_back(static_cast<uint8_t>(c.blocks.size() - 1));
  for (int block : c.blocks) le16(static_cast<uint32_t>(block - 1));
  le16(static_cast<uint32_t>(c.flush_room - 1));
  for (int16_t s : c.samples) le16(static_cast<uint16_t>(s));
  return b;
}
