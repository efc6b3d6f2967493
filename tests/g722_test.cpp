#include "codec/g722.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/av_decoder.h"
#include "codec/g722_tables.h"
#include "support/golden_signal.h"
#include "support/g722_owner.h"
#include "support/test_support.h"

namespace {

using state_ptr = scoped_g722;

std::vector<uint8_t> encode_all(const std::vector<int16_t>& in) {
  state_ptr st(g722_new());
  std::vector<uint8_t> out((in.size() + 1) / 2);
  const int n = g722_encode(st.get(), out.data(), in.data(), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<int16_t> sine16() {
  std::vector<int16_t> s;
  for (int n = 0; n < 16; ++n)
    s.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * n / 16))));
  return s;
}

std::vector<int16_t> speech_samples(size_t n) {
  std::vector<int16_t> s = vt::speech(16000);
  if (s.size() > n) s.resize(n);
  return s;
}

// --- Known answers from an all-zero state ---------------------------------

TEST(G722Encode, KnownVectors) {
  struct vector_case {
    const char* name;
    std::vector<int16_t> in;
    std::vector<uint8_t> out;
  };
  std::vector<uint8_t> zeros_out(16, 0xFC);
  zeros_out[0] = 0xA0;
  const vector_case cases[] = {
      {"32 zeros", std::vector<int16_t>(32, 0), zeros_out},
      {"8000 sin(2 pi n / 16)", sine16(), {0xA0, 0x9E, 0x36, 0x97, 0x2A, 0x91, 0xA0, 0xA0}},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_all(c.in), c.out) << c.name;
}

TEST(G722Encode, NewStateIsAllZero) {
  state_ptr st(g722_new());
  ASSERT_TRUE(st);
  const g722_state zero{};
  EXPECT_EQ(std::memcmp(st.get(), &zero, sizeof zero), 0);
}

// --- Tables ----------------------------------------------------------------

TEST(G722Tables, IlbIsTwoToTheIOver32) {
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(g722::ilb[i], std::lround(2048 * std::pow(2.0, i / 32.0))) << "i=" << i;
}

// Both ends of each run of 32 in T, worked out by hand from the published
// ILB as (ILB(k mod 32) >> (10 - k/32)) - 1; the test below covers the rest.
TEST(G722Tables, TAtTheEndsOfEachRun) {
  ASSERT_EQ(g722::t_scale.size(), 353u);
  constexpr int ends[][3] = {
      {0, 1, 2},       {32, 3, 6},      {64, 7, 14},      {96, 15, 30},
      {128, 31, 61},   {160, 63, 124},  {192, 127, 249},  {224, 255, 500},
      {256, 511, 1001}, {288, 1023, 2003}, {320, 2047, 4007},
  };
  for (const auto& [k, first, last] : ends) {
    EXPECT_EQ(g722::t_scale[k], first) << "k=" << k;
    EXPECT_EQ(g722::t_scale[k + 31], last) << "k=" << k + 31;
  }
  EXPECT_EQ(g722::t_scale[352], 4095);
}

// The scale factors read from T equal G.722's shifts of ILB over the whole
// range of both log scale factors.
TEST(G722Tables, ScaleFactorsFromTMatchShiftedIlb) {
  auto shifted = [](int nb, int base) {
    const int wd = g722::ilb[(nb >> 6) & 31];
    const int shift = base - (nb >> 11);
    return 4 * (shift < 0 ? wd << -shift : wd >> shift);
  };
  for (int nbpl = 0; nbpl <= 18432; ++nbpl) {
    const int detl = (g722::t_scale[(nbpl >> 6) + 64] + 1) * 4;
    ASSERT_EQ(detl, shifted(nbpl, 8)) << "NBPL=" << nbpl;
    ASSERT_TRUE(detl >= 32 && detl <= 16384) << "NBPL=" << nbpl;
  }
  for (int nbph = 0; nbph <= 22528; ++nbph) {
    const int deth = (g722::t_scale[nbph >> 6] + 1) * 4;
    ASSERT_EQ(deth, shifted(nbph, 10)) << "NBPH=" << nbph;
    ASSERT_TRUE(deth >= 8 && deth <= 16384) << "NBPH=" << nbph;
  }
}

// --- Blocks, carry, in place -------------------------------------------------

// Encodes in blocks of the given sizes (cycled) and checks every call's
// return value against the carry rule.
std::vector<uint8_t> encode_in_blocks(const std::vector<int16_t>& in, const std::vector<int>& sizes) {
  state_ptr st(g722_new());
  std::vector<uint8_t> out;
  size_t pos = 0;
  for (size_t call = 0; pos < in.size(); ++call) {
    const int count = std::min<int>(sizes[call % sizes.size()], static_cast<int>(in.size() - pos));
    const bool carried_in = pos % 2 == 1;
    std::vector<uint8_t> buf(static_cast<size_t>(count + 1) / 2 + 1, 0xEE);
    const int n = g722_encode(st.get(), buf.data(), in.data() + pos, count);
    EXPECT_EQ(n, carried_in ? (count + 1) / 2 : count / 2) << "call " << call;
    EXPECT_EQ(buf[static_cast<size_t>(n)], 0xEE) << "wrote past its result, call " << call;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    pos += static_cast<size_t>(count);
  }
  return out;
}

TEST(G722Encode, AnySplitIntoBlocksGivesTheSameBytes) {
  const std::vector<int16_t> in = speech_samples(16000);
  const std::vector<uint8_t> whole = encode_all(in);
  ASSERT_EQ(whole.size(), in.size() / 2);
  std::mt19937 rng(722);
  std::vector<int> random_sizes;
  for (int i = 0; i < 200; ++i) random_sizes.push_back(static_cast<int>(rng() % 700));
  const std::vector<std::vector<int>> splits = {
      {1}, {2}, {3}, {0, 1}, {7, 0, 1, 1024}, {511, 513}, {1025, 0, 2}, random_sizes};
  for (const auto& sizes : splits)
    EXPECT_EQ(encode_in_blocks(in, sizes), whole) << "first block size " << sizes[0];
}

TEST(G722Encode, OddSampleWaitsForItsPartner) {
  state_ptr st(g722_new());
  const int16_t first = 1234, second = -987;
  uint8_t out[2] = {0, 0};
  EXPECT_EQ(g722_encode(st.get(), out, &first, 1), 0);
  EXPECT_EQ(st->carry, 1);
  EXPECT_EQ(st->carried, first);
  EXPECT_EQ(g722_encode(st.get(), out, &second, 1), 1);
  EXPECT_EQ(st->carry, 0);
  const std::vector<int16_t> pair = {first, second};
  EXPECT_EQ(out[0], encode_all(pair)[0]);
}

TEST(G722Encode, EmptyBlockLeavesStateAlone) {
  state_ptr st(g722_new());
  const std::vector<int16_t> in = speech_samples(101);
  std::vector<uint8_t> out(64);
  g722_encode(st.get(), out.data(), in.data(), static_cast<int>(in.size()));
  const g722_state before = *st;
  EXPECT_EQ(g722_encode(st.get(), out.data(), in.data(), 0), 0);
  EXPECT_EQ(std::memcmp(&before, st.get(), sizeof before), 0);
}

TEST(G722Encode, InPlaceEqualsSeparateBuffer) {
  const std::vector<int16_t> in = speech_samples(9001);
  const std::vector<uint8_t> expected = encode_all(in);
  // Two calls, the second starting with a carried sample, each in place.
  state_ptr st(g722_new());
  std::vector<int16_t> buf = in;
  auto* bytes = reinterpret_cast<uint8_t*>(buf.data());
  const int first = 3001;
  const int n1 = g722_encode(st.get(), bytes, buf.data(), first);
  std::vector<uint8_t> got(bytes, bytes + n1);
  auto* rest = buf.data() + first;
  const int n2 = g722_encode(st.get(), reinterpret_cast<uint8_t*>(rest), rest,
                             static_cast<int>(in.size()) - first);
  got.insert(got.end(), reinterpret_cast<uint8_t*>(rest), reinterpret_cast<uint8_t*>(rest) + n2);
  EXPECT_EQ(got, expected);
}

// --- Full scale ------------------------------------------------------------

// The bounds G.722 keeps every adaptive quantity within.
void expect_state_in_range(const g722_state& s, size_t pair) {
  ASSERT_TRUE(s.nbl >= 0 && s.nbl <= 18432) << "pair " << pair;
  ASSERT_TRUE(s.nbh >= 0 && s.nbh <= 22528) << "pair " << pair;
  ASSERT_TRUE(s.detl >= 32 && s.detl <= 16384) << "pair " << pair;
  ASSERT_TRUE(s.deth >= 8 && s.deth <= 16384) << "pair " << pair;
  ASSERT_TRUE(std::abs(s.al[2]) <= 12288 && std::abs(s.ah[2]) <= 12288) << "pair " << pair;
  ASSERT_LE(std::abs(s.al[1]), 15360 - s.al[2]) << "pair " << pair;
  ASSERT_LE(std::abs(s.ah[1]), 15360 - s.ah[2]) << "pair " << pair;
  // The delay line holds halved samples: a wrapped QMF input would show here.
  for (int j = 0; j < 24; ++j) ASSERT_TRUE(s.qmf[j] >= -16384 && s.qmf[j] <= 16383);
}

std::vector<int16_t> square(int period, size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = (i % static_cast<size_t>(period)) < static_cast<size_t>(period / 2) ? 32767 : -32768;
  return s;
}

TEST(G722Encode, FullScaleInputStaysInRange) {
  std::mt19937 rng(16);
  std::vector<int16_t> noise(8000);
  for (auto& v : noise) v = rng() % 2 ? 32767 : -32768;
  const std::vector<std::vector<int16_t>> inputs = {
      square(2, 8000), square(4, 8000), square(40, 8000), square(400, 8000), noise,
      std::vector<int16_t>(4000, 32767), std::vector<int16_t>(4000, -32768)};
  for (const auto& in : inputs) {
    state_ptr st(g722_new());
    uint8_t byte;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
      ASSERT_EQ(g722_encode(st.get(), &byte, in.data() + i, 2), 1);
      expect_state_in_range(*st, i / 2);
    }
  }
}

// A full-scale 400 Hz square wave must still decode to a recognisable square
// wave: a wrapped sum in the filter or the predictor would not correlate.
TEST(G722Encode, FullScaleSquareWaveDecodes) {
  const std::vector<int16_t> in = square(40, 16000);
  const std::vector<int16_t> out = vt::av_decode(AV_CODEC_ID_ADPCM_G722, 16000, encode_all(in));
  ASSERT_EQ(out.size(), in.size());
  const vt::alignment a = vt::best_alignment(in, out, 64);
  RecordProperty("correlation", std::to_string(a.correlation));
  std::printf("full-scale square wave: correlation %.4f at lag %d\n", a.correlation, a.lag);
  // Measured: 0.98; a wrapped value flips a half-period and drops it far below.
  EXPECT_GT(a.correlation, 0.95);
}

// --- Interoperability with libavcodec's decoder ------------------------------

// The transmit QMF works on halved samples with doubled coefficients and a
// shift of 15, one bit more than G.722's usual scaling: the stream carries
// the input 6 dB down (it is what keeps XL and XH within 15 bits at full
// scale), so libavcodec's decoder gives back half the input.
TEST(G722Interop, SpeechDecodesWithLibavcodec) {
  const std::vector<int16_t> in = vt::speech(16000);
  ASSERT_GT(in.size(), 16000u);
  const std::vector<uint8_t> coded = encode_all(in);
  const std::vector<int16_t> out = vt::av_decode(AV_CODEC_ID_ADPCM_G722, 16000, coded);
  ASSERT_EQ(out.size(), 2 * coded.size());
  const vt::alignment a = vt::best_alignment(in, out, 64);

  double in_out = 0, in_in = 0;
  for (size_t i = 0; i < in.size() && i + a.lag < out.size(); ++i) {
    in_out += double(in[i]) * out[i + a.lag];
    in_in += double(in[i]) * in[i];
  }
  const double gain = in_out / in_in;
  std::vector<int16_t> half(in.size());
  for (size_t i = 0; i < in.size(); ++i) half[i] = static_cast<int16_t>(in[i] / 2);
  const double snr = vt::aligned_snr_db(half, out, a.lag);

  RecordProperty("snr_db", std::to_string(snr));
  RecordProperty("gain", std::to_string(gain));
  RecordProperty("lag", a.lag);
  std::printf("G.722 speech through libavcodec: lag %d, correlation %.4f, gain %.4f, "
              "SNR against the half-level input %.2f dB\n",
              a.lag, a.correlation, gain, snr);
  // Measured: lag 22, correlation 0.9989, gain 0.4997, SNR 26.7 dB.
  EXPECT_GT(a.correlation, 0.99);
  EXPECT_NEAR(gain, 0.5, 0.01);
  EXPECT_GT(snr, 23.0);
}

// --- Golden digest ------------------------------------------------------------

// The vector and the plain arithmetic, on every target, give exactly the
// committed bytes, in any split: this binary takes the vector one where the
// CPU has vectors, voxlathe_g722_portable_tests the plain one.

TEST(G722Golden, EverySplitGivesTheCommittedDigest) {
  const std::vector<int16_t> in = vt::golden_signal();
  ASSERT_EQ(vt::md5_hex(vt::golden_signal_bytes(in)), vt::GOLDEN_SIGNAL_MD5);
  const std::vector<std::vector<int>> splits = {
      {static_cast<int>(in.size())}, {1024}, {160}, {1}, {7, 0, 1, 4096, 333}};
  for (const auto& sizes : splits)
    EXPECT_EQ(vt::md5_hex(encode_in_blocks(in, sizes)), vt::GOLDEN_G722_MD5)
        << "first block size " << sizes[0];
}

// What the digest stands for is a sound encoding: libavcodec's decoder gives
// back every part of the signal, at half its level.
TEST(G722Golden, DecodesWithLibavcodecLikeTheSignal) {
  const std::vector<int16_t> in = vt::golden_signal();
  const std::vector<int16_t> out =
      vt::av_decode(AV_CODEC_ID_ADPCM_G722, vt::GOLDEN_RATE, encode_all(in));
  ASSERT_EQ(out.size(), in.size());
  const vt::alignment a = vt::best_alignment(in, out, 64);
  ASSERT_EQ(a.lag, 22);  // the delay of the two QMFs
  // By the parts' order; measured: 0.9990 and 27.2 dB, 0.9900 and 17.0 dB,
  // 0.9571 and 10.5 dB, 0.9999 and 38.6 dB.
  struct part_floor {
    double correlation;
    double snr_db;
  };
  const part_floor floors[] = {{0.995, 24.0}, {0.98, 14.0}, {0.93, 8.0}, {0.999, 34.0}};
  static_assert(std::size(floors) == vt::GOLDEN_PARTS.size());
  for (size_t i = 0; i < vt::GOLDEN_PARTS.size(); ++i) {
    const vt::golden_part& part = vt::GOLDEN_PARTS[i];
    const std::vector<int16_t> ref(in.begin() + part.begin, in.begin() + part.end - a.lag);
    const std::vector<int16_t> got(out.begin() + part.begin + a.lag, out.begin() + part.end);
    std::vector<int16_t> half(ref.size());
    for (size_t k = 0; k < ref.size(); ++k) half[k] = static_cast<int16_t>(ref[k] / 2);
    const double correlation = vt::best_alignment(ref, got, 0).correlation;
    const double snr = vt::snr_db(half.data(), got.data(), half.size());
    std::printf("%s: correlation %.4f, SNR against the half-level input %.2f dB\n", part.name,
                correlation, snr);
    EXPECT_GT(correlation, floors[i].correlation) << part.name;
    EXPECT_GT(snr, floors[i].snr_db) << part.name;
  }
}

// --- The in-place file pass ---------------------------------------------------

class G722File : public ::testing::Test {
 protected:
  std::string dir = vt::make_temp_dir();
  std::string path = dir + "/msg.pcm";
};

TEST_F(G722File, EncodesInPlaceLikeTheBlockEncoder) {
  struct file_case {
    size_t samples;
    bool odd_byte;
    int size;
  };
  const file_case cases[] = {
      {0, false, 0}, {1, false, 0}, {2049, false, 1024}, {2049, true, 1024}, {2048, true, 1024},
      {20001, false, 10000}};
  for (const auto& c : cases) {
    const std::vector<int16_t> in = speech_samples(c.samples);
    ASSERT_EQ(in.size(), c.samples);
    std::vector<uint8_t> raw(reinterpret_cast<const uint8_t*>(in.data()),
                             reinterpret_cast<const uint8_t*>(in.data() + in.size()));
    if (c.odd_byte) raw.push_back(0x5A);
    vt::write_file(path, raw);
    EXPECT_EQ(g722_encode_file(path.c_str()), c.size) << c.samples << " samples";
    EXPECT_EQ(vt::read_file(path), encode_all(in)) << c.samples << " samples";
  }
}

TEST_F(G722File, MissingFileIsNotCreated) {
  const std::string missing = dir + "/absent.pcm";
  EXPECT_EQ(g722_encode_file(missing.c_str()), -2);
  EXPECT_FALSE(vt::file_exists(missing));
}

}  // namespace
