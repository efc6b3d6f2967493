#include "conv/pcm_width.h"

#include <algorithm>

namespace {

int16_t saturated(int32_t v) { return static_cast<int16_t>(std::min<int32_t>(v, INT16_MAX)); }

// One byte grows to two, so the values are written from the last one back:
// each lands at or after the byte it comes from, beyond every byte still to
// be read.
void from_u8(uint8_t* data, size_t n) {
  int16_t* out = reinterpret_cast<int16_t*>(data);
  for (size_t i = n; i-- > 0;) out[i] = static_cast<int16_t>((data[i] - 128) * 256);
}

// Three bytes shrink to two: front to back, each value lands before its source.
void from_s24(uint8_t* data, size_t n) {
  int16_t* out = reinterpret_cast<int16_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 3 * i;
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                           static_cast<uint32_t>(p[1]) << 16 |
                                           static_cast<uint32_t>(p[2]) << 24) >> 8;
    out[i] = saturated((v + 0x80) >> 8);
  }
}

void from_s32(uint8_t* data, size_t n) {
  int16_t* out = reinterpret_cast<int16_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 4 * i;
    const int64_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) |
                                           static_cast<uint32_t>(p[1]) << 8 |
                                           static_cast<uint32_t>(p[2]) << 16 |
                                           static_cast<uint32_t>(p[3]) << 24);
    out[i] = saturated(static_cast<int32_t>((v + 0x8000) >> 16));
  }
}

}  // namespace

void pcm_to_s16(uint8_t* data, size_t n, int bytes) {
  switch (bytes) {
    case 1:
      from_u8(data, n);
      break;
    case 3:
      from_s24(data, n);
      break;
    case 4:
      from_s32(data, n);
      break;
    default:  // 16-bit samples are the chain's own
      break;
  }
}
