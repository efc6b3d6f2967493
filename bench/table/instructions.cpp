#include "bench/table/instructions.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/child_process.h"

namespace {

// The descriptor qemu writes its log to, from the pipe the counter reads.
constexpr int LOG_FD = 3;
// Room in the log pipe: with the reader napping while it fills, qemu's one
// write a line costs no wake-up of the reader each.
constexpr int LOG_PIPE_BYTES = 1 << 20;
constexpr long READ_NAP_NS = 2'000'000;

// Runs argv with standard input from /dev/null, standard output and error
// into errors_path and, when log_fd >= 0, log_fd as LOG_FD. Returns the pid.
pid_t start(const std::vector<std::string>& argv, const std::string& errors_path, int log_fd) {
  const int out = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const pid_t pid = vt::start_child(argv, {vt::CHILD_NULL_INPUT, out, out, log_fd, LOG_FD});
  close(out);
  return pid;
}

bool exited_cleanly(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// qemu's log lines of executed blocks begin "Trace"; nothing else it logs
// with -d exec,nochain begins with a T. The plug-in writes its total alone.
long long count_qemu(const instruction_counter& c, const std::vector<std::string>& argv,
                     const std::string& errors_path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  fcntl(fds[0], F_SETPIPE_SZ, LOG_PIPE_BYTES);
  std::vector<std::string> command = {c.emulator, "-singlestep"};
  if (!c.cpu.empty()) command.insert(command.end(), {"-cpu", c.cpu});
  if (!c.prefix.empty()) command.insert(command.end(), {"-L", c.prefix});
  if (c.plugin.empty())
    command.insert(command.end(),
                   {"-d", "exec,nochain", "-D", "/dev/fd/" + std::to_string(LOG_FD)});
  else
    command.insert(command.end(), {"-plugin", c.plugin + ",fd=" + std::to_string(LOG_FD) +
                                                  (c.from_entry ? ",from=entry" : "")});
  command.insert(command.end(), argv.begin(), argv.end());
  const pid_t pid = start(command, errors_path, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  static char buffer[LOG_PIPE_BYTES];
  long long lines = 0;
  bool line_start = true;
  std::string total;  // the plug-in's
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!c.plugin.empty()) {
      total.append(buffer, static_cast<size_t>(n));
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (line_start && buffer[i] == 'T') ++lines;
      line_start = buffer[i] == '\n';
    }
    if (n < LOG_PIPE_BYTES / 4) {
      const timespec nap = {0, READ_NAP_NS};
      nanosleep(&nap, nullptr);
    }
  }
  close(fds[0]);
  if (!c.plugin.empty()) lines = total.empty() ? -1 : std::atoll(total.c_str());
  return exited_cleanly(pid) ? lines : -1;
}

// callgrind's summary line: "==PID== Collected : N".
long long count_callgrind(const std::vector<std::string>& argv, const std::string& errors_path) {
  const std::string log = errors_path + ".callgrind";
  std::vector<std::string> command = {"valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=/dev/null", "--log-file=" + log};
  command.insert(command.end(), argv.begin(), argv.end());
  const pid_t pid = start(command, errors_path, -1);
  if (pid < 0 || !exited_cleanly(pid)) return -1;
  std::ifstream file(log);
  long long count = -1;
  for (std::string line; std::getline(file, line);) {
    const size_t at = line.find("Collected : ");
    if (at != std::string::npos) count = std::atoll(line.c_str() + at + 12);
  }
  return count;
}

long long count_one(const count_job& job, const std::string& errors_path) {
  return job.counter->emulator.empty() ? count_callgrind(job.argv, errors_path)
                                       : count_qemu(*job.counter, job.argv, errors_path);
}

}  // namespace

// Each job runs in a process of its own, which reports its count through a
// pipe as it ends: the counts need no quiet machine, so they run side by side.
std::vector<long long> count_instructions(const std::vector<count_job>& jobs, int parallel,
                                          const std::string& errors_dir) {
  std::vector<long long> counts(jobs.size(), -1);
  std::map<pid_t, std::pair<size_t, int>> running;  // worker: job, read end
  size_t next = 0;
  size_t finished = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
      int fds[2];
      if (pipe(fds) != 0) {
        ++next;
        continue;
      }
      const std::string errors = errors_dir + "/count-" + std::to_string(next) + ".log";
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const std::string text = std::to_string(count_one(jobs[next], errors));
        const bool written = write(fds[1], text.data(), text.size()) ==
                             static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 1);
      }
      close(fds[1]);
      if (pid < 0)
        close(fds[0]);
      else
        running[pid] = {next, fds[0]};
      ++next;
    }
    int status = 0;
    const pid_t done = wait(&status);
    if (done < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto it = running.find(done);
    if (it == running.end()) continue;
    const auto [job, fd] = it->second;
    running.erase(it);
    char text[32] = {};
    if (read(fd, text, sizeof text - 1) > 0) counts[job] = std::atoll(text);
    close(fd);
    std::fprintf(stderr, "bench_table: counted %zu of %zu runs\n", ++finished, jobs.size());
  }
  return counts;
}
