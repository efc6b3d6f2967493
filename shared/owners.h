// Owners for the C resources every layer takes: each releases its resource
// exactly once, and only if it was taken. A class member or local declared
// after another is released before it, so declaring owners in the order the
// resources are taken gives the fixed release order by construction.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

// Releases through a function that takes the pointer: fclose, dlclose, ...
template <auto Release>
struct released_by {
  template <typename T>
  void operator()(T* p) const {
    Release(p);
  }
};

// Releases through a function that takes the pointer's address and nulls it,
// as FFmpeg's frees do: av_packet_free, avcodec_free_context, ...
template <auto Free>
struct freed_by {
  template <typename T>
  void operator()(T* p) const {
    Free(&p);
  }
};

template <typename T, auto Release>
using owner = std::unique_ptr<T, released_by<Release>>;

template <typename T, auto Free>
using av_owner = std::unique_ptr<T, freed_by<Free>>;

inline void close_stream(FILE* f) { std::fclose(f); }

// Closes on every path it is left on, without looking at the result: a
// written file is closed explicitly (release, then fclose) and its close
// checked, never left to this owner.
using scoped_file = owner<FILE, close_stream>;

using scoped_buffer = owner<void, std::free>;

// A file descriptor, closed on every path it is left on. As with
// scoped_file, a written descriptor is closed explicitly (release, then
// close) and its close checked.
class scoped_fd {
 public:
  scoped_fd() = default;
  explicit scoped_fd(int fd) : fd_(fd) {}
  scoped_fd(const scoped_fd&) = delete;
  scoped_fd& operator=(const scoped_fd&) = delete;
  scoped_fd& operator=(scoped_fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~scoped_fd() { reset(-1); }
  void reset(int fd);
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};
