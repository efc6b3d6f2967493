// The output types, one row each, and the flag words the device knows them
// by (their bits in conv/output_flags.h).
//
// A new type of an existing encoding is a row here, and a new companding
// law its codec beside codec/alaw.h; the usage text is made from the rows.
// A new encoding is, besides its rows, a record of its own in
// conv/<name>_encoding.cpp, listed in conv/encodings.h, and its codec; one
// that the chain does not make (as Speex) has the stage that makes it in its
// record, which the driver runs from the plan. Either way the manual, the
// README's type table and the package test's list of types name each type
// by hand.
#pragma once

#include <array>
#include <cstdint>

#include "codec/alaw.h"
#include "conv/encodings.h"
#include "conv/output_types.h"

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

