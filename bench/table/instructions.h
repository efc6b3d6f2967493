// Exact instruction counts of whole runs, independent of the machine's load:
// callgrind for the build's own architecture, and qemu-user for a cross
// build's, with every instruction a translation block of its own
// (-singlestep): either its exec log (-d exec,nochain), one line for each
// instruction executed, the lines counted through a pipe, never stored; or,
// the same count a hundred times faster, the plug-in bench/qemu/insn_count.c
// in qemu-user's dynamic build, which writes the total into that pipe.
#pragma once

#include <string>
#include <vector>

// How one architecture's runs are counted.
struct instruction_counter {
  std::string label;
  std::string emulator;  ///< qemu-user program; empty: callgrind on the host
  std::string cpu;       ///< qemu's -cpu, empty for its default
  std::string prefix;    ///< qemu's -L, looked in first for absolute paths; empty for none
  std::string plugin;    ///< the counting plug-in; empty: the exec log
  /// With the plug-in: from the program's entry point on, without the
  /// loader and the libraries' constructors.
  bool from_entry = false;
};

// One run to count: the program and its arguments.
struct count_job {
  const instruction_counter* counter;
  std::vector<std::string> argv;
};

// Counts every job, at most `parallel` at a time, and returns the counts in
// the jobs' order: -1 for a run that failed (its output is in errors_dir).
std::vector<long long> count_instructions(const std::vector<count_job>& jobs, int parallel,
                                          const std::string& errors_dir);
