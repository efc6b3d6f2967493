// The benchmark table of whole conversions: voxlathe beside the ffmpeg tool
// on the same inputs, beside a decode-only floor and a sum-of-parts floor,
// with the peak resident memory of each; then start-up, memory on long and
// hostile inputs, system-call counts, and instruction counts here and on the
// device's architectures (--armhf and --arm64 name the cross builds;
// --only instructions makes that section alone). Prints Markdown on standard
// output (and into --markdown FILE); progress goes to standard error.
//
// usage: bench_table [--pairs N] [--startup-pairs N] [--markdown FILE] [--commit TEXT]
//                    [--armhf DIR] [--arm64 DIR] [--only instructions]
// (5 pairs a row and 200 start-up pairs by default)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/table/conversion_table.h"
#include "bench/table/fail.h"
#include "bench/table/instruction_table.h"
#include "bench/table/machine.h"
#include "bench/table/memory_table.h"
#include "bench/table/programs.h"
#include "bench/table/startup_table.h"
#include "bench/table/syscall_table.h"
#include "bench/table/table_settings.h"

int main(int argc, char** argv) {
  const table_settings s = parse_table_settings(argc, argv);
  const bench_programs p = find_bench_programs();
  const std::string load_at_start = load_average();
  const auto start = std::chrono::steady_clock::now();

  std::string md;
  const std::string machine = machine_line(s.commit, p.ffmpeg, load_at_start);
  if (s.instructions_only) {
    md = machine;
  } else {
    const std::vector<conversion_row> rows = measure_conversions(p, s.pairs);
    std::fprintf(stderr, "bench_table: start-up\n");
    const startup_figures startup = measure_startup(p, s.startup_pairs);
    md = conversion_section(rows, s.pairs, machine);
    md += startup_section(startup, s.startup_pairs);
    md += memory_section(p, rows, startup);
    md += syscall_section(p);
  }
  // Counted last and side by side: the counts are exact whatever the load,
  // the times above are not.
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  md += instruction_section({p.bin, s.armhf, s.arm64}, p.data,
                            static_cast<int>(std::max(1L, cpus / 2)));
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
  md += duration_line(minutes);
  std::fputs(md.c_str(), stdout);
  if (!s.markdown.empty()) {
    std::ofstream file(s.markdown);
    file << md;
    if (!file) fail("can't write " + s.markdown);
  }
  return 0;
}
