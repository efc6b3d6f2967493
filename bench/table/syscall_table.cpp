#include "bench/table/syscall_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "bench/table/compared_types.h"
#include "bench/table/inputs.h"
#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

struct syscall_counts {
  long total = 0, reads = 0, writes = 0, lseeks = 0;
  double read_bytes = 0, written_bytes = 0;
  std::vector<std::pair<long, std::string>> by_name;  ///< most frequent first
};

bool is_read(const std::string& name) {
  return name == "read" || name == "pread64" || name == "readv" || name == "preadv" ||
         name == "preadv2";
}

bool is_write(const std::string& name) {
  return name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
         name == "pwritev2";
}

// `strace -c -f` for the counts, then a trace of the reads and writes alone
// for the bytes they moved.
bool count_syscalls(const bench_programs& p, const std::vector<std::string>& argv,
                    syscall_counts* out) {
  const std::string summary = p.data + "/strace-summary.txt", trace = p.data + "/strace-trace.txt";
  std::vector<std::string> counted = {p.strace, "-c", "-f", "-o", summary};
  counted.insert(counted.end(), argv.begin(), argv.end());
  if (run_process(counted).status != 0) return false;
  std::ifstream summary_file(summary);
  std::string line;
  while (std::getline(summary_file, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() < 5 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    const long calls = std::atol(f[3].c_str());
    const std::string& name = f.back();
    if (name == "total") {
      out->total = calls;
      continue;
    }
    out->by_name.emplace_back(calls, name);
    if (is_read(name)) out->reads += calls;
    if (is_write(name)) out->writes += calls;
    if (name == "lseek") out->lseeks += calls;
  }
  std::sort(out->by_name.rbegin(), out->by_name.rend());

  std::vector<std::string> traced = {
      p.strace,
      "-f",
      "-qq",
      "-o",
      trace,
      "-e",
      "signal=none",
      "-e",
      "trace=read,pread64,readv,preadv,preadv2,write,pwrite64,writev,pwritev,pwritev2"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  if (run_process(traced).status != 0) return false;
  std::ifstream trace_file(trace);
  while (std::getline(trace_file, line)) {
    // "PID name(args...) = result"
    const size_t open = line.find('(');
    const size_t result = line.rfind(" = ");
    if (open == std::string::npos || result == std::string::npos) continue;
    std::string name = line.substr(0, open);
    name = name.substr(name.find_last_of(' ') + 1);
    const double bytes = std::atof(line.c_str() + result + 3);
    if (bytes <= 0) continue;
    if (is_read(name)) out->read_bytes += bytes;
    if (is_write(name)) out->written_bytes += bytes;
  }
  return true;
}

std::string per_32k(long calls, double bytes) {
  return bytes > 0 ? format("%.2f", calls / (bytes / 32768)) : "-";
}

}  // namespace

std::string syscall_section(const bench_programs& p) {
  std::string md = "## System calls\n\n";
  if (run_process({p.strace, "-V"}).status != 0) {
    std::fprintf(stderr, "bench_table: no strace, system calls not counted\n");
    return md + "strace is not installed: not counted.\n\n";
  }
  const std::string wav = bench_input(p.data, "speech-44k1-stereo-600s.wav");
  const std::string mp3 = bench_input(p.data, "speech-44k1-stereo-128k-600s.mp3");
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"voxlathe WAV 44.1 kHz stereo → 1 G.722 +n", voxlathe_argv(p, wav, 1, true)},
      {"voxlathe WAV 44.1 kHz stereo → 1 G.722 -n", voxlathe_argv(p, wav, 1, false)},
      {"voxlathe WAV 44.1 kHz stereo → 5 Speex +n", voxlathe_argv(p, wav, 5, true)},
      {"voxlathe WAV 44.1 kHz stereo → 5 Speex -n", voxlathe_argv(p, wav, 5, false)},
      {"voxlathe MP3 128 kbit/s 44.1 kHz stereo → 1 G.722 +n", voxlathe_argv(p, mp3, 1, true)},
      {"ffmpeg WAV 44.1 kHz stereo → G.722", ffmpeg_argv(p, wav, compared_type_of(1))},
      {"ffmpeg WAV 44.1 kHz stereo → Speex", ffmpeg_argv(p, wav, compared_type_of(5))},
  };
  md +=
      "10-minute inputs; `strace -c -f` counts, and the bytes the reads and writes moved from a "
      "trace of those calls alone (read: read, pread64, readv, preadv; write: write, pwrite64, "
      "writev, pwritev).\n\n";
  md += header({"run", "system calls", "reads", "MiB read", "reads per 32 KiB", "writes",
                "MiB written", "writes per 32 KiB", "lseek", "most frequent"});
  for (const auto& [label, argv] : runs) {
    std::fprintf(stderr, "bench_table: system calls of %s\n", label.c_str());
    syscall_counts n;
    if (!count_syscalls(p, argv, &n)) {
      md += cells({label, "strace failed"});
      continue;
    }
    std::string frequent;
    for (size_t i = 0; i < n.by_name.size() && i < 4; ++i)
      frequent += (i ? ", " : "") + n.by_name[i].second + " " + std::to_string(n.by_name[i].first);
    md += cells({label, std::to_string(n.total), std::to_string(n.reads),
                 format("%.1f", n.read_bytes / (1 << 20)), per_32k(n.reads, n.read_bytes),
                 std::to_string(n.writes), format("%.1f", n.written_bytes / (1 << 20)),
                 per_32k(n.writes, n.written_bytes), std::to_string(n.lseeks), frequent});
  }
  return md + "\n";
}
