#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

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
    EXPECT_EXIT(
        {
          install_crash_handler("voxlathe");
          raise(sig);
        },
        ::testing::KilledBySignal(sig), std::string("voxlathe: fatal ") + name + ", backtrace:");
  }
}

// --- Signals sent to a running conversion -------------------------------------

namespace {

struct Conversion {
  pid_t pid;
  int err_fd;
  int out_fd;
};

// Five minutes of 48 kHz stereo: long enough to be caught while converting.
const std::string& long_wav() {
  static std::string path = [] {
    const std::string p = vt::make_temp_dir() + "/long.wav";
    std::vector<int16_t> s(48000u * 2 * 300);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.01));
    vt::write_wav(p, 48000, 2, s);
    return p;
  }();
  return path;
}

Conversion start(const std::vector<std::string>& args) {
  int err[2], out[2];
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv = {const_cast<char*>(VOXLATHE_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  close(out[1]);
  return {pid, err[0], out[0]};
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Waits (bounded) until the conversion has written something.
bool wait_for_output(const std::string& path) {
  for (int i = 0; i < 20000; ++i) {
    if (file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

struct Finished {
  int status;
  std::string out, err;
};

Finished finish(const Conversion& c) {
  Finished f;
  f.err = drain(c.err_fd);
  f.out = drain(c.out_fd);
  int status = 0;
  waitpid(c.pid, &status, 0);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return f;
}

}  // namespace

TEST(StopRequest, EndsTheConversionAtABlockAndFinishesTheOutput) {
  const std::string out = vt::make_temp_dir() + "/out.pcm";
  Conversion c = start({"-i", long_wav(), "-o", out, "--type", "3", "-n"});
  ASSERT_TRUE(wait_for_output(out));
  kill(c.pid, SIGSTOP);
  kill(c.pid, SIGTERM);
  kill(c.pid, SIGQUIT);
  kill(c.pid, SIGCONT);
  Finished f = finish(c);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.err.find("SIGTERM received!\n"), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("SIGQUIT received!\n"), std::string::npos) << f.err;
  const long size = file_size(out);
  EXPECT_LT(size, 48000L * 2 * 300 * 2);
  EXPECT_EQ(f.out, "vox_lathe: " + long_wav() + " decoded to " + out + " (size: " +
                       std::to_string(size) + ")\n");
}

TEST(StopRequest, NormalizedOutputIsStillPostProcessed) {
  const std::string out = vt::make_temp_dir() + "/out.g722";
  Conversion c = start({"-i", long_wav(), "-o", out});
  ASSERT_TRUE(wait_for_output(out));
  kill(c.pid, SIGINT);
  Finished f = finish(c);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.err.find("SIGINT received!\n"), std::string::npos);
  // G.722 of 16 kHz: the file pass has quartered the raw PCM.
  EXPECT_NE(f.out.find("(size: " + std::to_string(file_size(out)) + ")"), std::string::npos);
  EXPECT_GT(file_size(out), 0);
}

TEST(StopRequest, UserSignalsAndSigchldChangeNothing) {
  const std::string out = vt::make_temp_dir() + "/out.pcm";
  Conversion c = start({"-i", long_wav(), "-o", out, "--type", "4", "-n"});
  ASSERT_TRUE(wait_for_output(out));
  for (int sig : {SIGUSR1, SIGUSR2, SIGCHLD}) kill(c.pid, sig);
  Finished f = finish(c);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err.find("received"), std::string::npos) << f.err;
  EXPECT_EQ(file_size(out), 300L * 8000 * 2);
}

TEST(StopRequest, ClosedPipeIsReportedAndFailsTheWrite) {
  const std::string script = "{ '" + std::string(VOXLATHE_BIN) + "' -i '" + long_wav() +
                             "' -o /dev/fd/3 --type 3 -n 3>&1 >/dev/null; "
                             "echo \"status $?\" >&2; } | true";
  vt::run_result r = vt::run_command({"sh", "-c", script});
  EXPECT_NE(r.err.find("SIGPIPE received!\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wav_conv: can't write /dev/fd/3\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("status " + std::to_string(256 - EPIPE)), std::string::npos) << r.err;
}
