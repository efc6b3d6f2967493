// The start-up section: `voxlathe -h` against `true`, run alternately, and
// the difference of their medians.
#pragma once

#include <string>

#include "bench/table/programs.h"

struct startup_figures {
  double help_ms = 0, true_ms = 0;
  long help_kib = 0, true_kib = 0;
  int help_status = 0;
};

startup_figures measure_startup(const bench_programs& p, int pairs);

std::string startup_section(const startup_figures& f, int pairs);
