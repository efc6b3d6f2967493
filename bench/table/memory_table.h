// The section of peak resident memory: single conversions to G.722 of short,
// long and hostile inputs, beside `voxlathe -h`, and the range the WAV rows
// of the conversion table reached.
#pragma once

#include <string>
#include <vector>

#include "bench/table/conversion_table.h"
#include "bench/table/programs.h"
#include "bench/table/startup_table.h"

std::string memory_section(const bench_programs& p, const std::vector<conversion_row>& rows,
                           const startup_figures& startup);
