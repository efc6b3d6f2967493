#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/mono.h"
#include "support/test_support.h"

namespace {

struct mono_case {
  const char* what;
  int channels;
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
    std::vector<int16_t> out(c.in.size() + 1, int16_t{0x5a5a});
    const int n = convert_to_mono(out.data(), c.in.data(), static_cast<int>(c.in.size()), c.channels);
    ASSERT_EQ(n, static_cast<int>(c.out.size())) << c.what;
    EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), out.begin())) << c.what;
    EXPECT_EQ(out[c.out.size()], int16_t{0x5a5a}) << c.what << ": wrote past the result";

    std::vector<int16_t> same = c.in;
    ASSERT_EQ(convert_to_mono(same.data(), same.data(), static_cast<int>(same.size()), c.channels),
              n) << c.what;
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
    const double mean = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
    ASSERT_EQ(buf[i], static_cast<int16_t>(std::lround(mean))) << "frame " << i;
  }
}
