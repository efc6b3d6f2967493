// The MP3 converter as a module of its own, loaded only for a file that is
// not WAV, and found only beside the program; its decoder, a build of its
// own, against the system's libavcodec that the tests link.
#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <csignal>
#include <filesystem>
#include <string>

#include "conv/mp3_host.h"
#include "mp3/mp3_conv.h"
#include "loaders/module.h"
#include "mp3_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A copy of the program alone in a directory, run from the build directory
// where the module lies: the loader must not search the working directory.
vt::run_result run_alone(const std::string& in, const std::string& out) {
  const std::string dir = vt::make_temp_dir();
  const std::string bin = dir + "/voxlathe";
  fs::copy_file(VOXLATHE_BIN, bin);
  return vt::run_voxlathe_in(fs::path(VOXLATHE_BIN).parent_path(), {"-i", in, "-o", out}, bin);
}

TEST(Mp3Module, MissingModuleFailsOnlyTheMp3Conversion) {
  const std::string dir = vt::make_temp_dir();
  const std::string mp3 = mp3t::speech_mp3(16000, 1, "32k");
  const vt::run_result r = run_alone(mp3, dir + "/out.g722");
  EXPECT_EQ(r.status, 256 - 22) << r.err;
  // The reason names the last place looked in by its full path; beside the
  // program was the first.
  const std::string line = "vox_lathe: can't load libvoxmp3.so: /";
  const size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/../lib/voxlathe/libvoxmp3.so: ", at), std::string::npos) << r.err;
  EXPECT_EQ(r.out, vt::not_decoded_line(mp3, dir + "/out.g722"));

  const std::string wav = vt::speech_wav(16000);
  const vt::run_result w = run_alone(wav, dir + "/wav.g722");
  EXPECT_EQ(w.status, 0) << w.err;
}

// The module takes the program's table only when it is the one it was built
// against: an older or smaller table would call entries that are not there.
TEST(Mp3Module, RefusesAHostTableItWasNotBuiltFor) {
  const scoped_module library(dlopen(MP3_MODULE_FILE, RTLD_NOW | RTLD_NODELETE));
  ASSERT_TRUE(library) << dlerror();
  auto* convert = reinterpret_cast<voxmp3_convert_fn*>(dlsym(library.get(), MP3_MODULE_ENTRY));
  ASSERT_NE(convert, nullptr);
  voxmp3_host smaller = *mp3_host();
  smaller.size -= sizeof(void*);
  voxmp3_host newer = *mp3_host();
  newer.version += 1;
  const std::string mp3 = mp3t::speech_mp3(16000, 1, "32k");
  const std::string out = vt::make_temp_dir() + "/out.g722";
  static const volatile sig_atomic_t no_stop = 0;
  const voxmp3_host* const refused[] = {&smaller, &newer, nullptr};
  for (const voxmp3_host* host : refused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(convert(host, mp3.c_str(), out.c_str(), 1, 1, 0, &no_stop), -22);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vox_lathe: libvoxmp3.so does not fit this program\n");
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_GT(convert(mp3_host(), mp3.c_str(), out.c_str(), 1, 1, 0, &no_stop), 0);
}

constexpr mp3t::stream MODULE_CASES[] = {
    {8000, 1, "32k"},    // MPEG-2.5
    {22050, 1, "64k"},   // MPEG-2
    {44100, 2, "vbr"},   // MPEG-1, joint stereo, variable bit rate
};

struct Mp3ModuleDecoder : ::testing::TestWithParam<mp3t::stream> {};

// The program converts through the module and its own decoder; the same
// converter called here in this process decodes with the system's
// libavcodec. Type 3 keeps the decoder's samples as they are, so the two
// outputs are the same bytes unless the two decoders differ in a sample.
TEST_P(Mp3ModuleDecoder, GivesTheSystemLibavcodecsSamples) {
  const mp3t::stream c = GetParam();
  const std::string mp3 = mp3t::speech_mp3(c.rate, c.channels, c.bitrate);
  const std::string dir = vt::make_temp_dir();
  const vt::run_result r =
      vt::run_voxlathe({"-i", mp3, "-o", dir + "/module.pcm", "--type", "3", "-n"});
  ASSERT_EQ(r.status, 0) << r.err;

  static volatile sig_atomic_t no_stop = 0;
  av_log_set_level(AV_LOG_QUIET);
  testing::internal::CaptureStderr();
  const int32_t size =
      mp3_conv(mp3_host(), mp3.c_str(), (dir + "/system.pcm").c_str(), 3, 0, 0, &no_stop);
  testing::internal::GetCapturedStderr();
  ASSERT_GT(size, 0);
  const std::vector<int16_t> module = vt::read_pcm(dir + "/module.pcm");
  const std::vector<int16_t> system = vt::read_pcm(dir + "/system.pcm");
  ASSERT_EQ(module.size(), system.size());
  size_t first = 0;
  while (first < module.size() && module[first] == system[first]) ++first;
  EXPECT_EQ(first, module.size()) << "first differing sample " << first;
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp3ModuleDecoder, ::testing::ValuesIn(MODULE_CASES),
                         [](const testing::TestParamInfo<mp3t::stream>& info) {
                           return std::to_string(info.param.rate) + "Hz" +
                                  std::to_string(info.param.channels) + "ch" +
                                  info.param.bitrate;
                         });

}  // namespace
