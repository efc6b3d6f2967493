// What a section was measured on: the commit, the CPU and its count, the
// kernel, the ffmpeg tool's version and the load of the machine, which
// other work on it shows in the times.
#pragma once

#include <string>

// The 1-minute load average.
std::string load_average();

// The line under a section's heading, ending in a blank line.
std::string machine_line(const std::string& commit, const std::string& ffmpeg,
                         const std::string& load_at_start);

// The line that ends the table: how long the run took and the load at its end.
std::string duration_line(double minutes);
