// Reading files of records in tests: the framing that the plug-in's CELT
// files and the Speex stage's TAM files share, and decoding CELT with
// libopus's own custom-mode decoder as the independent peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

// Records of a length byte, then that many bytes: the bodies of the complete
// records in order, and the bytes after the last of them (a record that
// overruns the end).
struct length_records {
  std::vector<std::vector<uint8_t>> bodies;
  size_t tail = 0;
};
length_records split_records(const std::vector<uint8_t>& bytes);

struct celt_framing {
  size_t records = 0;       ///< complete records (length byte, then that many bytes)
  size_t frame_bytes = 0;   ///< sum of the length bytes of the complete records
  bool all_39 = true;       ///< every complete record carries a 39-byte frame
  size_t tail = 0;          ///< bytes after the last complete record
};

celt_framing parse_celt_records(const std::vector<uint8_t>& bytes);

// 160 samples per complete record, decoded at 32 kHz mono; a tail is ignored.
std::vector<int16_t> decode_celt_records(const std::vector<uint8_t>& bytes);

}  // namespace vt
