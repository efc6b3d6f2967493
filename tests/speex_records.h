// Reading Speex files back: the records of TAM framing, and decoding with
// libspeex's own narrowband decoder, the peer of the Speex stage.
#pragma once

#include <cstdint>
#include <vector>

namespace vt {

// The frames of a TAM file, each behind its length byte; a record that
// overruns the file fails the calling test.
std::vector<std::vector<uint8_t>> tam_records(const std::vector<uint8_t>& bytes);

// The samples libspeex decodes from a TAM (tam 1) or pure (tam 0) stream.
std::vector<int16_t> speex_decode(const std::vector<uint8_t>& bytes, int tam);

}  // namespace vt
