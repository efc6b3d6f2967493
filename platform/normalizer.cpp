// Peak normalization: the statistics keep the largest magnitude, the file
// pass scales every sample by one gain, block by block in place.
#include "platform/normalizer.h"

#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/failure.h"
#include "platform/file_rewriter.h"

namespace {

// Quiet recordings are raised by at most 24 dB, so near-silence is not
// blown up into loud noise.
const double MAX_GAIN = std::pow(10.0, 24.0 / 20.0);

int16_t scale(int16_t sample, double gain) {
  const long v = std::lround(sample * gain);
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

}  // namespace

// Every 16-bit value scaled once, as little-endian bytes, indexed by the
// sample's two bytes as they lie in the file: a file of millions of samples
// then costs one lookup a sample, whatever the host order.
normalizer_gain::normalizer_gain(const normalizer_state* state) {
  if (state->peak == 0) return;
  const double gain = std::fmin(double{NORMALIZER_TARGET} / state->peak, MAX_GAIN);
  table_.resize(2 * 65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(i));
    const auto u = static_cast<uint16_t>(scale(s, gain));
    table_[2 * i] = static_cast<unsigned char>(u & 0xff);
    table_[2 * i + 1] = static_cast<unsigned char>(u >> 8);
  }
}

rewrite_placed normalizer_gain::apply(uint8_t* block, size_t length) {
  // Blocks are even-sized, so only the file's last byte may stand alone; it
  // is written back as it was.
  if (table_.empty()) return {block, length};
  const size_t samples = length / 2;
  for (size_t i = 0; i < samples; ++i) {
    unsigned char* p = block + 2 * i;
    const unsigned char* q = table_.data() + 2 * (p[0] | (p[1] << 8));
    p[0] = q[0];
    p[1] = q[1];
  }
  return {block, length};
}

void normalizer_init(normalizer_state* state) { state->peak = 0; }

void normalizer_addstatistic(normalizer_state* state, const int16_t* samples, int count) {
  int32_t peak = state->peak;
  for (int i = 0; i < count; ++i) {
    const int32_t magnitude = std::abs(int32_t{samples[i]});
    if (magnitude > peak) peak = magnitude;
  }
  state->peak = peak;
}

int64_t normalizer_rewrite(const normalizer_state* state, const char* path) {
  normalizer_gain pass(state);
  return pass.changes() ? rewrite_file(NORMALIZER_NAME, path, pass)
                        : rewrite_size(NORMALIZER_NAME, path);
}

int32_t normalizer_file(const normalizer_state* state, const char* path) {
  const int64_t size = normalizer_rewrite(state, path);
  if (size < 0) return static_cast<int32_t>(size);
  if (size > INT32_MAX) {
    std::fprintf(stderr, "%s: %s is too large\n", NORMALIZER_NAME, printable(path).c_str());
    return -EOVERFLOW;
  }
  return static_cast<int32_t>(size);
}
