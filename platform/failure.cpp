#include "platform/failure.h"

#include <cerrno>
#include <cstdio>

int errno_result() { return errno != 0 ? -errno : -EIO; }

int report_failure(const char* owner, const char* what, const char* path) {
  const int result = errno_result();
  std::fprintf(stderr, "%s: can't %s %s\n", owner, what, path);
  return result;
}
