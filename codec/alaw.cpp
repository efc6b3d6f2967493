#include "codec/alaw.h"

#include <array>

namespace {

// Number of significant bits of i, for the segment of a magnitude's high byte.
constexpr std::array<uint8_t, 128> segment_of = [] {
  std::array<uint8_t, 128> t{};
  for (int i = 1; i < 128; ++i) {
    int bits = 0;
    for (int v = i; v != 0; v >>= 1) ++bits;
    t[i] = static_cast<uint8_t>(bits);
  }
  return t;
}();

// The device stores every A-law byte with its bit order reversed.
constexpr std::array<uint8_t, 256> reversed = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (v & (1 << bit)) r |= 0x80 >> bit;
    t[v] = static_cast<uint8_t>(r);
  }
  return t;
}();

constexpr int alaw_code(int sample) {
  // One's complement for negatives keeps -32768 inside 15 bits; the mask sets
  // the sign bit for samples of 0 or more and inverts the even bits.
  const int mask = sample < 0 ? 0x55 : 0xD5;
  const int m = sample < 0 ? ~sample : sample;
  int code;
  if ((m >> 8) == 0) {
    code = (m >> 4) ^ mask;
  } else {
    const int seg = segment_of[m >> 8];
    code = (((m >> (seg + 3)) & 0x0F) | (seg << 4)) ^ mask;
  }
  return code & 0xFF;
}

// The code reads no bit below bit 4 of the sample (nor of its complement,
// whose bits from 4 up are those of the sample's complement shifted), so a
// table of the 4096 values of sample >> 4 holds every reversed byte.
constexpr std::array<uint8_t, 4096> reversed_by_high_bits = [] {
  std::array<uint8_t, 4096> t{};
  for (int high = -2048; high < 2048; ++high) t[high + 2048] = reversed[alaw_code(high * 16)];
  return t;
}();

}  // namespace

int alaw_from_linear(int sample) { return alaw_code(sample); }

int alaw_encode_block(uint8_t* out, const int16_t* in, int count) {
  // Byte i lands before sample i + 1, so out may overlay in.
  for (int i = 0; i < count; ++i) out[i] = reversed_by_high_bits[(in[i] >> 4) + 2048];
  return count;
}
