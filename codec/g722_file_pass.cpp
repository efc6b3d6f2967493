// The G.722 file pass: a raw 16 kHz PCM file encoded in place, a quarter of
// its size behind the read position.
#include "codec/g722_file_pass.h"

#include "codec/g722.h"
#include "shared/size_result.h"

g722_file_pass::g722_file_pass() = default;

rewrite_placed g722_file_pass::apply(uint8_t* block, size_t length) {
  // One byte per pair of samples, written over the pairs already read; an
  // odd sample waits in the state for its partner in the next block.
  const int bytes = g722_encode(&state_, block, reinterpret_cast<const int16_t*>(block),
                                static_cast<int>(length / 2));
  return {block, static_cast<size_t>(bytes)};
}

int32_t g722_rewrite_file(const char* owner, const char* path, rewrite_pass* ahead) {
  g722_file_pass encoder;
  int64_t size = 0;
  if (ahead != nullptr) {
    rewrite_pair both(*ahead, encoder);
    size = rewrite_file(owner, path, both);
  } else {
    size = rewrite_file(owner, path, encoder);
  }
  return size_result(size, owner, path, size_overflow::failed_write);
}

int g722_encode_file(const char* path) { return g722_rewrite_file(G722_FILE_NAME, path, nullptr); }
