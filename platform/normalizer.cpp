// Peak normalization: the statistics keep the largest magnitude, the file
// pass scales every sample by one gain, block by block in place.
#include "platform/normalizer.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pcm_neon.h"
#include "shared/file_rewriter.h"
#include "shared/pcm_lanes.h"
#include "shared/size_result.h"
#include "shared/vector_unit.h"

namespace {

// Quiet recordings are raised by at most 24 dB, so near-silence is not
// blown up into loud noise.
const double MAX_GAIN = std::pow(10.0, 24.0 / 20.0);

// lround(s * gain) for s from 0 to 32768 and gain from 0 to 16, where the
// truncation is exact and so is the fraction left, which then decides the
// rounding as lround does, without a call.
inline int32_t scaled(int32_t s, double gain) {
  const double product = s * gain;
  const auto whole = static_cast<int32_t>(product);
  return whole + (product - whole >= 0.5 ? 1 : 0);
}

// One sample in place, through the table.
inline void look_up(const uint16_t* table, uint8_t* at) {
  uint16_t w;
  std::memcpy(&w, at, sizeof w);
  w = table[w];
  std::memcpy(at, &w, sizeof w);
}

}  // namespace

// Every 16-bit value scaled once, rounded to nearest with halves away from
// zero and clipped: a file of millions of samples then costs one lookup a
// sample, whatever the host order.
normalizer_gain::normalizer_gain(const normalizer_state* state) {
  if (state->peak == 0) return;
  const double gain = std::fmin(double{NORMALIZER_TARGET} / state->peak, MAX_GAIN);
  table_.resize(65536);
  uint16_t* table = table_.data();
  // The product of -s is the negated product of s and lround is symmetric,
  // so one magnitude gives both values; -s lies at 65536 - s.
  for (int32_t s = 0; s <= INT16_MAX; ++s) {
    const int32_t r = scaled(s, gain);
    table[s] = static_cast<uint16_t>(std::min(r, int32_t{INT16_MAX}));
    table[(65536 - s) & 0xffff] = static_cast<uint16_t>(std::max(-r, int32_t{INT16_MIN}));
  }
  table[32768] = static_cast<uint16_t>(std::max(-scaled(32768, gain), int32_t{INT16_MIN}));
  // The file's samples are little-endian; the table is indexed by a
  // sample's two bytes loaded as one host word and gives the word to store.
  if constexpr (std::endian::native != std::endian::little) {
    const auto swap = [](uint32_t w) { return static_cast<uint16_t>((w >> 8) | (w << 8)); };
    const std::vector<uint16_t> little = table_;
    for (uint32_t i = 0; i < 65536; ++i) table[swap(i)] = swap(little[i]);
  }
}

rewrite_placed normalizer_gain::apply(uint8_t* block, size_t length) {
  // Blocks are even-sized, so only the file's last byte may stand alone; it
  // is written back as it was.
  if (table_.empty()) return {block, length};
  const uint16_t* table = table_.data();
  const size_t samples = length / 2;
  // Eight at a time, so that the loop's own steps count little beside the
  // load, the lookup and the store of each sample.
  size_t i = 0;
  for (; i + 8 <= samples; i += 8) {
    for (size_t k = i; k < i + 8; ++k) look_up(table, block + 2 * k);
  }
  for (; i < samples; ++i) look_up(table, block + 2 * i);
  return {block, length};
}

void normalizer_init(normalizer_state* state) { state->peak = 0; }

void normalizer_addstatistic(normalizer_state* state, const int16_t* samples, int count) {
  int32_t peak = state->peak;
  int i = 0;
#ifdef PCM_LANES
  // The largest and the smallest value lane by lane; the magnitude of the
  // smallest may be 32768, so the two meet in 32 bits.
  using namespace pcm_lanes;
  if (count >= LANES) {
    s16x8 high = {};
    s16x8 low = {};
    const auto take = [&high, &low](s16x8 v) {
      high = v > high ? v : high;
      low = v < low ? v : low;
    };
    // Four vectors a step, so that the loop's own steps count little.
    for (; i + 4 * LANES <= count; i += 4 * LANES) {
      for (int k = 0; k < 4; ++k) take(load_s16(samples + i + k * LANES));
    }
    for (; i + LANES <= count; i += LANES) take(load_s16(samples + i));
    for (int k = 0; k < LANES; ++k) {
      peak = std::max({peak, int32_t{high[k]}, -int32_t{low[k]}});
    }
  }
#elif VECTOR_UNIT_OPTIONAL
  // The peak passes by value, so that it stays in a register here.
  if (vector_unit_present()) {
    peak = peak_neon(samples, count, peak);
    i = count - count % NEON_STEP;
  }
#endif
  // The plain loop keeps the largest and the smallest value too, which
  // costs two comparisons a sample and no magnitude; four a step, so that
  // the loop's own steps count little.
  int32_t high = 0;
  int32_t low = 0;
  const auto take = [&high, &low](int32_t v) {
    high = v > high ? v : high;
    low = v < low ? v : low;
  };
  for (; i + 4 <= count; i += 4) {
    for (int k = 0; k < 4; ++k) take(samples[i + k]);
  }
  for (; i < count; ++i) take(samples[i]);
  state->peak = std::max({peak, high, -low});
}

int64_t normalizer_rewrite(const normalizer_state* state, const char* path) {
  normalizer_gain pass(state);
  return pass.changes() ? rewrite_file(NORMALIZER_NAME, path, pass)
                        : rewrite_size(NORMALIZER_NAME, path);
}

int32_t normalizer_file(const normalizer_state* state, const char* path) {
  return size_result(normalizer_rewrite(state, path), NORMALIZER_NAME, path,
                     size_overflow::too_large);
}
