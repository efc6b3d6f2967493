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

constexpr const char* NORMALIZER_NAME = "normalizer_file";

// Quiet recordings are raised by at most 24 dB, so near-silence is not
// blown up into loud noise.
const double MAX_GAIN = std::pow(10.0, 24.0 / 20.0);

int16_t scale(int16_t sample, double gain) {
  const long v = std::lround(sample * gain);
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// Every 16-bit value scaled once, as little-endian bytes, indexed by the
// sample's two bytes as they lie in the file: a file of millions of samples
// then costs one lookup a sample, whatever the host order.
class scale_table {
 public:
  explicit scale_table(double gain) : bytes_(2 * 65536) {
    for (uint32_t i = 0; i < 65536; ++i) {
      const auto s = static_cast<int16_t>(static_cast<uint16_t>(i));
      const auto u = static_cast<uint16_t>(scale(s, gain));
      bytes_[2 * i] = static_cast<unsigned char>(u & 0xff);
      bytes_[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
  }
  void apply(unsigned char* bytes, size_t samples) const {
    for (size_t i = 0; i < samples; ++i) {
      unsigned char* p = bytes + 2 * i;
      const unsigned char* q = bytes_.data() + 2 * (p[0] | (p[1] << 8));
      p[0] = q[0];
      p[1] = q[1];
    }
  }

 private:
  std::vector<unsigned char> bytes_;
};

// The file pass: every sample through the table, in place.
class gain_pass : public rewrite_pass {
 public:
  explicit gain_pass(double gain) : table_(gain) {}
  rewrite_placed apply(uint8_t* block, size_t length) override {
    // Blocks are even-sized, so only the file's last byte may stand alone;
    // it is written back as it was.
    table_.apply(block, length / 2);
    return {block, length};
  }

 private:
  scale_table table_;
};

}  // namespace

void normalizer_init(normalizer_state* state) { state->peak = 0; }

void normalizer_addstatistic(normalizer_state* state, const int16_t* samples, int count) {
  int32_t peak = state->peak;
  for (int i = 0; i < count; ++i) {
    const int32_t magnitude = std::abs(int32_t{samples[i]});
    if (magnitude > peak) peak = magnitude;
  }
  state->peak = peak;
}

int32_t normalizer_file(const normalizer_state* state, const char* path) {
  int64_t size;
  if (state->peak == 0) {
    size = rewrite_size(NORMALIZER_NAME, path);
  } else {
    gain_pass pass(std::fmin(double{NORMALIZER_TARGET} / state->peak, MAX_GAIN));
    size = rewrite_file(NORMALIZER_NAME, path, pass);
  }
  if (size < 0) return static_cast<int32_t>(size);
  if (size > INT32_MAX) {
    std::fprintf(stderr, "%s: %s is too large\n", NORMALIZER_NAME, printable(path).c_str());
    return -EOVERFLOW;
  }
  return static_cast<int32_t>(size);
}
