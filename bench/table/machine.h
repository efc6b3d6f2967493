// What a section was measured on: the commit, the CPU and its count, the
// kernel, the ffmpeg tool's version and the load of the machine, which
// other work on it shows in the times.
#pragma once

#include <string>

// The 1-minute load average.
std::string load_average();

// The line under the heading of the conversions and of the instruction
// counts, ending in a blank line.
std::string machine_line(const std::string& commit, const std::string& ffmpeg,
                         const std::string& load_at_start);

// The line that ends a part of the run: what it was ("The counts"), how long
// it took and the load at its end.
std::string duration_line(const std::string& what, double minutes);
