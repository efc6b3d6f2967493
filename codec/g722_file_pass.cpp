// The G.722 file pass: a raw 16 kHz PCM file encoded in place, a quarter of
// its size behind the read position.
#include "codec/g722_file_pass.h"

#include <climits>
#include <cerrno>

#include "codec/g722.h"
#include "platform/failure.h"

g722_file_pass::g722_file_pass() = default;

rewrite_placed g722_file_pass::apply(uint8_t* block, size_t length) {
  // One byte per pair of samples, written over the pairs already read; an
  // odd sample waits in the state for its partner in the next block.
  const int bytes = g722_encode(&state_, block, reinterpret_cast<const int16_t*>(block),
                                static_cast<int>(length / 2));
  return {block, static_cast<size_t>(bytes)};
}

int g722_encode_file(const char* path) {
  g722_file_pass pass;
  const int64_t size = rewrite_file(G722_FILE_NAME, path, pass);
  if (size > INT_MAX) {
    errno = EOVERFLOW;
    return report_failure(G722_FILE_NAME, "write", path);
  }
  return static_cast<int>(size);
}
