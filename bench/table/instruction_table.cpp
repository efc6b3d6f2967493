#include "bench/table/instruction_table.h"

#include <sys/utsname.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/table/inputs.h"
#include "bench/table/instructions.h"
#include "bench/table/markdown.h"

namespace {

// The two lengths of every input: the difference of their counts is what a
// second of audio costs, without the start-up both pay.
constexpr int SHORT_SECONDS = 1;
constexpr int LONG_SECONDS = 2;

struct count_row {
  const char* input_label;
  const char* input;  ///< a recipe's name in inputs.cpp, %d for the seconds
  int rate;           ///< input samples a second (frames, for stereo)
  int type;
  const char* type_label;
  bool normalize;
};

constexpr count_row COUNT_ROWS[] = {
    {"WAV 16 kHz mono", "speech-16k-mono-%ds.wav", 16000, 1, "1 G.722", false},
    {"WAV 16 kHz mono", "speech-16k-mono-%ds.wav", 16000, 0, "0 PCM 16k", true},
    {"WAV 16 kHz mono", "speech-16k-mono-%ds.wav", 16000, 8, "8 A-law", false},
    {"WAV 16 kHz mono", "speech-16k-mono-%ds.wav", 16000, 5, "5 Speex", false},
    {"WAV 16 kHz mono", "speech-16k-mono-%ds.wav", 16000, 10, "10 CELT", false},
    {"WAV 44.1 kHz stereo", "speech-44k1-stereo-%ds.wav", 44100, 4, "4 PCM 8k", false},
    {"MP3 128 kbit/s 44.1 kHz stereo", "speech-44k1-stereo-128k-%ds.mp3", 44100, 1, "1 G.722",
     false},
    {"MP3 128 kbit/s 44.1 kHz stereo", "speech-44k1-stereo-128k-%ds.mp3", 44100, 4, "4 PCM 8k",
     false},
};

// One column of the table: how its runs are counted, and the build they run.
struct column {
  instruction_counter counter;
  std::string build;
};

std::string input_name(const count_row& row, int seconds) {
  char name[128];
  std::snprintf(name, sizeof name, row.input, seconds);
  return name;
}

std::vector<std::string> conversion(const std::string& build, const std::string& input,
                                    const count_row& row, const std::string& output) {
  return {build + "/voxlathe",      "-i", input, "-o", output, "--type",
          std::to_string(row.type), row.normalize ? "+n" : "-n"};
}

std::string host_label() {
  struct utsname u {};
  uname(&u);
  return std::string(u.machine) + " (callgrind)";
}

std::string per_sample(long long short_count, long long long_count, int rate) {
  if (short_count < 0 || long_count < 0) return "failed";
  const double seconds = LONG_SECONDS - SHORT_SECONDS;
  return format("%.1f", static_cast<double>(long_count - short_count) / (seconds * rate));
}

std::string millions(long long count) {
  return count < 0 ? "failed" : format("%.2f", static_cast<double>(count) / 1e6);
}

}  // namespace

std::string instruction_section(const instruction_builds& builds, const std::string& data_dir,
                                int parallel, const std::string& machine) {
  const std::vector<column> columns = {
      {{host_label(), "", ""}, builds.native},
      {{"armhf", "qemu-arm-static", ""}, builds.armhf},
      {{"armhf without NEON", "qemu-arm-static", "cortex-r5f"}, builds.armhf},
      {{"arm64", "qemu-aarch64-static", ""}, builds.arm64},
  };

  // Every run of the table as one list, so that they all share the workers;
  // each writes an output of its own.
  std::vector<count_job> jobs;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].build.empty()) continue;
    const std::string& build = columns[c].build;
    jobs.push_back({&columns[c].counter, {build + "/voxlathe", "-h"}});
    for (size_t r = 0; r < std::size(COUNT_ROWS); ++r) {
      for (int seconds : {SHORT_SECONDS, LONG_SECONDS}) {
        const std::string input = bench_input(data_dir, input_name(COUNT_ROWS[r], seconds));
        const std::string output = data_dir + "/out-count-" + std::to_string(jobs.size());
        jobs.push_back({&columns[c].counter, conversion(build, input, COUNT_ROWS[r], output)});
      }
    }
  }
  std::fprintf(stderr, "bench_table: counting the instructions of %zu runs, %d at a time\n",
               jobs.size(), parallel);
  const std::vector<long long> counts = count_instructions(jobs, parallel, data_dir);

  std::vector<std::string> names = {"input", "type", "norm"};
  for (const column& c : columns) names.push_back(c.counter.label);
  std::string md = INSTRUCTION_HEADING + machine + header(names, 3);
  std::vector<std::string> startup = {"`voxlathe -h`, whole run (millions)", "", ""};
  std::vector<std::vector<std::string>> rows(std::size(COUNT_ROWS));
  for (size_t r = 0; r < rows.size(); ++r)
    rows[r] = {COUNT_ROWS[r].input_label, COUNT_ROWS[r].type_label,
               COUNT_ROWS[r].normalize ? "+n" : "-n"};
  size_t at = 0;
  for (const column& c : columns) {
    if (c.build.empty()) {
      startup.push_back("not built");
      for (auto& row : rows) row.push_back("not built");
      continue;
    }
    startup.push_back(millions(counts[at++]));
    for (size_t r = 0; r < rows.size(); ++r, at += 2)
      rows[r].push_back(per_sample(counts[at], counts[at + 1], COUNT_ROWS[r].rate));
  }
  for (const auto& row : rows) md += cells(row);
  md += cells(startup);
  md += "\nInstructions executed, counted exactly: callgrind's total on the build's own "
        "architecture; on armhf and arm64 the cross builds (`make build ARCH=...`) under "
        "qemu-user, every instruction a translation block of its own (`-singlestep -d "
        "exec,nochain`), the log's lines counted through a pipe. armhf runs on qemu's default "
        "CPU, which has NEON, and on a Cortex-R5F (`-cpu cortex-r5f`), which has none, so that "
        "voxlathe takes its plain G.722 encoder and the libraries their plain code. Each "
        "figure is the difference of a " +
        std::to_string(LONG_SECONDS) + "-second and a " + std::to_string(SHORT_SECONDS) +
        "-second input over the samples between them, so start-up drops out; a stereo "
        "sample is one of each channel, and an MP3's samples are those of the WAV it was "
        "encoded from. Start-up is the whole of `voxlathe -h`. Failed runs' output is in "
        "bench-data/count-N.log.\n\n";
  return md;
}
