// The G.722 encoder as an in-place pass over a raw 16 kHz PCM file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codec/g722.h"
#include "shared/file_rewriter.h"

inline constexpr const char* G722_FILE_NAME = "g722_encode_file";

// A fresh encoder over the blocks of one file, in order.
class g722_file_pass : public rewrite_pass {
 public:
  g722_file_pass();
  rewrite_placed apply(uint8_t* block, size_t length) override;

 private:
  g722_state state_{};
};

// Encodes the raw 16 kHz PCM file at path in place, each block first
// through `ahead` when there is one (the normalizer's gain, which places its
// result where its input lay): both in one pass over the file, which may
// hold up to four times what its encoding's 32-bit size can say. Returns
// the new size, or minus the error number after one line in owner's name;
// a size past 32 bits is a failed write (-EOVERFLOW).
int32_t g722_rewrite_file(const char* owner, const char* path, rewrite_pass* ahead);
