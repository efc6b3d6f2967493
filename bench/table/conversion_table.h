// The section of whole conversions: voxlathe beside the ffmpeg tool on the
// same inputs, beside a decode-only floor and a sum-of-parts floor, with the
// peak resident memory of each, and the notes that say how every column is
// measured.
#pragma once

#include <string>
#include <vector>

#include "bench/table/compared_types.h"
#include "bench/table/programs.h"

struct table_input {
  const char* label;
  const char* file;  ///< a recipe's name in inputs.cpp
  bool mp3;
};

// The in-process parts of one conversion, in ms (floor_parts' line).
struct conversion_parts {
  double mix = 0, resample = 0, encode = 0, gain = 0, write = 0;
  long long bytes = 0;
};

struct conversion_row {
  const table_input* input;
  const compared_type* type;
  bool normalize;
  double vox_ms, ffmpeg_ms, floor_ms;
  long vox_kib, ffmpeg_kib;
  int vox_status, ffmpeg_status;
  conversion_parts parts;
};

// Every input to every compared type, without and with normalization, each
// row from `pairs` rounds of voxlathe, ffmpeg and the decode floor.
std::vector<conversion_row> measure_conversions(const bench_programs& p, int pairs);

// The section in Markdown, under the machine line given.
std::string conversion_section(const std::vector<conversion_row>& rows, int pairs,
                               const std::string& machine);
