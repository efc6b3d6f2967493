#include "celt_records.h"

#include <memory>
#include <stdexcept>

#include <opus/opus.h>
#include <opus/opus_custom.h>

namespace vt {

celt_framing parse_celt_records(const uint8_t* data, size_t size) {
  celt_framing f;
  size_t at = 0;
  while (at < size && at + 1 + data[at] <= size) {
    f.all_39 = f.all_39 && data[at] == 39;
    f.frame_bytes += data[at];
    ++f.records;
    at += 1 + data[at];
  }
  f.tail = size - at;
  return f;
}

std::vector<int16_t> decode_celt_records(const std::vector<uint8_t>& bytes) {
  int error = 0;
  std::unique_ptr<OpusCustomMode, void (*)(OpusCustomMode*)> mode(
      opus_custom_mode_create(32000, 160, &error), opus_custom_mode_destroy);
  if (!mode) throw std::runtime_error("opus_custom_mode_create failed");
  std::unique_ptr<OpusCustomDecoder, void (*)(OpusCustomDecoder*)> decoder(
      opus_custom_decoder_create(mode.get(), 1, &error), opus_custom_decoder_destroy);
  if (!decoder) throw std::runtime_error("opus_custom_decoder_create failed");
  std::vector<int16_t> pcm;
  int16_t frame[160];
  for (size_t at = 0; at < bytes.size() && at + 1 + bytes[at] <= bytes.size();
       at += 1 + bytes[at]) {
    const int n = opus_custom_decode(decoder.get(), &bytes[at + 1], bytes[at], frame, 160);
    if (n != 160) throw std::runtime_error("opus_custom_decode failed");
    pcm.insert(pcm.end(), frame, frame + 160);
  }
  return pcm;
}

}  // namespace vt
