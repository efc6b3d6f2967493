// The per-block conversion chain both converters share: mix-down, the two
// resamplers, loudness statistics, encoding by the record of the type's
// encoding, the size limit and the write; and the end of a conversion, with
// the record's post-pass over the closed output file. The chain opens and
// owns what both converters need for this; a converter keeps only its input
// and its buffer's layout.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "boundary/chain_settings.h"
#include "conv/encoding_record.h"
#include "conv/output_flags.h"
#include "platform/normalizer.h"
#include "shared/owners.h"
#include "platform/resample.h"

// Values a first resampler gathers before it converts them.
inline constexpr int CHAIN_BATCH_VALUES = 4096;

// The most bytes an output may have: the results that report its size are
// signed 32-bit.
inline constexpr int64_t CHAIN_MAX_OUTPUT = INT32_MAX;

// The most bytes a conversion to `type` writes before "output too large":
// CHAIN_MAX_OUTPUT, or for the raw PCM that the post-pass of a normalized
// encoding shrinks, as much as becomes an output of that size (the record's
// normalized_factor). The cap belongs to the output delivered, not to an
// intermediate file.
int64_t chain_written_cap(uint32_t type, bool normalize);

class block_chain {
 public:
  block_chain() = default;
  block_chain(const block_chain&) = delete;
  block_chain& operator=(const block_chain&) = delete;

  // Opens the chain of one conversion: the settings, the output file with its
  // buffer, the encoder, the resamplers (the first only for a known input
  // rate; 0 leaves it to set_rate) and the type's header, in this order.
  // Returns 0, or after its message in the owner's name minus the error
  // number of the output's open or write, or -22 when an encoder or
  // resampler cannot be had.
  int open(const chain_settings& settings);

  // The stream's rate is (now) `rate`: what an earlier first resampler holds
  // back goes through the chain at the old rate, then a new one is made.
  // Does nothing for a type without resampling or for the same rate. Returns
  // as block, or -22 when the resampler cannot be had.
  int set_rate(uint32_t rate);

  // How many of `values` one block call may take: whole frames of `channels`
  // values when the chain mixes them down, and few enough that the first
  // resampler's output fits the layout's area (but one frame at least).
  int block_values(int values, int channels) const;

  // Runs the chain on n values at read_pos, interleaved over `channels`.
  // With a first resampler its output goes to the layout's area; without one
  // the chain works on read_pos itself. Without a size limit, a first
  // resampler gathers blocks into batches of CHAIN_BATCH_VALUES; what a
  // batch holds at the end (or a stop) goes through in finish. Returns
  // CHAIN_GO_ON, CHAIN_DONE, or a negative result that ends the conversion:
  // -1 for a type the chain does not make (no row, or an encoding a later
  // stage makes), minus the error number when the write fails, and -EFBIG
  // (after "output too large") when the bytes written would pass
  // chain_written_cap; the output then ends at that size.
  int block(int16_t* read_pos, int n, int channels);

  // End of the conversion's audio: what both resamplers hold back goes
  // through the rest of the chain, unless the limit has been reached. Same
  // results as block.
  int finish();

  // Ends the conversion with `status`, 0 for audio that went through or the
  // negative result that stopped it: closes the output and checks the close,
  // then, on success, runs the encoding record's post-pass (normalizing in
  // place, then encoding in place). Returns `status` when it is negative,
  // else the close's error, else the post-pass's result (the file's new
  // size, or 0 or below on failure), or the bytes written without a
  // post-pass.
  int32_t end(int32_t status);

  // True when the chain mixes its input down to one channel.
  bool mixes_down() const { return (flags_ & OUT_MONO) != 0; }
  // True once a write or the close of the output has failed.
  bool write_failed() const { return write_failed_; }

 private:
  int failed(const char* what);
  int make_first(uint32_t rate);
  int write_header();
  int limit_and_write(const uint8_t* output, int len);
  int encode_and_write(int16_t* samples, int n);
  int through_second(int16_t* samples, int n);
  int run_batch();
  int drain(resampler* held, int (block_chain::*rest)(int16_t*, int));
  int drain_first();
  bool limit_reached() const { return limit_ < 0 && total_ > 0; }
  int close_output();
  int32_t run_post_pass();

  const char* owner_ = nullptr;  ///< converter name, first field of messages
  const char* out_path_ = nullptr;
  const output_type* row_ = nullptr;  ///< null for a number without a type
  uint32_t flags_ = 0;
  bool makes_blocks_ = false;  ///< a row whose encoding the chain makes
  // Write raw PCM and collect statistics, for the record's post-pass.
  bool normalizing_ = false;
  // How a block leaves the chain: the record's encoding and cut, or none of
  // them (16-bit PCM, cut anywhere) while normalizing.
  encode_fn* encode_ = nullptr;
  cut_fn* cut_ = nullptr;
  int lead_ = 0;  ///< bytes before the samples where the encoded bytes begin
  int64_t limit_ = 0;          ///< bytes still allowed; 0 none, -1 reached
  int64_t written_cap_ = CHAIN_MAX_OUTPUT;  ///< chain_written_cap of the conversion
  int64_t total_ = 0;          ///< bytes written so far
  bool write_failed_ = false;  ///< a write or close of the output failed
  uint32_t rate_ = 0;          ///< input rate of the first resampler
  bool batching_ = false;      ///< blocks are queued in the first resampler
  chain_layout layout_{};
  normalizer_state normalizer_{};

  // The output's stream buffer: blocks of a few hundred bytes go out in
  // writes of 64 KiB. Declared before the stream, so it outlives it.
  char out_buffer_[1 << 16];
  scoped_file out_;  ///< closed and checked by close_output
  // Released in reverse: the encoder (and what its record loaded for it),
  // the first resampler, then the second.
  scoped_resampler second_;  ///< 8000 to 4000 Hz, in place
  scoped_resampler first_;
  block_encoder encoder_;
};
