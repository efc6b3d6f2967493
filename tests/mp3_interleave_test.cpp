#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "mp3/mp3_interleave.h"

namespace {

// A float sample as a 16-bit value, from the definition: scaled by 32768
// (exact in double), rounded to nearest with ties to even, clipped; NaN is
// the lowest value.
int16_t expected_value(float v) {
  if (std::isnan(v)) return -32768;
  const double r = std::nearbyint(double{v} * 32768.0);
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The samples at the edges: zeros, subnormals, infinities, NaNs of both
// signs with and without payload, the largest floats, the ties and their
// neighbours around full scale, and values of 65536 and more, whose scaled
// value no longer fits 32 bits. Then every tie (k + 0.5) / 32768 of the
// range with its neighbours, and a sweep over the bit patterns.
std::vector<float> edge_samples() {
  std::vector<float> v = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(), FLT_MIN, -FLT_MIN,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN(), from_bits(0x7fc12345),
                          from_bits(0xffc00001), from_bits(0x7f800001), FLT_MAX, -FLT_MAX,
                          1.0f, -1.0f, 65535.99f, -65535.99f, 65536.0f, -65536.0f, 1e9f, -1e9f};
  for (float x : {32767.5f / 32768, -32768.5f / 32768, 65536.0f, -65536.0f, 2.0f, -2.0f}) {
    float below = x;
    float above = x;
    for (int k = 0; k < 8; ++k) {
      v.push_back(below = std::nextafter(below, 0.0f));
      v.push_back(above = std::nextafter(above, x * 2));
    }
  }
  for (int32_t k = -32770; k <= 32769; ++k) {
    const float tie = (static_cast<float>(k) + 0.5f) / 32768;
    v.insert(v.end(), {tie, std::nextafter(tie, -4.0f), std::nextafter(tie, 4.0f)});
  }
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65521) {
    v.push_back(from_bits(static_cast<uint32_t>(bits)));
  }
  return v;
}

// Frame counts that take every length of the vector steps and their tails.
constexpr int PIECES[] = {1, 3, 8, 9, 15, 16, 17, 100, 7};

}  // namespace

// Interleaved and mixed down, from both alignments of the planes: each value
// as the definition gives it, the mixed one the rounded mean of the two.
TEST(Mp3Interleave, StereoEveryEdgeValue) {
  const std::vector<float> left = edge_samples();
  std::vector<float> right(left.rbegin(), left.rend());
  std::rotate(right.begin(), right.begin() + 12345, right.end());
  const int frames = static_cast<int>(left.size());
  for (int shift : {0, 1}) {
    std::vector<float> l(frames + 1);
    std::vector<float> r(frames + 1);
    std::copy(left.begin(), left.end(), l.begin() + shift);
    std::copy(right.begin(), right.end(), r.begin() + shift);
    std::vector<int16_t> both(2 * frames + 1);
    std::vector<int16_t> mono(frames + 1);
    int at = 0;
    for (size_t k = 0; at < frames; ++k) {
      const int n = std::min(PIECES[k % std::size(PIECES)], frames - at);
      const float* planes[] = {l.data() + shift + at, r.data() + shift + at};
      mp3_interleave(planes, n, 2, false, both.data() + shift + 2 * at);
      mp3_interleave(planes, n, 2, true, mono.data() + shift + at);
      at += n;
    }
    for (int i = 0; i < frames; ++i) {
      const int16_t el = expected_value(left[i]);
      const int16_t er = expected_value(right[i]);
      ASSERT_EQ(both[shift + 2 * i], el) << "left " << left[i] << " frame " << i;
      ASSERT_EQ(both[shift + 2 * i + 1], er) << "right " << right[i] << " frame " << i;
      ASSERT_EQ(mono[shift + i], static_cast<int16_t>(std::lround((el + er) / 2.0)))
          << left[i] << " " << right[i] << " frame " << i;
    }
  }
}

// One plane and three: the values interleaved as they are, each as the
// definition gives it.
TEST(Mp3Interleave, OtherChannelCounts) {
  const std::vector<float> samples = edge_samples();
  for (int channels : {1, 3}) {
    const int frames = static_cast<int>(samples.size()) / channels;
    std::vector<const float*> planes;
    for (int c = 0; c < channels; ++c) planes.push_back(samples.data() + c * frames);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (bool mono : {false, true}) {
      mp3_interleave(planes.data(), frames, channels, mono, out.data());
      for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
          ASSERT_EQ(out[i * channels + c], expected_value(planes[c][i]))
              << planes[c][i] << " channels " << channels;
        }
      }
    }
  }
}
