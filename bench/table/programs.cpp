#include "bench/table/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "bench/table/fail.h"
#include "bench/table/processes.h"

namespace {

std::string program_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) fail("can't read /proc/self/exe");
  const std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

bench_programs find_bench_programs() {
  bench_programs p;
  p.bin = program_dir();
  p.data = p.bin + "/bench-data";
  p.voxlathe = p.bin + "/voxlathe";
  p.ffmpeg = find_program("ffmpeg");
  p.strace = find_program("strace");
  p.true_program = find_program("true");
  mkdir(p.data.c_str(), 0755);
  return p;
}
