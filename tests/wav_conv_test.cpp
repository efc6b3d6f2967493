#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "support/av_decoder.h"
#include "support/test_types.h"
#include "conv/wav_conv.h"
#include "support/converter_fixture.h"
#include "support/test_support.h"
#include "support/wav_image.h"

// The WAV converter end to end, called in-process for its exact results and
// through the program where the exit status and the messages matter.

namespace {

// Every case converts the file at `in`.
struct WavConv : vt::converter_test<wav_conv> {
  std::string in = dir + "/in.wav";

  int32_t convert(uint32_t type, int normalize, int32_t limit_kb = 0,
                  const volatile sig_atomic_t* stop = &vt::no_stop) {
    return converter_test::convert(in, type, normalize, limit_kb, "", stop);
  }
};

}  // namespace

TEST_F(WavConv, Type3WritesExactlyTheDataChunk) {
  const auto speech = vt::speech(44100, 2);
  vt::write_wav(in, 44100, 2, speech);
  EXPECT_EQ(convert(3, 0), static_cast<int32_t>(speech.size() * 2));
  EXPECT_EQ(vt::read_pcm(out), speech);
  EXPECT_EQ(err, "wavheader_fileparse: samplerate 44100 channels 2 samples " +
                     std::to_string(speech.size()) + "\n");
}

TEST_F(WavConv, Type0At16kMonoPassesSamplesThroughAndReportsSamples) {
  const auto speech = vt::speech(16000);
  vt::write_wav(in, 16000, 1, speech);
  EXPECT_EQ(convert(0, 0), static_cast<int32_t>(speech.size()));
  EXPECT_EQ(vt::read_pcm(out), speech);
}

TEST_F(WavConv, Type2MixesStereoDownAtTheInputRate) {
  const std::vector<int16_t> stereo = {100, 200, -5, -6, 32767, 32767, -32768, -32768, 1, 2};
  vt::write_wav(in, 22050, 2, stereo);
  EXPECT_EQ(convert(2, 0), 10);
  const auto mono = vt::read_pcm(out);
  ASSERT_EQ(mono.size(), 5u);
  EXPECT_EQ(mono[0], 150);
  EXPECT_EQ(mono[2], 32767);
  EXPECT_EQ(mono[3], -32768);
}

TEST_F(WavConv, DataChunkLengthDecidesHowMuchIsRead) {
  std::vector<int16_t> samples(3000, 1000);
  auto bytes = vt::wav_bytes(8000, 1, samples);
  // Claims 2000 values, holds 3000: stops at the claim.
  bytes[40] = 0xA0, bytes[41] = 0x0F, bytes[42] = 0, bytes[43] = 0;
  vt::write_file(in, bytes);
  EXPECT_EQ(convert(3, 0), 4000);
  // Claims far more than it holds: ends at the end of the file.
  bytes[40] = 0xFF, bytes[41] = 0xFF, bytes[42] = 0xFF, bytes[43] = 0x7F;
  vt::write_file(in, bytes);
  EXPECT_EQ(convert(3, 0), 6000);
}

TEST_F(WavConv, NoOutputCountsAsNotWav) {
  vt::write_wav(in, 8000, 1, {});
  EXPECT_EQ(convert(3, 0), 0);
  vt::write_wav(in, 8000, 1, std::vector<int16_t>(4000, 7));
  volatile sig_atomic_t stopped = 1;
  EXPECT_EQ(convert(3, 0, 0, &stopped), 0);
  EXPECT_EQ(vt::read_file(out).size(), 0u);
}

TEST_F(WavConv, NamesThatPromiseWavAreRefused) {
  struct Case {
    const char* name;
    int32_t result;
  };
  constexpr Case kCases[] = {{"a.WAV", -13}, {".wav", -13}, {"b.WaV", -13},
                             {"a.wa", 0},    {"a.wavx", 0}, {"wav", 0}};
  for (const Case& c : kCases) {
    in = dir + "/" + c.name;
    vt::write_file(in, "not a wav file", 14);
    EXPECT_EQ(convert(3, 0), c.result) << c.name;
    EXPECT_FALSE(vt::file_exists(out)) << c.name;
  }
}

// 5,000 samples declared at 1 Hz would become 40 MB of G.722; declared at
// more than any recording is made at (2^31 Hz and up among them) they would
// become next to nothing. Below 1,000 Hz and above 768,000 Hz the header is
// refused, and the file takes the course of every refused header: a .wav
// name fails, any other goes on to the MP3 converter.
TEST_F(WavConv, RatesOutsideTheRecordedRangeAreRefused) {
  const std::vector<int16_t> samples(5000, 1000);
  const struct {
    uint32_t rate;
    const char* why;
  } refused[] = {{1u, "too low"},           {999u, "too low"},
                 {768001u, "too high"},     {2147483648u, "too high"},
                 {4294967295u, "too high"}};
  for (const auto& [rate, why] : refused) {
    SCOPED_TRACE(rate);
    const std::string message =
        "wavheader_fileparse: samplerate " + std::to_string(rate) + " " + why + "\n";
    vt::write_wav(in, rate, 1, samples);
    EXPECT_EQ(convert(1, 0), -13);
    EXPECT_EQ(err, message);
    EXPECT_FALSE(vt::file_exists(out));

    const std::string other = dir + "/upload.bin", other_out = dir + "/upload.g722";
    vt::write_wav(other, rate, 1, samples);
    const vt::run_result r = vt::run_voxlathe({"-i", other, "-o", other_out, "--type", "1"});
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, vt::not_decoded_line(other, other_out));
    EXPECT_EQ(r.status, 255);
  }
  // Within the range the file converts: 5 s at 16 kHz, a byte a pair.
  for (uint32_t rate : {1000u, 4000u, 8000u, 768000u}) {
    SCOPED_TRACE(rate);
    vt::write_wav(in, rate, 1, std::vector<int16_t>(rate * 5, 1000));
    EXPECT_EQ(convert(1, 0), 5 * 16000 / 2);
  }
}

TEST_F(WavConv, TypeWithoutClassFailsAtTheFirstBlock) {
  vt::write_wav(in, 8000, 1, std::vector<int16_t>(1000, 3));
  for (uint32_t type : {5u, 11u}) {
    EXPECT_EQ(convert(type, 0), -1) << type;
    EXPECT_EQ(vt::read_file(out).size(), 0u);
  }
}

// File sizes and results under --limit, from a long 16 kHz input.
TEST_F(WavConv, SizeLimit) {
  struct Case {
    const char* what;
    uint32_t type;
    int normalize;
    int32_t limit_kb;
    size_t file_size;
    int32_t result;
  };
  const Case kCases[] = {
      {"pcm stops at 1 KiB", 3, 0, 1, 1024, 1024},
      {"type 0 reports samples", 0, 0, 1, 1024, 512},
      {"a-law counts its header", 8, 0, 1, 1024, 1020},
      {"a-law refuses normalizing", 9, 1, 1, 1024, 1020},
      {"g722 normalized: 4 KiB of pcm, encoded", 1, 1, 1, 1024, 1024},
      {"g722 per block", 1, 0, 1, 1024, 1024},
      {"negative: the first block whole", 3, 0, -1, 1024, 1024},
      {"cut in the middle of a block", 4, 0, 1, 1024, 1024},
  };
  vt::write_wav(in, 16000, 1, vt::speech(16000));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.type, c.normalize, c.limit_kb), c.result);
    EXPECT_EQ(vt::read_file(out).size(), c.file_size);
    const bool refused = err.find("wav_conv: convert to pcma: normalizing not supported\n") !=
                         std::string::npos;
    EXPECT_EQ(refused, c.type >= 6 && c.normalize);
  }
}

// Limits whose byte count a 32-bit product would wrap: 2^31 bytes once
// negative (one block), 2^32 + 1 KiB once 1 KiB, and the raw PCM of
// normalized G.722 at four times 512 MiB once negative. Each is more than
// the output, which converts whole.
TEST_F(WavConv, LimitsPastThirtyTwoBitsAreNoLimit) {
  struct Case {
    uint32_t type;
    int normalize;
    int32_t limit_kb;
  };
  const Case kCases[] = {
      {3, 0, 2097152}, {3, 0, 4194305}, {4, 1, INT32_MAX}, {1, 1, 524288}, {10, 1, 262144},
      {8, 0, 2097152},
  };
  vt::write_wav(in, 16000, 1, vt::speech(16000));
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " limit " << c.limit_kb);
    const int32_t whole = convert(c.type, c.normalize);
    ASSERT_GT(whole, 1024);
    const std::vector<uint8_t> unlimited = vt::read_file(out);
    EXPECT_EQ(convert(c.type, c.normalize, c.limit_kb), whole) << err;
    EXPECT_TRUE(vt::read_file(out) == unlimited);
  }
}

TEST_F(WavConv, LimitCutKeepsThePrefixOfTheWholeConversion) {
  vt::write_wav(in, 44100, 1, vt::speech(44100));
  ASSERT_GT(convert(4, 0), 0);
  const auto whole = vt::read_file(out);
  ASSERT_EQ(convert(4, 0, 1), 1024);
  const auto cut = vt::read_file(out);
  ASSERT_EQ(cut.size(), 1024u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

TEST_F(WavConv, NormalizedLoudestSampleIsMinus1dBFS) {
  auto speech = vt::speech(16000);
  for (auto& v : speech) v = static_cast<int16_t>(v / 3);
  vt::write_wav(in, 16000, 1, speech);
  const int32_t r = convert(3, 1);
  EXPECT_EQ(r, static_cast<int32_t>(speech.size() * 2));
  EXPECT_NEAR(vt::peak(vt::read_pcm(out)), 29204, 1);
}

// Low input rates: one block's resampled output must still fit its area, and
// nothing is lost at the end.
TEST_F(WavConv, LowRatesFitAndKeepEveryMillisecond) {
  struct Case {
    uint32_t rate;
    uint32_t type;
    uint32_t out_rate;
  };
  constexpr Case kCases[] = {{2000, 0, 16000}, {4000, 0, 16000}, {8000, 0, 16000},
                             {2000, 4, 8000},  {44100, 4, 8000}, {48000, 0, 16000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    const auto in_samples = vt::tone(c.rate, 440, 12000, static_cast<size_t>(c.rate * 2.3));
    vt::write_wav(in, c.rate, 1, in_samples);
    ASSERT_GT(convert(c.type, 0), 0);
    const auto out_samples = vt::read_pcm(out);
    EXPECT_EQ(static_cast<int64_t>(out_samples.size()),
              vt::rounded_count(in_samples.size(), c.rate, c.out_rate));
    const auto reference =
        vt::tone(c.out_rate, 440, 12000, static_cast<size_t>(c.out_rate * 2.3));
    const auto a = vt::best_alignment(reference, out_samples, 64);
    EXPECT_GT(a.correlation, 0.999);
  }
}

// Real speech, 44.1 kHz stereo, to 8 kHz mono: compared with the same speech
// mixed down and resampled by sox. Measured: correlation 0.999999 at lag 0.
TEST_F(WavConv, SpeechToType4MatchesAnIndependentResampler) {
  const auto stereo = vt::speech(44100, 2);
  vt::write_wav(in, 44100, 2, stereo);
  ASSERT_GT(convert(4, 0), 0);
  const auto got = vt::read_pcm(out);
  EXPECT_EQ(static_cast<int64_t>(got.size()), vt::rounded_count(stereo.size() / 2, 44100, 8000));

  const std::string reference = dir + "/reference.raw";
  auto r = vt::run_command({"sox", "-D", in, "-t", "raw", "-e", "signed-integer", "-b", "16",
                            reference, "remix", "1,2", "rate", "-v", "8000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto a = vt::best_alignment(vt::read_pcm(reference), got, 32);
  RecordProperty("correlation", std::to_string(a.correlation));
  EXPECT_GT(a.correlation, 0.99);
  EXPECT_LE(std::abs(a.lag), 2);
}

// G.722 through the chain, per block and by the file pass, decodes with
// libavcodec's decoder to the 16 kHz input. The encoder halves its input into
// the QMF, so a standard decoder plays it 6 dB down: the reference is the
// input at half level. Measured: 26.7 dB per block, 26.9 dB normalized.
TEST_F(WavConv, Type1DecodesWithAnIndependentDecoder) {
  const auto speech = vt::speech(16000);
  vt::write_wav(in, 16000, 1, speech);
  for (int normalize : {0, 1}) {
    SCOPED_TRACE(normalize);
    const int32_t r = convert(1, normalize);
    ASSERT_EQ(r, static_cast<int32_t>(speech.size() / 2));
    auto decoded = vt::av_decode(AV_CODEC_ID_ADPCM_G722, 16000, vt::read_file(out));
    ASSERT_EQ(decoded.size(), speech.size());
    // The normalizer scales the input first.
    const double gain = (normalize ? 29204.0 / vt::peak(speech) : 1.0) / 2;
    auto reference = speech;
    for (auto& v : reference) v = static_cast<int16_t>(std::lround(v * gain));
    const auto a = vt::best_alignment(reference, decoded, 64);
    const double snr = vt::aligned_snr_db(reference, decoded, a.lag);
    RecordProperty(normalize ? "snr_normalized" : "snr", std::to_string(snr));
    EXPECT_GT(snr, 22.0);
  }
}

// A-law at 8 and 4 kHz: header, then bytes that decode (bits reversed back)
// with libavcodec's A-law decoder to the input at that rate. Measured: 37.6 dB
// at 8 kHz, 37.4 dB at 4 kHz against sox's own 4 kHz version.
TEST_F(WavConv, ALawTypesDecodeWithAnIndependentDecoder) {
  struct Case {
    uint32_t type;
    uint8_t header[4];
    uint32_t rate;
  };
  constexpr Case kCases[] = {{6, {0xAB, 0xAA, 0xAA, 0xAA}, 4000},
                             {7, {0xAA, 0xAA, 0xAA, 0xAA}, 4000},
                             {8, {0xAB, 0xAB, 0xAA, 0xAA}, 8000},
                             {9, {0xAA, 0xAB, 0xAA, 0xAA}, 8000}};
  const auto speech = vt::speech(8000);
  vt::write_wav(in, 8000, 1, speech);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    const int32_t r = convert(c.type, 0);
    auto bytes = vt::read_file(out);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(r, static_cast<int32_t>(bytes.size() - 4));
    EXPECT_TRUE(std::equal(c.header, c.header + 4, bytes.begin()));
    EXPECT_EQ(static_cast<int64_t>(bytes.size() - 4),
              vt::rounded_count(speech.size(), 8000, c.rate));
    const auto decoded =
        vt::av_decode_device_alaw(static_cast<int>(c.rate), {bytes.begin() + 4, bytes.end()});
    std::vector<int16_t> reference = speech;
    if (c.rate == 4000) {
      const std::string half = dir + "/half.raw";
      auto s = vt::run_command({"sox", "-D", in, "-t", "raw", "-e", "signed-integer", "-b", "16",
                                half, "rate", "-v", "4000"});
      ASSERT_EQ(s.status, 0) << s.err;
      reference = vt::read_pcm(half);
    }
    const auto a = vt::best_alignment(reference, decoded, 16);
    const double snr = vt::aligned_snr_db(reference, decoded, a.lag);
    RecordProperty("snr_type" + std::to_string(c.type), std::to_string(snr));
    EXPECT_GT(snr, c.rate == 8000 ? 30.0 : 20.0);
  }
}

// An output that can't be opened, here one in a missing directory, fails the
// conversion with minus errno and one message, whatever the type, and leaves
// the input as it was.
TEST_F(WavConv, UnopenableOutputIsMinusErrno) {
  const auto speech = vt::speech(8000);
  vt::write_wav(in, 8000, 1, speech);
  const std::vector<uint8_t> input = vt::read_file(in);
  out = dir + "/no/such/dir/out.raw";
  struct Case {
    uint32_t type;
    int normalize;
  };
  constexpr Case kCases[] = {{3, 0}, {0, 1}, {1, 1}, {4, 0}, {8, 0}, {10, 1}, {5, 0}, {11, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(convert(c.type, c.normalize), -2);
    EXPECT_EQ(err, "wavheader_fileparse: samplerate 8000 channels 1 samples " +
                       std::to_string(speech.size()) + "\nwav_conv: can't open " + out + "\n");
    EXPECT_EQ(vt::read_file(in), input);
    EXPECT_FALSE(vt::file_exists(out));
  }
}

TEST_F(WavConv, FullDiskIsAFailure) {
  vt::write_wav(in, 16000, 1, vt::speech(16000));
  out = "/dev/full";
  EXPECT_EQ(convert(3, 0), -ENOSPC);
  EXPECT_NE(err.find("wav_conv: can't write /dev/full\n"), std::string::npos) << err;

  auto r = vt::run_voxlathe({"-i", in, "-o", "/dev/full", "--type", "4", "-n"});
  EXPECT_EQ(r.status, 256 - ENOSPC);
  EXPECT_EQ(r.out, vt::not_decoded_line(in, "/dev/full"));
}

// --- Sample widths ----------------------------------------------------------

namespace {

// Samples of `container` bytes made from 16-bit ones by the test itself.
std::vector<uint8_t> widened(const std::vector<int16_t>& s, int container,
                             uint32_t (*make)(int16_t, size_t)) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < s.size(); ++i) vt::put_le(b, make(s[i], i), container);
  return b;
}

// The samples an output stands for, decoded by libavcodec where it is coded.
std::vector<int16_t> decoded_output(uint32_t type, const std::vector<uint8_t>& bytes) {
  return vt::peer_decode(type, bytes);
}

struct likeness {
  double correlation;  ///< at lag 0
  double gain;         ///< least-squares gain of test over ref
};

likeness compare(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < ref.size() && i < test.size(); ++i) {
    xy += static_cast<double>(ref[i]) * test[i];
    xx += static_cast<double>(ref[i]) * ref[i];
    yy += static_cast<double>(test[i]) * test[i];
  }
  if (xx == 0 || yy == 0) return {0, 0};
  return {xy / std::sqrt(xx * yy), xy / xx};
}

enum class maker { sox, ffmpeg, test };

struct width_case {
  const char* name;
  maker by;
  int channels;
  uint16_t bits;
  uint16_t container;  ///< bytes
  bool lossless;       ///< holds the 16-bit samples exactly
  double min_correlation;
};

// 8-bit files carry the speech with 48 dB less resolution; 12 bits with 24 dB
// less. Thresholds for types 0 and 8 (G.722 of a lossy row: 0.99) below the
// measured correlations: 8 bits 0.9988 to 0.9999 (G.722 0.9978 to 0.9987),
// 12 bits 0.99999 (G.722 0.9989); gains 0.9987 to 1.0000.
constexpr width_case kWidthCases[] = {
    {"sox_u8_mono", maker::sox, 1, 8, 1, false, 0.99},
    {"sox_u8_stereo", maker::sox, 2, 8, 1, false, 0.99},
    {"ffmpeg_u8_mono", maker::ffmpeg, 1, 8, 1, false, 0.99},
    {"ffmpeg_u8_stereo", maker::ffmpeg, 2, 8, 1, false, 0.99},
    {"test_12_in_16_mono", maker::test, 1, 12, 2, false, 0.999},
    {"test_12_in_16_stereo", maker::test, 2, 12, 2, false, 0.999},
    {"ffmpeg_s16_stereo", maker::ffmpeg, 2, 16, 2, true, 0.999999},
    {"sox_s24_mono", maker::sox, 1, 24, 3, true, 0.999999},
    {"sox_s24_stereo", maker::sox, 2, 24, 3, true, 0.999999},
    {"sox_s32_mono", maker::sox, 1, 32, 4, true, 0.999999},
    {"sox_s32_stereo", maker::sox, 2, 32, 4, true, 0.999999},
    {"test_s32_stereo", maker::test, 2, 32, 4, true, 0.999999},
    {"test_24_in_32_mono", maker::test, 1, 24, 4, true, 0.999999},
};

void PrintTo(const width_case& c, std::ostream* os) { *os << c.name; }

// The variant of the 16-bit file `src` that the case describes, at `path`.
void make_variant(const width_case& c, const std::string& src, const std::string& path) {
  if (c.by == maker::sox) {
    const std::string bits = std::to_string(c.bits);
    const std::string encoding = c.bits == 8 ? "unsigned-integer" : "signed-integer";
    // "wavpcm": format tag 1 at every width; plain "wav" is extensible above 16 bits.
    auto r = vt::run_command({"sox", "-D", src, "-b", bits, "-e", encoding, "-t", "wavpcm", path});
    ASSERT_EQ(r.status, 0) << r.err;
  } else if (c.by == maker::ffmpeg) {
    const std::string codec = c.bits == 8 ? "pcm_u8" : "pcm_s16le";
    auto r = vt::run_command(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", src, "-c:a", codec, path});
    ASSERT_EQ(r.status, 0) << r.err;
  } else {
    const std::vector<int16_t> s = vt::le16_samples(vt::read_file(src), 44);
    std::vector<uint8_t> data;
    if (c.bits == 12) {
      // Rounded to 12 bits, left-justified; the low four bits are zero.
      data = widened(s, 2, [](int16_t v, size_t) {
        return static_cast<uint32_t>(std::min(32752, (v + 8) & ~15));
      });
    } else if (c.bits == 24) {
      data = widened(s, 4, [](int16_t v, size_t) { return static_cast<uint32_t>(v) << 16; });
    } else {
      // Bits below the 16 kept ones, all under one half: rounding drops them.
      data = widened(s, 4, [](int16_t v, size_t i) {
        return (static_cast<uint32_t>(v) << 16) | static_cast<uint32_t>(i * 7919 % 0x8000);
      });
    }
    vt::write_file(path, vt::pcm_wav(22050, static_cast<uint16_t>(c.channels), c.bits, c.container,
                                     data));
  }
}

struct WavWidths : WavConv, ::testing::WithParamInterface<width_case> {};

// Each width of the same speech converts to what its 16-bit version converts
// to: the same bytes when the width holds the 16 bits exactly, otherwise
// audio that correlates at lag 0 with a gain of 1 (within 1 %), decoded by
// libavcodec for G.722 and A-law.
TEST_P(WavWidths, ConvertLikeThe16BitVersion) {
  const width_case c = GetParam();
  const std::string src = vt::speech_wav(22050, c.channels);
  make_variant(c, src, in);
  const std::vector<uint8_t> variant = vt::read_file(in);
  ASSERT_GE(variant.size(), 36u);
  ASSERT_EQ(variant[20] | variant[21] << 8, 1);  // format tag
  ASSERT_EQ(variant[34] | variant[35] << 8, c.bits);
  ASSERT_EQ(variant[32] | variant[33] << 8, c.channels * c.container);

  for (uint32_t type : {0u, 1u, 8u}) {
    SCOPED_TRACE(type);
    const std::string variant_path = in;
    in = src;
    const int32_t want = convert(type, 0);
    const std::vector<uint8_t> reference = vt::read_file(out);
    in = variant_path;
    const int32_t got = convert(type, 0);
    const std::vector<uint8_t> bytes = vt::read_file(out);
    ASSERT_GT(want, 0);
    EXPECT_EQ(got, want) << err;
    EXPECT_EQ(bytes.size(), reference.size());
    if (c.lossless) {
      EXPECT_TRUE(bytes == reference);
    }
    const likeness l = compare(decoded_output(type, reference), decoded_output(type, bytes));
    std::printf("  %s type %u: correlation %.6f, gain %.4f\n", c.name, type, l.correlation, l.gain);
    RecordProperty("correlation_type" + std::to_string(type), std::to_string(l.correlation));
    RecordProperty("gain_type" + std::to_string(type), std::to_string(l.gain));
    // G.722's adaptive quantizer turns any difference of input into its own.
    const bool adaptive = vt::TEST_TYPES[type].decoder == vt::peer::g722;
    EXPECT_GT(l.correlation, adaptive && !c.lossless ? 0.99 : c.min_correlation);
    EXPECT_NEAR(l.gain, 1.0, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, WavWidths, ::testing::ValuesIn(kWidthCases),
                         [](const ::testing::TestParamInfo<width_case>& i) { return std::string(i.param.name); });

}  // namespace

// The conversion of each width's extremes, over more values than one block
// holds and with a last block that ends early: 8 bits by offset and shift,
// 24 and 32 bits rounded to nearest (halves up) and saturated.
TEST_F(WavConv, WidthsRoundAndSaturateExactly) {
  struct Case {
    uint16_t container;
    std::vector<uint32_t> samples;
    std::vector<int16_t> expected;
  };
  const Case kCases[] = {
      {1, {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF}, {-32768, -32512, -256, 0, 256, 32512}},
      {3,
       {0x7FFFFF, 0x7FFF7F, 0x800000, 0x00007F, 0x000080, 0xFFFF80, 0xFFFF7F, 0x123456},
       {32767, 32767, -32768, 0, 1, 0, -1, 0x1234}},
      {4,
       {0x7FFFFFFF, 0x7FFF7FFF, 0x80000000, 0x00007FFF, 0x00008000, 0xFFFF8000, 0xFFFF7FFF,
        0x12345678},
       {32767, 32767, -32768, 0, 1, 0, -1, 0x1234}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.container);
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
    // 1000 stereo frames and one lone value at the end.
    for (size_t i = 0; i < 2001; ++i) {
      vt::put_le(data, c.samples[i % c.samples.size()], c.container);
      expected.push_back(c.expected[i % c.expected.size()]);
    }
    vt::write_file(in,
                   vt::pcm_wav(8000, 2, static_cast<uint16_t>(8 * c.container), c.container, data));
    EXPECT_EQ(convert(3, 0), 2 * 2001);
    EXPECT_EQ(vt::read_pcm(out), expected);
    EXPECT_EQ(err, "wavheader_fileparse: samplerate 8000 channels 2 samples 2001\n");
  }
}

// A block align that gives no width of 1 to 4 bytes a sample: the reader's
// message and failure, and for a ".wav" name the refusal, with no output.
TEST_F(WavConv, MismatchedBlockAlignIsRefused) {
  std::vector<uint8_t> bytes = vt::pcm_wav(8000, 2, 16, 2, std::vector<uint8_t>(400, 1));
  bytes[32] = 3;  // stereo 16-bit would be 4
  vt::write_file(in, bytes);
  EXPECT_EQ(convert(3, 0), -13);
  EXPECT_EQ(err, "wavheader_fileparse: invalid block align 3\n");
  EXPECT_FALSE(vt::file_exists(out));

  auto r = vt::run_voxlathe({"-i", in, "-o", out, "--type", "3", "-n"});
  EXPECT_EQ(r.status, 256 - 13);
  EXPECT_EQ(r.err, "wavheader_fileparse: invalid block align 3\n");
  EXPECT_EQ(r.out, "vox_lathe: can't decode " + in + " to " + out + "\n");
  EXPECT_FALSE(vt::file_exists(out));
}

// An odd-length chunk written without its pad byte, before a data chunk
// whose length has a printable low byte: the padded position then reads
// "ata" and that byte, a plausible chunk id. The walk with pad bytes finds
// no data, and the walk without them does.
TEST_F(WavConv, UnpaddedChunkBeforeAPlausibleLookingDataLength) {
  const auto speech = vt::speech(16000);
  // Low bytes '@', '2' and '~'; odd chunks of 1, 5 and 13 bytes.
  for (size_t bytes : {size_t{0x640}, size_t{0x232}, size_t{0x107E}}) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < bytes / 2; ++i) vt::put_le(data, static_cast<uint16_t>(speech[i]), 2);
    vt::write_file(in, vt::pcm_wav(16000, 1, 16, 2, data));
    ASSERT_EQ(convert(3, 0), static_cast<int32_t>(bytes));
    const std::vector<uint8_t> plain = vt::read_file(out);
    for (const std::string body : {"x", "hello", "voxlathe 1.0."}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes behind " << body.size());
      std::vector<uint8_t> odd = {'n', 'o', 't', 'e'};
      vt::put_le(odd, static_cast<uint32_t>(body.size()), 4);
      odd.insert(odd.end(), body.begin(), body.end());
      vt::write_file(in, vt::pcm_wav(16000, 1, 16, 2, data, odd));
      EXPECT_EQ(convert(3, 0), static_cast<int32_t>(bytes)) << err;
      EXPECT_EQ(err, "wavheader_fileparse: samplerate 16000 channels 1 samples " +
                         std::to_string(bytes / 2) + "\n");
      EXPECT_TRUE(vt::read_file(out) == plain);
    }
  }
}

// An odd-length LIST chunk before the data, with the pad byte that RIFF asks
// for and without it, as some writers leave it: both convert, to the bytes
// the file without the chunk converts to.
TEST_F(WavConv, OddLengthListChunkWithOrWithoutPadByte) {
  auto speech = vt::speech(22050, 2);
  // Without the pad byte, the padded position reads "ata" and the length's
  // low byte: a printable one would make a plausible id there, which wins.
  // 4 bytes a frame, 64k + 4 frames: the low byte is 0x10.
  speech.resize((speech.size() / 128 - 1) * 128 + 8);
  const std::vector<uint8_t> data = vt::le16_bytes(speech);
  // INFO with one ISFT entry of 11 bytes: 23 bytes in all.
  const std::string software = "voxlathe 1";
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 23, 0, 0, 0, 'I', 'N', 'F', 'O',
                               'I', 'S', 'F', 'T', 11, 0, 0, 0};
  list.insert(list.end(), software.begin(), software.end());
  list.push_back(0);
  for (uint32_t type : {3u, 4u}) {
    SCOPED_TRACE(type);
    vt::write_file(in, vt::pcm_wav(22050, 2, 16, 2, data));
    ASSERT_GT(convert(type, 0), 0);
    const std::vector<uint8_t> plain = vt::read_file(out);
    for (bool pad : {true, false}) {
      SCOPED_TRACE(pad ? "padded" : "unpadded");
      std::vector<uint8_t> chunk = list;
      if (pad) chunk.push_back(0);
      vt::write_file(in, vt::pcm_wav(22050, 2, 16, 2, data, chunk));
      EXPECT_GT(convert(type, 0), 0) << err;
      EXPECT_EQ(err, "wavheader_fileparse: samplerate 22050 channels 2 samples " +
                         std::to_string(speech.size()) + "\n");
      EXPECT_TRUE(vt::read_file(out) == plain);
    }
  }
}
