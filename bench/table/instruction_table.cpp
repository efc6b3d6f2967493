#include "bench/table/instruction_table.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/table/inputs.h"
#include "bench/table/instructions.h"
#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

// The two lengths of every input: the difference of their counts is what a
// second of audio costs, without the start-up both pay.
constexpr int SHORT_SECONDS = 1;
constexpr int LONG_SECONDS = 2;
// What ffmpeg runs after its entry point still varies a little (a few
// thousand instructions): its figure is the median of this many runs.
constexpr int PEER_RUNS = 3;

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
    {"WAV 44.1 kHz stereo", "speech-44k1-stereo-%ds.wav", 44100, 8, "8 A-law", false},
    {"MP3 128 kbit/s 44.1 kHz stereo", "speech-44k1-stereo-128k-%ds.mp3", 44100, 1, "1 G.722",
     false},
    {"MP3 128 kbit/s 44.1 kHz stereo", "speech-44k1-stereo-128k-%ds.mp3", 44100, 4, "4 PCM 8k",
     false},
};

std::string host_label() {
  struct utsname u {};
  uname(&u);
  return std::string(u.machine) + " (callgrind)";
}

// One column of the table: how its runs are counted, the build they run,
// and, where there is one, the ffmpeg root counted beside it.
struct column {
  instruction_counter counter;
  std::string build;
  instruction_counter peer;  ///< prefix: the ffmpeg root; empty for no peer
};

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The prefix of `cpu` in the directory of prefixes, when it has one.
std::string cpu_prefix(const instruction_builds& builds, const std::string& cpu) {
  if (builds.cpu_prefixes.empty() || cpu.empty()) return "";
  const std::string prefix = builds.cpu_prefixes + "/" + cpu;
  return is_file(prefix + "/proc/cpuinfo") ? prefix : "";
}

// qemu takes one prefix: for ffmpeg under a CPU's, a directory of links to
// the root's top entries and to the CPU's proc/. The root itself when one
// can't be made.
std::string merged_prefix(const std::string& root, const std::string& cpu_dir,
                          const std::string& at) {
  if (cpu_dir.empty()) return root;
  mkdir(at.c_str(), 0755);
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return root;
  bool linked = true;
  const auto link = [&](const std::string& target, const std::string& name) {
    unlink((at + "/" + name).c_str());
    linked = linked && symlink(target.c_str(), (at + "/" + name).c_str()) == 0;
  };
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "proc") link(root + "/" + name, name);
  }
  closedir(dir);
  link(cpu_dir + "/proc", "proc");
  return linked ? at : root;
}

// The columns' counters: the dynamic qemu-user takes the plug-in, the
// static one does not.
std::vector<column> table_columns(const instruction_builds& b, const std::string& data_dir) {
  const bool plugin = !b.qemu_plugin.empty();
  const std::string arm = plugin ? "qemu-arm" : "qemu-arm-static";
  const std::string aarch64 = plugin ? "qemu-aarch64" : "qemu-aarch64-static";
  // With a Cortex-A7's cpuinfo, the CPU is that one, so that AT_HWCAP and
  // the file agree; without, qemu's default CPU, which has NEON too.
  const std::string a7 = cpu_prefix(b, "cortex-a7");
  const std::string neon_cpu = a7.empty() ? "" : "cortex-a7";
  const std::string r5f = cpu_prefix(b, "cortex-r5f");
  std::vector<column> columns = {
      {{host_label(), "", "", "", ""}, b.native, {}},
      {{"armhf", arm, neon_cpu, a7, b.qemu_plugin}, b.armhf, {}},
      {{"armhf without NEON", arm, "cortex-r5f", r5f, b.qemu_plugin}, b.armhf, {}},
      {{"arm64", aarch64, "", "", b.qemu_plugin}, b.arm64, {}},
  };
  // The peers need the plug-in: under the exec log a run of ffmpeg, start-up
  // and all, takes minutes. Counted from ffmpeg's entry point: the armhf
  // libhwy (under libjxl) times a loop as it loads, a few million
  // instructions more or less from run to run, and what runs before the
  // entry point is the same for both lengths.
  if (plugin && !b.ffmpeg_armhf.empty())
    columns[1].peer = {
        "ffmpeg armhf", arm,
        neon_cpu,       merged_prefix(b.ffmpeg_armhf, a7, data_dir + "/prefix-ffmpeg-armhf"),
        b.qemu_plugin,  true};
  if (plugin && !b.ffmpeg_arm64.empty())
    columns[3].peer = {"ffmpeg arm64", aarch64, "", b.ffmpeg_arm64, b.qemu_plugin, true};
  return columns;
}

// row.input is itself the format, so it must hold exactly one %d: "speech-16k-mono-%ds.wav" with 2
// becomes "speech-16k-mono-2s.wav".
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

// The ffmpeg tool's conversion of the bench's ffmpeg column; ffmpeg has no
// normalization, so a normalized row stands beside the plain conversion.
std::vector<std::string> peer_conversion(const instruction_builds& builds, const std::string& root,
                                         const std::string& input, const count_row& row,
                                         const std::string& output) {
  const auto options = builds.ffmpeg_options.find(row.type);
  if (options == builds.ffmpeg_options.end()) return {};
  std::vector<std::string> argv = {
      root + "/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", input};
  argv.insert(argv.end(), options->second.begin(), options->second.end());
  argv.push_back(output);
  return argv;
}

// A count of -1 marks a failed run, and one failure spoils the pair. Counts of 50,000,000 and
// 82,000,000 at 16000 samples a second give 32,000,000 / (1 * 16000), shown as 2000.0.
std::string per_sample(long long short_count, long long long_count, int rate) {
  if (short_count < 0 || long_count < 0) return "failed";
  const double seconds = LONG_SECONDS - SHORT_SECONDS;
  return format("%.1f", static_cast<double>(long_count - short_count) / (seconds * rate));
}

// The median of PEER_RUNS counts for each length, or -1 when one failed.
long long median_count(const std::vector<long long>& counts, size_t at) {
  std::vector<double> values;
  for (int i = 0; i < PEER_RUNS; ++i) {
    if (counts[at + i] < 0) return -1;
    values.push_back(static_cast<double>(counts[at + i]));
  }
  return static_cast<long long>(median(values));
}

std::string ratio(const std::string& ours, const std::string& theirs) {
  const double a = std::atof(ours.c_str()), b = std::atof(theirs.c_str());
  return a > 0 && b > 0 ? format("%.2f", a / b) : "-";
}

std::string millions(long long count) {
  return count < 0 ? "failed" : format("%.2f", static_cast<double>(count) / 1e6);
}

}  // namespace

bool instruction_option(const std::string& name, const std::string& value,
                        instruction_builds* builds) {
  std::string instruction_builds::*const field =
      name == "--armhf"          ? &instruction_builds::armhf
      : name == "--arm64"        ? &instruction_builds::arm64
      : name == "--qemu-plugin"  ? &instruction_builds::qemu_plugin
      : name == "--ffmpeg-armhf" ? &instruction_builds::ffmpeg_armhf
      : name == "--ffmpeg-arm64" ? &instruction_builds::ffmpeg_arm64
      : name == "--cpu-prefixes" ? &instruction_builds::cpu_prefixes
                                 : nullptr;
  if (field == nullptr) return false;
  builds->*field = value;
  return true;
}

namespace {

// Every run of the table as one list, so that they all share the workers;
// each writes an output of its own. Per column: voxlathe -h, then each
// row's two lengths, then, with a peer, PEER_RUNS of each length a row.
std::vector<count_job> counting_jobs(const std::vector<column>& columns,
                                     const instruction_builds& builds,
                                     const std::string& data_dir) {
  std::vector<count_job> jobs;
  const auto output = [&] { return data_dir + "/out-count-" + std::to_string(jobs.size()); };
  for (const column& c : columns) {
    if (c.build.empty()) continue;
    jobs.push_back({&c.counter, {c.build + "/voxlathe", "-h"}});
    for (const count_row& row : COUNT_ROWS)
      for (int seconds : {SHORT_SECONDS, LONG_SECONDS})
        jobs.push_back(
            {&c.counter,
             conversion(c.build, bench_input(data_dir, input_name(row, seconds)), row, output())});
    if (c.peer.prefix.empty()) continue;
    for (const count_row& row : COUNT_ROWS)
      for (int seconds : {SHORT_SECONDS, LONG_SECONDS})
        for (int run = 0; run < PEER_RUNS; ++run) {
          auto argv =
              peer_conversion(builds, c.peer.prefix,
                              bench_input(data_dir, input_name(row, seconds)), row, output());
          if (!argv.empty()) jobs.push_back({&c.peer, std::move(argv)});
        }
  }
  return jobs;
}

// The table's cells from the counts, in the order counting_jobs made the
// runs: the start-up row last.
std::string count_cells(const std::vector<column>& columns, const instruction_builds& builds,
                        const std::vector<long long>& counts, size_t width) {
  std::vector<std::string> startup = {"`voxlathe -h`, whole run (millions)", "", ""};
  std::vector<std::vector<std::string>> rows(std::size(COUNT_ROWS));
  std::vector<std::vector<std::string>> peers(std::size(COUNT_ROWS));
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
    std::vector<std::string> ours;
    for (size_t r = 0; r < rows.size(); ++r, at += 2) {
      ours.push_back(per_sample(counts[at], counts[at + 1], COUNT_ROWS[r].rate));
      rows[r].push_back(ours.back());
    }
    if (c.peer.prefix.empty()) continue;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (builds.ffmpeg_options.count(COUNT_ROWS[r].type) == 0) {
        peers[r].insert(peers[r].end(), {"-", "-"});
        continue;
      }
      const std::string theirs = per_sample(
          median_count(counts, at), median_count(counts, at + PEER_RUNS), COUNT_ROWS[r].rate);
      at += 2 * PEER_RUNS;
      peers[r].insert(peers[r].end(), {theirs, ratio(ours[r], theirs)});
    }
  }
  std::string md;
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r].insert(rows[r].end(), peers[r].begin(), peers[r].end());
    md += cells(rows[r]);
  }
  startup.resize(width);
  return md + cells(startup);
}

// How the table was counted, below it.
std::string count_notes(const std::vector<column>& columns, const instruction_builds& builds) {
  const bool plugin = !builds.qemu_plugin.empty();
  return
      "\nInstructions executed, counted exactly: callgrind's total on the build's own "
      "architecture; on armhf and arm64 the cross builds (`make build ARCH=...`) under "
      "qemu-user, every instruction a translation block of its own (`-singlestep`), counted " +
      std::string(plugin ? "by the plug-in bench/qemu/insn_count.c in qemu-user's dynamic "
                           "build (one count before each instruction runs, as the exec log "
                           "`-d exec,nochain` has a line for each: the same totals)"
                         : "as the lines of its exec log (`-d exec,nochain`) through a pipe") +
      ". armhf runs on " +
      (columns[1].counter.prefix.empty()
           ? std::string("qemu's default CPU, which has NEON (the libraries that look for "
                         "it in /proc/cpuinfo see the host's and take their plain code)")
           : "a Cortex-A7 (`-cpu cortex-a7`, NEON) with that CPU's /proc/cpuinfo in qemu's "
             "prefix (`-L`), so that the libraries reading it take their NEON code") +
      ", and on a Cortex-R5F (`-cpu cortex-r5f`), which has none, so that voxlathe takes its "
      "plain G.722 encoder and the libraries their plain code. Each figure is the difference "
      "of a " +
      std::to_string(LONG_SECONDS) + "-second and a " + std::to_string(SHORT_SECONDS) +
      "-second input over the samples between them, so start-up drops out; a stereo "
      "sample is one of each channel, and an MP3's samples are those of the WAV it was "
      "encoded from. Start-up is the whole of `voxlathe -h`. ffmpeg is Debian's own armhf "
      "and arm64 package and its libraries, unpacked into a root of their own "
      "(scripts/ffmpeg-sysroot.sh) that is qemu's prefix, running the conversions of the "
      "conversion table's ffmpeg column (a normalized row beside the plain one), counted "
      "from its entry point on (the plug-in's `from=entry`): before it, the armhf libhwy's "
      "timer calibration varies by a few million instructions from run to run, and what runs "
      "there is the same for both lengths. Each of its counts is the median of " +
      std::to_string(PEER_RUNS) + " runs" +
      (plugin ? "" : " (counted only with the plug-in: not here)") +
      "; the ratio is voxlathe's count over ffmpeg's. Failed runs' output is in "
      "bench-data/count-N.log.\n\n";
}

}  // namespace

std::string instruction_section(const instruction_builds& builds, const std::string& data_dir,
                                int parallel, const std::string& machine) {
  const std::vector<column> columns = table_columns(builds, data_dir);
  const std::vector<count_job> jobs = counting_jobs(columns, builds, data_dir);
  std::fprintf(stderr, "bench_table: counting the instructions of %zu runs, %d at a time\n",
               jobs.size(), parallel);
  const std::vector<long long> counts = count_instructions(jobs, parallel, data_dir);

  std::vector<std::string> names = {"input", "type", "norm"};
  for (const column& c : columns) names.push_back(c.counter.label);
  for (const column& c : columns)
    if (!c.peer.prefix.empty())
      names.insert(names.end(), {c.peer.label, c.counter.label + " / ffmpeg"});
  return INSTRUCTION_HEADING + machine + header(names, 3) +
         count_cells(columns, builds, counts, names.size()) + count_notes(columns, builds);
}
