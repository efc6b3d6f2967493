#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "front/driver.h"
#include "front/signals.h"
#include "platform/crash_handler.h"
#include "support/test_support.h"

// Each handler test runs in a child process of its own, so the handlers never
// touch the test runner.

TEST(SignalHandler, StoppingSignalsSetTheFlagAndSayWhich) {
  struct Case {
    int sig;
    const char* message;
  };
  constexpr Case kCases[] = {
      {SIGINT, "SIGINT received!\n"}, {SIGQUIT, "SIGQUIT received!\n"},
      {SIGTERM, "SIGTERM received!\n"}};
  for (const Case& c : kCases) {
    // raise() returns only after the handler has run, so the flag can be read at once. Exit code 4
    // would mean a wrong flag, and the anchored pattern allows no output beyond the two messages.
    EXPECT_EXIT(
        {
          install_signal_handlers();
          raise(c.sig);
          raise(c.sig);  // a second one prints again, the flag stays 1
          _exit(stop_requested == 1 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), std::string("^") + c.message + c.message + "$");
  }
}

TEST(SignalHandler, OtherSignalsDoNotEndTheProcessNorStop) {
  // Of these four only SIGPIPE may print, and none may raise the flag.
  EXPECT_EXIT(
      {
        install_signal_handlers();
        for (int sig : {SIGUSR1, SIGUSR2, SIGCHLD, SIGPIPE}) raise(sig);
        _exit(stop_requested == 0 ? 5 : 6);
      },
      ::testing::ExitedWithCode(5), "^SIGPIPE received!\n$");
}

TEST(CrashHandler, ReportsAndDiesOfTheSameSignal) {
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE}) {
    const char* name = sig == SIGSEGV ? "SIGSEGV" : sig == SIGABRT ? "SIGABRT" : "SIGFPE";
    // The child has no exit call of its own: if the handler returned without killing it, the test
    // would fail. The pattern has no end anchor, since the backtrace lines follow the build id.
    EXPECT_EXIT(
        {
          install_crash_handler("voxlathe");
          raise(sig);
        },
        ::testing::KilledBySignal(sig),
        std::string("voxlathe: fatal ") + name + ", backtrace:\nbuild id [0-9a-f]+\n");
  }
}

// --- Signals sent to a running conversion -------------------------------------


TEST(StopRequest, EndsTheConversionAtABlockAndFinishesTheOutput) {
  const std::string out = vt::make_temp_dir() + "/out.pcm";
  vt::running_process c = vt::start_voxlathe({"-i", vt::long_wav(), "-o", out, "--type", "3", "-n"});
  ASSERT_TRUE(vt::wait_for_output(out));
  // While the process is stopped both signals stay pending, so SIGCONT delivers both. Sent to a
  // running process, the second could come after it had already ended.
  kill(c.pid, SIGSTOP);
  kill(c.pid, SIGTERM);
  kill(c.pid, SIGQUIT);
  kill(c.pid, SIGCONT);
  vt::run_result f = vt::finish(c);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.err.find("SIGTERM received!\n"), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("SIGQUIT received!\n"), std::string::npos) << f.err;
  const long size = vt::file_size(out);
  EXPECT_LT(size, 48000L * 2 * 300 * 2);
  EXPECT_EQ(f.out, vt::decoded_line(vt::long_wav(), out, size));
}

// A stop before the WAV converter's first block, as one between the header
// and the first read: the run ends as a stop at any block does, with the
// output finished empty and status 0; the WAV file is not tried as MP3.
// The driver runs in a child process, its stop flag already set.
TEST(StopRequest, StopBeforeTheFirstWavBlockFinishesAnEmptyOutput) {
  const std::string in = vt::speech_wav(16000);
  for (const char* type : {"1", "4", "5"}) {
    for (const char* normalize : {"+n", "-n"}) {
      SCOPED_TRACE(std::string(type) + normalize);
      const std::string dir = vt::make_temp_dir();
      const std::string out = dir + "/out", result = dir + "/result";
      std::vector<std::string> args = {"voxlathe", "-i", in, "-o", out, "--type", type, normalize};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      EXPECT_EXIT(
          {
            if (!std::freopen(result.c_str(), "w", stdout)) _exit(99);
            stop_requested = 1;
            _exit(voxlathe_main(static_cast<int>(argv.size()), argv.data()) & 0xFF);
          },
          ::testing::ExitedWithCode(0), "^wavheader_fileparse: samplerate 16000 [^\n]*\n$");
      EXPECT_EQ(vt::file_size(out), 0);
      const std::vector<uint8_t> line = vt::read_file(result);
      EXPECT_EQ(std::string(line.begin(), line.end()), vt::decoded_line(in, out, 0));
    }
  }
}

TEST(StopRequest, NormalizedOutputIsStillPostProcessed) {
  const std::string out = vt::make_temp_dir() + "/out.g722";
  vt::running_process c = vt::start_voxlathe({"-i", vt::long_wav(), "-o", out});
  ASSERT_TRUE(vt::wait_for_output(out));
  kill(c.pid, SIGINT);
  vt::run_result f = vt::finish(c);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.err.find("SIGINT received!\n"), std::string::npos);
  // G.722 of 16 kHz: the file pass has quartered the raw PCM.
  EXPECT_NE(f.out.find("(size: " + std::to_string(vt::file_size(out)) + ")"), std::string::npos);
  // The check above would also hold for an empty file reported as size 0.
  EXPECT_GT(vt::file_size(out), 0);
}

TEST(StopRequest, UserSignalsAndSigchldChangeNothing) {
  const std::string out = vt::make_temp_dir() + "/out.pcm";
  vt::running_process c = vt::start_voxlathe({"-i", vt::long_wav(), "-o", out, "--type", "4", "-n"});
  ASSERT_TRUE(vt::wait_for_output(out));
  for (int sig : {SIGUSR1, SIGUSR2, SIGCHLD}) kill(c.pid, sig);
  vt::run_result f = vt::finish(c);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err.find("received"), std::string::npos) << f.err;
  // 300 s at 8000 samples of 2 bytes, 4,800,000 bytes: nothing was cut short.
  EXPECT_EQ(vt::file_size(out), 300L * 8000 * 2);
}

TEST(StopRequest, ClosedPipeIsReportedAndFailsTheWrite) {
  // The input comes as $0: its path may hold any character.
  const std::string script = "{ " + vt::program_shell_words(VOXLATHE_BIN) +
                             " -i \"$0\" -o /dev/fd/3 --type 3 -n 3>&1 >/dev/null; "
                             "echo \"status $?\" >&2; } | true";
  vt::run_result r = vt::run_command({"sh", "-c", script, vt::long_wav()});
  EXPECT_NE(r.err.find("SIGPIPE received!\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wav_conv: can't write /dev/fd/3\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("status " + std::to_string(256 - EPIPE)), std::string::npos) << r.err;
}

// With standard error a pipe nobody reads, each report of SIGPIPE would raise
// the next one. The process must still come to its end.
TEST(StopRequest, ClosedStandardErrorDoesNotHang) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = dir + "/not-audio.bin";
  const std::string text(4096, 'x');
  vt::write_file(in, text.data(), text.size());
  vt::running_process p = vt::start_voxlathe({"-i", in, "-o", dir + "/out"});
  close(p.err_fd);  // nobody reads standard error
  const pid_t pid = p.pid;
  int status = 0;
  pid_t done = 0;
  // Polls 200 times at 50 ms, because a blocking wait would hang along with the process.
  for (int i = 0; i < 200 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(50000);
  }
  // Kills and reaps a hung process before the assertion; done stays 0, so the test still fails.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(p.out_fd);
  ASSERT_EQ(done, pid) << "still running after 10 s";
  ASSERT_TRUE(WIFEXITED(status));
  // Not audio: the program's own failure, -1; 127 would be a program that
  // never started.
  EXPECT_EQ(WEXITSTATUS(status), 255);
}
