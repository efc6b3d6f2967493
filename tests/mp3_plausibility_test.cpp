// The MP3 converter's plausibility test: valid streams of any bit rate, with
// zero padding around them, convert as libavformat decodes them; random
// bytes, text and programs are refused with the plausibility message.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "loaders/mp3_module_loader.h"
#include "mp3/mp3_decoder.h"
#include "mp3/mp3_plausibility.h"
#include "mp3_fixtures.h"
#include "shared/owners.h"
#include "support/converter_fixture.h"
#include "support/test_support.h"

namespace {

const std::string kImplausible = "vox_lathe: maybe corrupt/unsupported mp3-file: ";

// Type 3 without normalizing: the decoded stream itself.
struct Mp3Plausibility : vt::converter_test<vox_lathe> {
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

  int32_t convert(const std::string& in, int32_t limit_kb = 0) {
    return converter_test::convert(in, 3, 0, limit_kb);
  }
  bool implausible() const { return err_has(kImplausible); }
};

// --- The verdict --------------------------------------------------------------

struct verdict_case {
  const char* name;
  std::vector<std::pair<int64_t, int>> frames;  ///< position, bytes
  int64_t decoded;
  bool plausible;
};

const verdict_case kVerdicts[] = {
    {"ThreeBackToBack", {{100, 200}, {300, 200}, {500, 200}}, 3456, true},
    {"FewerThan240Values", {{100, 200}, {300, 200}, {500, 200}}, 239, false},
    {"TwoBackToBackOnly", {{100, 200}, {300, 200}, {600, 200}, {900, 200}}, 4608, false},
    {"RunLaterInTheStream", {{0, 100}, {150, 200}, {350, 200}, {550, 200}}, 4608, true},
    // 400 frame bytes over a span of 800: exactly half is enough.
    {"HalfOfTheSpan", {{0, 100}, {100, 100}, {200, 100}, {700, 100}}, 4608, true},
    {"LessThanHalfOfTheSpan", {{0, 100}, {100, 100}, {200, 100}, {701, 100}}, 4608, false},
    // Input before the first frame and after the last is not counted.
    {"SpanFromFirstToLastFrame", {{1 << 20, 100}, {(1 << 20) + 100, 100}, {(1 << 20) + 200, 100}}, 4608, true},
    {"NoFrames", {}, 4608, false},
};

void PrintTo(const verdict_case& c, std::ostream* os) { *os << c.name; }

struct Mp3Verdict : ::testing::TestWithParam<verdict_case> {};

TEST_P(Mp3Verdict, AsTabulated) {
  const verdict_case& c = GetParam();
  mp3_plausibility p;
  for (const auto& [at, bytes] : c.frames) mp3_plausibility_add(&p, at, bytes);
  EXPECT_EQ(mp3_plausible(p, c.decoded), c.plausible);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp3Verdict, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<verdict_case>& i) { return std::string(i.param.name); });

// --- Frame positions against libavformat's ------------------------------------

// The decoder's frames, driven over a 4096-byte window as the converter
// drives it, each with the input position and length it reports.
std::vector<std::pair<int64_t, int>> decoded_frames(const std::vector<uint8_t>& input) {
  std::vector<std::pair<int64_t, int>> frames;
  mp3_decoder d;
  if (!d.find() || !d.allocate() || !d.open()) return frames;
  std::vector<int16_t> pcm(192000 / 2);
  auto take = [&] {
    mp3_pcm p;
    while (d.receive(pcm.data(), static_cast<int>(pcm.size()), &p, false) == 1)
      frames.emplace_back(p.frame_at, p.frame_bytes);
  };
  int64_t at = 0;
  while (at < static_cast<int64_t>(input.size())) {
    const int length = static_cast<int>(std::min<int64_t>(4096, input.size() - at));
    const int used = d.decode(input.data() + at, length, at);
    if (used <= 0) break;
    at += used;
    take();
  }
  d.flush(at);
  take();
  return frames;
}

// Where libavformat's MP3 demuxer finds the audio frames (the Info frame
// is no packet of it either).
std::vector<std::pair<int64_t, int>> demuxed_frames(const std::string& path) {
  std::vector<std::pair<int64_t, int>> frames;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return frames;
  const av_owner<AVFormatContext, avformat_close_input> format(raw);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(format.get(), pkt) >= 0) {
    frames.emplace_back(pkt->pos, pkt->size);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return frames;
}

// Frames found by the parser over the sliding window are reported where
// they lie in the file, with their length: exactly libavformat's packets,
// for CBR with its padded frames and for VBR.
TEST_F(Mp3Plausibility, DecodedFramesLieWhereTheDemuxerFindsThem) {
  for (const char* quality : {"-b", "-V"}) {
    SCOPED_TRACE(quality);
    const std::string mp3 = dir + "/lame.mp3";
    const vt::run_result r = vt::run_command({"lame", "--quiet", quality,
                                              quality[1] == 'b' ? "64" : "4",
                                              vt::speech_wav(22050), mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ours = decoded_frames(vt::read_file(mp3));
    const auto theirs = demuxed_frames(mp3);
    ASSERT_GT(theirs.size(), 100u);
    EXPECT_EQ(ours, theirs);
  }
}

// --- Valid streams ------------------------------------------------------------

// Sample for sample what libavformat and libavcodec decode, and no message.
void expect_libav_output(Mp3Plausibility& t, const std::string& mp3, const std::string& what) {
  const mp3t::decoded_audio ref = mp3t::libav_decode(mp3);
  ASSERT_GT(ref.samples.size(), 1000u) << what;
  const int32_t r = t.convert(mp3);
  EXPECT_GT(r, 0) << what << ": " << t.err;
  EXPECT_EQ(t.err, "") << what;
  const std::vector<int16_t> got = vt::read_pcm(t.out);
  EXPECT_EQ(got.size(), ref.samples.size()) << what;
  EXPECT_TRUE(got == ref.samples) << what;
  std::printf("  %s: %zu samples, as libavformat's decoding\n", what.c_str(), got.size());
}

// Streams that take more input bytes than they give values.
TEST_F(Mp3Plausibility, HighBitRatesConvert) {
  struct Case {
    uint32_t rate;
    const char* bitrate;
  };
  constexpr Case kCases[] = {{11025, "128k"}, {8000, "64k"},  {8000, "96k"},
                             {8000, "160k"},  {16000, "160k"}};
  for (const Case& c : kCases) {
    const std::string mp3 = mp3t::speech_mp3(c.rate, 1, c.bitrate);
    expect_libav_output(*this, mp3, std::to_string(c.rate) + " Hz mono " + c.bitrate);
  }
}

std::vector<uint8_t> zeros_around(const std::vector<uint8_t>& audio, size_t before,
                                  size_t after) {
  std::vector<uint8_t> bytes(before, 0);
  bytes.insert(bytes.end(), audio.begin(), audio.end());
  bytes.resize(bytes.size() + after, 0);
  return bytes;
}

// Zeros after the last frame and before the first: input that holds no frame
// on either side of the stream does not count against it. Without an Info
// frame, as libavformat decodes it. With one, libavformat drops the gapless
// trim for a file of another size than the frame records, or finds no frame
// behind 1 MiB; the converter trims as without the zeros.
TEST_F(Mp3Plausibility, ZeroPaddedStreamsConvert) {
  const std::string untagged = dir + "/untagged.mp3";
  const vt::run_result r = vt::run_command({"lame", "--quiet", "-t", "-b", "64",
                                            vt::speech_wav(16000), untagged});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> plain = vt::read_file(untagged);
  expect_libav_output(*this, write_input(zeros_around(plain, 0, 160 * 1024), "after.mp3"),
                      "160 KiB of zeros after");
  expect_libav_output(*this, write_input(zeros_around(plain, 1 << 20, 0), "before.mp3"),
                      "1 MiB of zeros before");

  const std::string tagged = mp3t::speech_mp3(16000, 1, "64k");
  ASSERT_GT(convert(tagged), 0) << err;
  const std::vector<int16_t> trimmed = vt::read_pcm(out);
  EXPECT_EQ(trimmed.size(), vt::speech(16000).size());
  const std::vector<uint8_t> audio = vt::read_file(tagged);
  for (auto [before, after] : {std::pair<size_t, size_t>{0, 160 * 1024}, {1 << 20, 0}}) {
    SCOPED_TRACE(before);
    EXPECT_GT(convert(write_input(zeros_around(audio, before, after), "tagged.mp3")), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(vt::read_pcm(out) == trimmed);
  }
}

// A limit reached within the first or second frame (a 44.1 kHz stereo frame
// is 4608 bytes of type 3) ends the output before three frames were decoded;
// the stream is still MP3, and its output is the whole output's start.
TEST_F(Mp3Plausibility, StreamCutShortByTheLimitConverts) {
  const std::string mp3 = dir + "/untagged.mp3";
  const vt::run_result r = vt::run_command({"lame", "--quiet", "-t", "-b", "128",
                                            vt::speech_wav(44100, 2), mp3});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(convert(mp3), 0) << err;
  const std::vector<uint8_t> whole = vt::read_file(out);
  for (int32_t kb : {1, 4, 8}) {
    SCOPED_TRACE(kb);
    EXPECT_EQ(convert(mp3, kb), kb * 1024) << err;
    EXPECT_EQ(err, "");
    const std::vector<uint8_t> cut = vt::read_file(out);
    ASSERT_EQ(cut.size(), static_cast<size_t>(kb) * 1024);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
  }
}

// --- Not MP3 ------------------------------------------------------------------

void expect_refused(Mp3Plausibility& t, const std::string& path, const std::string& what) {
  const int32_t r = t.convert(path);
  EXPECT_LT(r, 0) << what;
  EXPECT_TRUE(t.implausible()) << what << ": " << t.err;
  // The result stays the last decode error, or -1 after none.
  const bool decode_error = t.err.find("error while decoding") != std::string::npos ||
                            t.err.find("Format not supported") != std::string::npos;
  if (!decode_error) {
    EXPECT_EQ(r, -1) << what;
  }
}

// Chance frames in random bytes (a header's sync bits and fields matched by
// chance every few KiB) are scattered: no three of them follow each other.
TEST_F(Mp3Plausibility, RandomBytesAreRefused) {
  struct Case {
    size_t bytes;
    int seeds;
  };
  constexpr Case kCases[] = {{4 << 10, 300}, {64 << 10, 50}, {1 << 20, 8}, {8 << 20, 2}};
  int chance_frames = 0;
  for (const Case& c : kCases) {
    for (int seed = 1; seed <= c.seeds; ++seed) {
      std::mt19937 gen(static_cast<uint32_t>(seed * 7919 + c.bytes));
      std::vector<uint8_t> noise(c.bytes);
      for (uint8_t& b : noise) b = static_cast<uint8_t>(gen());
      const std::string what = std::to_string(c.bytes) + " bytes, seed " + std::to_string(seed);
      expect_refused(*this, write_input(noise, "noise.mp3"), what);
      const size_t at = err.rfind(kImplausible);
      if (at != std::string::npos &&
          std::atoi(err.c_str() + err.find('/', at + kImplausible.size()) + 1) > 0)
        ++chance_frames;
    }
  }
  std::printf("  %d of 360 random inputs decoded chance frames\n", chance_frames);
}

// Nor does a limit that chance frames reach make random bytes plausible. A
// header in random bytes is seldom followed by another of its stream, and
// such a one is no frame; so two frames of a real stream, back to back, are
// planted in them, and the first one reaches the limit.
TEST_F(Mp3Plausibility, RandomBytesCutByTheLimitAreRefused) {
  const std::string mp3 = mp3t::speech_mp3(44100, 2, "64k");
  const auto frames = demuxed_frames(mp3);
  ASSERT_GT(frames.size(), 2u);
  const std::vector<uint8_t> audio = vt::read_file(mp3);
  const auto first = audio.begin() + frames[0].first;
  const std::vector<uint8_t> two(first, first + frames[0].second + frames[1].second);
  for (int seed = 1; seed <= 40; ++seed) {
    std::mt19937 gen(static_cast<uint32_t>(seed));
    std::vector<uint8_t> noise(64 << 10);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(gen());
    std::copy(two.begin(), two.end(), noise.begin() + gen() % (noise.size() - two.size()));
    const std::string path = write_input(noise, "noise.mp3");
    const int32_t r = convert(path, 1);
    EXPECT_LT(r, 0) << seed;
    EXPECT_TRUE(implausible()) << seed << ": " << err;
    EXPECT_EQ(vt::file_size(out), 1024) << seed;
  }
}

TEST_F(Mp3Plausibility, TextAndProgramsAreRefused) {
  std::string text;
  for (int i = 0; text.size() < 256 * 1024; ++i)
    text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.\n";
  expect_refused(*this, write_input(std::vector<uint8_t>(text.begin(), text.end()), "a.txt"),
                 "text");
  expect_refused(*this, VOXLATHE_BIN, "the program itself");
  for (const char* program : {"/bin/sh", "/usr/bin/sox", "/usr/bin/ffmpeg"})
    if (vt::file_exists(program)) expect_refused(*this, program, program);
}

}  // namespace
