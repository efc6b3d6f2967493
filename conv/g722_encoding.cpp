// G.722 at 64 kbit/s: one byte per pair of samples, in place. Normalized,
// the closed raw PCM is scaled and encoded in one pass over the file.
#include <cstdio>

#include "codec/g722.h"
#include "codec/g722_file_pass.h"
#include "conv/encodings.h"
#include "platform/normalizer.h"

namespace {

int make(block_encoder& e, const char* owner) {
  e.state = g722_new();
  if (e.state != nullptr) return 0;
  std::fprintf(stderr, "%s: no g722-encoder\n", owner);
  return -22;
}

void release(block_encoder& e) { g722_free(static_cast<g722_state*>(e.state)); }

int encode(block_encoder& e, int16_t* samples, int n) {
  return g722_encode(static_cast<g722_state*>(e.state), reinterpret_cast<uint8_t*>(samples),
                     samples, n);
}

int32_t normalized(block_encoder&, const normalizer_state* statistics, const char* path) {
  normalizer_gain gain(statistics);
  return g722_rewrite_file(NORMALIZER_NAME, path, &gain);
}

}  // namespace

// Normalized: two bytes a sample in, one byte a pair out.
const encoding_record G722_ENCODING = {
    .name = "g722", .open = make, .close = release, .encode = encode, .normalizable = true,
    .normalized_factor = 4, .normalized_post_pass = normalized};
