// The benchmark table of whole conversions: voxlathe beside the ffmpeg tool
// on the same inputs, beside a decode-only floor and a sum-of-parts floor,
// with the peak resident memory of each; then start-up, memory on long and
// hostile inputs, system-call counts, and instruction counts here and on the
// device's architectures (--armhf and --arm64 name the cross builds,
// --ffmpeg-armhf and --ffmpeg-arm64 the roots of Debian's ffmpeg counted
// beside them, --qemu-plugin the counting plug-in, --cpu-prefixes qemu's
// prefixes of CPUs; --only instructions makes that section alone). Prints
// Markdown on standard output (and into --markdown FILE, see table_file.h);
// progress goes to standard error.
//
// usage: bench_table [--pairs N] [--startup-pairs N] [--markdown FILE] [--commit TEXT]
//                    [--armhf DIR] [--arm64 DIR] [--ffmpeg-armhf DIR] [--ffmpeg-arm64 DIR]
//                    [--qemu-plugin FILE] [--cpu-prefixes DIR] [--only instructions]
// (5 pairs a row and 200 start-up pairs by default)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/table/compared_types.h"
#include "bench/table/conversion_table.h"
#include "bench/table/instruction_table.h"
#include "bench/table/machine.h"
#include "bench/table/memory_table.h"
#include "bench/table/programs.h"
#include "bench/table/startup_table.h"
#include "bench/table/syscall_table.h"
#include "bench/table/table_file.h"
#include "bench/table/table_settings.h"

namespace {

constexpr const char* HEAD =
    "# voxlathe performance\n\n"
    "The benchmark table that `make bench BENCH_MD=doc/performance.md` writes here "
    "(`scripts/bench.sh`, `bench/table/`); `make bench BENCH_INSTRUCTIONS=1 "
    "BENCH_MD=doc/performance.md` counts the instructions alone and replaces their section. "
    "The conversions and the instruction counts each name the commit and the machine they were "
    "measured on.\n\n";

double minutes_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
}

}  // namespace

int main(int argc, char** argv) {
  const table_settings s = parse_table_settings(argc, argv);
  const bench_programs p = find_bench_programs();

  std::string md = HEAD;
  if (!s.instructions_only) {
    const std::string machine = machine_line(s.commit, p.ffmpeg, load_average());
    const auto start = std::chrono::steady_clock::now();
    const std::vector<conversion_row> rows = measure_conversions(p, s.pairs);
    std::fprintf(stderr, "bench_table: start-up\n");
    const startup_figures startup = measure_startup(p, s.startup_pairs);
    md += conversion_section(rows, s.pairs, machine);
    md += startup_section(startup, s.startup_pairs);
    md += memory_section(p, rows, startup);
    md += syscall_section(p);
    md += duration_line("The measurements", minutes_since(start)) + "\n";
  }
  // Counted last and side by side: the counts are exact whatever the load,
  // the times above are not.
  const std::string machine = machine_line(s.commit, p.ffmpeg, load_average());
  const auto start = std::chrono::steady_clock::now();
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  instruction_builds counting = s.counting;
  counting.native = p.bin;
  for (const compared_type& t : COMPARED_TYPES)
    for (const char* arg : t.ffmpeg)
      if (arg != nullptr) counting.ffmpeg_options[t.type].push_back(arg);
  md += instruction_section(counting, p.data, static_cast<int>(std::max(1L, cpus / 2)),
                            machine);
  md += duration_line("The counts", minutes_since(start));
  std::fputs(md.c_str(), stdout);
  if (!s.markdown.empty()) write_table_file(s.markdown, md, s.instructions_only);
  return 0;
}
