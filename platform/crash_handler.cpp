#include "platform/crash_handler.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

struct fatal_signal {
  int number;
  const char* name;
};

constexpr fatal_signal CRASH_SIGNALS[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"},
};

constexpr size_t CRASH_NAME_ROOM = 64;
constexpr int CRASH_MAX_FRAMES = 64;

char program_name[CRASH_NAME_ROOM] = "?";
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char alt_stack[64 * 1024];

void put(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void on_fatal_signal(int sig) {
  const char* name = "signal";
  for (const fatal_signal& f : CRASH_SIGNALS)
    if (f.number == sig) name = f.name;
  put(program_name);
  put(": fatal ");
  put(name);
  put(", backtrace:\n");
  void* frames[CRASH_MAX_FRAMES];
  int n = backtrace(frames, CRASH_MAX_FRAMES);
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
  // Die of the same signal, so the parent sees what happened.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_crash_handler(const char* program) {
  std::strncpy(program_name, program ? program : "?", CRASH_NAME_ROOM - 1);
  // backtrace() loads its unwinder on first use, which is not safe inside a
  // handler; make that happen now.
  void* warm_up[1];
  backtrace(warm_up, 1);

  stack_t stack = {};
  stack.ss_sp = alt_stack;
  stack.ss_size = sizeof alt_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action = {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const fatal_signal& f : CRASH_SIGNALS) sigaction(f.number, &action, nullptr);
}
