// Where the benchmark table finds what it runs: voxlathe and the floor
// programs of the build directory it lies in, the tools it compares and
// counts with, and the folder that holds its inputs, outputs and logs.
#pragma once

#include <string>

struct bench_programs {
  std::string bin;   ///< the build directory: voxlathe and the floor programs
  std::string data;  ///< bench-data/ in it
  std::string voxlathe;
  std::string ffmpeg, strace, true_program;  ///< found through PATH
  std::string time = "/usr/bin/time";         ///< GNU time, not the shell's keyword
};

// The programs beside the running bench_table; makes the data folder.
bench_programs find_bench_programs();
