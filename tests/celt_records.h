// Reading the plug-in's CELT files in tests: the record framing, and decoding
// with libopus's own custom-mode decoder as the independent peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

struct celt_framing {
  size_t records = 0;       ///< complete records (length byte, then that many bytes)
  size_t frame_bytes = 0;   ///< sum of the length bytes of the complete records
  bool all_39 = true;       ///< every complete record carries a 39-byte frame
  size_t tail = 0;          ///< bytes after the last complete record
};

celt_framing parse_celt_records(const uint8_t* data, size_t size);
inline celt_framing parse_celt_records(const std::vector<uint8_t>& bytes) {
  return parse_celt_records(bytes.data(), bytes.size());
}

// 160 samples per complete record, decoded at 32 kHz mono; a tail is ignored.
std::vector<int16_t> decode_celt_records(const std::vector<uint8_t>& bytes);

}  // namespace vt
