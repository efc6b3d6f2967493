// The MP3 converter as a module of its own, loaded only for a file that is
// not WAV, and found only beside the program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "conv/mp3_host.h"
#include "platform/module.h"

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
  EXPECT_NE(r.err.find("vox_lathe: can't load libvoxmp3.so: "), std::string::npos) << r.err;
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

}  // namespace
