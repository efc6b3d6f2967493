// What a run does, decided before anything is done: the type and limit
// stage one converts with, the normalize switch, the Speex stage after it
// and whether the output is rewritten in place.
#pragma once

#include <cstdint>

#include "conv/output_types.h"

struct run_plan {
  uint32_t type = 0;      ///< stage one's type
  bool normalize = false;  ///< the switch, the one place it becomes a boolean
  int32_t limit_kb = 0;   ///< stage one's limit
  speex_framing speex = speex_framing::none;  ///< the Speex stage after stage one
  // The output is reopened and rewritten after stage one: it must then be a
  // regular file.
  bool rewrites_in_place = false;
};

// Plans a run of `type`, a number with a row, with the option settings
// (normalize 2 is on). The Speex types run as their stage-one type within
// the PCM limit that keeps the Speex file within the one asked for; a
// negative limit stays as it is. Returns 0 with *plan filled, or
// speex_codec_limit's negative result after its message.
int32_t plan_run(uint32_t type, int32_t normalize, int32_t limit_kb, run_plan* plan);
