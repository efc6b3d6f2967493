// The section of system calls: `strace -c -f` counts of 10-minute
// conversions by voxlathe and the ffmpeg tool, and the bytes their reads and
// writes moved, per 32 KiB of data.
#pragma once

#include <string>

#include "bench/table/programs.h"

// Without strace the section says so, and the table goes on.
std::string syscall_section(const bench_programs& p);
