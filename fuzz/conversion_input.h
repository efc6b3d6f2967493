// How an input of the conversion target is laid out: three bytes that choose
// the conversion, then the bytes of the file to convert.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The types tried: every encoding and both Speex framings.
inline constexpr std::array<uint32_t, 7> CONV_TYPES = {0, 1, 4, 5, 8, 10, 11};

// The check's own names for the types it treats apart, written here rather
// than taken from the program's table, so that the check models the driver
// instead of repeating it.
inline constexpr uint32_t CONV_TYPE_PCM16K = 0;
inline constexpr uint32_t CONV_TYPE_G722 = 1;
inline constexpr uint32_t CONV_TYPE_PCM8K = 4;
inline constexpr uint32_t CONV_TYPE_TAM_SPEEX = 5;
inline constexpr uint32_t CONV_TYPE_CELT = 10;
inline constexpr uint32_t CONV_TYPE_PURE_SPEEX = 11;

inline constexpr size_t CONV_PREFIX = 3;
// Longer files only repeat what shorter ones reach, more slowly.
inline constexpr size_t CONV_MAX_FILE = 64 * 1024;
inline constexpr int32_t CONV_MAX_LIMIT_KB = 64;

inline constexpr uint8_t CONV_NORMALIZE = 0x01;
inline constexpr uint8_t CONV_LIMITED = 0x02;
inline constexpr uint8_t CONV_WAV_NAME = 0x04;

struct conversion_case {
  uint32_t type = 0;
  bool normalize = false;
  int32_t limit_kb = 0;   ///< 0: none, else 1 to CONV_MAX_LIMIT_KB
  bool wav_name = false;  ///< the input's name ends in ".wav"
};

// Byte 0 picks the type, byte 1 holds the switches, byte 2 the limit.
inline conversion_case conversion_case_of(const uint8_t* prefix) {
  conversion_case c;
  c.type = CONV_TYPES[prefix[0] % CONV_TYPES.size()];
  c.normalize = prefix[1] & CONV_NORMALIZE;
  c.wav_name = prefix[1] & CONV_WAV_NAME;
  if (prefix[1] & CONV_LIMITED) c.limit_kb = 1 + prefix[2] % CONV_MAX_LIMIT_KB;
  return c;
}

inline std::array<uint8_t, CONV_PREFIX> conversion_prefix(const conversion_case& c) {
  uint8_t type_index = 0;
  while (CONV_TYPES[type_index] != c.type) ++type_index;
  const uint8_t switches = (c.normalize ? CONV_NORMALIZE : 0) | (c.limit_kb ? CONV_LIMITED : 0) |
                           (c.wav_name ? CONV_WAV_NAME : 0);
  const uint8_t limit = c.limit_kb ? static_cast<uint8_t>(c.limit_kb - 1) : 0;
  return {type_index, switches, limit};
}
