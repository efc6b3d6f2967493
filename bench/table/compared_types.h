// The output types the conversion table measures, each beside the ffmpeg
// tool's nearest conversion, and the command lines that run both.
#pragma once

#include <string>
#include <vector>

#include "bench/table/programs.h"

constexpr int FFMPEG_ARGS = 16;

// A voxlathe type and the ffmpeg tool's output options for it; normalized
// runs stand beside the same plain conversion.
struct compared_type {
  int type;
  const char* label;
  const char* ffmpeg[FFMPEG_ARGS];
};

inline constexpr compared_type COMPARED_TYPES[] = {
    {0, "0 PCM 16k", {"-ar", "16000", "-ac", "1", "-f", "s16le"}},
    {1, "1 G.722", {"-c:a", "g722", "-ar", "16000", "-ac", "1", "-f", "g722"}},
    {4, "4 PCM 8k", {"-ar", "8000", "-ac", "1", "-f", "s16le"}},
    {5, "5 Speex", {"-c:a", "libspeex", "-ar", "8000", "-ac", "1", "-b:a", "8k", "-f", "ogg"}},
    {8, "8 A-law", {"-ar", "8000", "-ac", "1", "-f", "alaw"}},
    // libopus takes no 32 kHz; 48 kHz keeps the band of 32 kHz CELT. 62.4
    // kbit/s constant is CELT's 39-byte frames every 5 ms.
    {10,
     "10 CELT",
     {"-c:a", "libopus", "-application", "lowdelay", "-frame_duration", "5", "-ar", "48000", "-ac",
      "1", "-b:a", "62400", "-vbr", "off", "-f", "ogg"}},
};

// The entry of voxlathe type `type`; the run fails when the table has none.
const compared_type& compared_type_of(int type);

// The ffmpeg options of t, as one line.
std::string ffmpeg_options(const compared_type& t);

// Where the measured runs write: each run writes a new file there.
std::string voxlathe_output(const bench_programs& p);
std::string ffmpeg_output(const bench_programs& p);

std::vector<std::string> voxlathe_argv(const bench_programs& p, const std::string& in, int type,
                                       bool normalize);
std::vector<std::string> ffmpeg_argv(const bench_programs& p, const std::string& in,
                                     const compared_type& t);
