// System calls that fail under the program: a read or seek of the input,
// a write past the file size limit, the result line's own write. Each ends
// the run with its error and a message, never with success. Failures inside
// a call are injected by strace, which must see the program's own calls:
// under an emulator it would see the emulator's, so those cases skip there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mp3_fixtures.h"
#include "support/test_support.h"

namespace {

const std::string kBin = VOXLATHE_BIN;

bool strace_runs() {
  static const bool runs = vt::run_command({"strace", "-V"}).status == 0;
  return runs;
}

// The sanitizers' leak check cannot run under a tracer; the rest of their
// checks still do.
std::vector<std::string> strace_words() {
  std::string options = "detect_leaks=0";
  if (const char* set = std::getenv("ASAN_OPTIONS")) options = std::string(set) + ":" + options;
  return {"strace", "-qq", "-E", "ASAN_OPTIONS=" + options};
}

std::vector<std::string> with_program(std::vector<std::string> argv,
                                      const std::vector<std::string>& args) {
  argv.push_back(kBin);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The calls among `calls` that a clean run makes, one line each, with the
// path behind every descriptor (strace -y).
std::vector<std::string> traced(const std::string& dir, const std::string& calls,
                                const std::vector<std::string>& args) {
  const std::string log = dir + "/trace.log";
  std::vector<std::string> argv = strace_words();
  for (const char* w : {"-y", "-o"}) argv.push_back(w);
  argv.push_back(log);
  argv.push_back("-e");
  argv.push_back("trace=" + calls);
  const vt::run_result r = vt::run_command(with_program(argv, args));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool is_call(const std::string& line, const std::string& call) {
  return line.compare(0, call.size() + 1, call + "(") == 0;
}

// The position among the calls of `call`, counted from 1 as strace's
// when= counts them, of the line that `pick` chooses; 0 when none.
int position_of(const std::vector<std::string>& lines, const std::string& call,
                const std::function<bool(const std::string&)>& pick) {
  int position = 0;
  for (const std::string& line : lines) {
    if (!is_call(line, call)) continue;
    ++position;
    if (pick(line)) return position;
  }
  return 0;
}

vt::run_result run_failing(const std::string& call, int position,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = strace_words();
  for (const std::string& w :
       {std::string("-o"), std::string("/dev/null"), std::string("-e"), "trace=" + call,
        std::string("-e"), "inject=" + call + ":error=EIO:when=" + std::to_string(position)})
    argv.push_back(w);
  return vt::run_command(with_program(argv, args));
}

bool names(const std::string& line, const std::string& path) {
  return line.find("<" + path + ">") != std::string::npos;
}

struct read_case {
  const char* name;
  bool mp3;
  const char* type;
  const char* owner;
};

class FailedInputRead : public testing::TestWithParam<read_case> {};

// The converter's second read of 64 KiB from the input fails: the run
// fails with EIO; a failed read does not pass for the end of the input.
TEST_P(FailedInputRead, FailsTheConversion) {
  if (vt::emulated() || !strace_runs()) GTEST_SKIP() << "needs strace on the program's own calls";
  const read_case& c = GetParam();
  const std::string dir = vt::make_temp_dir();
  const std::string in = c.mp3 ? mp3t::speech_mp3(44100, 2, "128k") : vt::speech_wav(44100, 2);
  const std::string out = dir + "/out";
  const std::vector<std::string> args = {"-i", in, "-o", out, "--type", c.type, "-n"};
  const std::vector<std::string> lines = traced(dir, "read", args);
  int big_reads = 0;
  const int position = position_of(lines, "read", [&](const std::string& line) {
    if (!names(line, in) || line.find(", 65536) = ") == std::string::npos) return false;
    return ++big_reads == 2;
  });
  ASSERT_GT(position, 0) << "the input is read in two pieces of 64 KiB at least";

  const vt::run_result r = run_failing("read", position, args);
  EXPECT_EQ(r.status, 256 - EIO);
  EXPECT_NE(r.err.find(std::string(c.owner) + ": can't read " + in + "\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, vt::not_decoded_line(in, out));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FailedInputRead,
                         testing::Values(read_case{"wav_type0", false, "0", "wav_conv"},
                                         read_case{"wav_type3", false, "3", "wav_conv"},
                                         read_case{"mp3_type0", true, "0", "vox_lathe"},
                                         read_case{"mp3_type8", true, "8", "vox_lathe"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The seek to the WAV data fails: reading on from where the header reader
// left the stream would take the header's bytes for audio.
TEST(FailedInputSeek, FailsTheWavConversion) {
  if (vt::emulated() || !strace_runs()) GTEST_SKIP() << "needs strace on the program's own calls";
  const std::string dir = vt::make_temp_dir();
  const std::string in = vt::speech_wav(16000);
  const std::string out = dir + "/out";
  const std::vector<std::string> args = {"-i", in, "-o", out, "--type", "3", "-n"};
  const std::vector<std::string> lines = traced(dir, "openat,lseek", args);
  // The converter's seek is the first one after its own open of the input,
  // the second open of it.
  int opens = 0;
  int position = 0;
  int seeks = 0;
  for (const std::string& line : lines) {
    if (is_call(line, "openat") && line.find("\"" + in + "\"") != std::string::npos) ++opens;
    if (!is_call(line, "lseek")) continue;
    ++seeks;
    if (opens == 2 && names(line, in)) {
      position = seeks;
      break;
    }
  }
  ASSERT_GT(position, 0);

  const vt::run_result r = run_failing("lseek", position, args);
  EXPECT_EQ(r.status, 256 - EIO);
  EXPECT_NE(r.err.find("wav_conv: can't seek " + in + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, vt::not_decoded_line(in, out));
}

// The device reads the output's size from the result line: standard output
// that cannot take it fails the run, whether the conversion worked or not.
TEST(UnwritableStandardOutput, FailsTheRun) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = vt::speech_wav(16000);
  const std::string out = dir + "/out.g722";
  for (const std::string& input : {in, dir + "/missing.mp3"}) {
    SCOPED_TRACE(input);
    const vt::run_result r = vt::run_command(
        {"sh", "-c", vt::program_shell_words(kBin) + " -i \"$0\" -o \"$1\" > /dev/full", input,
         out});
    EXPECT_EQ(r.status, 256 - ENOSPC);
    const std::string line = "voxlathe: can't write standard output\n";
    ASSERT_GE(r.err.size(), line.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
  }
}

// Past the process's file size limit a write fails with EFBIG, reported
// like any other failed write, instead of the process dying of SIGXFSZ.
TEST(FileSizeLimit, FailsTheWriteInsteadOfKillingTheProcess) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = vt::speech_wav(44100, 2);
  for (const char* type : {"3", "1"}) {
    SCOPED_TRACE(type);
    const std::string out = dir + "/out" + type;
    // 64 blocks of 512 bytes or of 1 KiB, as the shell counts them: far
    // less than either output.
    const vt::run_result r = vt::run_command(
        {"sh", "-c", "ulimit -f 64 && exec " + vt::program_shell_words(kBin) +
                         " -i \"$0\" -o \"$1\" --type \"$2\"",
         in, out, type});
    EXPECT_EQ(r.status, 256 - EFBIG);
    EXPECT_NE(r.err.find("wav_conv: can't write " + out + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, vt::not_decoded_line(in, out));
  }
}

}  // namespace
