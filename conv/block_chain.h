// The per-block conversion chain both converters share: mix-down, the two
// resamplers, loudness statistics, encoding by the type's class, the size
// limit and the write; and the post-pass over the closed output file.
#pragma once

#include <cstdint>
#include <cstdio>

struct celt_plugin;
struct g722_state;
struct normalizer_state;
struct resampler;

// What one conversion's blocks need. The converter owns every resource named
// here; the chain only uses them.
struct block_chain {
  const char* owner = nullptr;     ///< converter name, first field of messages
  const char* out_path = nullptr;
  FILE* out = nullptr;
  uint32_t type = 0;
  uint32_t flags = 0;              ///< type_flags[type]
  int normalize = 0;               ///< write raw PCM and collect statistics
  int32_t limit = 0;               ///< bytes still allowed; 0 none, -1 reached
  int32_t total = 0;               ///< bytes written so far
  resampler* first = nullptr;
  resampler* second = nullptr;     ///< 8000 to 4000 Hz, in place
  normalizer_state* normalizer = nullptr;
  g722_state* g722 = nullptr;
  const celt_plugin* celt = nullptr;
  void* celt_encoder = nullptr;
  int celt_room = 0;               ///< sixth argument of celt_encode_block_if
  int celt_lead = 0;               ///< bytes of output room before the samples
  int sample_capacity = 0;         ///< values the sample area holds
};

inline constexpr int CHAIN_GO_ON = 0;
inline constexpr int CHAIN_DONE = 1;  ///< the size limit has been reached

// Runs the chain on n values at read_pos, interleaved over `channels`.
// sample_area receives the first resampler's output and is read_pos itself
// when there is no first resampler; the CELT output area lies celt_lead bytes
// before it. Returns CHAIN_GO_ON, CHAIN_DONE, or a negative result that ends
// the conversion: -1 for a type without encoding class, minus the error
// number when the write fails.
int chain_block(block_chain* chain, int16_t* read_pos, int16_t* sample_area,
                int n, int channels);

// How many of `values` one chain_block call may take: whole frames of
// `channels` values when the chain mixes them down, and few enough that the
// first resampler's output fits the sample area (but one frame at least).
int chain_block_values(const block_chain* chain, int values, int channels);

// End of a stream at one rate: runs what the first resampler still holds back
// through the rest of the chain, unless the limit has been reached. Same
// results as chain_block. The second resampler's stream goes on.
int chain_drain(block_chain* chain, int16_t* sample_area);

// End of the conversion's audio: chain_drain, then what the second resampler
// holds back through statistics, encoding, limit and write.
int chain_finish(block_chain* chain, int16_t* sample_area);

// Set-up of the A-law types: writes the type's header, lowers a positive
// limit by its size and turns normalizing off (with a message when it was
// asked for). Returns 0 or minus the error number of a failed write.
int chain_start_pcma(block_chain* chain);

// Closes the output file and checks the close. Returns 0 or minus the error
// number, with a message.
int chain_close_output(block_chain* chain);

// After the output is closed: normalizes it in place and, for G.722 and CELT,
// encodes it in place. Returns the post-pass's result (the file's new size,
// or 0 or below on failure).
int32_t chain_post_pass(block_chain* chain);
