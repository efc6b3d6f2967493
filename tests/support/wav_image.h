// WAV files made byte by byte by the tests themselves, so that what a reader
// is given does not depend on any writer: well-formed PCM files, and RIFF
// images with truncated and lying chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vt {

// Appends the low `bytes` bytes of v, least significant first.
inline void put_le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Little-endian byte image of a RIFF file, built chunk by chunk. A chunk's
// declared length and the body actually written are independent, so that
// truncated and lying chunks can be made.
struct riff_image {
  std::vector<uint8_t> b;

  riff_image& id(const char* four) {
    b.insert(b.end(), four, four + 4);
    return *this;
  }
  riff_image& u16(uint16_t v) {
    put_le(b, v, 2);
    return *this;
  }
  riff_image& u32(uint32_t v) {
    put_le(b, v, 4);
    return *this;
  }
  riff_image& raw(const std::vector<uint8_t>& body) {
    b.insert(b.end(), body.begin(), body.end());
    return *this;
  }
  riff_image& chunk(const char* four, uint32_t length, const std::vector<uint8_t>& body) {
    return id(four).u32(length).raw(body);
  }
  riff_image& chunk(const char* four, const std::vector<uint8_t>& body) {
    return chunk(four, static_cast<uint32_t>(body.size()), body);
  }
  riff_image& cut(size_t size) {
    b.resize(size);
    return *this;
  }
};

// The file's first 12 bytes: signature, RIFF length and form type.
inline riff_image riff(const char* sig = "RIFF", const char* wave = "WAVE",
                       uint32_t riff_length = 36) {
  return std::move(riff_image{}.id(sig).u32(riff_length).id(wave));
}

// A format chunk's 16-byte body. The block align is one container of whole
// bytes per channel unless given.
inline std::vector<uint8_t> fmt_body(uint16_t tag, uint16_t channels, uint32_t rate,
                                     uint16_t bits = 16, int align = -1) {
  if (align < 0) align = channels * ((bits + 7) / 8);
  const auto a = static_cast<uint16_t>(align);
  return riff_image{}.u16(tag).u16(channels).u32(rate).u32(rate * a).u16(a).u16(bits).b;
}

// A WAV file of format tag 1 whose data chunk holds `data` as it stands, with
// `extra` chunk bytes between the format and the data chunk; `container` is
// the bytes a sample takes.
inline std::vector<uint8_t> pcm_wav(uint32_t rate, uint16_t channels, uint16_t bits,
                                    uint16_t container, const std::vector<uint8_t>& data,
                                    const std::vector<uint8_t>& extra = {}) {
  return riff("RIFF", "WAVE", static_cast<uint32_t>(36 + extra.size() + data.size()))
      .chunk("fmt ", fmt_body(1, channels, rate, bits, channels * container))
      .raw(extra)
      .chunk("data", data)
      .b;
}

}  // namespace vt
