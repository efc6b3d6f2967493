#include "bench/table/startup_table.h"

#include <algorithm>
#include <vector>

#include "bench/table/markdown.h"
#include "bench/table/processes.h"

startup_figures measure_startup(const bench_programs& p, int pairs) {
  std::vector<double> help_ms, true_ms;
  startup_figures f;
  for (int i = 0; i < pairs; ++i) {
    const process_result h = run_process({p.voxlathe, "-h"});
    const process_result t = run_process({p.true_program});
    help_ms.push_back(h.ms);
    true_ms.push_back(t.ms);
    f.help_kib = std::max(f.help_kib, h.peak_rss_kib);
    f.true_kib = std::max(f.true_kib, t.peak_rss_kib);
    if (h.status != 0) f.help_status = h.status;
  }
  f.help_ms = median(help_ms);
  f.true_ms = median(true_ms);
  return f;
}

std::string startup_section(const startup_figures& f, int pairs) {
  std::string md = "## Start-up\n\n";
  md += "Median of " + std::to_string(pairs) + " pairs, run alternately.\n\n";
  md += header({"command", "ms", "peak MiB"});
  md += cells(
      {"`voxlathe -h`" + status_note(f.help_status), format("%.2f", f.help_ms), mib(f.help_kib)});
  md += cells({"`true`", format("%.2f", f.true_ms), mib(f.true_kib)});
  md += cells({"start-up (difference)", format("%.2f", f.help_ms - f.true_ms), ""});
  return md + "\n";
}
