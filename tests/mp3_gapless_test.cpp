// Gapless length: an MP3 whose Xing/Info frame carries the LAME extension
// converts to exactly as many samples as its encoder was given, the encoder's
// delay cut at the start and its padding at the end; a stream without the
// frame is converted whole, as libavformat decodes it.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "loaders/mp3_module_loader.h"
#include "mp3_fixtures.h"
#include "support/converter_fixture.h"
#include "support/test_support.h"

namespace {

enum class encoder { lame, ffmpeg };

struct gapless_case {
  const char* name;
  encoder by;
  uint32_t rate;
  int channels;
  const char* bitrate;  ///< kbit/s, or "vbr" for quality 4
};

constexpr gapless_case kCases[] = {
    {"lame_44k_stereo_cbr", encoder::lame, 44100, 2, "128"},
    {"lame_44k_stereo_vbr", encoder::lame, 44100, 2, "vbr"},
    {"lame_22k_cbr", encoder::lame, 22050, 1, "64"},
    {"lame_22k_vbr", encoder::lame, 22050, 1, "vbr"},
    // LAME writes no Info frame where it does not fit a CBR frame (32 kbit/s
    // at 16 kHz, 16 kbit/s at 8 kHz); these rates leave it room.
    {"lame_16k_cbr", encoder::lame, 16000, 1, "64"},
    {"lame_16k_vbr", encoder::lame, 16000, 1, "vbr"},
    {"lame_8k_cbr", encoder::lame, 8000, 1, "32"},
    {"lame_8k_vbr", encoder::lame, 8000, 1, "vbr"},
    {"ffmpeg_44k_stereo_cbr", encoder::ffmpeg, 44100, 2, "128"},
    {"ffmpeg_44k_stereo_vbr", encoder::ffmpeg, 44100, 2, "vbr"},
    {"ffmpeg_22k_cbr", encoder::ffmpeg, 22050, 1, "64"},
    {"ffmpeg_22k_vbr", encoder::ffmpeg, 22050, 1, "vbr"},
    {"ffmpeg_16k_cbr", encoder::ffmpeg, 16000, 1, "64"},
    {"ffmpeg_16k_vbr", encoder::ffmpeg, 16000, 1, "vbr"},
    {"ffmpeg_8k_cbr", encoder::ffmpeg, 8000, 1, "32"},
    {"ffmpeg_8k_vbr", encoder::ffmpeg, 8000, 1, "vbr"},
};

void PrintTo(const gapless_case& c, std::ostream* os) { *os << c.name; }

// Encodes the WAV file at `wav` to `mp3`, with the Xing/Info frame or without.
void encode(const gapless_case& c, const std::string& wav, const std::string& mp3, bool tagged) {
  const std::string rate = std::to_string(c.bitrate[0] == 'v' ? 0 : std::stoi(c.bitrate));
  const bool vbr = std::string(c.bitrate) == "vbr";
  std::vector<std::string> cmd;
  if (c.by == encoder::lame) {
    cmd = {"lame", "--quiet"};
    if (!tagged) cmd.push_back("-t");
    if (vbr)
      cmd.insert(cmd.end(), {"-V", "4"});
    else
      cmd.insert(cmd.end(), {"-b", rate});
    cmd.insert(cmd.end(), {wav, mp3});
  } else {
    cmd = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libmp3lame"};
    if (vbr)
      cmd.insert(cmd.end(), {"-q:a", "4"});
    else
      cmd.insert(cmd.end(), {"-b:a", rate + "k"});
    if (!tagged) cmd.insert(cmd.end(), {"-write_xing", "0"});
    cmd.insert(cmd.end(), {"-f", "mp3", mp3});
  }
  const vt::run_result r = vt::run_command(cmd);
  ASSERT_EQ(r.status, 0) << r.err;
}

struct Mp3Gapless : vt::converter_test<vox_lathe>, ::testing::WithParamInterface<gapless_case> {
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

// Type 3 without normalizing is the decoded stream itself. Tagged: exactly
// the source's sample count, its best alignment with the source at lag 0
// (searched over +-1200 samples). Measured: counts equal, lag 0, correlation
// 0.995 to 0.9995 (printed).
TEST_P(Mp3Gapless, TaggedStreamHasTheSourceLength) {
  const gapless_case c = GetParam();
  const std::string wav = vt::speech_wav(c.rate, c.channels);
  const std::vector<int16_t> source = vt::speech(c.rate, c.channels);
  const std::string mp3 = dir + "/tagged.mp3";
  encode(c, wav, mp3, true);

  const int32_t r = convert(mp3, 3);
  ASSERT_GT(r, 0) << err;
  EXPECT_EQ(err, "");
  const std::vector<int16_t> got = vt::read_pcm(out);
  EXPECT_EQ(got.size(), source.size());

  const std::vector<int16_t> a = mp3t::channel(source, c.channels, 0);
  const std::vector<int16_t> b = mp3t::channel(got, c.channels, 0);
  const vt::alignment al = vt::best_alignment(a, b, 1200);
  std::printf("  %s: %zu samples, source %zu, lag %d, correlation %.4f\n", c.name, got.size(),
              source.size(), al.lag, al.correlation);
  RecordProperty("lag", al.lag);
  RecordProperty("correlation", std::to_string(al.correlation));
  EXPECT_EQ(al.lag, 0);
  EXPECT_GT(al.correlation, 0.99);
}

// Without the frame nothing is cut: every decoded sample, as libavformat
// decodes the file, which finds no tag either.
TEST_P(Mp3Gapless, UntaggedStreamIsConvertedWhole) {
  const gapless_case c = GetParam();
  const std::string mp3 = dir + "/untagged.mp3";
  encode(c, vt::speech_wav(c.rate, c.channels), mp3, false);
  const mp3t::decoded_audio ref = mp3t::libav_decode(mp3);
  ASSERT_FALSE(ref.samples.empty());

  ASSERT_GT(convert(mp3, 3), 0) << err;
  const std::vector<int16_t> got = vt::read_pcm(out);
  EXPECT_EQ(got.size(), ref.samples.size());
  EXPECT_TRUE(got == ref.samples);
  // Longer than the source by at least the two delays.
  EXPECT_GE(got.size() / c.channels, vt::speech(c.rate, c.channels).size() / c.channels + 576 + 529);
}

// Audio after the recorded length (an untagged stream appended to a tagged
// one) is no padding: only the recorded padding is cut, and the appended
// stream is kept whole.
struct Mp3GaplessJoined : vt::converter_test<vox_lathe> {
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(Mp3GaplessJoined, AudioBeyondTheRecordedLengthIsKept) {
  const gapless_case c = {"lame_22k", encoder::lame, 22050, 1, "64"};
  const std::string wav = vt::speech_wav(c.rate, c.channels);
  encode(c, wav, dir + "/tagged.mp3", true);
  encode(c, wav, dir + "/untagged.mp3", false);
  std::vector<uint8_t> joined = vt::read_file(dir + "/tagged.mp3");
  const std::vector<uint8_t> tail = vt::read_file(dir + "/untagged.mp3");
  joined.insert(joined.end(), tail.begin(), tail.end());
  ASSERT_GT(convert(write_input(joined, "joined.mp3"), 3), 0) << err;
  const size_t got = vt::read_pcm(out).size();
  const size_t whole_tail = mp3t::libav_decode(dir + "/untagged.mp3").samples.size();
  EXPECT_EQ(got, vt::speech(c.rate).size() + whole_tail);
}

INSTANTIATE_TEST_SUITE_P(Encoders, Mp3Gapless, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<gapless_case>& i) { return std::string(i.param.name); });

}  // namespace
