// The speech-like test signal of the encoder and resampler benchmarks: a
// gliding voiced tone with harmonics, a syllable envelope and a little
// noise, so that the quantizers move through their range. The noise comes
// from a fixed linear congruential generator, so every build and library
// makes the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

inline std::vector<int16_t> test_signal(uint32_t rate, int seconds) {
  std::vector<int16_t> s(static_cast<size_t>(rate) * static_cast<size_t>(seconds));
  uint32_t noise = 12345;
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2 * std::numbers::pi * (120 + 60 * std::sin(2 * std::numbers::pi * 0.7 * t)) / rate;
    const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t);
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
    noise = noise * 1664525u + 1013904223u;
    v = 9000 * envelope * v + static_cast<double>(static_cast<int32_t>(noise) >> 20);
    s[i] = static_cast<int16_t>(std::lround(v));
  }
  return s;
}
