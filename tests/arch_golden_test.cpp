// The program's integer paths give the same bytes on every architecture: the
// golden signal through the whole program, without resampling or
// normalizing, must give the committed digests of its G.722 and A-law
// encodings. The paths that compute in floating point (the resampler, the
// normalizer's gain, libspeex, libopus and the MP3 decoder) may differ in
// their least bits between targets; the suite compares their decoded audio
// with the input instead: the Types/VoxLathePeers, WavConv, Speex and CELT
// end-to-end tests, run on every target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden_signal.h"
#include "support/test_support.h"

namespace {

struct golden_case {
  const char* name;
  uint32_t rate;     ///< the WAV's rate: the type's own, so nothing is resampled
  const char* type;
  size_t header;     ///< bytes before the encoded samples
  const char* md5;
};

const golden_case golden_cases[] = {
    {"g722", 16000, "1", 0, vt::GOLDEN_G722_MD5},
    {"pcm16k", 16000, "0", 0, vt::GOLDEN_SIGNAL_MD5},
    {"alaw8k", 8000, "8", 4, vt::GOLDEN_ALAW_MD5},
    {"pcm8k", 8000, "4", 0, vt::GOLDEN_SIGNAL_MD5},
};

class ProgramGolden : public testing::TestWithParam<golden_case> {};

TEST_P(ProgramGolden, GivesTheCommittedDigest) {
  const golden_case& c = GetParam();
  const std::string dir = vt::make_temp_dir();
  const std::string in = dir + "/golden.wav";
  const std::string out = dir + "/golden.out";
  vt::write_wav(in, c.rate, 1, vt::golden_signal());
  const vt::run_result r = vt::run_voxlathe({"-i", in, "-o", out, "--type", c.type, "-n"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> bytes = vt::read_file(out);
  ASSERT_GE(bytes.size(), c.header);
  EXPECT_EQ(vt::md5_hex(bytes.data() + c.header, bytes.size() - c.header), c.md5);
}

INSTANTIATE_TEST_SUITE_P(Types, ProgramGolden, testing::ValuesIn(golden_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
