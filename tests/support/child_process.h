// Starting a program in a child process, for the tests and the benchmarks:
// the one place that forks and execs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vt {

// A child's standard input from /dev/null (child_fds::in).
inline constexpr int CHILD_NULL_INPUT = -2;

// What the child's descriptors become: each of `in`, `out` and `err` that is
// not -1 is made its standard input, output or error, and `extra`, unless -1,
// its descriptor `extra_as`. The descriptors given should be close-on-exec,
// so that the child keeps only these copies.
struct child_fds {
  int in = -1;
  int out = -1;
  int err = -1;
  int extra = -1;
  int extra_as = -1;
};

// Starts argv[0], searched in PATH, with the descriptors `fds` says and the
// default SIGPIPE disposition, in directory `cwd` unless it is empty. Returns
// the child's pid, or -1 when it cannot be forked; a child whose program
// cannot be started ends with status 127.
pid_t start_child(const std::vector<std::string>& argv, const child_fds& fds,
                  const std::string& cwd = "");

}  // namespace vt
