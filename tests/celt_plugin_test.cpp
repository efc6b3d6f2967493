// The CELT plug-in through the loader, as the converters use it: record
// framing across irregular blocks, output overlaying the samples, the in-place
// file pass, and decoding with libopus's custom-mode decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "celt_records.h"
#include "loaders/celt_plugin.h"
#include "support/test_support.h"

namespace {

constexpr int FRAME = 160;
constexpr int RECORD = 40;

// Holds the plug-in and one encoder for a test.
class CeltPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = load_celt_plugin(&plugin_);
    ASSERT_NE(library_, nullptr) << "libceltcodec.so not found beside the test binary";
    encoder_ = plugin_.encoder_init(1, FRAME);
    ASSERT_NE(encoder_, nullptr);
  }
  void TearDown() override {
    if (encoder_ != nullptr) plugin_.encoder_exit(encoder_);
    close_module(library_);
  }

  // Encodes samples with a fresh encoder in blocks whose sizes cycle through
  // `blocks`, each call writing to its own buffer; checks every call's count
  // and returns the records in order.
  std::vector<uint8_t> encode_separately(const std::vector<int16_t>& samples,
                                         const std::vector<int>& blocks) {
    void* encoder = plugin_.encoder_init(1, FRAME);
    std::vector<uint8_t> all;
    size_t fed = 0;
    for (size_t i = 0; fed < samples.size(); ++i) {
      const int count = static_cast<int>(
          std::min<size_t>(blocks[i % blocks.size()], samples.size() - fed));
      std::vector<int16_t> in(samples.begin() + fed, samples.begin() + fed + count);
      std::vector<uint8_t> out(RECORD * ((count + FRAME - 1) / FRAME + 1));
      const int placed = plugin_.encode_block(encoder, out.data(), FRAME, count, in.data(), 160);
      EXPECT_EQ(placed, RECORD * static_cast<int>((fed + count) / FRAME - fed / FRAME))
          << "call " << i << " of " << count << " samples after " << fed;
      all.insert(all.end(), out.begin(), out.begin() + std::max(placed, 0));
      fed += count;
    }
    plugin_.encoder_exit(encoder);
    return all;
  }

  void* library_ = nullptr;
  celt_plugin plugin_{};
  void* encoder_ = nullptr;
};

TEST_F(CeltPluginTest, LoadsFromTheBuildDirectoryAndFillsAllSlots) {
  EXPECT_NE(plugin_.encoder_init, nullptr);
  EXPECT_NE(plugin_.encoder_exit, nullptr);
  EXPECT_NE(plugin_.encode_block, nullptr);
  EXPECT_NE(plugin_.file, nullptr);
  // A second load of the same library is independent of the first.
  celt_plugin again{};
  void* second = load_celt_plugin(&again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(again.file, plugin_.file);
  close_module(second);
  close_module(nullptr);
}

TEST_F(CeltPluginTest, EncoderExistsOnlyForMonoWith160SampleFrames) {
  struct init_case {
    int channels, frame_size;
    bool made;
  };
  constexpr init_case cases[] = {
      {1, 160, true}, {2, 160, false}, {0, 160, false}, {-1, 160, false},
      {1, 320, false}, {1, 80, false}, {1, 0, false},
  };
  for (const init_case& c : cases) {
    void* encoder = plugin_.encoder_init(c.channels, c.frame_size);
    EXPECT_EQ(encoder != nullptr, c.made) << c.channels << " x " << c.frame_size;
    plugin_.encoder_exit(encoder);
  }
  plugin_.encoder_exit(nullptr);
}

TEST_F(CeltPluginTest, BlockCallsOutsideTheContractPlaceNothing) {
  std::vector<int16_t> pcm(480, 1000);
  std::vector<uint8_t> out(200, 0xEE);
  EXPECT_EQ(plugin_.encode_block(encoder_, out.data(), 320, 480, pcm.data(), 160), 0);
  EXPECT_EQ(plugin_.encode_block(encoder_, out.data(), FRAME, 0, pcm.data(), 160), 0);
  EXPECT_EQ(plugin_.encode_block(encoder_, out.data(), FRAME, -5, pcm.data(), 160), 0);
  EXPECT_EQ(plugin_.encode_block(nullptr, out.data(), FRAME, 480, pcm.data(), 160), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
  // None of them left samples behind: 160 new ones make exactly one record.
  EXPECT_EQ(plugin_.encode_block(encoder_, out.data(), FRAME, 160, pcm.data(), 160), RECORD);
}

// Block sizes of one conversion, cycled over the whole input.
struct block_pattern {
  const char* name;
  std::vector<int> blocks;
};

class CeltBlockFraming : public CeltPluginTest,
                         public ::testing::WithParamInterface<block_pattern> {};

// Every call places exactly the records its samples complete, all well formed,
// and the carry makes the blocking invisible: the bytes equal one single call.
TEST_P(CeltBlockFraming, RecordsAreWholeAndIndependentOfBlocking) {
  const std::vector<int16_t> speech = vt::speech(32000);
  const std::vector<uint8_t> blocked = encode_separately(speech, GetParam().blocks);
  const vt::celt_framing f = vt::parse_celt_records(blocked);
  EXPECT_EQ(f.records, speech.size() / FRAME);
  EXPECT_TRUE(f.all_39);
  EXPECT_EQ(f.tail, 0u);
  const std::vector<uint8_t> whole = encode_separately(speech, {static_cast<int>(speech.size())});
  EXPECT_EQ(blocked, whole);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CeltBlockFraming,
    ::testing::Values(block_pattern{"one", {1}}, block_pattern{"b159", {159}},
                      block_pattern{"b160", {160}}, block_pattern{"b161", {161}},
                      block_pattern{"b2048", {2048}},
                      block_pattern{"mixed", {1, 159, 160, 161, 2048, 7, 319, 4096, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

class CeltOverlay : public CeltPluginTest, public ::testing::WithParamInterface<int> {};

// The converters put `out` 80 (WAV) or 160 (MP3) bytes before the samples in
// one buffer; 38 is the smallest lead the plug-in documents as safe. Each
// block gets a buffer of exactly lead + samples, so ASan sees any write past
// it, and the records must equal those of an encoder fed from separate memory.
TEST_P(CeltOverlay, RecordsOverlayingTheSamplesEqualSeparateBuffers) {
  const int lead = GetParam();
  constexpr int blocks[] = {1, 159, 160, 161, 319, 320, 321, 1000, 2048, 4096, 3, 479, 2};
  const std::vector<int16_t> speech = vt::speech(32000);
  const std::vector<uint8_t> expected =
      encode_separately(speech, std::vector<int>(std::begin(blocks), std::end(blocks)));

  std::vector<uint8_t> got;
  size_t fed = 0;
  for (size_t i = 0; fed < speech.size(); ++i) {
    const int count = static_cast<int>(
        std::min<size_t>(blocks[i % std::size(blocks)], speech.size() - fed));
    std::vector<uint8_t> buffer(lead + 2 * count);
    std::memcpy(buffer.data() + lead, speech.data() + fed, 2 * count);
    const int placed = plugin_.encode_block(
        encoder_, buffer.data(), FRAME, count,
        reinterpret_cast<const int16_t*>(buffer.data() + lead), lead == 160 ? 192000 : 160);
    ASSERT_GE(placed, 0);
    ASSERT_LE(placed, static_cast<int>(buffer.size()));
    got.insert(got.end(), buffer.begin(), buffer.begin() + placed);
    fed += count;
  }
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "overlaid records differ from separately placed ones";
}

INSTANTIATE_TEST_SUITE_P(Leads, CeltOverlay, ::testing::Values(38, 80, 160),
                         ::testing::PrintToStringParamName());

// The in-place file pass: sizes, dropped partial frame, content.
struct file_case {
  int frames;
  int extra_bytes;  ///< PCM bytes after the whole frames (a partial frame)
};

class CeltFilePass : public CeltPluginTest, public ::testing::WithParamInterface<file_case> {};

TEST_P(CeltFilePass, EncodesWholeFramesInPlaceAndCutsTheFile) {
  const auto [frames, extra] = GetParam();
  const std::vector<int16_t> speech = vt::speech(32000);
  ASSERT_GE(speech.size(), static_cast<size_t>(frames + 1) * FRAME);
  std::vector<uint8_t> pcm(2 * static_cast<size_t>(frames) * FRAME + extra);
  const auto* speech_bytes = reinterpret_cast<const uint8_t*>(speech.data());
  std::copy(speech_bytes, speech_bytes + pcm.size(), pcm.begin());
  const std::string path = vt::make_temp_dir() + "/pcm.raw";
  vt::write_file(path, pcm);

  // Blocks seen before do not leak into the file pass: it starts empty.
  std::vector<int16_t> noise(250, 1234);
  std::vector<uint8_t> scratch(RECORD * 3);
  plugin_.encode_block(encoder_, scratch.data(), FRAME, 250, noise.data(), 160);

  const int size = plugin_.file(encoder_, path.c_str(), FRAME);
  EXPECT_EQ(size, RECORD * frames);
  const std::vector<uint8_t> file = vt::read_file(path);
  EXPECT_EQ(file.size(), static_cast<size_t>(RECORD) * frames);
  const std::vector<int16_t> whole(speech.begin(), speech.begin() + frames * FRAME);
  EXPECT_TRUE(file == encode_separately(whole, {2048}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CeltFilePass,
                         ::testing::Values(file_case{0, 0}, file_case{0, 1}, file_case{0, 318},
                                           file_case{1, 0}, file_case{1, 2}, file_case{31, 0},
                                           file_case{32, 0}, file_case{33, 34},
                                           file_case{100, 319}, file_case{257, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.frames) + "_frames_" +
                                  std::to_string(info.param.extra_bytes) + "_bytes";
                         });

TEST_F(CeltPluginTest, FilePassFailuresAreNegativeErrorNumbers) {
  const std::string missing = vt::make_temp_dir() + "/none.raw";
  testing::internal::CaptureStderr();
  EXPECT_EQ(plugin_.file(encoder_, missing.c_str(), FRAME), -ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "celt_file_if: can't open " + missing + "\n");
  EXPECT_EQ(plugin_.file(encoder_, missing.c_str(), 320), -EINVAL);
  EXPECT_FALSE(vt::file_exists(missing));
}

// Independent peer: libopus's custom-mode decoder must give back the speech.
// Thresholds: correlation >= 0.95 and SNR >= 10 dB after aligning the codec
// delay; measured 0.99 / 17 dB (see the recorded properties).
TEST_F(CeltPluginTest, SpeechDecodesWithLibopusFromBlockAndFilePath) {
  const std::vector<int16_t> speech = vt::speech(32000);
  const std::vector<uint8_t> blocked = encode_separately(speech, {2048, 1, 999});

  const std::string path = vt::make_temp_dir() + "/speech.raw";
  vt::write_pcm(path, speech);
  ASSERT_EQ(plugin_.file(encoder_, path.c_str(), FRAME), static_cast<int>(blocked.size()));
  const std::vector<uint8_t> filed = vt::read_file(path);
  EXPECT_TRUE(filed == blocked);

  const std::vector<int16_t> decoded = vt::decode_celt_records(filed);
  ASSERT_EQ(decoded.size(), speech.size() / FRAME * FRAME);
  const vt::alignment a = vt::best_alignment(speech, decoded, 480);
  const double snr = vt::aligned_snr_db(speech, decoded, a.lag);
  RecordProperty("lag", a.lag);
  RecordProperty("correlation", std::to_string(a.correlation));
  RecordProperty("snr_db", std::to_string(snr));
  std::printf("CELT speech: lag %d, correlation %.4f, SNR %.2f dB\n", a.lag, a.correlation, snr);
  EXPECT_GE(a.correlation, 0.95);
  EXPECT_GE(snr, 10.0);
}

}  // namespace
