// 16-bit PCM: blocks leave the chain as they are; normalized, the
// normalizer's rewrite of the closed file is the whole post-pass.
#include "conv/encodings.h"
#include "platform/normalizer.h"

namespace {

int32_t normalized(block_encoder&, const normalizer_state* statistics, const char* path) {
  return normalizer_file(statistics, path);
}

}  // namespace

const encoding_record PCM_ENCODING = {.name = "pcm", .normalizable = true, .normalized_factor = 1,
                                      .normalized_post_pass = normalized};
