// Peak normalization of a raw 16-bit PCM file, in two passes: statistics over
// the blocks as they are written, then a rewrite of the closed file.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/file_rewriter.h"

struct normalizer_state {
  int32_t peak;  ///< largest sample magnitude seen, 0 to 32768
};

// The level the loudest sample is scaled to: -1 dBFS.
inline constexpr int NORMALIZER_TARGET = 29204;

void normalizer_init(normalizer_state* state);
void normalizer_addstatistic(normalizer_state* state, const int16_t* samples, int count);

// Scales every sample of the file at path in place so that the loudest
// reaches NORMALIZER_TARGET, with the gain capped at 24 dB; an all-zero file
// is left as it is. Returns the file's size in bytes, or minus the error
// number (with one message on standard error) when it cannot be opened,
// read or rewritten.
int32_t normalizer_file(const normalizer_state* state, const char* path);

// The same rewrite of a file of any size (raw PCM that a later pass
// shrinks); returns its size in 64 bits, or minus the error number.
int64_t normalizer_rewrite(const normalizer_state* state, const char* path);

// The messages' name of the normalizer's file pass, alone or composed with
// an encoder.
inline constexpr const char* NORMALIZER_NAME = "normalizer_file";

// normalizer_file's pass, to run alone or ahead of an encoder in one pass
// over the file: every sample scaled by the gain the statistics give, in
// place. An all-zero statistic changes nothing.
class normalizer_gain : public rewrite_pass {
 public:
  explicit normalizer_gain(const normalizer_state* state);
  bool changes() const { return !table_.empty(); }
  rewrite_placed apply(uint8_t* block, size_t length) override;

 private:
  std::vector<uint16_t> table_;  ///< each sample's scaled word, by its own
};
