#include "shared/owners.h"
#include "celt_records.h"

#include <memory>
#include <stdexcept>

#include <opus/opus.h>
#include <opus/opus_custom.h>

namespace vt {

length_records split_records(const std::vector<uint8_t>& bytes) {
  length_records r;
  size_t at = 0;
  // A record counts only if its whole body is present: with 45 bytes and a first length of 39, the
  // next record would end at 80, so the loop stops at 40 and the tail is 5.
  while (at < bytes.size() && at + 1 + bytes[at] <= bytes.size()) {
    const auto body = bytes.begin() + static_cast<std::ptrdiff_t>(at + 1);
    r.bodies.emplace_back(body, body + bytes[at]);
    at += 1 + bytes[at];
  }
  r.tail = bytes.size() - at;
  return r;
}

celt_framing parse_celt_records(const std::vector<uint8_t>& bytes) {
  const length_records r = split_records(bytes);
  celt_framing f;
  for (const auto& body : r.bodies) {
    f.all_39 = f.all_39 && body.size() == 39;
    f.frame_bytes += body.size();
  }
  f.records = r.bodies.size();
  f.tail = r.tail;
  return f;
}

std::vector<int16_t> decode_celt_records(const std::vector<uint8_t>& bytes) {
  int error = 0;
  // Declared before the decoder so that it is destroyed after it, since the decoder keeps using
  // the mode.
  owner<OpusCustomMode, opus_custom_mode_destroy> mode(opus_custom_mode_create(32000, 160, &error));
  if (!mode) throw std::runtime_error("opus_custom_mode_create failed");
  owner<OpusCustomDecoder, opus_custom_decoder_destroy> decoder(
      opus_custom_decoder_create(mode.get(), 1, &error));
  if (!decoder) throw std::runtime_error("opus_custom_decoder_create failed");
  std::vector<int16_t> pcm;
  int16_t frame[160];
  for (const auto& body : split_records(bytes).bodies) {
    const int n = opus_custom_decode(decoder.get(), body.data(), static_cast<int>(body.size()),
                                     frame, 160);
    if (n != 160) throw std::runtime_error("opus_custom_decode failed");
    pcm.insert(pcm.end(), frame, frame + 160);
  }
  return pcm;
}

}  // namespace vt
