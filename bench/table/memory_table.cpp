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

// The peak resident memory in KiB that GNU time reports for argv, or -1.
long peak_kib(const bench_programs& p, const std::vector<std::string>& argv,
              process_result* run) {
  const std::string report = p.data + "/memory-peak.txt";
  std::vector<std::string> timed = {p.time, "-f", "%M", "-o", report};
  timed.insert(timed.end(), argv.begin(), argv.end());
  *run = run_process(timed, p.data + "/voxlathe.log");
  std::FILE* f = std::fopen(report.c_str(), "r");
  long kib = -1;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
  }
  return kib;
}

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
  md += "Peak resident memory (GNU time's %M) of single conversions to G.722 (type 1); the "
        "time is the wall clock of the run under time.\n\n";
  md += header({"input", "norm", "exit status", "ms", "output bytes", "voxlathe MiB"}, 2);
  md += cells({"`voxlathe -h`", "", std::to_string(startup.help_status), ms(startup.help_ms), "",
               mib(startup.help_kib)});
  for (const memory_run& run : MEMORY_RUNS) {
    const std::string path = bench_input(p.data, run.file);
    const std::string out = p.data + "/out-memory.g722";
    std::remove(out.c_str());
    std::fprintf(stderr, "bench_table: memory on %s %s\n", run.label, run.normalize);
    process_result r;
    const long kib =
        peak_kib(p, {p.voxlathe, "-i", path, "-o", out, "--type", "1", run.normalize}, &r);
    md += cells({run.label, run.normalize, std::to_string(r.status), ms(r.ms),
                 std::to_string(std::max(0LL, file_size(out))), mib(kib)});
  }
  return md + wav_range(rows) + "\n";
}
