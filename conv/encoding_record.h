// What the chain does with one encoding, read from the record that a type's
// row points at (conv/encodings.h lists them): its encoder's making and
// release, a block's encoding, the cut under the size limit, and the
// post-pass while normalizing; or, for an encoding that a stage makes after
// the chain, that stage. The chain, the plan and the driver read the
// record; none of them asks which encoding it has.
#pragma once

#include <csignal>
#include <cstdint>

struct normalizer_state;
struct output_type;
struct block_encoder;

// The most any record's lead may be: the room a converter with fixed areas
// keeps before each of them.
inline constexpr int ENCODING_MAX_LEAD = 64;

// A block's encoding and its cut under the limit (encoding_record::encode, ::cut).
using encode_fn = int(block_encoder& e, int16_t* samples, int n);
using cut_fn = int(const uint8_t* out, int len, int room);

// A stage that makes its encoding from the closed output that the chain made
// for the row's stage-one type (output_type::stage_one_type), rewriting the
// file in place.
struct encoding_stage {
  uint32_t codec;  ///< the codec wrapper's identifier of the stage's codec and mode
  // The limit in KiB for stage one's output that keeps the stage's output
  // within limit_kb KiB (above 0); negative after its message.
  int32_t (*stage_one_limit)(const output_type& row, uint32_t limit_kb);
  // Encodes the closed stage-one output at path in place, until the end or
  // a stop; returns the new size, or a negative result after its message.
  int32_t (*run)(const output_type& row, const char* path, const volatile sig_atomic_t* stop);
};

struct encoding_record {
  const char* name = "";
  // Null for an encoding the chain makes. Set, the stage makes it and the
  // record has no function of the chain's.
  const encoding_stage* stage = nullptr;
  // Makes the encoder of one conversion into e.state, or leaves it null:
  // 0, or -22 after "<owner>: no <name>-encoder". Null: nothing to make.
  int (*open)(block_encoder& e, const char* owner) = nullptr;
  // Releases what open made; called only for a state that is not null.
  void (*close)(block_encoder& e) = nullptr;
  // Encodes n samples, which it may overwrite, into bytes that begin `lead`
  // bytes before them; returns their count. Once per block: the per-sample
  // work stays inside. Null: the block goes out as its 16-bit PCM.
  encode_fn* encode = nullptr;
  // How far before its samples a block's encoded bytes begin: 0 in place.
  // The converters leave this much room before each area the chain encodes
  // in (encoding_room); at most ENCODING_MAX_LEAD.
  int lead = 0;
  // How many of the `len` encoded bytes at out go out when only `room`
  // (less than len) may: at most room. Null: any byte may end the output.
  cut_fn* cut = nullptr;
  // Whether the normalize switch is taken: the chain then writes raw PCM,
  // and normalized_post_pass turns the closed file into the output (for an
  // encoding not made by the chain, stage one's PCM is what is normalized).
  // Not taken, the chain says so in the row's name and goes on without
  // normalizing.
  bool normalizable = false;
  // Raw PCM bytes per output byte while normalizing: the size limit and
  // the output cap count the raw bytes the chain writes.
  uint8_t normalized_factor = 1;
  // Normalizes the closed raw PCM file at path by the statistics and
  // encodes it in place; returns the new size, or 0 or below after its
  // message. Null for an encoding that is not normalizable or not made by
  // the chain.
  int32_t (*normalized_post_pass)(block_encoder& e, const normalizer_state* statistics,
                                  const char* path) = nullptr;
};

// One conversion's encoder: the row it encodes and the state its record
// made, released by that record when the owner goes.
struct block_encoder {
  const encoding_record* record = nullptr;
  const output_type* row = nullptr;
  void* state = nullptr;

  block_encoder() = default;
  block_encoder(const block_encoder&) = delete;
  block_encoder& operator=(const block_encoder&) = delete;
  ~block_encoder() {
    if (state != nullptr) record->close(*this);
  }
};
