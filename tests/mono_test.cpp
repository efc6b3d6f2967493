#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "platform/mono.h"
#include "support/test_support.h"

namespace {

struct mono_case {
  const char* what;
  int channels;
  // The length counts samples, not frames, and need not be a multiple of the channel count.
  std::vector<int16_t> in;
  std::vector<int16_t> out;
};

// Rounding is to nearest with ties away from zero.
const mono_case kCases[] = {
    {"tie rounds up", 2, {1, 2}, {2}},
    {"negative tie rounds down", 2, {-1, -2}, {-2}},
    {"half below zero", 2, {0, -1}, {-1}},
    {"half above zero", 2, {0, 1}, {1}},
    {"exact", 2, {-4, 10}, {3}},
    {"negative full scale", 2, {-32768, -32768}, {-32768}},
    {"positive full scale", 2, {32767, 32767}, {32767}},
    {"opposite extremes", 2, {-32768, 32767}, {-1}},
    {"several frames", 2, {100, 200, -7, 8, 3, 3}, {150, 1, 3}},
    {"trailing half frame dropped", 2, {10, 20, 30}, {15}},
    {"three channels, one third", 3, {1, 0, 0}, {0}},
    {"three channels, two thirds", 3, {1, 1, 0}, {1}},
    {"three channels, negative", 3, {-1, -1, 0}, {-1}},
    {"three channels, partial frame", 3, {3, 6, 9, 1, 2}, {6}},
    {"four channels, tie", 4, {1, 1, 0, 0}, {1}},
    {"four channels, full scale", 4, {-32768, -32768, -32768, -32768}, {-32768}},
    {"six channels", 6, {32767, 32767, 32767, 32767, 32767, 32767}, {32767}},
    {"one channel is a copy", 1, {5, -6, 7}, {5, -6, 7}},
    {"less than a frame", 2, {42}, {}},
};

}  // namespace

TEST(Mono, TableOfFramesInSeparateAndSameBuffer) {
  for (const mono_case& c : kCases) {
    // One slot more than the input, so a guard value remains even when one channel is copied
    // whole.
    std::vector<int16_t> out(c.in.size() + 1, int16_t{0x5a5a});
    const int n = convert_to_mono(out.data(), c.in.data(), static_cast<int>(c.in.size()), c.channels);
    ASSERT_EQ(n, static_cast<int>(c.out.size())) << c.what;
    EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), out.begin())) << c.what;
    EXPECT_EQ(out[c.out.size()], int16_t{0x5a5a}) << c.what << ": wrote past the result";

    std::vector<int16_t> same = c.in;
    ASSERT_EQ(convert_to_mono(same.data(), same.data(), static_cast<int>(same.size()), c.channels),
              n) << c.what;
    // Only the front of the buffer is compared; what lies behind the result is left open here.
    EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), same.begin())) << c.what << " in place";
  }
}

TEST(Mono, EmptyInputGivesNothing) {
  int16_t v = 0;
  EXPECT_EQ(convert_to_mono(&v, &v, 0, 2), 0);
}

// Real stereo speech (right channel the same voice, quieter), in place:
// every value is the rounded mean of its frame, against a reference formula.
TEST(Mono, StereoSpeechInPlaceIsTheRoundedMean) {
  const std::vector<int16_t> stereo = vt::speech(16000, 2);
  std::vector<int16_t> buf = stereo;
  const int n = convert_to_mono(buf.data(), buf.data(), static_cast<int>(buf.size()), 2);
  ASSERT_EQ(static_cast<size_t>(n), stereo.size() / 2);
  for (int i = 0; i < n; ++i) {
    // The sum is formed in int, so two values of -32768 cannot overflow, and halving in double is
    // exact.
    const double mean = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
    ASSERT_EQ(buf[i], static_cast<int16_t>(std::lround(mean))) << "frame " << i;
  }
}

// Every left value against right values that take each parity and sign of
// the sum, the extremes and random ones, against the rounded mean computed
// in double: in place and into another buffer, from both alignments, in
// pieces of every length of the vector steps and their tails.
TEST(Mono, StereoIsTheRoundedMeanForEveryValue) {
  std::mt19937 random(7);
  std::vector<int16_t> stereo;
  for (int32_t a = -32768; a <= 32767; ++a) {
    const int32_t partners[] = {a, -a, -a - 1, a ^ 1, ~a, 0, 1, -1, -32768, 32767,
                                static_cast<int32_t>(random() % 65536) - 32768};
    for (int32_t b : partners) {
      stereo.push_back(static_cast<int16_t>(a));
      stereo.push_back(static_cast<int16_t>(std::clamp(b, -32768, 32767)));
    }
  }
  const int frames = static_cast<int>(stereo.size() / 2);
  constexpr int PIECES[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 300, 2};
  for (int shift : {0, 1}) {
    std::vector<int16_t> same(stereo.size() + 1);
    std::copy(stereo.begin(), stereo.end(), same.begin() + shift);
    std::vector<int16_t> apart(frames + 1);
    int at = 0;
    for (size_t k = 0; at < frames; ++k) {
      const int n = std::min(PIECES[k % std::size(PIECES)], frames - at);
      const int16_t* in = same.data() + shift + 2 * at;
      ASSERT_EQ(convert_to_mono(apart.data() + shift + at, in, 2 * n, 2), n);
      int16_t* in_place = same.data() + shift + 2 * at;
      ASSERT_EQ(convert_to_mono(in_place, in_place, 2 * n, 2), n);
      for (int i = 0; i < n; ++i) {
        const int16_t l = stereo[2 * (at + i)];
        const int16_t r = stereo[2 * (at + i) + 1];
        const auto expect = static_cast<int16_t>(std::lround((l + r) / 2.0));
        ASSERT_EQ(apart[shift + at + i], expect) << l << " " << r;
        ASSERT_EQ(in_place[i], expect) << l << " " << r << " in place";
      }
      at += n;
    }
  }
}
