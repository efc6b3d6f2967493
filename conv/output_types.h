// The output types as the chain, the plan and the driver see them: a row
// says what the chain makes for a type: rate, mix-down, the record of its
// encoding (conv/encodings.h), the companding law, the header, the
// stage-one type and framing of an encoding a stage makes, and the words
// that name it. What is done with an encoding (its encoder, a block's
// encoding, the cut under the size limit, normalizing and the post-pass,
// or the stage that makes it) is in its record. The rows themselves, with
// the flag words the device knows them by, are in conv/output_type_table.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "conv/encoding_record.h"
#include "conv/output_flags.h"

inline constexpr int PCMA_HEADER_SIZE = 4;

// A companding law: one byte per sample; out may be the same memory as in.
// Returns count.
using compand_fn = int(uint8_t* out, const int16_t* in, int count);

struct output_type {
  // The type's short name, in its messages ("convert to pcma: ...").
  const char* name = "";
  uint32_t rate = 0;  ///< rate of the output's flag word; 0 keeps the input's
  bool mono = false;
  const encoding_record* encoding = nullptr;
  compand_fn* compand = nullptr;  ///< the law of a companded type
  bool pcma = false;              ///< the device's A-law: OUT_PCMA in the flag word
  // Written as it stands before the data, and counted by the size limit.
  uint8_t header_size = 0;
  std::array<uint8_t, PCMA_HEADER_SIZE> header{};
  // For an encoding a stage makes (encoding_record::stage): the type stage
  // one makes for it, and whether each of its frames has a length byte
  // before it (TAM framing). Every other type is made as it is.
  uint8_t stage_one_type = 0;
  bool length_prefixed = false;
  // Without normalizing, the WAV converter reports 16-bit values, not bytes.
  bool wav_reports_values = false;
  bool usage_on_new_line = false;
  const char* usage = "";  ///< the words after "N:" in the usage text
};

// The row of a type, or null for a number without one.
const output_type* output_type_of(uint32_t type);

// The flag word of a row.
constexpr uint32_t flags_of(const output_type& t) {
  uint32_t flags = t.mono ? OUT_MONO : 0;
  if (t.pcma) flags |= OUT_PCMA;
  if (t.rate == 32000) flags |= OUT_32K;
  if (t.rate == 16000) flags |= OUT_16K;
  if (t.rate == 8000) flags |= OUT_8K;
  if (t.rate == 4000) flags |= OUT_4K;
  return flags;
}

// Whether a conversion to `t` with the normalize switch `normalize`
// normalizes: the one place that says so, for the plan and the chain.
inline bool normalizes(const output_type& t, bool normalize) {
  return normalize && t.encoding->normalizable;
}

// The header in front of the A-law data of types 6 to 9, or null for a type
// without one.
const uint8_t* pcma_header(uint32_t type);

// The room a converter leaves before each area the chain encodes in for
// `type`: its record's lead, rounded up to 16 bytes so that the area keeps
// the alignment of the buffer it lies in; at most ENCODING_MAX_LEAD, and 0
// for a number without a row.
int encoding_room(uint32_t type);

// Target rate of the first resampler for a flag word.
uint32_t first_resampler_rate(uint32_t flags);

// The --type line of the usage text, made from the rows.
const char* output_types_usage();
