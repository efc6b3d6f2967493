#include "front/signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t stage_stop_requested = 0;

namespace {

// Installed in this order; SIGPIPE is caught so that a write to a closed pipe
// fails with EPIPE instead of ending the process.
constexpr int SIGNAL_HANDLED[] = {SIGPIPE, SIGTERM, SIGQUIT, SIGINT, SIGUSR1, SIGUSR2, SIGCHLD};

struct signal_report {
  int number;
  std::string_view message;
  bool stops;
};

constexpr signal_report SIGNAL_REPORTS[] = {
    {SIGINT, "SIGINT received!\n", true},
    {SIGQUIT, "SIGQUIT received!\n", true},
    {SIGTERM, "SIGTERM received!\n", true},
    {SIGPIPE, "SIGPIPE received!\n", false},
};

// Stopping signals taken so far.
volatile sig_atomic_t stops_taken = 0;

// Set when the handler's own report met a closed standard error: that write
// raised one more SIGPIPE, pending until the handler returns, and reporting
// it would raise the next one, for ever.
volatile sig_atomic_t pipe_report_failed = 0;

}  // namespace

void signal_handler(int signal_number, siginfo_t*, void*) {
  const int saved_errno = errno;
  for (const signal_report& r : SIGNAL_REPORTS) {
    if (r.number != signal_number) continue;
    if (signal_number == SIGPIPE && pipe_report_failed) {
      pipe_report_failed = 0;
      break;
    }
    // One write of the whole message: stdio is not safe in a handler.
    const ssize_t written = write(STDERR_FILENO, r.message.data(), r.message.size());
    if (written < 0 && errno == EPIPE && signal_number == SIGPIPE) pipe_report_failed = 1;
    if (r.stops) {
      stop_requested = 1;
      stage_stop_requested = 1;
      stops_taken = stops_taken + 1;
    }
  }
  errno = saved_errno;
}

void begin_stage() {
  // A signal between the count's read and the clear would be lost by the
  // clear alone; the count tells it.
  const sig_atomic_t before = stops_taken;
  stage_stop_requested = 0;
  if (stops_taken != before) stage_stop_requested = 1;
}

void install_signal_handlers() {
  struct sigaction action = {};
  action.sa_sigaction = signal_handler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int sig : SIGNAL_HANDLED) {
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, sig);
    if (sigaction(sig, &action, nullptr) != 0) std::perror("sigaction: ");
  }
  // Past the file size limit a write then fails with EFBIG and is reported
  // like any other failed write, instead of the process dying unreported.
  std::signal(SIGXFSZ, SIG_IGN);
}
