#include "shared/file_rewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "shared/failure.h"
#include "shared/owners.h"

void scoped_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

size_t rewrite_pair::block_bytes() const {
  return std::min(first_.block_bytes(), second_.block_bytes());
}

rewrite_placed rewrite_pair::apply(uint8_t* block, size_t length) {
  const rewrite_placed p = first_.apply(block, length);
  return second_.apply(p.at, p.length);
}

bool rewrite_pair::stopped() const { return first_.stopped() || second_.stopped(); }

namespace {

// Opens path (never blocking on a FIFO) and refuses anything but a regular
// file: a pipe's bytes cannot be read back, and a device may never end.
int open_regular(const char* owner, const char* path, int flags, scoped_fd& fd) {
  errno = 0;
  fd = scoped_fd(::open(path, flags | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return report_failure(owner, "open", path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return report_failure(owner, "open", path);
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s: not a regular file %s\n", owner, printable(path).c_str());
    return -EINVAL;
  }
  return 0;
}

// Reads until `length` bytes are in or the file ends; -1 on a failed read.
ssize_t read_at(int fd, uint8_t* to, size_t length, off_t at) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, to + got, length - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool write_at(int fd, const uint8_t* from, size_t length, off_t at) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, from, length, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The block loop from `in` to `out` (the same descriptor in place). Returns
// the bytes written or a negative result after its message.
int64_t run_pass(const char* owner, const char* in_path, int in, const char* out_path, int out,
                 rewrite_pass& pass) {
  const size_t block = std::clamp<size_t>(pass.block_bytes(), 1, REWRITE_BLOCK);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[REWRITE_LEAD + block]);
  if (!buffer) {
    errno = ENOMEM;
    return report_failure(owner, "read", in_path);
  }
  uint8_t* const area = buffer.get() + REWRITE_LEAD;
  off_t read_pos = 0;
  off_t write_pos = 0;
  while (!pass.stopped()) {
    errno = 0;
    const ssize_t got = read_at(in, area, block, read_pos);
    if (got < 0) return report_failure(owner, "read", in_path);
    if (got == 0) break;
    read_pos += got;
    const rewrite_placed p = pass.apply(area, static_cast<size_t>(got));
    // In place, a write that overtook the read position would destroy bytes
    // not yet read; a pass that broke its word ends the rewrite.
    errno = in == out && write_pos + static_cast<off_t>(p.length) > read_pos ? EIO : 0;
    if (errno != 0 || !write_at(out, p.at, p.length, write_pos))
      return report_failure(owner, "write", out_path);
    write_pos += static_cast<off_t>(p.length);
    if (static_cast<size_t>(got) < block) break;
  }
  return write_pos;
}

// Checks the close of a written descriptor.
int64_t close_written(const char* owner, const char* path, scoped_fd& fd, int64_t result) {
  errno = 0;
  if (::close(fd.release()) != 0 && result >= 0) return report_failure(owner, "write", path);
  return result;
}

}  // namespace

int64_t rewrite_file(const char* owner, const char* path, rewrite_pass& pass) {
  scoped_fd fd;
  if (const int r = open_regular(owner, path, O_RDWR, fd)) return r;
  const int64_t size = run_pass(owner, path, fd.get(), path, fd.get(), pass);
  if (size < 0) return size;
  errno = 0;
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
    return report_failure(owner, "truncate", path);
  return close_written(owner, path, fd, size);
}

int64_t rewrite_into(const char* owner, const char* source, const char* dest, rewrite_pass& pass) {
  scoped_fd in;
  if (const int r = open_regular(owner, source, O_RDONLY, in)) return r;
  errno = 0;
  scoped_fd out(::open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out) return report_failure(owner, "open", dest);
  const int64_t size = run_pass(owner, source, in.get(), dest, out.get(), pass);
  return close_written(owner, dest, out, size);
}

int64_t rewrite_size(const char* owner, const char* path) {
  scoped_fd fd;
  if (const int r = open_regular(owner, path, O_RDWR, fd)) return r;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return report_failure(owner, "read", path);
  return st.st_size;
}
