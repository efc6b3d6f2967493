#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "av_decoder.h"
#include "conv/wav_conv.h"
#include "support/test_support.h"

// The WAV converter end to end, called in-process for its exact results and
// through the program where the exit status and the messages matter.

namespace {

volatile sig_atomic_t no_stop = 0;

struct WavConv : ::testing::Test {
  std::string dir = vt::make_temp_dir();
  std::string in = dir + "/in.wav";
  std::string out = dir + "/out.raw";

  int32_t convert(uint32_t type, int normalize, int32_t limit_kb = 0,
                  const volatile sig_atomic_t* stop = &no_stop) {
    testing::internal::CaptureStderr();
    int32_t r = wav_conv(in.c_str(), out.c_str(), type, normalize, limit_kb, stop);
    err = testing::internal::GetCapturedStderr();
    return r;
  }
  std::string err;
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
      {"product beyond 32 bits acts negative", 3, 0, 2097152, 1024, 1024},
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
