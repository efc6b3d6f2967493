#include "front/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int STANDARD_STREAM_MODES[] = {O_RDONLY, O_RDONLY, O_WRONLY};

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

int32_t open_closed_standard_streams(const char* null_path) {
  for (int fd = 0; fd < 3; ++fd) {
    if (is_open(fd)) continue;
    // The lowest free number is fd itself: those below it are open.
    const int opened = open(null_path, STANDARD_STREAM_MODES[fd]);
    if (opened < 0) return -errno;
    if (opened != fd) {
      const int moved = dup2(opened, fd);
      const int failed = errno;
      close(opened);
      if (moved < 0) return -failed;
    }
  }
  return 0;
}
