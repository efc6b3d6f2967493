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

#include "platform/scoped_file.h"

namespace {

// Quiet recordings are raised by at most 24 dB, so near-silence is not
// blown up into loud noise.
const double MAX_GAIN = std::pow(10.0, 24.0 / 20.0);

constexpr size_t BLOCK_BYTES = 65536;  // even, so only the last block may end mid-sample

int32_t fail(const char* what, const char* path) {
  const int err = errno ? errno : EIO;
  std::fprintf(stderr, "normalizer_file: can't %s %s\n", what, path);
  return -err;
}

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

// Rewrites the whole file through gain; returns its size or minus errno.
int64_t rewrite(FILE* f, double gain, const char* path) {
  const scale_table table(gain);
  std::vector<unsigned char> buffer(BLOCK_BYTES);
  unsigned char* const block = buffer.data();
  int64_t size = 0;
  for (;;) {
    const size_t got = std::fread(block, 1, BLOCK_BYTES, f);
    if (got == 0) break;
    table.apply(block, got / 2);
    errno = 0;
    if (fseeko(f, static_cast<off_t>(size), SEEK_SET) != 0) return fail("write", path);
    if (std::fwrite(block, 1, got, f) != got || std::fflush(f) != 0) return fail("write", path);
    size += static_cast<int64_t>(got);
    if (got < BLOCK_BYTES) break;
  }
  errno = 0;
  if (std::ferror(f)) return fail("read", path);
  return size;
}

int64_t file_size(FILE* f, const char* path) {
  errno = 0;
  if (fseeko(f, 0, SEEK_END) != 0) return fail("read", path);
  const off_t end = ftello(f);
  if (end < 0) return fail("read", path);
  return end;
}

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
  errno = 0;
  scoped_file f(std::fopen(path, "rb+"));
  if (!f) return fail("open", path);

  int64_t size;
  if (state->peak == 0) {
    size = file_size(f.get(), path);
  } else {
    const double gain = std::fmin(double{NORMALIZER_TARGET} / state->peak, MAX_GAIN);
    size = rewrite(f.get(), gain, path);
  }
  if (size < 0) return static_cast<int32_t>(size);

  errno = 0;
  if (std::fclose(f.release()) != 0) return fail("write", path);
  if (size > INT32_MAX) {
    std::fprintf(stderr, "normalizer_file: %s is too large\n", path);
    return -EOVERFLOW;
  }
  return static_cast<int32_t>(size);
}
