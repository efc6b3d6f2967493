// The G.722 encoder as an in-place pass over a raw 16 kHz PCM file.
#pragma once

#include <cstdio>

#include "codec/g722.h"
#include "platform/file_rewriter.h"

inline constexpr const char* G722_FILE_NAME = "g722_encode_file";

// A fresh encoder over the blocks of one file, in order.
class g722_file_pass : public rewrite_pass {
 public:
  g722_file_pass();
  rewrite_placed apply(uint8_t* block, size_t length) override;

 private:
  g722_state state_{};
};
