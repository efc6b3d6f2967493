// The program's own files: its two modules opened by their full path, beside
// the program or in lib/voxlathe/ of the installed layout, whatever the
// environment and the working directory hold; and none of its files ever an
// output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conv/mp3_host.h"
#include "loaders/celt_plugin.h"
#include "mp3_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A copy of the program with both modules: beside it, or in the installed
// layout (bin/ beside lib/voxlathe/).
struct program_copy {
  std::string root = vt::make_temp_dir();
  std::string bin_dir;
  std::string lib_dir;
  std::string program;
  explicit program_copy(bool installed)
      : bin_dir(installed ? root + "/bin" : root),
        lib_dir(installed ? root + "/lib/voxlathe" : root),
        program(bin_dir + "/voxlathe") {
    fs::create_directories(bin_dir);
    fs::create_directories(lib_dir);
    fs::copy_file(VOXLATHE_BIN, program);
    const fs::path build_dir = fs::path(VOXLATHE_BIN).parent_path();
    fs::copy_file(build_dir / MP3_MODULE_FILE, lib_dir + "/" + MP3_MODULE_FILE);
    fs::copy_file(VOXLATHE_PLUGIN, lib_dir + "/" + CELT_PLUGIN_FILE);
  }
};

// An MP3 input converted to CELT loads both modules.
std::vector<std::string> mp3_to_celt(const std::string& out) {
  return {"-i", mp3t::speech_mp3(16000, 1, "32k"), "-o", out, "--type", "10"};
}

void expect_converted(const vt::run_result& r, const std::string& out) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, vt::decoded_line(mp3t::speech_mp3(16000, 1, "32k"), out, vt::file_size(out)));
}

// Modules planted in the working directory under both names, with an empty
// entry in LD_LIBRARY_PATH, which the dynamic loader takes for the working
// directory: neither is loaded, and the program's own convert.
TEST(ProgramFiles, ModulesPlantedInTheWorkingDirectoryAreNeverLoaded) {
  const std::string dir = vt::make_temp_dir();
  for (const char* name : {MP3_MODULE_FILE, CELT_PLUGIN_FILE})
    fs::copy_file(VOXLATHE_PLANTED_MODULE, dir + "/" + name);
  for (const char* search : {":", "/usr/lib:"}) {
    SCOPED_TRACE(search);
    const std::string out = dir + "/out.celt";
    std::vector<std::string> argv = {"env", std::string("LD_LIBRARY_PATH=") + search};
    for (const std::string& word : vt::program_argv(VOXLATHE_BIN)) argv.push_back(word);
    for (const std::string& arg : mp3_to_celt(out)) argv.push_back(arg);
    const vt::run_result r = vt::run_command(argv, 120, "", dir);
    EXPECT_EQ(r.err.find("planted module loaded"), std::string::npos) << r.err;
    expect_converted(r, out);
  }
}

// Installed, the program finds both modules in ../lib/voxlathe/, run from
// any directory.
TEST(ProgramFiles, InstalledLayoutFindsBothModules) {
  const program_copy installed(true);
  const std::string out = vt::make_temp_dir() + "/out.celt";
  expect_converted(vt::run_voxlathe_in(installed.root, mp3_to_celt(out), installed.program), out);
}

struct own_file_case {
  const char* name;
  bool installed;
  const char* output;   ///< relative to the copy's root
  const char* link_to;  ///< the output made a symbolic link to this file of the copy, or none
  const char* type;
};

class OwnFileAsOutput : public ::testing::TestWithParam<own_file_case> {};

// An output that is the program or one of its modules (by its path, or by a
// link to it) is refused before anything is opened, with the failure line
// and -22: the file is untouched, and the copy still converts.
TEST_P(OwnFileAsOutput, IsRefusedAndLeftWhole) {
  const own_file_case c = GetParam();
  const program_copy copy(c.installed);
  const std::string output = copy.root + "/" + c.output;
  if (c.link_to != nullptr) fs::create_symlink(copy.root + "/" + c.link_to, output);
  const std::vector<uint8_t> before = vt::read_file(output);
  ASSERT_FALSE(before.empty());
  const std::string mp3 = mp3t::speech_mp3(16000, 1, "32k");
  const vt::run_result r =
      vt::run_voxlathe_in(copy.root, {"-i", mp3, "-o", output, "--type", c.type}, copy.program);
  EXPECT_EQ(r.status, 256 - 22) << r.err;
  EXPECT_EQ(r.err, "voxlathe: output " + output + " is the program or one of its modules\n");
  EXPECT_EQ(r.out, vt::not_decoded_line(mp3, output));
  EXPECT_TRUE(vt::read_file(output) == before);

  const std::string out = copy.root + "/out.celt";
  expect_converted(vt::run_voxlathe_in(copy.root, mp3_to_celt(out), copy.program), out);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OwnFileAsOutput,
    ::testing::Values(
        own_file_case{"mp3_module", false, "libvoxmp3.so", nullptr, "1"},
        own_file_case{"celt_plugin", false, "libceltcodec.so", nullptr, "10"},
        own_file_case{"program", false, "voxlathe", nullptr, "1"},
        own_file_case{"link_to_mp3_module", false, "link.g722", "libvoxmp3.so", "1"},
        own_file_case{"installed_mp3_module", true, "lib/voxlathe/libvoxmp3.so", nullptr, "1"},
        own_file_case{"installed_celt_plugin", true, "lib/voxlathe/libceltcodec.so", nullptr, "10"},
        own_file_case{"installed_program", true, "bin/voxlathe", nullptr, "3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
