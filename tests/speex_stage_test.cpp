// Stage two of the Speex types: 8 kHz PCM files encoded into TAM or pure
// framing, in place or into a separate file, and decoded back by libspeex.
#include "codec/speex_stage.h"
#include "codec/codec_wrapper.h"
#include "speex_records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

// Out-of-memory seam. The stage's two allocations of its own making go
// through the nothrow forms of new: the encoder object (scalar) and the frame
// buffer (array). A test arms one of them to fail once; unarmed they behave as
// the standard ones.
namespace {
bool fail_next_scalar = false;
bool fail_next_array = false;
bool take(bool& flag) { return flag ? (flag = false, true) : false; }
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (take(fail_next_scalar)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (take(fail_next_array)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

constexpr size_t FRAME = 160;
constexpr size_t FRAME_BYTES = 20;

struct limit_case {
  uint32_t limit_kb;
  bool tam;
  int32_t expected;
};
// In 64 bits, and at most the largest KiB count whose bytes a signed 32-bit
// size says: a large request never wraps into a small one.
constexpr limit_case limit_cases[] = {
    {100, 1, 1522},                   // 16000 / 21 = 761, doubled
    {100, 0, 1600},
    {0, 1, 0},
    {1, 1, 14},
    {1, 0, 16},
    {131071, 0, 2097136},
    {131072, 0, 2097151},             // 2097152 KiB would be 2^31 bytes
    {137625, 1, 2097142},
    {137626, 1, 2097151},
    {268435456, 0, 2097151},          // 2^28 * 160 wrapped to 0 in 32 bits
    {30000000, 1, 2097151},
    {0xFFFFFFFFu, 1, 2097151},
};

TEST(SpeexCodecLimit, TurnsASpeexLimitIntoAPcmLimit) {
  for (const limit_case& c : limit_cases) {
    EXPECT_EQ(speex_codec_limit(c.limit_kb, c.tam, CODEC_SPEEX), c.expected)
        << "limit " << c.limit_kb << " tam " << c.tam;
  }
}

// The stage run on files in a fresh directory, with a stop flag a test may
// raise.
class SpeexStage : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // The first samples of real speech, so every frame has content.
  static std::vector<int16_t> speech(size_t samples) {
    std::vector<int16_t> s = vt::speech(8000);
    s.resize(samples);
    return s;
  }

  int32_t encode(const std::string& in, const char* out, int tam) {
    return speex_encoder(in.c_str(), out, &stop_, tam != 0, CODEC_SPEEX);
  }

  std::string dir_ = vt::make_temp_dir();
  volatile sig_atomic_t stop_ = 0;
};

struct length_case {
  size_t bytes;  // of the PCM file
  size_t frames;
};
constexpr length_case length_cases[] = {
    {0, 0},
    {2, 0},
    {FRAME * 2 - 1, 0},      // shorter than one frame
    {FRAME * 2, 1},
    {FRAME * 5, 2},          // two and a half frames
    {FRAME * 4 + 1, 2},      // an odd last byte
    {FRAME * 2 * 50, 50},
};

TEST_F(SpeexStage, InPlaceKeepsOnlyTheWholeFramesEncoded) {
  const std::vector<int16_t> pcm = speech(FRAME * 50);
  for (int tam : {0, 1}) {
    for (const length_case& c : length_cases) {
      SCOPED_TRACE(::testing::Message() << "bytes " << c.bytes << " tam " << tam);
      const std::string file = path("in_place.pcm");
      vt::write_file(file, pcm.data(), c.bytes);
      const size_t expected = c.frames * (FRAME_BYTES + static_cast<size_t>(tam));
      EXPECT_EQ(encode(file, nullptr, tam), static_cast<int32_t>(expected));
      const std::vector<uint8_t> out = vt::read_file(file);
      EXPECT_EQ(out.size(), expected);
      if (tam) {
        const auto records = vt::tam_records(out);
        EXPECT_EQ(records.size(), c.frames);
        for (const auto& r : records) EXPECT_EQ(r.size(), FRAME_BYTES);
      }
    }
  }
}

TEST_F(SpeexStage, TamRecordsCarryThePureStreamBehindLengthBytes) {
  const std::vector<int16_t> pcm = speech(FRAME * 30);
  const std::string tam_file = path("tam.pcm");
  const std::string pure_file = path("pure.pcm");
  vt::write_pcm(tam_file, pcm);
  vt::write_pcm(pure_file, pcm);
  ASSERT_EQ(encode(tam_file, nullptr, 1), 30 * 21);
  ASSERT_EQ(encode(pure_file, nullptr, 0), 30 * 20);
  std::vector<uint8_t> joined;
  for (const auto& r : vt::tam_records(vt::read_file(tam_file))) {
    joined.insert(joined.end(), r.begin(), r.end());
  }
  EXPECT_EQ(joined, vt::read_file(pure_file));
}

TEST_F(SpeexStage, InPlaceMatchesASeparateOutput) {
  // Writing behind the read position must never disturb PCM not yet read:
  // the separate output, made without any seeking, is the reference.
  const std::vector<int16_t> pcm = vt::speech(8000);
  const std::string source = path("reference.pcm");
  vt::write_pcm(source, pcm);
  for (int tam : {0, 1}) {
    SCOPED_TRACE(tam);
    const std::string separate = path("reference.spx");
    const std::string in_place = path("in_place.pcm");
    vt::write_pcm(in_place, pcm);
    const int32_t expected = encode(source, separate.c_str(), tam);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(encode(in_place, nullptr, tam), expected);
    EXPECT_EQ(vt::read_file(in_place), vt::read_file(separate));
  }
}

TEST_F(SpeexStage, StopBeforeTheFirstFrameLeavesAnEmptyFile) {
  const std::string file = path("stopped.pcm");
  vt::write_pcm(file, speech(FRAME * 10));
  stop_ = 1;
  for (int tam : {0, 1}) {
    EXPECT_EQ(encode(file, nullptr, tam), 0);
    EXPECT_TRUE(vt::file_exists(file));
    EXPECT_TRUE(vt::read_file(file).empty());
  }
}

TEST_F(SpeexStage, MissingFileInPlaceIsReportedAndNotCreated) {
  const std::string file = path("absent.pcm");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(encode(file, nullptr, 1), -ENOENT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "speex_encoder: can't open " + file + "\n");
  EXPECT_FALSE(vt::file_exists(file));
}

TEST_F(SpeexStage, SeparateOutputLeavesTheInputAlone) {
  const std::vector<int16_t> pcm = speech(FRAME * 5 / 2);
  const std::string in = path("source.pcm");
  const std::string out = path("separate.spx");
  vt::write_pcm(in, pcm);
  const std::vector<uint8_t> original = vt::read_file(in);
  vt::write_file(out, std::vector<uint8_t>(1000, 0xEE));  // emptied, not appended to
  for (int tam : {0, 1}) {
    const int32_t expected = 2 * (20 + tam);
    EXPECT_EQ(encode(in, out.c_str(), tam), expected);
    EXPECT_EQ(vt::read_file(out).size(), static_cast<size_t>(expected));
    EXPECT_EQ(vt::read_file(in), original);
  }
}

TEST_F(SpeexStage, SeparateOutputOpenFailures) {
  const std::string in = path("source.pcm");
  const std::string out = path("made.spx");
  const std::string unreachable = path("no-such-dir/out.spx");
  vt::write_pcm(in, speech(FRAME * 3));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(encode(path("absent.pcm"), out.c_str(), 0), -ENOENT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "speex_encoder: can't open " + path("absent.pcm") + "\n");
  EXPECT_FALSE(vt::file_exists(out)) << "output made although the input is missing";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(encode(in, unreachable.c_str(), 0), -ENOENT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "speex_encoder: can't open " + unreachable + "\n");
  EXPECT_EQ(vt::read_file(in).size(), FRAME * 3 * 2);
}

TEST_F(SpeexStage, FullDeviceAsOutputIsAFailure) {
  const std::string in = path("source.pcm");
  vt::write_pcm(in, speech(FRAME * 50));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(encode(in, "/dev/full", 1), -ENOSPC);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "speex_encoder: can't write /dev/full\n");
}

struct oom_case {
  bool* flag;
  int32_t result;
  const char* message;
};
const oom_case oom_cases[] = {
    {&fail_next_scalar, -119, "speex_encoder: can't create encoder\n"},
    {&fail_next_array, -12, "speex_encoder: cant't alloc memory\n"},
};

TEST_F(SpeexStage, OutOfMemoryEmptiesTheFileInPlace) {
  for (const oom_case& c : oom_cases) {
    SCOPED_TRACE(c.message);
    const std::string file = path("oom.pcm");
    vt::write_pcm(file, speech(FRAME * 10));
    *c.flag = true;
    ::testing::internal::CaptureStderr();
    const int32_t result = encode(file, nullptr, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(*c.flag) << "the stage made no such allocation";
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.message);
    EXPECT_TRUE(vt::file_exists(file));
    EXPECT_TRUE(vt::read_file(file).empty());
  }
}

TEST_F(SpeexStage, LibspeexDecodesWhatIsWrittenBackIntoTheSpeech) {
  const std::vector<int16_t> pcm = vt::speech(8000);
  const size_t frames = pcm.size() / FRAME;
  std::vector<int16_t> ref(pcm.begin(), pcm.begin() + static_cast<long>(frames * FRAME));
  for (int tam : {0, 1}) {
    SCOPED_TRACE(tam ? "tam" : "pure");
    const std::string file = path(tam ? "speech-tam.pcm" : "speech-pure.pcm");
    vt::write_pcm(file, pcm);
    ASSERT_EQ(encode(file, nullptr, tam), static_cast<int32_t>(frames * (FRAME_BYTES + static_cast<size_t>(tam))));
    const std::vector<int16_t> decoded = vt::speex_decode(vt::read_file(file), tam);
    ASSERT_EQ(decoded.size(), frames * FRAME) << "frames lost in decoding";
    // The codec's delay is a few dozen samples; search well beyond it.
    const vt::alignment a = vt::best_alignment(ref, decoded, 400);
    const double snr = vt::aligned_snr_db(ref, decoded, a.lag);
    std::printf("speex %s: %zu frames, lag %d, correlation %.4f, SNR %.2f dB\n",
                tam ? "tam" : "pure", frames, a.lag, a.correlation, snr);
    RecordProperty(tam ? "correlation_tam" : "correlation_pure", std::to_string(a.correlation));
    // Measured on this speech: correlation 0.813 at lag 80, SNR 4.4 dB in both
    // framings. At 8 kbit/s the waveform SNR says little; the correlation
    // threshold sits a little under the measured figure.
    EXPECT_GT(a.correlation, 0.78);
  }
}

}  // namespace
