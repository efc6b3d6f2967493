#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "celt_records.h"
#include "support/test_support.h"

// The two Speex types through the program: stage one writes 8 kHz PCM, stage
// two encodes it in place, and the result line reports the Speex file.

namespace {

constexpr size_t kFrameBytes = 20;  // 8 kbit/s narrowband, 20 ms

// Every record of a TAM file, a length byte and then that many bytes, holds
// one frame, and the last one ends the file.
bool tam_records_well_formed(const std::vector<uint8_t>& b) {
  const vt::length_records records = vt::split_records(b);
  for (const auto& body : records.bodies)
    if (body.size() != kFrameBytes) return false;
  return records.tail == 0;
}

}  // namespace

TEST(SpeexTypes, LimitHoldsForTheSpeexFile) {
  const std::string in = vt::speech_wav(44100, 2);
  const std::string out = vt::make_temp_dir() + "/msg.spx";
  vt::run_result r = vt::run_voxlathe({"-i", in, "-o", out, "--type", "5", "--limit", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto bytes = vt::read_file(out);
  EXPECT_LE(bytes.size(), 10240u);
  // The PCM limit is 10 * 160 / 21 * 2 = 152 KiB: about 9.7 s, less than the
  // speech, so the limit is what ends it.
  EXPECT_GT(bytes.size(), 10240u - 2 * (kFrameBytes + 1) - 512);
  EXPECT_TRUE(tam_records_well_formed(bytes));
  EXPECT_EQ(r.out, vt::decoded_line(in, out, static_cast<long>(bytes.size())));
}

TEST(SpeexTypes, PureFramingWithoutLimitKeepsEveryWholeFrame) {
  const std::string in = vt::speech_wav(16000);
  const std::string out = vt::make_temp_dir() + "/msg.spx";
  vt::run_result r = vt::run_voxlathe({"-i", in, "-o", out, "--type", "11"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t pcm_samples = vt::speech(16000).size() / 2;  // 8 kHz
  EXPECT_EQ(static_cast<size_t>(vt::file_size(out)), pcm_samples / 160 * kFrameBytes);
  EXPECT_EQ(r.out, vt::decoded_line(in, out, vt::file_size(out)));
}

// A stop ends stage one; stage two still encodes all that stage one wrote,
// as every other type finishes what was written.
TEST(SpeexTypes, StopDuringStageOneStillEncodesWhatItWrote) {
  const std::string out = vt::make_temp_dir() + "/msg.spx";
  vt::running_process p = vt::start_voxlathe({"-i", vt::long_wav(), "-o", out, "--type", "5"});
  ASSERT_TRUE(vt::wait_for_output(out));
  kill(p.pid, SIGINT);
  vt::run_result r = vt::finish(p);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("SIGINT received!\n"), std::string::npos);
  EXPECT_GT(vt::file_size(out), 0);
  EXPECT_TRUE(tam_records_well_formed(vt::read_file(out)));
  EXPECT_EQ(r.out, vt::decoded_line(vt::long_wav(), out, vt::file_size(out)));
}

// The Speex stage rewrites its output in place: a device is refused before
// anything is written.
TEST(SpeexTypes, UnwritableOutputFailsBeforeTheSpeexStage) {
  vt::run_result r = vt::run_voxlathe({"-i", vt::speech_wav(8000), "-o", "/dev/full",
                                       "--type", "11", "-n"});
  EXPECT_EQ(r.status, 256 - EINVAL);
  EXPECT_EQ(r.err, "voxlathe: not a regular file /dev/full\n");
  EXPECT_EQ(r.out, vt::not_decoded_line(vt::speech_wav(8000), "/dev/full"));
}
