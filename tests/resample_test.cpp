#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/resample.h"
#include "support/test_support.h"

namespace {

using resampler_ptr = scoped_resampler;

resampler_ptr make(uint32_t in_rate, uint32_t out_rate) {
  return resampler_ptr(resample_init(in_rate, out_rate));
}

// Drains the filter into out, `room` values at a time.
void flush_into(resampler* r, std::vector<int16_t>& out, int room) {
  std::vector<int16_t> buf(static_cast<size_t>(room));
  for (;;) {
    int n = room;
    const int got = resample_flush(r, buf.data(), &n);
    ASSERT_EQ(got, n);
    ASSERT_LE(n, room);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
}

// A whole stream through the layer in blocks of `block` values, checking the
// per-call bound on the way.
std::vector<int16_t> convert(uint32_t in_rate, uint32_t out_rate, const std::vector<int16_t>& in,
                             size_t block, int flush_room = 512) {
  auto r = make(in_rate, out_rate);
  EXPECT_NE(r, nullptr);
  if (!r) return {};
  std::vector<int16_t> out;
  std::vector<int16_t> buf;
  for (size_t pos = 0; pos < in.size(); pos += block) {
    int n = static_cast<int>(std::min(block, in.size() - pos));
    const int bound = resample_bound(r.get(), n);
    buf.assign(static_cast<size_t>(bound) + 1, int16_t{0x5a5a});
    const int got = resample(r.get(), buf.data(), in.data() + pos, &n);
    EXPECT_EQ(got, n);
    EXPECT_LE(n, bound);
    EXPECT_EQ(buf[static_cast<size_t>(bound)], int16_t{0x5a5a}) << "wrote past the bound";
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  flush_into(r.get(), out, flush_room);
  return out;
}

// Least-squares amplitude of a sine of known frequency in s[from, to).
double fitted_amplitude(const std::vector<int16_t>& s, uint32_t rate, double freq, size_t from,
                        size_t to) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * std::numbers::pi * freq * i / rate;
    const double si = std::sin(w), co = std::cos(w);
    ss += si * si;
    sc += si * co;
    cc += co * co;
    ys += s[i] * si;
    yc += s[i] * co;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det;
  const double b = (yc * ss - ys * sc) / det;
  return std::hypot(a, b);
}

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double acc = 0;
  for (size_t i = from; i < to; ++i) acc += static_cast<double>(s[i]) * s[i];
  return std::sqrt(acc / static_cast<double>(to - from));
}

struct rate_pair {
  uint32_t in, out;
};

constexpr rate_pair kRatePairs[] = {
    {44100, 16000}, {44100, 8000},  {22050, 16000}, {8000, 4000},
    {16000, 32000}, {48000, 8000},  {11025, 16000}, {2000, 16000},
};

std::string pair_name(const testing::TestParamInfo<rate_pair>& info) {
  return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
}

}  // namespace

// Streaming: the same speech in any block split gives the same bytes, and
// the whole conversion yields exactly round(N * out / in) samples.
class ResampleStream : public testing::TestWithParam<rate_pair> {};

TEST_P(ResampleStream, SameBytesForAnyBlockSizeAndExactCount) {
  const auto [fi, fo] = GetParam();
  const std::vector<int16_t> speech = vt::speech(fi);
  const std::vector<int16_t> whole = convert(fi, fo, speech, speech.size());
  EXPECT_EQ(static_cast<int64_t>(whole.size()), vt::rounded_count(speech.size(), fi, fo));
  std::printf("%u->%u: %zu samples in, %zu out, %.3f exact\n", fi, fo, speech.size(),
              whole.size(), static_cast<double>(speech.size()) * fo / fi);
  for (size_t block : {size_t{1}, size_t{7}, size_t{512}, size_t{4096}}) {
    const std::vector<int16_t> split = convert(fi, fo, speech, block, block == 1 ? 1 : 512);
    ASSERT_EQ(split.size(), whole.size()) << "block " << block;
    EXPECT_TRUE(split == whole) << "block " << block;
  }
}

// Input lengths that end on every rounding case, ties included (8000->4000
// with an odd count is exactly x.5 and rounds up).
TEST_P(ResampleStream, CountIsRoundedRatioForAnyLength) {
  const auto [fi, fo] = GetParam();
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{441}, size_t{1001}, size_t{44101},
                   size_t{100003}}) {
    const std::vector<int16_t> in = vt::tone(fi, 440, 8000, n);
    const std::vector<int16_t> out = convert(fi, fo, in, 512);
    EXPECT_EQ(static_cast<int64_t>(out.size()), vt::rounded_count(n, fi, fo)) << n << " samples";
  }
}

INSTANTIATE_TEST_SUITE_P(RatePairs, ResampleStream, testing::ValuesIn(kRatePairs), pair_name);

// The second resampler works with out == in; the result must match a
// conversion into a separate buffer.
TEST(Resample, InPlaceMatchesSeparateBuffers) {
  for (const rate_pair p : {rate_pair{8000, 4000}, rate_pair{44100, 16000}, rate_pair{8000, 32000}}) {
    const std::vector<int16_t> speech = vt::speech(p.in);
    const std::vector<int16_t> separate = convert(p.in, p.out, speech, 512);
    auto r = make(p.in, p.out);
    ASSERT_NE(r, nullptr);
    std::vector<int16_t> in_place;
    std::vector<int16_t> buf;
    for (size_t pos = 0; pos < speech.size(); pos += 512) {
      int n = static_cast<int>(std::min<size_t>(512, speech.size() - pos));
      buf.assign(speech.begin() + static_cast<ptrdiff_t>(pos),
                 speech.begin() + static_cast<ptrdiff_t>(pos) + n);
      buf.resize(std::max<size_t>(buf.size(), static_cast<size_t>(resample_bound(r.get(), n))));
      resample(r.get(), buf.data(), buf.data(), &n);
      in_place.insert(in_place.end(), buf.begin(), buf.begin() + n);
    }
    flush_into(r.get(), in_place, 512);
    EXPECT_TRUE(in_place == separate) << p.in << " to " << p.out;
  }
}

TEST(Resample, EqualRatesPassSamplesThroughUnchanged) {
  const std::vector<int16_t> speech = vt::speech(16000);
  EXPECT_TRUE(convert(16000, 16000, speech, 512) == speech);
  EXPECT_TRUE(convert(16000, 16000, speech, 7) == speech);

  auto r = make(8000, 8000);
  ASSERT_NE(r, nullptr);
  std::vector<int16_t> buf(speech.begin(), speech.begin() + 1000);
  int n = 1000;
  EXPECT_EQ(resample(r.get(), buf.data(), buf.data(), &n), 1000);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), speech.begin()));
  EXPECT_EQ(resample_bound(r.get(), 1000), 1000);
  n = 100;
  EXPECT_EQ(resample_flush(r.get(), buf.data(), &n), 0);
  EXPECT_EQ(n, 0);
}

TEST(Resample, UnusableRatesGiveNoHandle) {
  EXPECT_EQ(resample_init(0, 8000), nullptr);
  EXPECT_EQ(resample_init(44100, 0), nullptr);
}

// The bound a caller sizes its area by: ceil(count * out / in).
TEST(Resample, BoundIsTheCeilingOfTheRatio) {
  auto down = make(44100, 16000);
  auto up = make(8000, 32000);
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(resample_bound(down.get(), 512), 186);  // 185.76
  EXPECT_EQ(resample_bound(down.get(), 0), 0);
  EXPECT_EQ(resample_bound(up.get(), 512), 2048);   // a 512-value block fits 2048 values
}

// The largest input whose bound fits a room: one sample more would not fit.
TEST(Resample, MaxInputIsTheLargestCountThatFits) {
  for (const rate_pair& p : kRatePairs) {
    auto r = make(p.in, p.out);
    ASSERT_NE(r, nullptr);
    for (int room : {1, 7, 186, 2048, 384000}) {
      const int most = resample_max_input(r.get(), room);
      SCOPED_TRACE(std::to_string(p.in) + " to " + std::to_string(p.out) + ", room " +
                   std::to_string(room));
      EXPECT_LE(resample_bound(r.get(), most), room);
      EXPECT_GT(resample_bound(r.get(), most + 1), room);
    }
  }
  auto same = make(16000, 16000);
  EXPECT_EQ(resample_max_input(same.get(), 2048), 2048);
}

TEST(Resample, NothingAfterTheStreamIsFlushed) {
  auto r = make(44100, 8000);
  ASSERT_NE(r, nullptr);
  const std::vector<int16_t> in = vt::tone(44100, 440, 8000, 4410);
  std::vector<int16_t> out(4410);
  int n = 4410;
  resample(r.get(), out.data(), in.data(), &n);
  std::vector<int16_t> rest;
  flush_into(r.get(), rest, 64);
  n = 4410;
  EXPECT_EQ(resample(r.get(), out.data(), in.data(), &n), 0);
  n = 64;
  EXPECT_EQ(resample_flush(r.get(), out.data(), &n), 0);
}

// Frequency response, measured by fitting a sine of the known frequency to
// the steady part of the output. Passband: flat to 0.01 dB up to 0.9 of the
// output Nyquist frequency (measured worst case printed). Stopband: a tone
// above the output Nyquist frequency must leave at most -90 dB of anything.
struct tone_case {
  uint32_t in, out;
};
constexpr tone_case kToneCases[] = {
    {44100, 16000}, {44100, 8000}, {8000, 4000}, {16000, 32000}, {48000, 8000}, {11025, 16000},
};

TEST(ResampleQuality, PassbandIsFlatToOneHundredthDecibel) {
  constexpr double kAmplitude = 20000;
  for (const tone_case c : kToneCases) {
    const double top = 0.9 * std::min(c.in, c.out) / 2;
    double worst = 0;
    for (int k = 1; k <= 12; ++k) {
      const double freq = top * k / 12;
      const size_t n = c.in;  // one second
      const std::vector<int16_t> out =
          convert(c.in, c.out, vt::tone(c.in, freq, kAmplitude, n), 512);
      const size_t edge = c.out / 20;
      const double gain_db =
          20 * std::log10(fitted_amplitude(out, c.out, freq, edge, out.size() - edge) / kAmplitude);
      worst = std::max(worst, std::fabs(gain_db));
      EXPECT_LT(std::fabs(gain_db), 0.01) << c.in << "->" << c.out << " at " << freq << " Hz";
    }
    std::printf("passband %u->%u up to %.0f Hz: worst deviation %.5f dB\n", c.in, c.out, top, worst);
  }
}

TEST(ResampleQuality, NoAliasingAboveTheNewNyquist) {
  constexpr double kAmplitude = 30000;
  struct stop_case {
    uint32_t in, out;
    double freq;
  };
  constexpr stop_case kStopCases[] = {
      {44100, 16000, 9000},  {44100, 16000, 12000}, {44100, 16000, 20000},
      {44100, 8000, 4500},   {44100, 8000, 9000},   {8000, 4000, 2300},
      {8000, 4000, 3500},    {48000, 8000, 5000},   {22050, 16000, 10000},
  };
  for (const stop_case c : kStopCases) {
    const std::vector<int16_t> out =
        convert(c.in, c.out, vt::tone(c.in, c.freq, kAmplitude, c.in), 512);
    const size_t edge = c.out / 20;
    const double left = rms(out, edge, out.size() - edge);
    // All-zero output only says the residue is below half a step: take that
    // as the (lower) bound.
    const double attenuation = left == 0 ? 20 * std::log10(kAmplitude / 0.5)
                                         : 20 * std::log10(kAmplitude / std::numbers::sqrt2 / left);
    std::printf("stopband %u->%u tone %.0f Hz: attenuated %s%.1f dB\n", c.in, c.out, c.freq,
                left == 0 ? "more than " : "", attenuation);
    EXPECT_GE(attenuation, 90) << c.in << "->" << c.out << " tone " << c.freq;
  }
}

// Real speech against libsoxr driven directly with its defaults (32-bit
// float in and out, high quality): the 16-bit layer must track it closely.
// Threshold 0.99999 correlation at lag 0 and 90 dB SNR; measured
// 0.99999999 and 108.8 dB (only the 16-bit rounding differs).
TEST(ResampleQuality, SpeechMatchesLibsoxrDefaults) {
  const std::vector<int16_t> speech = vt::speech(44100);
  const std::vector<int16_t> ours = convert(44100, 8000, speech, 512);

  std::vector<float> in(speech.begin(), speech.end());
  for (float& v : in) v /= 32768.0f;
  std::vector<float> out(speech.size());
  soxr_error_t err = nullptr;
  soxr_t ref = soxr_create(44100, 8000, 1, &err, nullptr, nullptr, nullptr);
  ASSERT_EQ(err, nullptr);
  size_t done = 0, made = 0, total = 0;
  soxr_process(ref, in.data(), in.size(), &done, out.data(), out.size(), &made);
  total += made;
  do {
    soxr_process(ref, nullptr, 0, nullptr, out.data() + total, out.size() - total, &made);
    total += made;
  } while (made > 0);
  soxr_delete(ref);
  ASSERT_EQ(done, in.size());
  std::vector<int16_t> theirs(total);
  for (size_t i = 0; i < total; ++i) {
    theirs[i] = static_cast<int16_t>(std::clamp(std::lround(out[i] * 32768.0f), -32768L, 32767L));
  }

  EXPECT_EQ(ours.size(), theirs.size());
  const vt::alignment a = vt::best_alignment(theirs, ours, 32);
  const double snr = vt::aligned_snr_db(theirs, ours, a.lag);
  std::printf("speech 44100->8000 vs libsoxr defaults: lag %d, correlation %.8f, SNR %.1f dB\n",
              a.lag, a.correlation, snr);
  RecordProperty("correlation", std::to_string(a.correlation));
  EXPECT_EQ(a.lag, 0);
  EXPECT_GT(a.correlation, 0.99999);
  EXPECT_GT(snr, 90);
}

// The same speech through the sox command (its own rate effect, dithered):
// threshold 0.9999 correlation, measured 0.99999998 (73.8 dB SNR).
TEST(ResampleQuality, SpeechMatchesTheSoxCommand) {
  const std::string dir = vt::make_temp_dir();
  const std::string raw = dir + "/sox8k.raw";
  const vt::run_result r = vt::run_command(
      {"sox", vt::speech_wav(44100), "-r", "8000", "-t", "raw", "-e", "signed-integer", "-b", "16",
       raw},
      60);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int16_t> theirs = vt::read_pcm(raw);
  const std::vector<int16_t> ours = convert(44100, 8000, vt::speech(44100), 512);
  const vt::alignment a = vt::best_alignment(theirs, ours, 32);
  std::printf("speech 44100->8000 vs sox: lag %d, correlation %.8f, SNR %.1f dB, %zu vs %zu samples\n", a.lag,
              a.correlation, vt::aligned_snr_db(theirs, ours, a.lag), ours.size(), theirs.size());
  RecordProperty("correlation", std::to_string(a.correlation));
  EXPECT_EQ(a.lag, 0);
  EXPECT_GT(a.correlation, 0.9999);
}
