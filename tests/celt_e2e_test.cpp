// Type 10 through the program: the plug-in missing or incomplete, CELT from
// WAV inputs of several rates with and without normalizing, and the size limit.
// Output is decoded with libopus's custom-mode decoder and compared with the
// input resampled to 32 kHz by soxr.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "celt_records.h"
#include "mp3_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int RECORD = 40;

// One type-10 conversion through the program, with the checks every run
// shares: exit status 0, the result line with the file's size, every record
// whole with a 39-byte frame and nothing after the last one. The file is
// empty when the run failed.
struct celt_run {
  std::vector<uint8_t> file;
  vt::celt_framing framing;
};

celt_run convert_to_celt(const std::string& in, const std::string& out,
                         std::initializer_list<std::string> options) {
  std::vector<std::string> args = {"-i", in, "-o", out, "--type", "10"};
  args.insert(args.end(), options);
  const vt::run_result r = vt::run_voxlathe(args);
  celt_run c;
  EXPECT_EQ(r.status, 0) << r.err;
  if (r.status != 0) return c;
  c.file = vt::read_file(out);
  EXPECT_EQ(r.out, vt::decoded_line(in, out, static_cast<long>(c.file.size())));
  c.framing = vt::parse_celt_records(c.file);
  EXPECT_TRUE(c.framing.all_39);
  EXPECT_EQ(c.framing.tail, 0u);
  return c;
}

// A copy of the program alone in a directory, optionally beside a plug-in.
struct lonely_program {
  std::string dir = vt::make_temp_dir();
  std::string bin = dir + "/voxlathe";
  explicit lonely_program(const char* plugin) {
    fs::copy_file(VOXLATHE_BIN, bin);
    if (plugin != nullptr) fs::copy_file(plugin, dir + "/libceltcodec.so");
  }
};

struct unusable_case {
  const char* name;
  const char* plugin;  ///< copied beside the program, or none
  const char* normalize;
  const char* reason;  ///< what the loader's line says
};

class CeltUnusablePlugin : public ::testing::TestWithParam<unusable_case> {};

// With no plug-in, or one lacking celt_file_if, the conversion fails cleanly:
// -22 (exit status 234), the loader's reason on a line of its own and then
// the converter's message, an empty output file.
TEST_P(CeltUnusablePlugin, ConversionFailsWithNoCeltEncoder) {
  const lonely_program program(GetParam().plugin);
  const std::string in = vt::speech_wav(32000);
  const std::string out = program.dir + "/out.celt";
  // Run from the build directory, where a working plug-in lies: the loader
  // must not search the working directory.
  const std::string build_dir = fs::path(VOXLATHE_BIN).parent_path();
  const vt::run_result r = vt::run_voxlathe_in(
      build_dir, {"-i", in, "-o", out, "--type", "10", GetParam().normalize}, program.bin);
  EXPECT_EQ(r.status, 256 - 22) << r.err;
  const size_t line = r.err.find("wav_conv: can't load libceltcodec.so: ");
  ASSERT_NE(line, std::string::npos) << r.err;
  const size_t end = r.err.find('\n', line);
  EXPECT_NE(r.err.substr(line, end - line).find(GetParam().reason), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(end + 1), "wav_conv: no celt-encoder\n");
  EXPECT_EQ(r.out, vt::not_decoded_line(in, out));
  ASSERT_TRUE(vt::file_exists(out));
  EXPECT_EQ(fs::file_size(out), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, CeltUnusablePlugin,
    ::testing::Values(
        // The last place looked in, beside the program first.
        unusable_case{"missing", nullptr, "+n", "/../lib/voxlathe/libceltcodec.so: "},
        unusable_case{"missing_no_normalize", nullptr, "-n", "/../lib/voxlathe/libceltcodec.so: "},
        unusable_case{"broken", VOXLATHE_BROKEN_PLUGIN, "+n", "celt_file_if"},
        unusable_case{"broken_no_normalize", VOXLATHE_BROKEN_PLUGIN, "-n", "celt_file_if"}),
    [](const auto& info) { return std::string(info.param.name); });

struct convert_case {
  uint32_t rate;
  bool normalize;
};

class CeltConversion : public ::testing::TestWithParam<convert_case> {};

// Thresholds: every record whole with a 39-byte frame, the record count within
// 1% (at least 3) of the resampled length / 160, correlation with the input
// resampled to 32 kHz >= 0.9 after aligning delays. Measured: see the printed
// line per case (0.98 or more; SNR is printed, not tested, since normalizing
// and the converter's resampler change the level and phase).
TEST_P(CeltConversion, WavBecomesDecodableCelt) {
  const auto [rate, normalize] = GetParam();
  const std::string in = vt::speech_wav(rate);
  const std::string out = vt::make_temp_dir() + "/out.celt";
  const celt_run run = convert_to_celt(in, out, {normalize ? "+n" : "-n"});
  ASSERT_FALSE(run.file.empty());
  const std::vector<uint8_t>& celt = run.file;
  const vt::celt_framing& f = run.framing;
  EXPECT_EQ(celt.size() % RECORD, 0u);
  const std::vector<int16_t> ref = mp3t::soxr_resample(vt::speech(rate), rate, 32000);
  const long expected = static_cast<long>(ref.size() / 160);
  EXPECT_NEAR(static_cast<double>(f.records), expected, std::max(3.0, expected * 0.01));

  const std::vector<int16_t> decoded = vt::decode_celt_records(celt);
  const vt::alignment a = vt::best_alignment(ref, decoded, 800);
  const double snr = vt::aligned_snr_db(ref, decoded, a.lag);
  RecordProperty("correlation", std::to_string(a.correlation));
  RecordProperty("snr_db", std::to_string(snr));
  std::printf("type 10 from %u Hz, %s: %zu records, lag %d, correlation %.4f, SNR %.2f dB\n",
              rate, normalize ? "normalized" : "not normalized", f.records, a.lag,
              a.correlation, snr);
  EXPECT_GE(a.correlation, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Rates, CeltConversion,
                         ::testing::Values(convert_case{32000, true}, convert_case{32000, false},
                                           convert_case{8000, true}, convert_case{8000, false},
                                           convert_case{16000, true}, convert_case{16000, false},
                                           convert_case{44100, true}, convert_case{44100, false},
                                           convert_case{48000, true}, convert_case{48000, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) +
                                  (info.param.normalize ? "_normalized" : "_plain");
                         });

struct mp3_case {
  uint32_t rate;
  int channels;
  const char* bitrate;
};

class CeltFromMp3 : public ::testing::TestWithParam<mp3_case> {};

// The MP3 converter places CELT records in front of its decoded or resampled
// area; with normalizing, the file pass encodes the raw PCM. Against the file
// as libavformat decodes it, mixed down and resampled to 32 kHz: correlation
// >= 0.9 (measured 0.99 and more, printed per case), whole records, and the
// same duration within two MP3 frames.
TEST_P(CeltFromMp3, DecodesToTheInput) {
  const mp3_case c = GetParam();
  const std::string mp3 = mp3t::speech_mp3(c.rate, c.channels, c.bitrate);
  const mp3t::decoded_audio ref_audio = mp3t::libav_decode(mp3);
  const std::vector<int16_t> ref = mp3t::soxr_resample(
      mp3t::mix_to_mono(ref_audio.samples, ref_audio.channels), ref_audio.rate, 32000);
  const std::string dir = vt::make_temp_dir();
  for (const char* normalize : {"+n", "-n"}) {
    SCOPED_TRACE(normalize);
    const std::string out = dir + "/out" + normalize + ".celt";
    const celt_run run = convert_to_celt(mp3, out, {normalize});
    ASSERT_FALSE(run.file.empty());
    const vt::celt_framing& f = run.framing;
    EXPECT_NEAR(static_cast<double>(f.records) * 160, static_cast<double>(ref.size()),
                2 * 1152.0 * 32000 / c.rate);
    const std::vector<int16_t> decoded = vt::decode_celt_records(run.file);
    const vt::alignment a = vt::best_alignment(ref, decoded, 800);
    std::printf("type 10 from a %u Hz MP3, %s: %zu records, lag %d, correlation %.4f\n", c.rate,
                normalize, f.records, a.lag, a.correlation);
    EXPECT_GE(a.correlation, 0.9);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, CeltFromMp3,
                         ::testing::Values(mp3_case{8000, 1, "16k"}, mp3_case{16000, 1, "32k"},
                                           mp3_case{44100, 2, "128k"}, mp3_case{48000, 1, "64k"}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

// --limit 1 leaves at most 1024 bytes, and only whole records: normalizing,
// the limit is 8 KiB of PCM, whose 25 whole frames the file pass encodes;
// without normalizing the records are cut before the one that would cross
// 1024 bytes. Either way 25 records, 1000 bytes.
TEST(CeltLimit, OneKibibyteHoldsWholeRecords) {
  const std::string dir = vt::make_temp_dir();
  for (const std::string& in : {vt::speech_wav(32000), mp3t::speech_mp3(44100, 2, "128k")}) {
    for (const char* normalize : {"+n", "-n"}) {
      SCOPED_TRACE(in + " " + normalize);
      const std::string out = dir + "/limited" + normalize + ".celt";
      const celt_run run = convert_to_celt(in, out, {normalize, "--limit", "1"});
      ASSERT_FALSE(run.file.empty());
      EXPECT_LE(run.file.size(), 1024u);
      EXPECT_EQ(run.framing.records, 25u);
    }
  }
}

}  // namespace
