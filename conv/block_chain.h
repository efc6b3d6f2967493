// The per-block conversion chain both converters share: mix-down, the two
// resamplers, loudness statistics, encoding by the type's class, the size
// limit and the write; and the post-pass over the closed output file. The
// chain opens and owns what both converters need for this; a converter
// keeps only its input and its buffer's layout.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "codec/celt_plugin.h"
#include "codec/g722.h"
#include "platform/normalizer.h"
#include "platform/owners.h"
#include "platform/resample.h"

// How a type's blocks leave the chain, decided once when it opens.
enum class chain_class {
  none,  ///< a type without one: every block fails with -1
  pcm,   ///< 16-bit PCM as it is, or raw PCM for a post-pass
  alaw,
  g722,
  celt,
};

// What is done to the closed output, decided when the chain opens.
enum class chain_post { none, normalize, normalize_g722, normalize_celt };

// Where the converter's buffer lets the chain work.
struct chain_layout {
  int16_t* resampled = nullptr;  ///< the first resampler's output area
  int capacity = 0;              ///< values it holds
  int celt_lead = 0;             ///< bytes of room before the samples for CELT records
  int celt_room = 0;             ///< sixth argument of celt_encode_block_if
};

struct block_chain {
  const char* owner = nullptr;  ///< converter name, first field of messages
  const char* out_path = nullptr;
  uint32_t type = 0;
  uint32_t flags = 0;  ///< type_flags[type]
  chain_class encoding = chain_class::none;
  chain_post post = chain_post::none;
  int normalize = 0;           ///< write raw PCM and collect statistics
  int64_t limit = 0;           ///< bytes still allowed; 0 none, -1 reached
  int64_t total = 0;           ///< bytes written so far
  bool write_failed = false;   ///< a write or close of the output failed
  uint32_t rate = 0;           ///< input rate of the first resampler
  chain_layout layout;
  normalizer_state normalizer{};

  // The output's stream buffer: blocks of a few hundred bytes go out in
  // writes of 64 KiB. Declared before the stream, so it outlives it.
  char out_buffer[1 << 16];
  scoped_file out;  ///< closed and checked by chain_close_output
  // Released in reverse: the encoder, the plug-in library, the first
  // resampler, then the second.
  scoped_resampler second;  ///< 8000 to 4000 Hz, in place
  scoped_resampler first;
  scoped_plugin_library plugin_library;
  scoped_celt_encoder celt_encoder;
  scoped_g722 g722;
  celt_plugin celt{};
};

inline constexpr int CHAIN_GO_ON = 0;
inline constexpr int CHAIN_DONE = 1;  ///< the size limit has been reached

// Opens the chain of one conversion: the settings and the type's class, the
// output file with its buffer, the encoder, the resamplers (the first only
// for a known input rate; 0 leaves it to chain_set_rate) and the A-law
// header, in this order. Returns 0, or after its message in owner's name
// minus the error number of the output's open or write, or -22 when an
// encoder or resampler cannot be had.
int chain_open(block_chain* chain, const char* owner, const char* out_path, uint32_t type,
               int normalize, int32_t limit_kb, uint32_t rate);

// True when a conversion to `type` rewrites its closed output in place:
// normalizing a type that supports it. The driver refuses such an output
// when it is not a regular file.
bool chain_rewrites_output(uint32_t type, int normalize);

// The stream's rate is (now) `rate`: what an earlier first resampler holds
// back goes through the chain at the old rate, then a new one is made. Does
// nothing for a type without resampling or for the same rate. Returns as
// chain_block, or -22 when the resampler cannot be had.
int chain_set_rate(block_chain* chain, uint32_t rate);

// The most bytes an output may have: the results that report its size are
// signed 32-bit.
inline constexpr int64_t CHAIN_MAX_OUTPUT = INT32_MAX;

// The most bytes a conversion to `type` writes before "output too large":
// CHAIN_MAX_OUTPUT, or for the raw PCM that the post-pass of normalized
// G.722 and CELT shrinks, as much as becomes an output of that size. The cap
// belongs to the output delivered, not to an intermediate file.
int64_t chain_written_cap(uint32_t type, int normalize);

// The bytes written so far as a result says them, at most CHAIN_MAX_OUTPUT.
int32_t chain_written(const block_chain* chain);

// Runs the chain on n values at read_pos, interleaved over `channels`. With
// a first resampler its output goes to the layout's area; without one the
// chain works on read_pos itself. Returns CHAIN_GO_ON, CHAIN_DONE, or a
// negative result that ends the conversion: -1 for a type without encoding
// class, minus the error number when the write fails, and -EFBIG (after
// "output too large") when the written bytes would pass chain_written_cap;
// the output then ends at that size.
int chain_block(block_chain* chain, int16_t* read_pos, int n, int channels);

// How many of `values` one chain_block call may take: whole frames of
// `channels` values when the chain mixes them down, and few enough that the
// first resampler's output fits the layout's area (but one frame at least).
int chain_block_values(const block_chain* chain, int values, int channels);

// End of the conversion's audio: what both resamplers hold back goes through
// the rest of the chain, unless the limit has been reached. Same results as
// chain_block.
int chain_finish(block_chain* chain);

// Closes the output file and checks the close. Returns 0 or minus the error
// number, with a message.
int chain_close_output(block_chain* chain);

// After the output is closed: normalizes it in place and, for G.722 and CELT,
// encodes it in place. Returns the post-pass's result (the file's new size,
// or 0 or below on failure), or the bytes written without a post-pass.
int32_t chain_post_pass(block_chain* chain);
