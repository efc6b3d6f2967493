// Child processes of the benchmark table: each one timed on the wall clock
// from fork to wait4, with the peak resident memory wait4 reports for it.
//
// A forked child starts with the parent's resident pages counted as its own,
// so the runner that forks them is a small program holding no audio.
#pragma once

#include <string>
#include <vector>

struct process_result {
  double ms = 0;
  long peak_rss_kib = 0;  ///< ru_maxrss of this child alone
  int status = 0;         ///< exit status, 128 + signal, 127 when it could not be started
};

// Runs argv (the program searched in PATH) with standard input from
// /dev/null and standard output and error into `output`.
process_result run_process(const std::vector<std::string>& argv,
                           const std::string& output = "/dev/null");

// Runs argv with standard error into `errors` and returns its standard
// output in *out. True when it exits with status 0.
bool capture_output(const std::vector<std::string>& argv, std::string* out,
                    const std::string& errors = "/dev/null");

// The program's path found through PATH (name itself when not found), so
// that timed runs pay for no search.
std::string find_program(const std::string& name);

// The median of the values, which the caller may reorder.
double median(std::vector<double> values);
