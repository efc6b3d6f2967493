// The output types, one row each, and the flag words the device knows them
// by (their bits in conv/output_flags.h). A row says what the chain makes
// for a type: rate, mix-down, the record of its encoding
// (conv/encodings.h), the companding law, the header, the stage-one type
// and framing of an encoding a stage makes, and the usage words. What is done with an encoding (its encoder, a block's
// encoding, the cut under the size limit, normalizing and the post-pass)
// is in its record, which the chain reads.
//
// A new type of an existing encoding is a row here, and a new companding
// law its codec beside codec/alaw.h; the usage text is made from the rows.
// A new encoding is, besides its rows, a record of its own in
// conv/<name>_encoding.cpp, listed in conv/encodings.h, and its codec; one
// that the chain does not make (as Speex) has the stage that makes it in its
// record, which the driver runs from the plan. Either way the manual, the README's
// type table and the package test's list of types name each type by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/alaw.h"
#include "conv/encodings.h"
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

// A row of the device's A-law: mono, bit-reversed, behind a 4-byte header.
constexpr output_type pcma_row(output_type row) {
  row.name = "pcma";
  row.mono = true;
  row.encoding = &COMPANDED_ENCODING;
  row.compand = alaw_encode_block;
  row.pcma = true;
  row.header_size = PCMA_HEADER_SIZE;
  return row;
}

// Indexed by the type's number.
inline constexpr auto OUTPUT_TYPES = std::to_array<output_type>({
    {.name = "pcm",
     .rate = 16000,
     .mono = true,
     .encoding = &PCM_ENCODING,
     .wav_reports_values = true,
     .usage = "  pcm (resampled to 16 KHz)"},
    {.name = "g722",
     .rate = 16000,
     .mono = true,
     .encoding = &G722_ENCODING,
     .usage = " g722"},
    {.name = "pcm", .mono = true, .encoding = &PCM_ENCODING, .usage = " pcm (original) mono"},
    {.name = "pcm", .encoding = &PCM_ENCODING, .usage = " pcm (original)"},
    {.name = "pcm",
     .rate = 8000,
     .mono = true,
     .encoding = &PCM_ENCODING,
     .usage = " (resampled to 8 KHz)"},
    {.name = "speex",
     .rate = 8000,
     .mono = true,
     .encoding = &SPEEX_ENCODING,
     .stage_one_type = 4,
     .length_prefixed = true,
     .usage = " speex(tam-format)"},
    pcma_row({.rate = 4000,
              .header = {0xAB, 0xAA, 0xAA, 0xAA},
              .usage_on_new_line = true,
              .usage = " pcma-4kHz 0 sec Format (Header: AB AA AA AA)"}),
    pcma_row({.rate = 4000,
              .header = {0xAA, 0xAA, 0xAA, 0xAA},
              .usage = " pcma-4Khz 1 sec-Format (Header: AA AA AA AA)"}),
    pcma_row({.rate = 8000,
              .header = {0xAB, 0xAB, 0xAA, 0xAA},
              .usage = " pcma 0 sec-Format (Header: AB AB AA AA)"}),
    pcma_row({.rate = 8000,
              .header = {0xAA, 0xAB, 0xAA, 0xAA},
              .usage = " pcma 1 sec-Format (Header: AA AB AA AA)"}),
    {.name = "celt",
     .rate = 32000,
     .mono = true,
     .encoding = &CELT_ENCODING,
     .usage = " celt"},
    // Its flag word names no rate: stage one makes it as type 4.
    {.name = "speex",
     .encoding = &SPEEX_ENCODING,
     .stage_one_type = 4,
     .usage = " pure speex"},
});

inline constexpr uint32_t OUT_TYPE_COUNT = OUTPUT_TYPES.size();

// The row of a type, or null for a number without one.
constexpr const output_type* output_type_of(uint32_t type) {
  return type < OUT_TYPE_COUNT ? &OUTPUT_TYPES[type] : nullptr;
}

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

inline constexpr auto type_flags = [] {
  std::array<uint32_t, OUT_TYPE_COUNT> f{};
  for (uint32_t i = 0; i < OUT_TYPE_COUNT; ++i) f[i] = flags_of(OUTPUT_TYPES[i]);
  return f;
}();

// The words of the first twelve types are the ones the device knows: the
// rows must keep them (their classes: tests/encoding_records_test).
constexpr bool keeps_device_words() {
  constexpr uint32_t words[] = {0x03, 0x03, 0x02, 0x00, 0x0A, 0x0A,
                                0x16, 0x16, 0x0E, 0x0E, 0x22, 0x00};
  for (uint32_t i = 0; i < 12; ++i)
    if (type_flags[i] != words[i]) return false;
  return true;
}
static_assert(OUT_TYPE_COUNT >= 12 && keeps_device_words());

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
