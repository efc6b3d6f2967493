// The decode-only floor of a WAV conversion, as a process: reads the whole
// file in 64 KiB reads and discards it. It links nothing but the C++
// runtime, so its start-up is the least a converter's can be.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int WAV_READ_BYTES = 1 << 16;
char buffer[WAV_READ_BYTES];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.wav\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
  }
  close(fd);
  return got < 0 ? 1 : 0;
}
