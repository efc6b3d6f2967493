// What a run does, decided before anything is done: the type and limit
// stage one converts with, the normalize switch, the stage after it and
// whether the output is rewritten in place.
#pragma once

#include <cstdint>

#include "conv/output_types.h"

struct run_plan {
  uint32_t type = 0;      ///< stage one's type
  bool normalize = false;  ///< the switch, the one place it becomes a boolean
  int32_t limit_kb = 0;   ///< stage one's limit
  // The row whose record's stage makes the output from stage one's, or null.
  const output_type* staged = nullptr;
  // The output is reopened and rewritten after stage one: it must then be a
  // regular file.
  bool rewrites_in_place = false;
};

// Plans a run of `type`, a number with a row, with the option settings
// (normalize 2 is on). A type that a stage makes runs as its stage-one type
// within the limit that keeps the stage's output within the one asked for;
// a negative limit stays as it is. Returns 0 with *plan filled, or the
// stage's negative limit after its message.
int32_t plan_run(uint32_t type, int32_t normalize, int32_t limit_kb, run_plan* plan);
