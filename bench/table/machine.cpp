#include "bench/table/machine.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

std::string first_line(const std::vector<std::string>& argv) {
  std::string out;
  capture_output(argv, &out);
  return out.substr(0, out.find('\n'));
}

std::string ffmpeg_version(const std::string& ffmpeg) {
  const std::string line = first_line({ffmpeg, "-version"});
  return line.substr(0, line.find(" Copyright"));
}

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

}  // namespace

std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one;
  loadavg >> one;
  return one.empty() ? "unknown" : one;
}

std::string machine_line(const std::string& commit, const std::string& ffmpeg,
                         const std::string& load_at_start) {
  struct utsname u {};
  uname(&u);
  return "Commit " + commit + "; " + cpu_model() + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, Linux " + u.release + "; " +
         ffmpeg_version(ffmpeg) + "; load average " + load_at_start + " at the start.\n\n";
}

std::string duration_line(const std::string& what, double minutes) {
  return what + format(" took %.1f minutes; ", minutes) + "load average " + load_average() +
         " at the end.\n";
}
