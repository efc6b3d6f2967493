// What the tests and fuzz checks know of the output types, written down
// apart from the program's table so that they check it rather than repeat
// it: per type, the peer that decodes its output, its header, and the bytes
// of a frame with the samples it stands for.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conv/output_type_table.h"
#include "av_decoder.h"

namespace vt {

// How an output is decoded back into samples: 16-bit PCM as it lies,
// libavcodec's G.722 or A-law decoder (the device's bits reversed back), or
// none of libavcodec's (CELT and Speex, which their own tests decode).
enum class peer { pcm16, g722, device_alaw, none };

struct test_type {
  peer decoder;
  uint32_t rate;  ///< of the decoded samples; 0 keeps the input's
  std::array<uint8_t, 4> header;
  size_t header_size;
  // One frame of the data after the header: its bytes and the samples it
  // stands for. A frame of CELT or TAM Speex is a record behind its length
  // byte.
  int frame_bytes;
  int frame_samples;
  bool records;
  bool fuzzed;  ///< among the types the conversion check tries
  // From a WAV file without normalizing, the result counts 16-bit values.
  bool wav_counts_values;
};

// Indexed by the type's number.
inline constexpr test_type TEST_TYPES[] = {
    {peer::pcm16, 16000, {}, 0, 2, 1, false, true, true},
    {peer::g722, 16000, {}, 0, 1, 2, false, true, false},
    {peer::pcm16, 0, {}, 0, 2, 1, false, false, false},
    {peer::pcm16, 0, {}, 0, 2, 1, false, false, false},
    {peer::pcm16, 8000, {}, 0, 2, 1, false, true, false},
    {peer::none, 8000, {}, 0, 21, 160, true, true, false},
    {peer::device_alaw, 4000, {0xAB, 0xAA, 0xAA, 0xAA}, 4, 1, 1, false, false, false},
    {peer::device_alaw, 4000, {0xAA, 0xAA, 0xAA, 0xAA}, 4, 1, 1, false, false, false},
    {peer::device_alaw, 8000, {0xAB, 0xAB, 0xAA, 0xAA}, 4, 1, 1, false, true, false},
    {peer::device_alaw, 8000, {0xAA, 0xAB, 0xAA, 0xAA}, 4, 1, 1, false, false, false},
    {peer::none, 32000, {}, 0, 40, 160, true, true, false},
    {peer::none, 8000, {}, 0, 20, 160, false, true, false},
};
static_assert(std::size(TEST_TYPES) == OUT_TYPE_COUNT);

// Raw PCM bytes per output byte: what a normalized type's post-pass turns
// into one byte of its output.
constexpr int raw_per_output_byte(const test_type& t) {
  return 2 * t.frame_samples / t.frame_bytes;
}

// The samples a whole output file of `type` stands for, by its peer; empty
// for a type without one.
inline std::vector<int16_t> peer_decode(uint32_t type, const std::vector<uint8_t>& file) {
  const test_type& t = TEST_TYPES[type];
  const std::vector<uint8_t> data(file.begin() + std::min(t.header_size, file.size()), file.end());
  switch (t.decoder) {
    case peer::pcm16: {
      std::vector<int16_t> samples(data.size() / 2);
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
      return samples;
    }
    case peer::g722:
      return av_decode(AV_CODEC_ID_ADPCM_G722, static_cast<int>(t.rate), data);
    case peer::device_alaw:
      return av_decode_device_alaw(static_cast<int>(t.rate), data);
    case peer::none:
      break;
  }
  return {};
}

// A mask over 1 << type of the rows that `has`.
inline uint32_t rows_mask(bool (*has)(const output_type&)) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < OUT_TYPE_COUNT; ++i)
    if (has(OUTPUT_TYPES[i])) mask |= 1u << i;
  return mask;
}

}  // namespace vt

// The encoding classes, as masks over 1 << type: the PCM class (16-bit PCM
// and companded), CELT and G.722.
inline const uint32_t OUT_CLASS_PCM = vt::rows_mask([](const output_type& t) {
  return t.encoding == &PCM_ENCODING || t.encoding == &COMPANDED_ENCODING;
});
inline const uint32_t OUT_CLASS_CELT =
    vt::rows_mask([](const output_type& t) { return t.encoding == &CELT_ENCODING; });
inline const uint32_t OUT_CLASS_G722 =
    vt::rows_mask([](const output_type& t) { return t.encoding == &G722_ENCODING; });
