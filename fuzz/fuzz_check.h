// What every fuzz target is made of: one check over one input, shared by the
// libFuzzer entry point and by the plain program that replays the saved
// inputs under tests/fuzz_regressions, and the seeds it starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Runs the target's code on one input and checks what it promises; ends the
// process when a promise is broken. Returns 0, as libFuzzer wants.
int check_one(const uint8_t* data, size_t size);

// Writes the target's seed inputs into dir (which exists), one file each,
// made by the project's own code. Returns how many were written.
int write_seeds(const std::string& dir);

// A broken promise: named on standard output (libFuzzer's runs keep it, and
// their standard error is silenced), then a trap that both libFuzzer and
// ctest report as a crash.
[[noreturn]] inline void fuzz_failed(const char* what) {
  std::printf("fuzz check failed: %s\n", what);
  std::fflush(stdout);
  __builtin_trap();
}

inline void fuzz_require(bool holds, const char* what) {
  if (!holds) fuzz_failed(what);
}
