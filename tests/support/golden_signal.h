// A test signal made by integer arithmetic alone, so that every host and
// every compiler makes the same samples, and the MD5 digests that the
// encoders' outputs of it are checked against.
#pragma once

extern "C" {
#include <libavutil/md5.h>
}

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vt {

constexpr int GOLDEN_RATE = 16000;

// The signal's parts, one after another.
struct golden_part {
  const char* name;
  size_t begin;
  size_t end;
};
constexpr std::array<golden_part, 4> GOLDEN_PARTS = {{
    {"sweep 50 Hz to 7 kHz at half scale", 0, 24000},
    {"full-scale 250 Hz square", 24000, 32000},
    {"full-scale white noise", 32000, 48000},
    {"1 kHz sine clipped at twice full scale", 48000, 64000},
}};

// The little-endian bytes of the signal's samples have this digest; a
// mismatch tells that the signal changed, not an encoder.
constexpr char GOLDEN_SIGNAL_MD5[] = "2985ea4526ad793ac65576aa7e74e860";

// Its G.722 and bit-reversed A-law encodings, committed: integer code gives
// exactly these bytes on every target, in any split. (Python's
// audioop.lin2alaw with each byte's bits reversed gives the same A-law.)
constexpr char GOLDEN_G722_MD5[] = "eca2ecc81f15350f6c797844e88ac07e";
constexpr char GOLDEN_ALAW_MD5[] = "b0f376afd7129961afea109f0378f226";

// 32767 sin(2 pi i / 256) for i = 0 to 64, a quarter of a turn, rounded.
constexpr std::array<int16_t, 65> QUARTER_SINE = {
        0,   804,  1608,  2410,  3212,  4011,  4808,  5602,
     6393,  7179,  7962,  8739,  9512, 10278, 11039, 11793,
    12539, 13279, 14010, 14732, 15446, 16151, 16846, 17530,
    18204, 18868, 19519, 20159, 20787, 21403, 22005, 22594,
    23170, 23731, 24279, 24811, 25329, 25832, 26319, 26790,
    27245, 27683, 28105, 28510, 28898, 29268, 29621, 29956,
    30273, 30571, 30852, 31113, 31356, 31580, 31785, 31971,
    32137, 32285, 32412, 32521, 32609, 32678, 32728, 32757,
    32767,
};

// 32767 sin(2 pi phase / 2^32): the table at 256 steps a turn, linearly
// interpolated by the next 16 bits of the phase.
constexpr int golden_sine(uint32_t phase) {
  auto step = [](uint32_t i) {
    const uint32_t q = i & 63;
    const int v = (i & 64) ? QUARTER_SINE[64 - q] : QUARTER_SINE[q];
    return (i & 128) ? -v : v;
  };
  const uint32_t i = phase >> 24;
  const int a = step(i);
  const int b = step((i + 1) & 255);
  const int frac = static_cast<int>((phase >> 8) & 0xFFFF);
  return a + (((b - a) * frac) >> 16);
}

// Phase step of a tone of hz at GOLDEN_RATE, in units of 2^-32 of a turn.
constexpr uint32_t golden_phase_step(int64_t hz) {
  return static_cast<uint32_t>((hz << 32) / GOLDEN_RATE);
}

inline std::vector<int16_t> golden_signal() {
  std::vector<int16_t> s(GOLDEN_PARTS.back().end);

  // A linear sweep from a phase accumulator, the step rising every sample.
  const golden_part& sweep = GOLDEN_PARTS[0];
  const int64_t first = golden_phase_step(50);
  const int64_t last = golden_phase_step(7000);
  const int64_t n = static_cast<int64_t>(sweep.end - sweep.begin);
  uint32_t phase = 0;
  for (int64_t k = 0; k < n; ++k) {
    s[sweep.begin + k] = static_cast<int16_t>(golden_sine(phase) / 2);
    phase += static_cast<uint32_t>(first + (last - first) * k / n);
  }

  const golden_part& square = GOLDEN_PARTS[1];
  for (size_t k = square.begin; k < square.end; ++k)
    s[k] = static_cast<int16_t>((k - square.begin) % 64 < 32 ? 32767 : -32768);

  // xorshift32: the top 16 bits of each state are one sample.
  const golden_part& noise = GOLDEN_PARTS[2];
  uint32_t x = 722;
  for (size_t k = noise.begin; k < noise.end; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[k] = static_cast<int16_t>(static_cast<int>(x >> 16) - 32768);
  }

  const golden_part& clipped = GOLDEN_PARTS[3];
  phase = 0;
  for (size_t k = clipped.begin; k < clipped.end; ++k) {
    const int v = 2 * golden_sine(phase);
    s[k] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    phase += golden_phase_step(1000);
  }
  return s;
}

// libavutil's MD5 of the bytes, as 32 lower-case hex digits.
inline std::string md5_hex(const void* data, size_t size) {
  uint8_t digest[16];
  av_md5_sum(digest, static_cast<const uint8_t*>(data), size);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}
inline std::string md5_hex(const std::vector<uint8_t>& bytes) {
  return md5_hex(bytes.data(), bytes.size());
}

// The signal's samples as little-endian bytes, whatever the host's order.
inline std::vector<uint8_t> golden_signal_bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  b.reserve(2 * s.size());
  for (const int16_t v : s) {
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return b;
}

}  // namespace vt
