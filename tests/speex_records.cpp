#include "speex_records.h"

#include "celt_records.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

namespace vt {
namespace {
constexpr int SPEEX_FRAME = 160;
}  // namespace

std::vector<std::vector<uint8_t>> tam_records(const std::vector<uint8_t>& bytes) {
  const length_records records = split_records(bytes);
  EXPECT_EQ(records.tail, 0u) << "the record at " << bytes.size() - records.tail
                              << " overruns the file";
  return records.bodies;
}

// Decodes a stream with libspeex's own narrowband decoder. TAM records are
// fed one by one; the pure stream is fed whole and the decoder finds the
// frame boundaries itself.
std::vector<int16_t> speex_decode(const std::vector<uint8_t>& bytes, int tam) {
  void* dec = speex_decoder_init(&speex_nb_mode);
  // Room for the whole stream, so libspeex never has to grow its buffer.
  std::vector<char> storage(bytes.size() + 1);
  SpeexBits bits;
  speex_bits_init_buffer(&bits, storage.data(), static_cast<int>(storage.size()));
  std::vector<int16_t> out;
  spx_int16_t frame[SPEEX_FRAME];
  auto decode_one = [&] {
    if (speex_decode_int(dec, &bits, frame) != 0) return false;
    out.insert(out.end(), frame, frame + SPEEX_FRAME);
    return true;
  };
  if (tam) {
    for (auto& r : tam_records(bytes)) {
      speex_bits_read_from(&bits, reinterpret_cast<char*>(r.data()), static_cast<int>(r.size()));
      if (!decode_one()) break;
    }
  } else {
    std::vector<uint8_t> copy = bytes;
    speex_bits_read_from(&bits, reinterpret_cast<char*>(copy.data()),
                         static_cast<int>(copy.size()));
    while (speex_bits_remaining(&bits) > 0 && decode_one()) {
    }
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(dec);
  return out;
}

}  // namespace vt
