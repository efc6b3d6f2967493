// The MP3 converter called in-process: its output against libavformat's and
// libavcodec's own decoding of the same files, its results and messages for
// broken, truncated, tagged and non-Layer-III input, the output types and
// the size limit.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "loaders/mp3_module_loader.h"
#include "mp3/mpeg_audio_header.h"
#include "mp3_fixtures.h"
#include "support/av_decoder.h"
#include "support/test_types.h"
#include "support/converter_fixture.h"
#include "support/test_support.h"

namespace {

struct VoxLathe : vt::converter_test<vox_lathe> {
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

// --- Decoding against libavformat + libavcodec ------------------------------

constexpr mp3t::stream decode_cases[] = {
    {8000, 1, "32k"},    // MPEG-2.5
    {11025, 1, "32k"},   // MPEG-2.5
    {16000, 1, "32k"},   // MPEG-2
    {22050, 1, "64k"},   // MPEG-2
    {44100, 2, "64k"},   // MPEG-1, constant bit rate
    {44100, 2, "vbr"},   // MPEG-1, variable bit rate
    {48000, 2, "64k"},
};

struct VoxLatheDecode : VoxLathe, ::testing::WithParamInterface<mp3t::stream> {};

// Type 3 keeps the stream's rate and channels, so its output is the decoder's
// output itself. Thresholds: the converter's stream may run on by at most one
// frame (1152 samples) of end padding, which a demuxer cuts by the encoder's
// tag, and after the best alignment (the converter cuts the encoder delay
// too, so the lag is 0) the correlation is at least 0.999; measured: lag 0,
// correlation 1.0, the common samples identical.
TEST_P(VoxLatheDecode, Type3MatchesLibavDecoding) {
  const mp3t::stream c = GetParam();
  const std::string mp3 = mp3t::speech_mp3(c.rate, c.channels, c.bitrate);
  const mp3t::decoded_audio ref = mp3t::libav_decode(mp3);
  ASSERT_EQ(ref.rate, static_cast<int>(c.rate));
  ASSERT_EQ(ref.channels, c.channels);

  const int32_t r = convert(mp3, 3);
  const std::vector<int16_t> got = vt::read_pcm(out);
  ASSERT_GT(r, 0) << err;
  EXPECT_EQ(static_cast<size_t>(r), got.size() * 2);
  EXPECT_EQ(err, "");

  const long ours = static_cast<long>(got.size()) / c.channels;
  const long theirs = static_cast<long>(ref.samples.size()) / c.channels;
  const long extra = ours - theirs;
  EXPECT_GE(extra, 0);
  EXPECT_LE(extra, 1152);

  const std::vector<int16_t> a = mp3t::channel(ref.samples, c.channels, 0);
  const std::vector<int16_t> b = mp3t::channel(got, c.channels, 0);
  const vt::alignment al = vt::best_alignment(a, b, 1200);
  EXPECT_GT(al.correlation, 0.999);
  size_t differing = 0;
  for (size_t i = 0; i < ref.samples.size() && i < got.size(); ++i)
    differing += ref.samples[i] != got[i];
  RecordProperty("extra_samples", static_cast<int>(extra));
  RecordProperty("lag", al.lag);
  RecordProperty("correlation_x1e6", static_cast<int>(al.correlation * 1e6));
  std::printf("  %u Hz x%d %s: %ld vs %ld samples (+%ld), lag %d, correlation %.6f, %zu differ\n",
              c.rate, c.channels, c.bitrate, ours, theirs, extra, al.lag, al.correlation,
              differing);
}

INSTANTIATE_TEST_SUITE_P(Rates, VoxLatheDecode, ::testing::ValuesIn(decode_cases),
                         ::testing::PrintToStringParamName());

// Two files of different rates joined byte for byte: the first resampler is
// replaced at the join after giving up what it held, so the joined output is
// as long as the two parts converted alone (threshold 8 samples at 8 kHz;
// measured 0), and its tail is the second part's audio.
TEST_F(VoxLathe, RateChangeMidStreamLosesNoAudio) {
  const std::string a = mp3t::speech_mp3(16000, 1, "32k");
  const std::string b = mp3t::speech_mp3(44100, 2, "64k");
  std::vector<uint8_t> joined = vt::read_file(a);
  const std::vector<uint8_t> second = vt::read_file(b);
  joined.insert(joined.end(), second.begin(), second.end());
  const std::string both = write_input(joined, "in.mp3");

  ASSERT_GT(convert(a, 4), 0) << err;
  const std::vector<int16_t> pa = vt::read_pcm(out);
  ASSERT_GT(convert(b, 4), 0) << err;
  const std::vector<int16_t> pb = vt::read_pcm(out);
  ASSERT_GT(convert(both, 4), 0) << err;
  const std::vector<int16_t> joint = vt::read_pcm(out);

  const long missing = static_cast<long>(pa.size() + pb.size()) - static_cast<long>(joint.size());
  std::printf("  parts %zu + %zu, joined %zu samples (missing %ld)\n", pa.size(), pb.size(),
              joint.size(), missing);
  EXPECT_LE(std::labs(missing), 8);

  // Each part's length is its duration at 8 kHz, within one frame of each.
  const double seconds = mp3t::libav_decode(a).samples.size() / 16000.0 +
                         mp3t::libav_decode(b).samples.size() / 2 / 44100.0;
  EXPECT_NEAR(static_cast<double>(joint.size()), seconds * 8000, 2 * 1152 * 8000.0 / 16000);

  std::vector<int16_t> tail(joint.begin() + static_cast<long>(pa.size()), joint.end());
  const vt::alignment al = vt::best_alignment(pb, tail, 40);
  std::printf("  tail against the second part alone: lag %d, correlation %.4f\n", al.lag,
              al.correlation);
  EXPECT_GT(al.correlation, 0.99);
}

// --- Results and messages ---------------------------------------------------

TEST_F(VoxLathe, MissingInputCreatesNoOutput) {
  const std::string missing = dir + "/missing.mp3";
  EXPECT_EQ(convert(missing, 4), -1);
  EXPECT_EQ(err, "vox_lathe: can't open " + missing +
                     "\nvox_lathe: maybe corrupt/unsupported mp3-file: 0/0\n");
  EXPECT_FALSE(vt::file_exists(out));
}

TEST_F(VoxLathe, UnwritableOutputIsASetUpFailure) {
  const std::string to = dir + "/no/such/dir/out.raw";
  EXPECT_EQ(convert(mp3t::speech_mp3(22050, 1, "64k"), 4, 0, 0, to), -1);
  EXPECT_EQ(err,
            "vox_lathe: can't open " + to + "\nvox_lathe: maybe corrupt/unsupported mp3-file: 0/0\n");
}

TEST_F(VoxLathe, FailedWriteIsTheErrorNumber) {
  EXPECT_EQ(convert(mp3t::speech_mp3(22050, 1, "64k"), 3, 0, 0, "/dev/full"), -ENOSPC);
  EXPECT_TRUE(err_has("vox_lathe: can't write /dev/full\n")) << err;
}

TEST_F(VoxLathe, RandomBytesAreImplausible) {
  std::mt19937 gen(7);
  std::vector<uint8_t> noise(256 * 1024);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(gen());
  EXPECT_LT(convert(write_input(noise, "in.mp3"), 4), 0);
  EXPECT_TRUE(err_has("vox_lathe: maybe corrupt/unsupported mp3-file: ")) << err;
}

// MPEG audio of Layer II decodes to nothing: every window is refused with the
// unsupported-format class, which is then the result.
TEST_F(VoxLathe, LayerTwoIsRefusedWithItsClass) {
  const std::string mp2 = mp3t::speech_mp3(44100, 2, "128k", "mp2");
  EXPECT_EQ(convert(mp2, 4), -3);
  EXPECT_TRUE(err_has("vox_lathe: MPEG 1 Layer 2.5 detected. Format not supported: 0/0\n")) << err;
  EXPECT_TRUE(err_has("vox_lathe: maybe corrupt/unsupported mp3-file: ")) << err;
  EXPECT_FALSE(err_has("error while decoding")) << err;
}

// Free-format Layer III (bit-rate index 0), which libavcodec refuses too:
// the parser never syncs on its frames, and the bytes it takes for headers
// of other layers must not turn it into a stream of another layer. It is
// refused as a stream that does not decode.
TEST_F(VoxLathe, FreeFormatLayerThreeIsADecodingError) {
  const std::string wav = vt::speech_wav(16000);
  const std::string mp3 = dir + "/free.mp3";
  const vt::run_result made =
      vt::run_command({"lame", "--quiet", "--freeformat", "-b", "64", wav, mp3});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(convert(mp3, 4), AVERROR_INVALIDDATA);
  EXPECT_TRUE(err_has("vox_lathe: error while decoding: 0/0\n")) << err;
  EXPECT_TRUE(err_has("vox_lathe: maybe corrupt/unsupported mp3-file: ")) << err;
  EXPECT_FALSE(err_has("Layer 2.5")) << err;
}

// 160 kbit/s at 16 kHz mono takes 1.25 bytes per value: every frame decodes,
// and the decode is plausible however many bytes a value took.
TEST_F(VoxLathe, BitRateAboveEightBitsPerValueIsPlausible) {
  const std::string mp3 = mp3t::speech_mp3(16000, 1, "160k");
  EXPECT_GT(convert(mp3, 4), 0);
  EXPECT_FALSE(err_has("vox_lathe: maybe corrupt/unsupported mp3-file: ")) << err;
  EXPECT_FALSE(err_has("error while decoding")) << err;
  EXPECT_GT(vt::read_file(out).size(), 0u);
}

TEST_F(VoxLathe, TypeWithoutClassFails) {
  EXPECT_EQ(convert(mp3t::speech_mp3(22050, 1, "64k"), 5), -1);
  EXPECT_EQ(vt::read_file(out).size(), 0u);
}

TEST_F(VoxLathe, StopBeforeTheFirstPassDecodesNothing) {
  volatile sig_atomic_t stop = 1;
  EXPECT_EQ(convert(mp3t::speech_mp3(22050, 1, "64k"), 4, 0, 0, "", &stop), -1);
  EXPECT_EQ(err, "vox_lathe: maybe corrupt/unsupported mp3-file: 0/0\n");
}

// Cut inside a frame, the file converts up to its last whole frame: the
// output is the whole file's output up to there, the cut frame is reported
// as incomplete and is no failure.
TEST_F(VoxLathe, TruncatedFileConvertsWhatItHolds) {
  const std::string mp3 = mp3t::speech_mp3(44100, 2, "64k");
  ASSERT_GT(convert(mp3, 3), 0) << err;
  const std::vector<int16_t> whole = vt::read_pcm(out);

  std::vector<uint8_t> bytes = vt::read_file(mp3);
  const size_t cut = bytes.size() / 2 + 101;  // 64 kbit/s frames are 208 or 209 bytes
  bytes.resize(cut);
  const int32_t r = convert(write_input(bytes, "in.mp3"), 3);
  const std::vector<int16_t> part = vt::read_pcm(out);
  EXPECT_GT(r, 0) << err;
  EXPECT_TRUE(err_has("vox_lathe: incomplete frame detected: ")) << err;
  EXPECT_FALSE(err_has("maybe corrupt")) << err;

  // Two frames of stereo values: the cut one and the reservoir's slack.
  const double expected = whole.size() * static_cast<double>(cut) / vt::read_file(mp3).size();
  EXPECT_NEAR(static_cast<double>(part.size()), expected, 2 * 2 * 1152.0);
  ASSERT_LE(part.size(), whole.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
}

// An ID3v2 tag of 300 KiB before 3 seconds of speech: skipped, not counted
// against the plausibility test; the audio converts exactly as without it.
std::vector<uint8_t> id3v2_tag(size_t payload, bool footer) {
  std::mt19937 gen(11);
  std::vector<uint8_t> frame = {'P', 'R', 'I', 'V', 0, 0, 0, 0, 0, 0, 'v', 'x', 0};
  for (size_t i = 0; i < payload; ++i) frame.push_back(static_cast<uint8_t>(gen()));
  auto syncsafe = [](size_t v, uint8_t* p) {
    for (int i = 3; i >= 0; --i, v >>= 7) p[i] = static_cast<uint8_t>(v & 0x7F);
  };
  syncsafe(frame.size() - 10, frame.data() + 4);
  uint8_t header[10] = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
  syncsafe(frame.size(), header + 6);
  std::vector<uint8_t> tag(10 + frame.size());
  std::copy(header, header + 10, tag.begin());
  std::copy(frame.begin(), frame.end(), tag.begin() + 10);
  if (footer) {
    header[0] = '3', header[1] = 'D', header[2] = 'I';
    tag.insert(tag.end(), header, header + 10);
  }
  return tag;
}

TEST_F(VoxLathe, LargeId3v2TagIsSkipped) {
  const std::string mp3 = mp3t::speech_mp3(22050, 1, "64k", "libmp3lame", 3.0);
  ASSERT_GT(convert(mp3, 4), 0) << err;
  const std::vector<uint8_t> plain = vt::read_file(out);
  for (bool footer : {false, true}) {
    SCOPED_TRACE(footer ? "with footer" : "without footer");
    std::vector<uint8_t> bytes = id3v2_tag(300 * 1024, footer);
    const std::vector<uint8_t> audio = vt::read_file(mp3);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    const int32_t r = convert(write_input(bytes, "tagged.mp3"), 4);
    EXPECT_EQ(r, static_cast<int32_t>(plain.size())) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(vt::read_file(out), plain);
  }
}

// --- Junk and damage ---------------------------------------------------------

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

struct junk_case {
  const char* name;
  std::vector<uint8_t> prefix;
};

// The stream without the ID3v2 tag that the ffmpeg tool puts in front of it.
std::vector<uint8_t> without_id3v2(const std::vector<uint8_t>& mp3) {
  if (mp3.size() < 10 || !std::equal(mp3.begin(), mp3.begin() + 3, "ID3")) return mp3;
  size_t size = 10;
  for (int i = 6; i < 10; ++i) size += static_cast<size_t>(mp3[i]) << (7 * (9 - i));
  return std::vector<uint8_t>(mp3.begin() + static_cast<long>(size), mp3.end());
}

// Bytes in front of a stream that starts with its first frame: a stray 0xFF,
// which with the real header after it reads as a Layer I header whose frame
// covers real ones; the letters "ID3", which the frame's sync makes no tag
// (its version byte would be 0xFF); random bytes as a cut or a careless tool
// leaves them. The stream, a long message or a greeting shorter than one
// window, converts to the same PCM as without them.
TEST_F(VoxLathe, JunkBeforeAStreamLosesNoAudio) {
  const junk_case cases[] = {
      {"stray 0xFF", {0xFF}},
      {"ID3 letters", {'I', 'D', '3'}},
      {"64 random bytes", random_bytes(64, 5)},
      {"3000 random bytes", random_bytes(3000, 6)},
  };
  const std::string streams[] = {
      mp3t::speech_mp3(8000, 1, "8k"),                       // MPEG-2.5
      mp3t::speech_mp3(8000, 1, "8k", "libmp3lame", 3.0),    // 3 KiB
      mp3t::speech_mp3(16000, 1, "32k"),                     // MPEG-2
      // Stereo: the header's last byte and the side information after it
      // have their top bits clear, as a tag's size bytes have.
      mp3t::speech_mp3(44100, 2, "64k"),
  };
  for (const std::string& mp3 : streams) {
    const std::vector<uint8_t> audio = without_id3v2(vt::read_file(mp3));
    ASSERT_GT(convert(write_input(audio, "untagged.mp3"), 2), 0) << err;
    const std::vector<uint8_t> plain = vt::read_file(out);
    for (const junk_case& c : cases) {
      SCOPED_TRACE(mp3 + ", " + c.name);
      std::vector<uint8_t> bytes = c.prefix;
      bytes.insert(bytes.end(), audio.begin(), audio.end());
      EXPECT_EQ(convert(write_input(bytes, "junk.mp3"), 2), static_cast<int32_t>(plain.size()))
          << err;
      EXPECT_TRUE(vt::read_file(out) == plain);
    }
  }
}

// The input position of the first frame boundary at or after `at`, walked
// from the stream's first header.
size_t frame_boundary(const std::vector<uint8_t>& mp3, size_t at) {
  size_t pos = 0;
  mpeg_audio_header h;
  while (pos + MPEG_HEADER_SIZE <= mp3.size() && !parse_mpeg_audio_header(&mp3[pos], &h)) ++pos;
  while (pos < at && parse_mpeg_audio_header(&mp3[pos], &h)) pos += h.frame_size;
  return pos;
}

struct damage_case {
  const char* name;
  bool insert;           ///< a stray 0xFF put in front of the frame, else its header made Layer I
  size_t lost_at_most;   ///< samples
};

// Damage in the middle of an 8 kHz stream costs no more than the frame
// damaged (576 samples): a stray byte between two frames loses nothing, a
// frame whose header reads as Layer I loses itself; the frames around it
// convert as they do without the damage.
TEST_F(VoxLathe, DamageInsideAStreamLosesOnlyTheDamagedFrame) {
  const std::string mp3 = mp3t::speech_mp3(8000, 1, "8k");
  ASSERT_GT(convert(mp3, 2), 0) << err;
  const std::vector<int16_t> plain = vt::read_pcm(out);
  const std::vector<uint8_t> audio = vt::read_file(mp3);
  const size_t at = frame_boundary(audio, audio.size() / 2);
  ASSERT_LT(at + MPEG_HEADER_SIZE, audio.size());
  for (const damage_case c : {damage_case{"stray byte", true, 0},
                              damage_case{"Layer I header", false, 576}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = audio;
    if (c.insert)
      bytes.insert(bytes.begin() + static_cast<long>(at), 0xFF);
    else
      bytes[at + 1] |= 0x06;  // layer code 3
    ASSERT_GT(convert(write_input(bytes, "damaged.mp3"), 2), 0) << err;
    const std::vector<int16_t> got = vt::read_pcm(out);
    ASSERT_LE(got.size(), plain.size());
    EXPECT_LE(plain.size() - got.size(), c.lost_at_most);
    // Everything up to the damaged frame is the stream's own.
    const size_t before = plain.size() * at / audio.size() / 2;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<long>(before), got.begin()));
  }
}

// --- Output types and the size limit ----------------------------------------

struct type_case {
  uint32_t type;
  int normalize;
  int32_t limit_kb;
  long header;         ///< bytes in front of the counted output
  double bytes_per_s;  ///< at the output's rate, 0 when the limit decides the size
  long exact_size;     ///< the file's size when the limit cuts it, else 0
};

constexpr type_case type_cases[] = {
    {0, 0, 0, 0, 32000, 0},   // 16 kHz PCM; bytes, not samples, are the result
    {0, 1, 0, 0, 32000, 0},
    {1, 0, 0, 0, 8000, 0},    // G.722 per block
    {1, 1, 0, 0, 8000, 0},    // G.722 by the post-pass
    {2, 0, 0, 0, 44100, 0},   // the stream's 22050 Hz, mixed down
    {4, 0, 0, 0, 16000, 0},
    {6, 0, 0, 4, 4000, 0},
    {8, 0, 0, 4, 8000, 0},
    {8, 1, 0, 4, 8000, 0},    // A-law never normalizes
    {3, 0, 1, 0, 0, 1024},
    {8, 0, 1, 4, 0, 1024},
    {1, 1, 1, 0, 0, 1024},    // 4096 bytes of PCM, then encoded
    {0, 0, 2, 0, 0, 2048},
};

void PrintTo(const type_case& c, std::ostream* os) {
  *os << "type" << c.type << (c.normalize ? "_normalized" : "");
  if (c.limit_kb) *os << "_limit" << c.limit_kb;
}

struct VoxLatheTypes : VoxLathe, ::testing::WithParamInterface<type_case> {};

TEST_P(VoxLatheTypes, SizeAndResult) {
  const type_case c = GetParam();
  const std::string mp3 = mp3t::speech_mp3(22050, 2, "64k");
  const double seconds = mp3t::libav_decode(mp3).samples.size() / 2 / 22050.0;
  const int32_t r = convert(mp3, c.type, c.normalize, c.limit_kb);
  const std::vector<uint8_t> file = vt::read_file(out);
  ASSERT_GT(r, 0) << err;
  EXPECT_EQ(r, static_cast<long>(file.size()) - c.header);
  if (c.exact_size) {
    EXPECT_EQ(static_cast<long>(file.size()), c.exact_size);
  } else {
    EXPECT_NEAR(static_cast<double>(r), seconds * c.bytes_per_s, 0.03 * c.bytes_per_s);
  }
  if (c.header) {
    const std::vector<uint8_t> header(file.begin(), file.begin() + 4);
    const auto& known = vt::TEST_TYPES[c.type].header;
    const std::vector<uint8_t> want(known.begin(), known.end());
    EXPECT_EQ(header, want);
  }
  if (c.type == 8 && c.normalize) {
    EXPECT_TRUE(err_has("normalizing not supported")) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, VoxLatheTypes, ::testing::ValuesIn(type_cases),
                         ::testing::PrintToStringParamName());

// The resampled outputs against a reference made without the converter:
// libavformat's decoding mixed down and resampled by libsoxr. Types 0 and 4
// directly, type 1 through libavcodec's G.722 decoder and type 8 through its
// A-law decoder (bits reversed back). Thresholds: correlation 0.99 for PCM,
// 0.95 for G.722 and A-law; printed figures are the measured ones.
struct peer_case {
  uint32_t type;
  int rate;
  double min_correlation;
};

constexpr peer_case peer_cases[] = {
    {0, 16000, 0.99},
    {4, 8000, 0.99},
    {1, 16000, 0.95},
    {8, 8000, 0.95},
};

void PrintTo(const peer_case& c, std::ostream* os) { *os << "type" << c.type; }

struct VoxLathePeers : VoxLathe, ::testing::WithParamInterface<peer_case> {};

TEST_P(VoxLathePeers, MatchesIndependentDecoding) {
  const peer_case c = GetParam();
  const std::string mp3 = mp3t::speech_mp3(44100, 2, "64k");
  const mp3t::decoded_audio ref = mp3t::libav_decode(mp3);
  const std::vector<int16_t> expected =
      mp3t::soxr_resample(mp3t::mix_to_mono(ref.samples, 2), 44100, c.rate);

  ASSERT_GT(convert(mp3, c.type), 0) << err;
  std::vector<uint8_t> bytes = vt::read_file(out);
  const std::vector<int16_t> got = vt::peer_decode(c.type, bytes);
  const vt::alignment al = vt::best_alignment(expected, got, 64);
  std::printf("  type %u: %zu samples (reference %zu), lag %d, correlation %.4f\n", c.type,
              got.size(), expected.size(), al.lag, al.correlation);
  EXPECT_GT(al.correlation, c.min_correlation);
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(expected.size()),
              1152.0 * c.rate / 44100 + 64);
}

INSTANTIATE_TEST_SUITE_P(Types, VoxLathePeers, ::testing::ValuesIn(peer_cases),
                         ::testing::PrintToStringParamName());

}  // namespace
