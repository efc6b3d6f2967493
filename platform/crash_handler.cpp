#include "platform/crash_handler.h"

#include <elf.h>
#include <execinfo.h>
#include <link.h>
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

// The program exports no symbols, so a backtrace gives addresses; the build
// id names the binary that addr2line resolves them against. Read once at
// installation as hexadecimal text, since a handler cannot walk the loader's
// lists safely.
constexpr size_t CRASH_BUILD_ID_ROOM = 2 * 64 + 1;
char build_id[CRASH_BUILD_ID_ROOM] = "";

void put(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// The GNU build-id note among the notes of one segment.
bool read_build_id(const uint8_t* notes, size_t size) {
  size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    const size_t name_at = at + sizeof note;
    const size_t desc_at = name_at + ((note.n_namesz + 3u) & ~3u);
    const size_t next = desc_at + ((note.n_descsz + 3u) & ~3u);
    if (next > size) return false;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
        std::memcmp(notes + name_at, "GNU", 4) == 0 && note.n_descsz * 2 < sizeof build_id) {
      constexpr char digits[] = "0123456789abcdef";
      for (size_t i = 0; i < note.n_descsz; ++i) {
        build_id[2 * i] = digits[notes[desc_at + i] >> 4];
        build_id[2 * i + 1] = digits[notes[desc_at + i] & 15];
      }
      build_id[2 * note.n_descsz] = '\0';
      return true;
    }
    at = next;
  }
  return false;
}

// The first object the loader lists is the program itself.
int find_program_build_id(dl_phdr_info* info, size_t, void*) {
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const auto* notes = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
    if (read_build_id(notes, segment.p_memsz)) break;
  }
  return 1;
}

void on_fatal_signal(int sig) {
  const char* name = "signal";
  for (const fatal_signal& f : CRASH_SIGNALS)
    if (f.number == sig) name = f.name;
  put(program_name);
  put(": fatal ");
  put(name);
  put(", backtrace:\n");
  if (build_id[0]) {
    put("build id ");
    put(build_id);
    put("\n");
  }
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
  dl_iterate_phdr(find_program_build_id, nullptr);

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
