#include "child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace vt {

pid_t start_child(const std::vector<std::string>& argv, const child_fds& fds,
                  const std::string& cwd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int in = fds.in == CHILD_NULL_INPUT ? open("/dev/null", O_RDONLY) : fds.in;
  if ((fds.in != -1 && (in < 0 || dup2(in, STDIN_FILENO) < 0)) ||
      (fds.out >= 0 && dup2(fds.out, STDOUT_FILENO) < 0) ||
      (fds.err >= 0 && dup2(fds.err, STDERR_FILENO) < 0) ||
      (fds.extra >= 0 && dup2(fds.extra, fds.extra_as) < 0))
    _exit(127);
  // The child starts with the default disposition whatever its parent set.
  signal(SIGPIPE, SIG_DFL);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace vt
