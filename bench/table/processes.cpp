#include "bench/table/processes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "tests/support/child_process.h"

namespace {

int ended(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace

process_result run_process(const std::vector<std::string>& argv, const std::string& output) {
  process_result result;
  const int out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0) {
    result.status = 127;
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = vt::start_child(argv, {vt::CHILD_NULL_INPUT, out_fd, out_fd});
  close(out_fd);
  if (pid < 0) {
    result.status = 127;
    return result;
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.peak_rss_kib = usage.ru_maxrss;
  result.status = ended(status);
  return result;
}

bool capture_output(const std::vector<std::string>& argv, std::string* out,
                    const std::string& errors) {
  const int err_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int pipe_fds[2];
  if (err_fd < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (err_fd >= 0) close(err_fd);
    return false;
  }
  const pid_t pid = vt::start_child(argv, {vt::CHILD_NULL_INPUT, pipe_fds[1], err_fd});
  close(pipe_fds[1]);
  close(err_fd);
  out->clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n > 0)
      out->append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(pipe_fds[0]);
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ended(status) == 0;
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon find returns npos, which min turns into the string's end; start then
    // passes the size and the loop stops.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t mid = values.size() / 2;
  // Everything before mid is now no greater than values[mid], so the largest of that part is the
  // lower middle value: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + mid) + upper) / 2;
}
