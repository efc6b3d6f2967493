#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/normalizer.h"
#include "support/test_support.h"

namespace {

// The loudest sample's level after normalizing, -1 dBFS: 32767 * 10^(-1/20)
// rounded. Written out rather than taken from the header, so that a wrong
// constant there shows.
constexpr int32_t MINUS_1_DBFS = 29204;

normalizer_state stats_of(const std::vector<int16_t>& s, size_t block = 512) {
  normalizer_state st;
  normalizer_init(&st);
  for (size_t pos = 0; pos < s.size(); pos += block) {
    normalizer_addstatistic(&st, s.data() + pos, static_cast<int>(std::min(block, s.size() - pos)));
  }
  return st;
}

class NormalizerFile : public testing::Test {
 protected:
  std::string dir = vt::make_temp_dir();
  std::string path = dir + "/out.pcm";
};

}  // namespace

TEST(NormalizerStatistic, RecordsTheLargestMagnitude) {
  normalizer_state st;
  normalizer_init(&st);
  EXPECT_EQ(st.peak, 0);
  const int16_t a[] = {3, -200, 100};
  normalizer_addstatistic(&st, a, 3);
  EXPECT_EQ(st.peak, 200);
  const int16_t b[] = {150, -150};
  normalizer_addstatistic(&st, b, 2);
  EXPECT_EQ(st.peak, 200);
  const int16_t c[] = {-32768};
  normalizer_addstatistic(&st, c, 1);
  EXPECT_EQ(st.peak, 32768);
  normalizer_addstatistic(&st, c, 0);
  EXPECT_EQ(st.peak, 32768);
}

// Speech at various levels, in a file much larger than one block: the loudest
// sample ends at the target (within 1), every sample is the input times one
// gain (within rounding), and the size is reported.
TEST_F(NormalizerFile, SpeechPeakReachesTheTarget) {
  const std::vector<int16_t> speech = vt::speech(16000);
  for (double level : {1.0, 0.5, 0.1}) {
    std::vector<int16_t> in(speech.size());
    std::transform(speech.begin(), speech.end(), in.begin(),
                   [level](int16_t v) { return static_cast<int16_t>(std::lround(v * level)); });
    vt::write_pcm(path, in);
    const normalizer_state st = stats_of(in);
    ASSERT_EQ(normalizer_file(&st, path.c_str()), static_cast<int32_t>(2 * in.size()));
    const std::vector<int16_t> out = vt::read_pcm(path);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NEAR(vt::peak(out), MINUS_1_DBFS, 1) << "level " << level;
    const double gain = double{MINUS_1_DBFS} / st.peak;
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_NEAR(out[i], in[i] * gain, 0.5 + 1e-9) << "sample " << i << " level " << level;
    }
  }
}

TEST_F(NormalizerFile, NegativeFullScalePeak) {
  const std::vector<int16_t> in = {-32768, 16384, 0, -1, 32767};
  vt::write_pcm(path, in);
  const normalizer_state st = stats_of(in);
  ASSERT_EQ(normalizer_file(&st, path.c_str()), 10);
  const std::vector<int16_t> expect = {-29204, 14602, 0, -1, 29203};
  EXPECT_EQ(vt::read_pcm(path), expect);
}

// Quiet input is raised by 24 dB at most: 10^(24/20) = 15.8489.
TEST_F(NormalizerFile, GainIsCappedAt24Decibels) {
  const std::vector<int16_t> in = {100, -100, 50, 1, 0, -3};
  vt::write_pcm(path, in);
  const normalizer_state st = stats_of(in);
  ASSERT_EQ(normalizer_file(&st, path.c_str()), 12);
  const std::vector<int16_t> expect = {1585, -1585, 792, 16, 0, -48};
  EXPECT_EQ(vt::read_pcm(path), expect);
}

// Samples louder than the statistics say (the statistics come from the
// blocks as written) saturate instead of wrapping.
TEST_F(NormalizerFile, SamplesAboveTheStatisticSaturate) {
  const std::vector<int16_t> in = {1000, 30000, -30000};
  vt::write_pcm(path, in);
  normalizer_state st;
  normalizer_init(&st);
  normalizer_addstatistic(&st, in.data(), 1);
  ASSERT_EQ(normalizer_file(&st, path.c_str()), 6);
  const std::vector<int16_t> expect = {15849, 32767, -32768};
  EXPECT_EQ(vt::read_pcm(path), expect);
}

TEST_F(NormalizerFile, AllZeroStatisticLeavesTheFileAsItIs) {
  std::vector<uint8_t> bytes(20001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  vt::write_file(path, bytes);
  normalizer_state st;
  normalizer_init(&st);
  EXPECT_EQ(normalizer_file(&st, path.c_str()), 20001);
  EXPECT_EQ(vt::read_file(path), bytes);
}

TEST_F(NormalizerFile, AllZeroFileStaysZero) {
  const std::vector<int16_t> in(5000, 0);
  vt::write_pcm(path, in);
  const normalizer_state st = stats_of(in);
  EXPECT_EQ(normalizer_file(&st, path.c_str()), 10000);
  EXPECT_EQ(vt::read_pcm(path), in);
}

// Sizes around the block boundaries, each with and without an odd trailing
// byte, which is kept as it is and counted.
TEST_F(NormalizerFile, BlockBoundariesAndOddTrailingByte) {
  for (size_t samples : {size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{98304},
                         size_t{100003}}) {
    for (bool odd : {false, true}) {
      std::vector<int16_t> in(samples);
      for (size_t i = 0; i < samples; ++i) in[i] = static_cast<int16_t>((i * 37) % 2001 - 1000);
      in[samples / 2] = 2000;
      std::vector<uint8_t> bytes(2 * samples);
      std::memcpy(bytes.data(), in.data(), bytes.size());
      if (odd) bytes.push_back(0x9c);
      vt::write_file(path, bytes);
      const normalizer_state st = stats_of(in);
      ASSERT_EQ(normalizer_file(&st, path.c_str()), static_cast<int32_t>(bytes.size()));
      const std::vector<uint8_t> after = vt::read_file(path);
      ASSERT_EQ(after.size(), bytes.size());
      if (odd) {
        EXPECT_EQ(after.back(), 0x9c) << samples;
      }
      std::vector<int16_t> out(samples);
      std::memcpy(out.data(), after.data(), 2 * samples);
      const double gain = std::min(double{MINUS_1_DBFS} / st.peak, std::pow(10.0, 1.2));
      for (size_t i = 0; i < samples; ++i) {
        ASSERT_EQ(out[i], static_cast<int16_t>(std::lround(in[i] * gain)))
            << "sample " << i << " of " << samples << (odd ? " + odd byte" : "");
      }
    }
  }
}

TEST_F(NormalizerFile, MissingFileIsENOENT) {
  normalizer_state st;
  normalizer_init(&st);
  st.peak = 1000;
  testing::internal::CaptureStderr();
  EXPECT_EQ(normalizer_file(&st, (dir + "/none.pcm").c_str()), -ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "normalizer_file: can't open " + dir + "/none.pcm\n");
}
