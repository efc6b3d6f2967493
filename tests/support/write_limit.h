// Write failures on a regular file, for the in-place passes: with the
// process's file size limit set, every write that reaches past it fails with
// EFBIG, even one that overwrites bytes the file already has.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace vt {

class file_size_limit {
 public:
  explicit file_size_limit(size_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The limit raises SIGXFSZ, which would end the process; ignored, the
    // write fails with EFBIG instead.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace vt
