// The MP3 converter as a module of its own, loaded only for a file that is
// not WAV, and found only beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
