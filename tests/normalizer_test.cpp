#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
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

namespace {

// A sample's value as the gain should give it, computed from the definition:
// scaled by the gain the peak gives, capped at 24 dB, rounded half away from
// zero and clipped.
int16_t expected_scaled(int32_t sample, int32_t peak) {
  const double gain = std::min(double{MINUS_1_DBFS} / peak, std::pow(10.0, 1.2));
  const long v = std::lround(sample * gain);
  return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
}

// Pieces of these sizes in bytes take every length of the gain's steps and
// of its tail.
constexpr size_t PIECES[] = {2, 6, 14, 16, 18, 30, 1000, 4, 34};

}  // namespace

// Every 16-bit value, shuffled and one byte off alignment, at gains across
// the range (capped, near the cap, near and at unity, the negative full
// scale's): each sample is the value the definition gives, read as the
// file's little-endian bytes, and the odd byte at the end stays.
TEST(NormalizerGain, EveryValueAtGainsAcrossTheRange) {
  for (int32_t peak : {1, 2, 3, 7, 100, 1000, 1842, 1843, 1844, 12345, 29203, 29204, 29205, 32767,
                       32768}) {
    std::vector<uint8_t> buffer(1 + 2 * 65536 + 1);
    uint8_t* bytes = buffer.data() + 1;
    // 40503 is odd, so i * 40503 runs through every value once.
    const auto value_at = [](uint32_t i) {
      return static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
    };
    for (uint32_t i = 0; i < 65536; ++i) {
      const auto u = static_cast<uint16_t>(value_at(i));
      bytes[2 * i] = static_cast<uint8_t>(u & 0xff);
      bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    bytes[2 * 65536] = 0x9c;
    normalizer_state st;
    normalizer_init(&st);
    st.peak = peak;
    normalizer_gain gain(&st);
    ASSERT_TRUE(gain.changes());
    size_t at = 0;
    for (size_t k = 0; at < 2 * 65536 + 1; ++k) {
      const size_t n = std::min(PIECES[k % std::size(PIECES)], 2 * 65536 + 1 - at);
      const rewrite_placed placed = gain.apply(bytes + at, n);
      ASSERT_EQ(placed.at, bytes + at);
      ASSERT_EQ(placed.length, n);
      at += n;
    }
    for (uint32_t i = 0; i < 65536; ++i) {
      const auto got = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      ASSERT_EQ(got, expected_scaled(value_at(i), peak)) << "value " << value_at(i) << " peak "
                                                         << peak;
    }
    EXPECT_EQ(bytes[2 * 65536], 0x9c) << peak;
  }
}

// The statistic against a plain maximum: every value once, placed at every
// offset of a short block among smaller ones, and random blocks of every
// length from every alignment, each in two calls so that the peak is
// carried from one to the next.
TEST(NormalizerStatistic, MatchesAPlainMaximum) {
  const auto plain_peak = [](const int16_t* s, int n) {
    int32_t m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, s[i] < 0 ? -int32_t{s[i]} : int32_t{s[i]});
    return m;
  };
  std::vector<int16_t> block(1 + 64);
  for (int32_t v = -32768; v <= 32767; ++v) {
    const int length = 1 + (v & 63);
    int16_t* s = block.data() + (v & 1);
    for (int i = 0; i < length; ++i) s[i] = static_cast<int16_t>(i % 5 - 2);
    s[(v & 0x7fff) * 7 % length] = static_cast<int16_t>(v);
    normalizer_state st;
    normalizer_init(&st);
    normalizer_addstatistic(&st, s, length);
    ASSERT_EQ(st.peak, plain_peak(s, length)) << "value " << v;
  }
  std::mt19937 random(19);
  std::vector<int16_t> values(300);
  for (int round = 0; round < 4000; ++round) {
    const int length = static_cast<int>(random() % 200);
    const int split = length == 0 ? 0 : static_cast<int>(random() % length);
    int16_t* s = values.data() + random() % 8;
    const auto bound = static_cast<int32_t>(random() % 32769);
    for (int i = 0; i < length; ++i) {
      const auto v = static_cast<int32_t>(random() % (2 * bound + 1)) - bound;
      s[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    normalizer_state st;
    normalizer_init(&st);
    normalizer_addstatistic(&st, s, split);
    normalizer_addstatistic(&st, s + split, length - split);
    ASSERT_EQ(st.peak, plain_peak(s, length)) << "round " << round;
  }
}
