#include "shared/failure.h"

#include <cerrno>
#include <cstdio>

int errno_result() { return errno != 0 ? -errno : -EIO; }

int report_failure(const char* owner, const char* what, const char* path) {
  const int result = errno_result();
  std::fprintf(stderr, "%s: can't %s %s\n", owner, what, printable(path).c_str());
  return result;
}

std::string printable(const char* path) {
  if (path == nullptr) return "(null)";
  constexpr char HEX[] = "0123456789abcdef";
  std::string shown;
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += *p;
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xF];
    }
  }
  return shown;
}
