// The in-place file pass: raw 16 kHz PCM in a file becomes its G.722
// encoding, over the same bytes.
#include "codec/g722.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/scoped_file.h"

namespace {

constexpr int FILE_BLOCK = 1024;  // samples read per step of the file pass

int write_failure(const char* path) {
  const int err = errno ? errno : EIO;
  std::fprintf(stderr, "g722_encode_file: can't write %s\n", path);
  return -err;
}

// Encodes the open file in place; returns the bytes written or -errno.
// Every seek flushes the bytes written before it, so a failed seek is a
// failed write.
int encode_stream(FILE* f, const char* path) {
  g722_state st{};
  int16_t buf[FILE_BLOCK];
  int32_t read_pos = 0;
  int32_t write_pos = 0;
  for (;;) {
    const size_t got = std::fread(buf, sizeof buf[0], FILE_BLOCK, f);
    if (got == 0) break;
    read_pos += static_cast<int32_t>(2 * got);
    errno = 0;
    if (std::fseek(f, write_pos, SEEK_SET) != 0) return write_failure(path);
    const int m = g722_encode(&st, reinterpret_cast<uint8_t*>(buf), buf, static_cast<int>(got));
    const size_t put = std::fwrite(buf, 1, static_cast<size_t>(m), f);
    write_pos += static_cast<int32_t>(put);
    if (put != static_cast<size_t>(m)) return write_failure(path);
    if (std::fseek(f, read_pos, SEEK_SET) != 0) return write_failure(path);
  }
  return write_pos;
}

}  // namespace

int g722_encode_file(const char* path) {
  scoped_file f(fopen64(path, "rb+"));
  if (!f) return -errno;
  const int written = encode_stream(f.get(), path);
  if (written < 0) return written;
  errno = 0;
  if (std::fclose(f.release()) != 0) return write_failure(path);
  if (truncate64(path, written) != 0) return write_failure(path);
  return written;
}
