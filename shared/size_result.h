// A file pass's 64-bit result as the signed 32-bit result its caller
// returns. Header-only, so that every binary with a file pass (the program,
// the CELT plug-in) has it without another source.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "shared/failure.h"

// How a size past 32 bits is reported: as the failed write of the pass that
// could not say its size ("<owner>: can't write <path>"), or as a file too
// large for its result ("<owner>: <path> is too large").
enum class size_overflow { failed_write, too_large };

// `size` (bytes, or minus an error number) as it is when it fits 32 bits;
// a larger size is -EOVERFLOW after its one line in owner's name.
inline int32_t size_result(int64_t size, const char* owner, const char* path,
                           size_overflow report) {
  if (size <= INT32_MAX) return static_cast<int32_t>(size);
  if (report == size_overflow::failed_write) {
    errno = EOVERFLOW;
    return report_failure(owner, "write", path);
  }
  std::fprintf(stderr, "%s: %s is too large\n", owner, printable(path).c_str());
  return -EOVERFLOW;
}
