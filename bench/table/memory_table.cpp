#include "bench/table/memory_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "bench/table/inputs.h"
#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

struct memory_run {
  const char* label;
  const char* file;  ///< a recipe's name in inputs.cpp
  const char* normalize;
};

constexpr memory_run MEMORY_RUNS[] = {
    {"WAV 8 kHz mono, 10 s", "speech-8k-mono-10s.wav", "+n"},
    {"WAV 8 kHz mono, 10 s", "speech-8k-mono-10s.wav", "-n"},
    {"WAV 8 kHz mono, 2 h", "speech-8k-mono-7200s.wav", "+n"},
    {"WAV 8 kHz mono, 2 h", "speech-8k-mono-7200s.wav", "-n"},
    {"256 MiB of zeros (MP3 path)", "zeros-256MiB.bin", "+n"},
    {"MP3 of 10 s, then 64 MiB of zeros", "greeting-then-64MiB-zeros.mp3", "+n"},
};

long long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The WAV conversions to types 0, 1, 4 and 8 are in the conversion table
// already: their lowest and highest figures.
std::string wav_range(const std::vector<conversion_row>& rows) {
  const conversion_row* low = nullptr;
  const conversion_row* high = nullptr;
  for (const conversion_row& r : rows) {
    if (r.input->mp3 || r.type->type == 5 || r.type->type == 10) continue;
    if (!low || r.vox_kib < low->vox_kib) low = &r;
    if (!high || r.vox_kib > high->vox_kib) high = &r;
  }
  if (!low || !high) return "";
  return "\nWAV conversions to types 0, 1, 4 and 8 in the table: from " + mib(low->vox_kib) +
         " MiB to " + mib(high->vox_kib) + " MiB (" + high->input->label + ", type " +
         high->type->label + " " + (high->normalize ? "+n" : "-n") + ").\n";
}

}  // namespace

std::string memory_section(const bench_programs& p, const std::vector<conversion_row>& rows,
                           const startup_figures& startup) {
  std::string md = "## Peak resident memory\n\n";
  md += "Peak resident memory (ru_maxrss from wait4) of single conversions to G.722 (type 1).\n\n";
  md += header({"input", "norm", "exit status", "ms", "output bytes", "voxlathe MiB"}, 2);
  md += cells({"`voxlathe -h`", "", std::to_string(startup.help_status), ms(startup.help_ms), "",
               mib(startup.help_kib)});
  for (const memory_run& run : MEMORY_RUNS) {
    const std::string path = bench_input(p.data, run.file);
    const std::string out = p.data + "/out-memory.g722";
    std::remove(out.c_str());
    std::fprintf(stderr, "bench_table: memory on %s %s\n", run.label, run.normalize);
    const process_result r =
        run_process({p.voxlathe, "-i", path, "-o", out, "--type", "1", run.normalize},
                    p.data + "/voxlathe.log");
    md += cells({run.label, run.normalize, std::to_string(r.status), ms(r.ms),
                 std::to_string(std::max(0LL, file_size(out))), mib(r.peak_rss_kib)});
  }
  return md + wav_range(rows) + "\n";
}
