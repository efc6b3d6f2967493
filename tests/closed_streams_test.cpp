// The program started with standard streams closed, as a daemon or a service
// manager may start it: no message may land in the output, and the result
// line must still reach its reader or fail the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "front/standard_streams.h"
#include "support/test_support.h"

namespace {

// The program's argv as a shell runs it after the redirections in `closing`
// (such as "0<&- 2>&-").
std::vector<std::string> started_with(const std::string& closing,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" " + closing, VOXLATHE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace

// A-law with normalizing on prints a message before it writes: with 0 and 2
// closed the output would take descriptor 2 and the message its first bytes.
TEST(ClosedStreams, OutputAndSizeAreThoseOfARunWithTheStreamsOpen) {
  if (vt::emulated()) GTEST_SKIP() << "the emulator holds the closed descriptors";
  const std::string dir = vt::make_temp_dir();
  const std::string in = vt::speech_wav(16000);
  const std::string open_out = dir + "/open.pcma";
  const vt::run_result open_run = vt::run_voxlathe({"-i", in, "-o", open_out, "--type", "8"});
  ASSERT_EQ(open_run.status, 0) << open_run.err;
  const std::vector<uint8_t> expected = vt::read_file(open_out);
  const long expected_size = vt::file_size(open_out) - 4;  // the header is not counted

  struct Case {
    const char* closing;
    int status;
    bool result_line;
  };
  constexpr Case kCases[] = {
      {"0<&- 2>&-", 0, true},
      {"0<&-", 0, true},
      {"2>&-", 0, true},
      // Nobody can read the size: the run fails as it does on a closed pipe.
      {">&-", 256 - EBADF, false},
      {"0<&- >&- 2>&-", 256 - EBADF, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.closing);
    const std::string out = dir + "/closed.pcma";
    const vt::run_result r =
        vt::run_command(started_with(c.closing, {"-i", in, "-o", out, "--type", "8"}));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(vt::read_file(out), expected);
    EXPECT_EQ(r.out, c.result_line ? vt::decoded_line(in, out, expected_size) : "");
    if (std::string(c.closing).find("2>&-") == std::string::npos) {
      EXPECT_NE(r.err.find("normalizing not supported"), std::string::npos) << r.err;
    }
  }
}

// A stop signal's report, written by the handler on descriptor 2, must not
// reach the output; the output stays whole records of the size reported.
TEST(ClosedStreams, StopReportStaysOutOfTheOutput) {
  if (vt::emulated()) GTEST_SKIP() << "the emulator holds the closed descriptors";
  struct Case {
    const char* closing;
    const char* type;
    long record_bytes;
  };
  constexpr Case kCases[] = {
      {"2>&-", "5", 21},  // the Speex stage after a stopped stage one
      {"0<&- 2>&-", "10", 40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    const std::string out = vt::make_temp_dir() + "/out";
    vt::running_process p = vt::start_command(
        started_with(c.closing, {"-i", vt::long_wav(), "-o", out, "--type", c.type, "-n"}));
    ASSERT_TRUE(vt::wait_for_output(out));
    kill(p.pid, SIGINT);
    const vt::run_result f = vt::finish(p);
    EXPECT_EQ(f.status, 0);
    const std::vector<uint8_t> bytes = vt::read_file(out);
    EXPECT_FALSE(holds(bytes, "SIGINT received!"));
    const long size = static_cast<long>(bytes.size());
    EXPECT_EQ(f.out, vt::decoded_line(vt::long_wav(), out, size));
    EXPECT_GT(size, 0);
    EXPECT_EQ(size % c.record_bytes, 0) << size;
  }
}

// Where /dev/null cannot be opened the run ends before touching any file.
TEST(ClosedStreams, NoNullDeviceEndsTheRunWithItsError) {
  EXPECT_EXIT(
      {
        close(1);
        _exit(open_closed_standard_streams("/nonexistent/null") == -ENOENT ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        close(0);
        close(2);
        const bool opened = open_closed_standard_streams() == 0;
        // 0 and 2 are /dev/null again: 0 reads nothing, 2 takes writes.
        char c;
        _exit(opened && read(0, &c, 1) == 0 && write(2, "x", 1) == 1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}
