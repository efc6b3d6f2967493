// How an input of the conversion target is laid out: three bytes that choose
// the conversion, then the bytes of the file to convert.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "tests/support/test_types.h"

// The types tried, those the tests' table marks: every encoding and both
// Speex framings.
inline constexpr auto CONV_TYPES = [] {
  constexpr size_t count =
      std::count_if(std::begin(vt::TEST_TYPES), std::end(vt::TEST_TYPES),
                    [](const vt::test_type& t) { return t.fuzzed; });
  std::array<uint32_t, count> types{};
  size_t at = 0;
  for (uint32_t type = 0; type < std::size(vt::TEST_TYPES); ++type)
    if (vt::TEST_TYPES[type].fuzzed) types[at++] = type;
  return types;
}();
static_assert(CONV_TYPES.size() == 7, "saved inputs pick their type by its place in the list");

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
