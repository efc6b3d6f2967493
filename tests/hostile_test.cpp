// Unusual and hostile files and paths through the program: nothing lost,
// no false success, no hang. Every case runs under a time limit that only
// guards against a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "conv/output_type_table.h"
#include "mp3_fixtures.h"
#include "speex_records.h"
#include "support/fixture_cache.h"
#include "support/test_support.h"

namespace {

constexpr int HANG_LIMIT_S = 600;

// --- Output naming the input ----------------------------------------------

enum class alias { same_path, hard_link, symlink };

struct alias_case {
  const char* name;
  alias kind;
};

class OutputIsInput : public testing::TestWithParam<alias_case> {};

// Opening the output would empty the input before it is read.
TEST_P(OutputIsInput, IsRefusedAndTheInputIsUntouched) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = dir + "/msg.wav";
  const std::vector<uint8_t> original = vt::read_file(vt::speech_wav(16000));
  vt::write_file(in, original);
  std::string out = in;
  if (GetParam().kind == alias::hard_link) {
    out = dir + "/linked.g722";
    ASSERT_EQ(link(in.c_str(), out.c_str()), 0);
  } else if (GetParam().kind == alias::symlink) {
    out = dir + "/pointing.g722";
    ASSERT_EQ(symlink(in.c_str(), out.c_str()), 0);
  }
  for (const char* type : {"1", "5", "3"}) {
    SCOPED_TRACE(type);
    const vt::run_result r = vt::run_voxlathe({"-i", in, "-o", out, "--type", type}, HANG_LIMIT_S);
    EXPECT_EQ(r.status, 256 - EINVAL);
    EXPECT_EQ(r.err, "voxlathe: output " + out + " is the input\n");
    EXPECT_EQ(r.out, vt::not_decoded_line(in, out));
    EXPECT_EQ(vt::read_file(in), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Aliases, OutputIsInput,
                         testing::Values(alias_case{"same_path", alias::same_path},
                                         alias_case{"hard_link", alias::hard_link},
                                         alias_case{"symlink", alias::symlink}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Paths that are not regular files ---------------------------------------

// A FIFO as input with a writer holding it open and bytes in it, a FIFO as
// an output that would be rewritten in place, and a device that never ends:
// each refused before stage one instead of losing bytes or blocking.
TEST(NotARegularFile, InputsAndRewrittenOutputsAreRefused) {
  const std::string dir = vt::make_temp_dir();
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both ends held here, so neither the program nor this test can block.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::vector<uint8_t> wav = vt::read_file(vt::speech_wav(8000));
  ASSERT_GT(write(held, wav.data(), 4096), 0);

  struct path_case {
    std::vector<std::string> args;
    std::string refused;
  };
  const std::string wav_in = vt::speech_wav(8000);
  const std::string out = dir + "/out.g722";
  const path_case cases[] = {
      {{"-i", fifo, "-o", out}, fifo},
      {{"-i", "/dev/zero", "-o", out, "-n", "--type", "3"}, "/dev/zero"},
      {{"-i", wav_in, "-o", fifo}, fifo},                     // normalizing G.722
      {{"-i", wav_in, "-o", fifo, "--type", "11", "-n"}, fifo},  // the Speex stage
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.args[1] + " -> " + c.args[3]);
    const vt::run_result r = vt::run_voxlathe(c.args, HANG_LIMIT_S);
    EXPECT_EQ(r.status, 256 - EINVAL);
    EXPECT_EQ(r.err, "voxlathe: not a regular file " + c.refused + "\n");
    EXPECT_EQ(r.out, vt::not_decoded_line(c.args[1], c.args[3]));
  }
  close(held);
}

// Without a pass over it, an output that is no regular file still works.
TEST(NotARegularFile, StreamedOutputsStillWork) {
  const std::string in = vt::speech_wav(8000);
  const vt::run_result null = vt::run_voxlathe({"-i", in, "-o", "/dev/null", "-n", "--type", "4"});
  EXPECT_EQ(null.status, 0) << null.err;
  const vt::run_result full = vt::run_voxlathe({"-i", in, "-o", "/dev/full", "-n", "--type", "4"});
  EXPECT_EQ(full.status, 256 - ENOSPC);
  EXPECT_EQ(full.out, vt::not_decoded_line(in, "/dev/full"));
}

// --- Sizes past 2 GiB --------------------------------------------------------

// A sparse WAV whose data chunk holds 2 GiB: its copy to type 3 would pass
// what a 32-bit size can report. It ends there, as a failure. The output is
// /dev/null, so the test writes nothing.
TEST(LargeOutput, EndsWithEfbigInsteadOfAWrappedSize) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = dir + "/huge.wav";
  std::vector<uint8_t> header = vt::wav_bytes(8000, 1, {});
  const uint32_t data = 0x80000000u;
  for (int i = 0; i < 4; ++i) header[40 + i] = static_cast<uint8_t>(data >> (8 * i));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>((data + 36) >> (8 * i));
  vt::write_file(in, header);
  ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(44) + static_cast<off_t>(data)), 0);

  const vt::run_result r =
      vt::run_voxlathe({"-i", in, "-o", "/dev/null", "-n", "--type", "3"}, HANG_LIMIT_S);
  EXPECT_EQ(r.status, 256 - EFBIG);
  EXPECT_NE(r.err.find("wav_conv: output too large /dev/null\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, vt::not_decoded_line(in, "/dev/null"));
}

// --- Forged result lines -------------------------------------------------------

TEST(PathsInMessages, ControlBytesAreEscaped) {
  const std::string dir = vt::make_temp_dir();
  const std::string name = dir + "/x\nvox_lathe: msg.mp3 decoded to msg.g722 (size: 4242)\t\x1b";
  const std::string shown = dir + "/x\\nvox_lathe: msg.mp3 decoded to msg.g722 (size: 4242)\\t\\x1b";
  vt::write_file(name, vt::read_file(vt::speech_wav(16000)));
  const std::string out = dir + "/out\r.g722";
  const vt::run_result r = vt::run_voxlathe({"-i", name, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "vox_lathe: " + shown + " decoded to " + dir + "/out\\r.g722 (size: " +
                       std::to_string(vt::file_size(out)) + ")\n");

  // UTF-8 and backslashes print as they are.
  const std::string plain = dir + "/grüße\\ansage.wav";
  vt::write_file(plain, vt::read_file(vt::speech_wav(16000)));
  const vt::run_result p = vt::run_voxlathe({"-i", plain, "-o", dir + "/o.g722"});
  EXPECT_EQ(p.out, vt::decoded_line(plain, dir + "/o.g722", vt::file_size(dir + "/o.g722")));
}

// --- A stop during stage one of the Speex types ------------------------------

const std::string& long_mp3() {
  static const std::string path = vt::cached_command_output(
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", vt::long_wav(), "-ac", "1", "-ar", "22050",
       "-c:a", "libmp3lame", "-b:a", "32k", "-f", "mp3", vt::OUTPUT},
      "long.mp3");
  return path;
}

struct stop_case {
  const char* name;
  bool mp3;
  int tam;
};

class StopInStageOne : public testing::TestWithParam<stop_case> {};

// Stage one ends at the stop; stage two encodes all it wrote: a decodable
// Speex file of whole frames, reported with its size.
TEST_P(StopInStageOne, SpeexStageEncodesWhatWasWritten) {
  const std::string in = GetParam().mp3 ? long_mp3() : vt::long_wav();
  const std::string out = vt::make_temp_dir() + "/msg.spx";
  vt::running_process p =
      vt::start_voxlathe({"-i", in, "-o", out, "--type", GetParam().tam ? "5" : "11"});
  ASSERT_TRUE(vt::wait_for_output(out));
  kill(p.pid, SIGTERM);
  const vt::run_result r = vt::finish(p);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> bytes = vt::read_file(out);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(r.out, vt::decoded_line(in, out, static_cast<long>(bytes.size())));
  size_t frames = bytes.size() / 20;
  if (GetParam().tam) {
    const auto records = vt::tam_records(bytes);
    for (const auto& record : records) ASSERT_EQ(record.size(), 20u);
    frames = records.size();
  } else {
    EXPECT_EQ(bytes.size() % 20, 0u);
  }
  EXPECT_EQ(vt::speex_decode(bytes, GetParam().tam).size(), frames * 160);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StopInStageOne,
                         testing::Values(stop_case{"wav_tam", false, 1},
                                         stop_case{"wav_pure", false, 0},
                                         stop_case{"mp3_tam", true, 1},
                                         stop_case{"mp3_pure", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bytes that never sync ------------------------------------------------

TEST(NoMp3, ZerosFailThePlausibilityTest) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = dir + "/zeros.bin";
  vt::write_file(in, std::vector<uint8_t>{});
  ASSERT_EQ(truncate(in.c_str(), 256 << 20), 0);
  const vt::run_result r = vt::run_voxlathe({"-i", in, "-o", dir + "/out.g722"}, HANG_LIMIT_S);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("vox_lathe: maybe corrupt/unsupported mp3-file: 268435456/0\n"),
            std::string::npos)
      << r.err;
}


// Megabytes of zeros before and after the frames: the parser, which keeps
// what it cannot sync on, starts anew on the way without losing a frame,
// whichever way the first header falls against the input's windows.
TEST(NoMp3, ZeroStretchesAroundAnMp3LoseNoFrame) {
  const std::string dir = vt::make_temp_dir();
  const std::string mp3 = mp3t::speech_mp3(22050, 1, "64k");
  const std::vector<uint8_t> frames = vt::read_file(mp3);
  ASSERT_EQ(vt::run_voxlathe({"-i", mp3, "-o", dir + "/bare.pcm", "--type", "3"}).status, 0);
  for (size_t extra : {0, 1, 2, 3, 4097}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> padded((3u << 20) + extra, 0);
    padded.insert(padded.end(), frames.begin(), frames.end());
    padded.resize(padded.size() + (4u << 20), 0);
    vt::write_file(dir + "/padded.mp3", padded);
    const vt::run_result r =
        vt::run_voxlathe({"-i", dir + "/padded.mp3", "-o", dir + "/out.pcm", "--type", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vt::read_file(dir + "/out.pcm"), vt::read_file(dir + "/bare.pcm"));
  }
}

// --- More channels than a block holds ---------------------------------------

// Every channel carries the same speech, so the mix-down gives back the mono
// speech exactly: every type converts to the very bytes of the mono file.
TEST(WideFrames, EveryChannelCountConvertsLikeTheMonoFile) {
  const std::string dir = vt::make_temp_dir();
  std::vector<int16_t> mono = vt::speech(8000);
  mono.resize(2000);
  const std::string mono_wav = dir + "/mono.wav";
  vt::write_wav(mono_wav, 8000, 1, mono);
  for (const uint16_t channels : {uint16_t{513}, uint16_t{4096}}) {
    std::vector<int16_t> wide;
    wide.reserve(mono.size() * channels);
    for (int16_t s : mono) wide.insert(wide.end(), channels, s);
    const std::string wide_wav = dir + "/wide.wav";
    vt::write_wav(wide_wav, 8000, channels, wide);
    for (uint32_t type = 0; type < OUT_TYPE_COUNT; ++type) {
      if (type == 3) continue;  // keeps the channels: below
      SCOPED_TRACE(std::to_string(channels) + " channels, type " + std::to_string(type));
      const std::string t = std::to_string(type);
      const vt::run_result want = vt::run_voxlathe({"-i", mono_wav, "-o", dir + "/want", "--type", t});
      const vt::run_result got = vt::run_voxlathe({"-i", wide_wav, "-o", dir + "/got", "--type", t},
                                                  HANG_LIMIT_S);
      ASSERT_EQ(want.status, 0) << want.err;
      ASSERT_EQ(got.status, 0) << got.err;
      EXPECT_FALSE(vt::read_file(dir + "/got").empty());
      EXPECT_EQ(vt::read_file(dir + "/got"), vt::read_file(dir + "/want"));
    }
    SCOPED_TRACE(std::to_string(channels) + " channels, type 3");
    const vt::run_result copy = vt::run_voxlathe({"-i", wide_wav, "-o", dir + "/copy", "--type", "3", "-n"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(vt::read_pcm(dir + "/copy"), wide);
  }
}

}  // namespace
